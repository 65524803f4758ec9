// SPDX-License-Identifier: MIT
// Renders the card style on a light and on a dark palette, side by side, into one PNG: the
// default theme as it follows each palette, over a desktop-like background.
// Usage: card_gallery OUT.png
#include "popup/popup_window.h"

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>

using namespace popup;

namespace {

// In logical pixels, like all coordinates here: the outer border, and also the space between the
// two columns.
constexpr int kMargin = 24;
constexpr int kGap = 10;

// Each setColor call without a colour group sets the role for the active, inactive and disabled
// groups alike.
QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2B, 0x2D, 0x31));
    p.setColor(QPalette::WindowText, QColor(0xE8, 0xE8, 0xEA));
    p.setColor(QPalette::Base, QColor(0x1E, 0x1F, 0x22));
    p.setColor(QPalette::Text, QColor(0xE8, 0xE8, 0xEA));
    p.setColor(QPalette::Button, QColor(0x3A, 0x3C, 0x40));
    p.setColor(QPalette::ButtonText, QColor(0xE8, 0xE8, 0xEA));
    p.setColor(QPalette::Highlight, QColor(0x4C, 0x9A, 0xFF));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

QIcon widePicture() {
    // The new image holds undefined pixels until the opaque gradient below has covered all of it.
    QImage img(240, 80, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, 240, 80);
    g.setColorAt(0, QColor(0xFF, 0x8A, 0x3D));
    g.setColorAt(1, QColor(0xC8, 0x3C, 0x9B));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(36);
    f.setBold(true);
    p.setFont(f);
    p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("3 : 1"));
    return QIcon(QPixmap::fromImage(img));
}

QList<PopupMessage> messages() {
    QList<PopupMessage> list;
    PopupMessage m;
    m.activeText = QStringLiteral("Build finished");
    m.messageText = QStringLiteral("quorvel-notifyd built in 42 s, all 64 tests passed.");
    list << m;
    // Resetting the message keeps actions, progress, urgency or picture from leaking into the next
    // card.
    m = {};
    m.activeText = QStringLiteral("Anna Berg");
    m.messageText = QStringLiteral("Are we still on for lunch at noon? I booked the place by "
                                   "the river.");
    m.actions = {{"reply", "Reply"}, {"later", "Later"}};
    list << m;
    m = {};
    m.activeText = QStringLiteral("Downloading report.pdf");
    m.messageText = QStringLiteral("12.4 of 20 MB");
    // Matches the text above: 12.4 of 20 MB is 62 percent.
    m.progress = 62;
    list << m;
    m = {};
    m.activeText = QStringLiteral("Battery low");
    m.messageText = QStringLiteral("7 % left. Plug in the charger.");
    m.urgency = Urgency::Critical;
    list << m;
    m = {};
    m.activeText = QStringLiteral("Wide picture");
    m.messageText = QStringLiteral("A 240x80 picture keeps its proportions.");
    m.picture = widePicture();
    list << m;
    return list;
}

// Draws one column of cards at `x` with the application's palette as it is now.
int drawColumn(QPainter& p, int x, int y) {
    PopupOptions o;
    o.style = PopupStyle::Card;
    o.picture = PopupPicture::Information;
    for (const PopupMessage& m : messages()) {
        PopupWindow w(o, m);
        const QSize size = w.preferredSize(QSize(2000, 2000));
        // The window is never shown, only rendered. DrawChildren without DrawWindowBackground
        // leaves the backdrop visible wherever the card itself paints nothing.
        w.layOut(size)->render(&p, QPoint(x, y), QRegion(), QWidget::DrawChildren);
        y += size.height() + kGap;
    }
    // Already includes the gap after the last card, so it lies kGap below that card's edge.
    return y;
}

} // namespace

int main(int argc, char* argv[]) {
    // Must be set before the application object, which picks its platform plugin while being
    // constructed. A value from the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication has removed the options it recognises from argc and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const int columnW = 360;
    // 24 * 3 + 360 * 2 = 792 by 720 logical pixels, doubled to 1584 by 1440 real ones. The ratio
    // is set before the painter starts, so drawing uses logical coordinates.
    QImage image(QSize(kMargin * 3 + columnW * 2, 720) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    // A desktop behind each column, so rounded corners and alpha show as on a screen.
    QLinearGradient light(0, 0, 0, 720);
    light.setColorAt(0, QColor(0xDD, 0xE6, 0xF0));
    light.setColorAt(1, QColor(0xB8, 0xC8, 0xDA));
    // 36 + 360 = 396, half of the width; the two fills together cover every pixel of the
    // uninitialised image.
    p.fillRect(QRect(0, 0, kMargin * 3 / 2 + columnW, 720), light);
    QLinearGradient dark(0, 0, 0, 720);
    dark.setColorAt(0, QColor(0x1A, 0x22, 0x30));
    dark.setColorAt(1, QColor(0x0C, 0x10, 0x18));
    p.fillRect(QRect(kMargin * 3 / 2 + columnW, 0, kMargin * 3 / 2 + columnW, 720), dark);
    QApplication::setPalette(QApplication::style()->standardPalette());
    int bottom = drawColumn(p, kMargin, kMargin);
    QApplication::setPalette(darkPalette());
    // Starts at 24 * 2 + 360 = 408, 12 pixels inside the dark half.
    bottom = std::max(bottom, drawColumn(p, kMargin * 2 + columnW, kMargin));
    p.end();
    // copy() counts real pixels, so the logical bottom is doubled: 500 gives (500 + 24) * 2 = 1048
    // rows. The height is capped at the image's 1440.
    const QImage out = image.copy(0, 0, image.width(), std::min(image.height(), (bottom + kMargin) * 2));
    // With no format given, Qt chooses it from the file name's extension.
    if (!out.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
