// SPDX-License-Identifier: MIT
#include "strict_test.h"
#include "popup/appearance.h"
#include "popup/timing.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace popup;

namespace {

// A pixmap of one colour, so that a pixel read back after painting tells which source image was
// drawn.
QPixmap filled(QSize size, QColor colour) {
    QPixmap p(size);
    p.fill(colour);
    return p;
}

// Paints the picture into a transparent `side` x `side` box at `dpr`.
QImage painted(PopupPicture picture, const QIcon& custom, int side, qreal dpr) {
    // The box is in logical units and the image in device pixels: side 32 at scale 2 gives 64 x
    // 64. With the ratio set on the image, the painter can go on using a 0 to 32 box.
    QImage image(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage holds undefined memory. Without this, inked would count leftover bytes as
    // paint.
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintPicture(p, QRectF(0, 0, side, side), picture, custom);
    // Ends painting before the image is handed back, as the painter must not be active on it any
    // longer.
    p.end();
    return image;
}

// The device pixels that are not transparent.
QRect inked(const QImage& image) {
    // Starts as a null rectangle, which uniting ignores. The result is the bounding box of the
    // painted pixels, or null when nothing was painted.
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

// Checks colours, picture placement and timings. Placement is tested twice: as the rectangle
// fitPicture computes, in logical units, and as the pixels that paintPicture really touches, in
// device pixels.
class TestAppearance : public StrictTest {
    Q_OBJECT
private slots:
    void builtInTextIsReadable_data() {
        QTest::addColumn<int>("scheme");
        // The rows come from the scheme table itself, so a newly added scheme is checked without a
        // change here.
        for (int i = 0; i < int(builtInSchemes().size()); ++i)
            QTest::newRow(builtInSchemes()[size_t(i)].name) << i;
    }
    void builtInTextIsReadable() {
        QFETCH(int, scheme);
        const Scheme& s = builtInSchemes()[size_t(scheme)];
        // The body runs between two colours, so text and links must be readable on both ends. 4.5
        // is the WCAG ratio for normal text, and 3.0, used for the buttons below, the one for
        // larger text and controls.
        for (const QColor& body : {s.bodyStart, s.bodyEnd}) {
            QVERIFY2(contrastRatio(s.text, body) >= 4.5, qPrintable(body.name()));
            QVERIFY2(contrastRatio(s.link, body) >= 4.5, qPrintable(body.name()));
        }
        QVERIFY(contrastRatio(s.buttons, s.barEnd) >= 3.0);
    }

    void contrastRatioKnownValues() {
        // Black on white is the largest possible ratio, 21:1. Scaling by 10 and rounding avoids
        // comparing floating-point results exactly.
        QCOMPARE(qRound(contrastRatio(Qt::black, Qt::white) * 10), 210);
        QCOMPARE(contrastRatio(Qt::red, Qt::red), 1.0);
    }

    void customScheme() {
        PopupOptions s;
        s.colorScheme = ColorScheme::Custom;
        // The order is body start, body end, bar start, bar end, buttons. Five different colours
        // show up any mix-up in the checks below.
        s.customColors = {QColor(0x11, 0x22, 0x33), QColor(Qt::black), QColor(Qt::red),
                          QColor(Qt::blue), QColor(Qt::green)};
        const Scheme c = schemeFor(s);
        QCOMPARE(c.bodyStart, QColor(0x11, 0x22, 0x33));
        QCOMPARE(c.bodyEnd, QColor(Qt::black));
        QCOMPARE(c.barStart, QColor(Qt::red));
        QCOMPARE(c.barEnd, QColor(Qt::blue));
        QCOMPARE(c.buttons, QColor(Qt::green));
        // A dark body gets light text.
        QCOMPARE(c.text, QColor(Qt::white));
        QVERIFY(contrastRatio(c.link, c.bodyStart) >= 4.5);

        // Same options with a white body: text colour isn't among the custom colours, so it has to
        // be derived again from the body.
        s.customColors.bodyStart = s.customColors.bodyEnd = QColor(Qt::white);
        QVERIFY(contrastRatio(schemeFor(s).text, Qt::white) >= 4.5);
    }

    void builtInSchemeIgnoresCustomColours() {
        PopupOptions s;
        s.colorScheme = ColorScheme::Red;
        s.customColors.bodyStart = QColor(Qt::black);
        QCOMPARE(QLatin1String(schemeFor(s).name), QLatin1String("Red"));
    }

    // Where a picture goes in its box: proportions kept, centred, never enlarged beyond its
    // own pixels times the screen's scale, edges on device pixels.
    void fitPicture_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QRectF>("drawn");
        const QRectF box(0, 0, 32, 32);
        // Scaled by 32/240 the height is 10.67, rounded to 11. Centring gives (32 - 11) / 2 =
        // 10.5, which moves to the whole pixel 11.
        QTest::newRow("wide") << QSize(240, 80) << box << 1.0 << QRectF(0, 11, 32, 11);
        QTest::newRow("tall") << QSize(80, 240) << box << 1.0 << QRectF(11, 0, 11, 32);
        QTest::newRow("square, larger") << QSize(256, 256) << box << 1.0 << box;
        QTest::newRow("exact") << QSize(32, 32) << box << 1.0 << box;
        QTest::newRow("small stays small") << QSize(16, 16) << box << 1.0 << QRectF(8, 8, 16, 16);
        QTest::newRow("small wide") << QSize(24, 8) << box << 1.0 << QRectF(4, 12, 24, 8);
        // The limit counts logical units: 16 picture pixels may cover 16 units, which are 32
        // device pixels at this scale.
        QTest::newRow("small at scale 2") << QSize(16, 16) << box << 2.0 << QRectF(8, 8, 16, 16);
        QTest::newRow("double at scale 2") << QSize(64, 64) << box << 2.0 << box;
        QTest::newRow("double at scale 1") << QSize(64, 64) << box << 1.0 << box;
        // The box is 48 device pixels wide, so the picture becomes 48 x 16 with its top at (48 -
        // 16) / 2 = 16. Dividing by 1.5 gives logical units, which needn't be whole.
        QTest::newRow("wide at scale 1.5")
            << QSize(240, 80) << box << 1.5 << QRectF(0, 16 / 1.5, 32, 16 / 1.5);
        QTest::newRow("box elsewhere")
            << QSize(100, 50) << QRectF(10, 20, 16, 16) << 1.0 << QRectF(10, 24, 16, 8);
        // The scaled height would be 0.03 and round to nothing, so at least one pixel is kept.
        QTest::newRow("one pixel high") << QSize(1000, 1) << box << 1.0 << QRectF(0, 16, 32, 1);
        // An empty picture or box gives a null rectangle, so no proportion is taken from a zero
        // side.
        QTest::newRow("no picture") << QSize(0, 0) << box << 1.0 << QRectF();
        QTest::newRow("no width") << QSize(0, 10) << box << 1.0 << QRectF();
        QTest::newRow("no box") << QSize(16, 16) << QRectF(0, 0, 0, 0) << 1.0 << QRectF();
    }
    void fitPicture() {
        QFETCH(QSize, picture);
        QFETCH(QRectF, box);
        QFETCH(qreal, dpr);
        QFETCH(QRectF, drawn);
        QCOMPARE(popup::fitPicture(picture, box, dpr), drawn);
    }

    // As painted: a wide picture keeps its proportions at any scale, a small one is not
    // enlarged, and the image drawn is the one made for the screen's pixels.
    void paintsPictureAsFitted_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QRect>("inked"); // device pixels
        QTest::newRow("wide") << QSize(240, 80) << 1.0 << QRect(0, 11, 32, 11);
        // Rounding happens in device pixels: 64 / 3 = 21.3 gives 21 rows, not twice the 11 of
        // scale 1, and the top is 21.5 rounded to 22.
        QTest::newRow("wide at scale 2") << QSize(240, 80) << 2.0 << QRect(0, 22, 64, 21);
        QTest::newRow("small") << QSize(16, 16) << 1.0 << QRect(8, 8, 16, 16);
        QTest::newRow("small at scale 2") << QSize(16, 16) << 2.0 << QRect(16, 16, 32, 32);
    }
    void paintsPictureAsFitted() {
        QFETCH(QSize, picture);
        QFETCH(qreal, dpr);
        QFETCH(QRect, inked);
        const QImage image = painted(PopupPicture::Custom, QIcon(filled(picture, Qt::red)), 32, dpr);
        // The global function needs the :: because the fetched column of the same name hides it
        // here.
        QCOMPARE(::inked(image), inked);
        QCOMPARE(image.pixelColor(inked.center()), QColor(Qt::red));
    }

    void paintsTheImageForTheScale_data() {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("scale 1") << 1.0 << QColor(Qt::blue);
        QTest::newRow("scale 2") << 2.0 << QColor(Qt::green);
    }
    void paintsTheImageForTheScale() {
        QFETCH(qreal, dpr);
        QFETCH(QColor, colour);
        QIcon icon;
        // One icon with two sizes in different colours. A 32-unit box has 64 device pixels at
        // scale 2, so green must be drawn there; blue would mean the small image was enlarged.
        icon.addPixmap(filled(QSize(32, 32), Qt::blue));
        icon.addPixmap(filled(QSize(64, 64), Qt::green));
        const QImage image = painted(PopupPicture::Custom, icon, 32, dpr);
        QCOMPARE(::inked(image), QRect(QPoint(0, 0), image.size()));
        QCOMPARE(image.pixelColor(0, 0), colour);
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), colour);
    }

    void timingsAreMonotonic() {
        // 0 is a case of its own. Fade times fall as the first argument grows from 1, so 0 can't
        // be part of that sequence, and the loop below compares from 2 against 1.
        QCOMPARE(fadeDurationMs(0, 1), 0);
        QCOMPARE(displayDurationMs(0, 1), 0);
        for (int v = 2; v <= 10; ++v) {
            QVERIFY(fadeDurationMs(v, 1) < fadeDurationMs(v - 1, 1));
            QVERIFY(displayDurationMs(v, 1) > displayDurationMs(v - 1, 1));
        }
        // The second argument lengthens both times. Together with the loop above, this makes (10,
        // 250) the longest display of those compared, which is why the bound below is checked
        // there.
        for (int a = 2; a <= 250; ++a) {
            QVERIFY(fadeDurationMs(1, a) > fadeDurationMs(1, a - 1));
            QVERIFY(displayDurationMs(10, a) > displayDurationMs(10, a - 1));
        }
        // Even the slowest combination fits in an int of milliseconds and stays sane.
        QVERIFY(displayDurationMs(10, 250) <= 120000);
    }
};

// Provides a main that creates the application object first; QPixmap can't be used without one.
QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
