// SPDX-License-Identifier: MIT
// How a popup's place becomes a layer surface's anchors and margins, so that the compositor
// puts it where the control placed it, and at the same corner or edge of any other output.
#include "strict_test.h"
#include "popup/placement.h"
#include "popup/wayland/wayland.h"

#include <QTest>

using namespace popup;

namespace {

constexpr uint32_t kTop = 1, kBottom = 2, kLeft = 4, kRight = 8;

// Where a compositor puts a surface of `size` anchored so on `area`: the protocol's rule.
QRect laidOut(const wayland::Anchoring& a, QSize size, const QRect& area) {
    QRect r(QPoint(), size);
    const QMargins& m = a.margins;
    if (a.anchor & kLeft)
        r.moveLeft(area.left() + m.left());
    else if (a.anchor & kRight)
        r.moveRight(area.right() - m.right());
    else
        r.moveLeft(area.left() + area.width() / 2 - size.width() / 2);
    if (a.anchor & kTop)
        r.moveTop(area.top() + m.top());
    else if (a.anchor & kBottom)
        r.moveBottom(area.bottom() - m.bottom());
    else
        r.moveTop(area.top() + area.height() / 2 - size.height() / 2);
    return r;
}

} // namespace

Q_DECLARE_METATYPE(popup::PopupLocation)

class TestLayerAnchoring : public StrictTest {
    Q_OBJECT
private slots:
    // Every location on an output that is not the first: anchored to the nearer edges, at the
    // control's distance; the compositor then puts it exactly there (within a pixel where it
    // centres), and on a larger output at the same corner.
    void everyLocation_data() {
        QTest::addColumn<PopupLocation>("location");
        QTest::addColumn<uint32_t>("anchor");
        QTest::newRow("top left") << PopupLocation::TopLeft << (kTop | kLeft);
        QTest::newRow("top middle") << PopupLocation::TopMiddle << kTop;
        QTest::newRow("top right") << PopupLocation::TopRight << (kTop | kRight);
        QTest::newRow("left middle") << PopupLocation::LeftMiddle << kLeft;
        QTest::newRow("centre") << PopupLocation::CenterScreen << 0u;
        QTest::newRow("right middle") << PopupLocation::RightMiddle << kRight;
        QTest::newRow("bottom left") << PopupLocation::BottomLeft << (kBottom | kLeft);
        QTest::newRow("bottom middle") << PopupLocation::BottomMiddle << kBottom;
        QTest::newRow("bottom right") << PopupLocation::BottomRight << (kBottom | kRight);
    }
    void everyLocation() {
        QFETCH(PopupLocation, location);
        QFETCH(uint32_t, anchor);
        const QRect output(1280, 0, 1280, 720);
        const QSize size(243, 63);
        const QRect target = placement::place(output, size, location, {});
        const wayland::Anchoring a = wayland::anchoringFor(target, output);
        QCOMPARE(a.anchor, anchor);
        const QRect there = laidOut(a, size, output);
        QVERIFY2(std::abs(there.left() - target.left()) <= 1 && std::abs(there.top() - target.top()) <= 1,
                 qPrintable(QStringLiteral("(%1, %2) for (%3, %4)").arg(there.left()).arg(there.top())
                                .arg(target.left()).arg(target.top())));
        // The same corner or edge of a larger output.
        const QRect larger(0, 0, 1920, 1080);
        QVERIFY(laidOut(a, size, larger).intersects(placement::place(larger, size, location, {})));
        if (anchor & kRight)
            QCOMPARE(larger.right() - laidOut(a, size, larger).right(), output.right() - target.right());
        if (anchor & kBottom)
            QCOMPARE(larger.bottom() - laidOut(a, size, larger).bottom(), output.bottom() - target.bottom());
    }

    // A popup pushed clear of others, moved by a drag or given a manual place keeps its exact
    // place: it is anchored to the edges it is nearest.
    void anyPlace_data() {
        QTest::addColumn<QRect>("target");
        QTest::addColumn<uint32_t>("anchor");
        QTest::addColumn<QMargins>("margins");
        QTest::newRow("second in a bottom-right column") << QRect(1029, 581, 243, 63) << (kBottom | kRight) << QMargins(0, 0, 8, 76);
        QTest::newRow("dragged near the top left") << QRect(40, 30, 243, 63) << (kTop | kLeft) << QMargins(40, 30, 0, 0);
        QTest::newRow("a pixel off the middle") << QRect(519, 8, 243, 63) << kTop << QMargins(0, 8, 0, 0);
        QTest::newRow("two pixels off the middle") << QRect(520, 8, 242, 63) << (kTop | kRight) << QMargins(0, 8, 518, 0);
        QTest::newRow("partly off the output") << QRect(-20, 700, 243, 63) << (kBottom | kLeft) << QMargins(-20, 0, 0, -43);
    }
    void anyPlace() {
        QFETCH(QRect, target);
        QFETCH(uint32_t, anchor);
        QFETCH(QMargins, margins);
        const QRect output(0, 0, 1280, 720);
        const wayland::Anchoring a = wayland::anchoringFor(target, output);
        QCOMPARE(a.anchor, anchor);
        QCOMPARE(a.margins, margins);
        if (anchor & (kLeft | kRight) && anchor & (kTop | kBottom))
            QCOMPARE(laidOut(a, target.size(), output), target);
    }
};

QTEST_MAIN(TestLayerAnchoring)
#include "tst_layer_anchoring.moc"
