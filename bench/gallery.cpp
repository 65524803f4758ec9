// SPDX-License-Identifier: MIT
// Renders every colour scheme x popup style x style flag, and each picture, into one PNG.
// Usage: popup_gallery OUT.png [custom-picture-file]
#include "dispatch/popup_settings.h"
#include "popup/appearance.h"
#include "popup/popup_window.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>

using namespace popup;

namespace {

// Tile width and the gap between tiles, in pixels; the row captions and column headings take the
// label width and header height.
constexpr int kTileW = 280;
constexpr int kGap = 12;
constexpr int kLabelW = 70;
constexpr int kHeaderH = 26;

// Common ground for both kinds of tile, which then override what they vary. With automatic sizing
// off, tiles share a fixed width and their height comes from preferredSize.
PopupOptions baseOptions() {
    PopupOptions s;
    s.autoSize = false;
    s.size = QSize(kTileW, 0);
    s.showLockButton = true;
    s.showArrowButton = true;
    s.showCloseButton = true;
    s.picture = PopupPicture::Bell;
    s.pictureSize = PopupOptions::LargePicture;
    // The custom scheme: a dark teal body with an orange bar.
    s.customColors = {QColor(0x20, 0x50, 0x60), QColor(0x10, 0x28, 0x30), QColor(0xF0, 0x90, 0x30),
                      QColor(0xB0, 0x50, 0x10), QColor(0xFF, 0xFF, 0xFF)};
    return s;
}

// The size a popup asks for, given room to spare; drawn at `at` unless `p` is null, which
// only measures.
QSize drawPopup(QPainter* p, QPoint at, const PopupOptions& s, const QString& active,
                const QString& message) {
    // A fresh window is built on each call, so measuring and drawing with the same options and
    // texts start from the same state. It is never shown on a screen.
    PopupMessage m;
    m.activeText = active;
    m.messageText = message;
    PopupWindow w(s, m);
    const QSize size = w.preferredSize(QSize(2000, 2000));
    // DrawChildren alone paints the child widgets without first filling in the window background.
    if (p)
        w.layOut(size)->render(p, at, QRegion(), QWidget::DrawChildren);
    return size;
}

} // namespace

int main(int argc, char* argv[]) {
    // Must come before QApplication, whose constructor loads the platform plugin. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication has taken its own options out of argc and argv, so the output
    // name is the first argument left.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [custom-picture]\n", argv[0]);
        return 2;
    }
    const QIcon custom =
        argc > 2 ? iconFrom(Picture::fromFile(QString::fromLocal8Bit(argv[2]))) : QIcon();

    const int columns = 4;
    const char* columnNames[columns] = {"Office 2003, flag true", "Office 2003, flag false",
                                        "Messenger, flag true", "Messenger, flag false"};
    const QString active = QStringLiteral("New message arrived");
    const QString message = QStringLiteral("Click the first line to open it.");
    // Packs style and flag into the column number, in the order of columnNames: column 2 gives
    // style 1 with the flag true, column 3 gives style 1 with it false.
    auto tile = [&](int scheme, int column) {
        PopupOptions s = baseOptions();
        s.colorScheme = ColorScheme(scheme);
        s.style = PopupStyle(column / 2);
        s.styleFlag = column % 2 == 0;
        return s;
    };
    // The picture number also picks the colour scheme, so picture 5 is drawn in scheme 5. The
    // picture size decides the popup style, and the tile is 210 pixels wide, three quarters of a
    // normal one.
    auto pictureTile = [&](int pic, int size) {
        PopupOptions s = baseOptions();
        s.picture = PopupPicture(pic);
        s.pictureSize = size;
        s.customPicture = custom;
        s.style = size == PopupOptions::LargePicture ? PopupStyle::Office2003
                                                     : PopupStyle::WindowsMessenger;
        s.colorScheme = ColorScheme(pic);
        s.size = QSize(kTileW * 3 / 4, 0);
        s.showLockButton = s.showArrowButton = false;
        return s;
    };
    auto sizeOf = [](const PopupOptions& s) {
        return drawPopup(nullptr, {}, s, QStringLiteral("x"), QStringLiteral("x"));
    };
    // The tallest of the four columns, measured with scheme 0, sets one height for the scheme
    // rows, so they line up.
    int rowH = 0;
    for (int c = 0; c < columns; ++c)
        rowH = std::max(rowH, sizeOf(tile(0, c)).height());
    int picH = 0;
    for (int size : {32, 16})
        picH = std::max(picH, sizeOf(pictureTile(1, size)).height());

    const int schemeRows = 9;
    // Comes to 70 + 4 * 292 + 12 = 1250 pixels. The last column starts at 958 and ends at 1238,
    // which leaves one gap as the right margin.
    const int width = kLabelW + columns * (kTileW + kGap) + kGap;
    // The two header heights are the column headings and the caption above the pictures. The
    // factor 4 stands for two picture sizes with two rows each, so it has to change along with the
    // picture loop below.
    const int height = kHeaderH + schemeRows * (rowH + kGap) + kHeaderH + 4 * (picH + kGap);
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&out);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont header = app.font();
    header.setBold(true);
    p.setFont(header);
    p.setPen(Qt::black);
    for (int c = 0; c < columns; ++c)
        p.drawText(QRect(kLabelW + kGap + c * (kTileW + kGap), 0, kTileW, kHeaderH),
                   Qt::AlignCenter, QString::fromLatin1(columnNames[c]));

    for (int scheme = 0; scheme < schemeRows; ++scheme) {
        // The same row step as in the height sum above; with a rowH of 100, scheme 2 starts at 26
        // + 2 * 112 = 250.
        const int y = kHeaderH + scheme * (rowH + kGap);
        const PopupOptions first = tile(scheme, 0);
        p.drawText(QRect(4, y, kLabelW, rowH), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("%1 %2").arg(scheme).arg(QString::fromLatin1(schemeFor(first).name)));
        for (int c = 0; c < columns; ++c)
            drawPopup(&p, QPoint(kLabelW + kGap + c * (kTileW + kGap), y), tile(scheme, c), active,
                      message);
    }

    int y = kHeaderH + schemeRows * (rowH + kGap);
    p.drawText(QRect(4, y, width, kHeaderH), Qt::AlignVCenter,
               QStringLiteral("PopupPicture 0..7: 32 px (Office 2003), 16 px (Messenger)"));
    y += kHeaderH;
    // Has to match the width set in pictureTile, or the tiles would overlap or drift apart.
    const int pictureTileW = kTileW * 3 / 4;
    for (int size : {32, 16}) {
        for (int pic = 0; pic < kPictureCount; ++pic) {
            // Four pictures to a row: picture 5 lands in column 1 of row 1.
            const int col = pic % 4;
            const int row = pic / 4;
            drawPopup(&p, QPoint(kGap + col * (pictureTileW + kGap), y + row * (picH + kGap)),
                      pictureTile(pic, size),
                      QStringLiteral("%1 = %2").arg(QString::fromLatin1(pictureName(PopupPicture(pic)))).arg(pic),
                      QStringLiteral("PictureSize %1").arg(size));
        }
        // Moves past the two rows just drawn, so the 16 pixel block starts below the 32 pixel one.
        // Two rows have room for eight pictures.
        y += 2 * (picH + kGap);
    }
    // Painting is finished before the image is read for saving.
    p.end();
    // The file format follows from the suffix of the name. A failed save exits with 1, a missing
    // argument with 2.
    if (!out.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", argv[1], width, height);
    return 0;
}
