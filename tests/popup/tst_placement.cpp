// SPDX-License-Identifier: MIT
#include "strict_test.h"
#include "popup/placement.h"

#include <QTest>

#include <limits>

using namespace popup::placement;

namespace {
// Checks the popup geometry as plain arithmetic on rectangles, with no window involved. Most
// tables share one work area and one popup size, and their expected values follow from a margin of
// 8 and a gap of 6. The tests cover a popup's first position, its way round those already shown,
// the closing up of a stack, the size it gets and the part in view during its entrance. The
// closeUp() test gets each popup's home corner from place(), so a fault there shows in both.
constexpr int kMin = std::numeric_limits<int>::min();
constexpr int kMax = std::numeric_limits<int>::max();
// QRect's right and bottom are inclusive: 1000 - 8 - 1 = 991 and 800 - 8 - 1 = 791.
const QRect kWork(0, 0, 1000, 800); // inner area: 8..991 x 8..791
// Most expected values derive from this size. In the bottom right corner it stands at 1000 - 8 -
// 200 = 792 and 800 - 8 - 100 = 692; with the gap, neighbours are 206 apart sideways and 106 up or
// down.
const QSize kPopup(200, 100);

// A column of popups at the right edge, from the bottom up to the top.
QList<QRect> fullRightColumn() {
    QList<QRect> column;
    // Gives seven popups, at y = 692, 586, 480, 374, 268, 162 and 56. The next would be at -50,
    // above the inner area, so the column is really full.
    for (int y = 692; y >= 8; y -= 106)
        column.append(QRect(792, y, 200, 100));
    return column;
}
} // namespace

// Several slots bear the name of the function they test and hide it inside the class, which is why
// the calls are written with the full namespace.
class TestPlacement : public StrictTest {
    Q_OBJECT
private slots:
    void place_data() {
        QTest::addColumn<QRect>("work");
        QTest::addColumn<int>("location");
        QTest::addColumn<QPoint>("manual");
        QTest::addColumn<QRect>("expected");
        // Location 0 takes the given point, counted from the work area's corner; the margin is not
        // added to it.
        QTest::newRow("manual") << kWork << 0 << QPoint(100, 50) << QRect(100, 50, 200, 100);
        // The work area starts 30 down, so y becomes 30 + 50 = 80.
        QTest::newRow("manual from work area origin")
            << QRect(0, 30, 1000, 770) << 0 << QPoint(100, 50) << QRect(100, 80, 200, 100);
        // The point is pulled back until the whole popup fits. Adding the popup's size or the
        // origin to the largest int must not overflow on the way.
        QTest::newRow("manual huge") << kWork << 0 << QPoint(kMax, kMax)
                                     << QRect(792, 692, 200, 100);
        QTest::newRow("manual negative") << kWork << 0 << QPoint(kMin, kMin) << QRect(8, 8, 200, 100);
        // (1000 - 200) / 2 = 400 and (800 - 100) / 2 = 350.
        QTest::newRow("centre") << kWork << 1 << QPoint(0, 0) << QRect(400, 350, 200, 100);
        QTest::newRow("top left") << kWork << 2 << QPoint(0, 0) << QRect(8, 8, 200, 100);
        QTest::newRow("top middle") << kWork << 3 << QPoint(0, 0) << QRect(400, 8, 200, 100);
        QTest::newRow("top right") << kWork << 4 << QPoint(0, 0) << QRect(792, 8, 200, 100);
        QTest::newRow("bottom left") << kWork << 5 << QPoint(0, 0) << QRect(8, 692, 200, 100);
        QTest::newRow("bottom middle") << kWork << 6 << QPoint(0, 0) << QRect(400, 692, 200, 100);
        QTest::newRow("bottom right") << kWork << 7 << QPoint(0, 0) << QRect(792, 692, 200, 100);
        QTest::newRow("left middle") << kWork << 8 << QPoint(0, 0) << QRect(8, 350, 200, 100);
        QTest::newRow("right middle") << kWork << 9 << QPoint(0, 0) << QRect(792, 350, 200, 100);
        QTest::newRow("panel at the top") << QRect(0, 30, 1000, 770) << 2 << QPoint(0, 0)
                                          << QRect(8, 38, 200, 100);
        // The origin of the second screen counts: 1000 + 800 - 8 - 200 = 1592, and 600 - 8 - 100 =
        // 492.
        QTest::newRow("second screen") << QRect(1000, 0, 800, 600) << 7 << QPoint(0, 0)
                                       << QRect(1592, 492, 200, 100);
    }
    void place() {
        QFETCH(QRect, work);
        QFETCH(int, location);
        QFETCH(QPoint, manual);
        QFETCH(QRect, expected);
        QCOMPARE(popup::placement::place(work, kPopup, popup::PopupLocation(location), manual), expected);
    }

    // A margin of the options' own, kept from every edge; a stack closes up within it too.
    void placeKeepsTheMargin() {
        using popup::placement::place;
        // With a margin of 20: 1000 - 20 - 200 = 780 and 800 - 20 - 100 = 680.
        QCOMPARE(place(kWork, kPopup, popup::PopupLocation::BottomRight, {}, 20), QRect(780, 680, 200, 100));
        QCOMPARE(place(kWork, kPopup, popup::PopupLocation::TopLeft, {}, 0), QRect(0, 0, 200, 100));
        // A manual point inside the margin is pushed out to it.
        QCOMPARE(place(kWork, kPopup, popup::PopupLocation::Manual, {0, 0}, 20), QRect(20, 20, 200, 100));
        const QRect home = place(kWork, kPopup, popup::PopupLocation::BottomRight, {}, 20);
        // The entry holds where the popup stands, its home, whether it was dragged, the mode, the
        // gap and the margin. Nothing blocks the way, so it drops from y = 400 to its home at 680.
        QList<Stacked> stack{{QRect(780, 400, 200, 100), home, false, popup::PreventOverlay::Vertical, 6, 20}};
        QCOMPARE(popup::placement::closeUp(stack, kWork), QList<QRect>{home});
    }

    void avoidOverlap_data() {
        QTest::addColumn<QRect>("work");
        QTest::addColumn<QRect>("candidate");
        QTest::addColumn<QList<QRect>>("shown");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRect>("expected");
        // These are the places place() gives for the two corners, so each row starts where a real
        // popup would.
        const QRect bottomRight(792, 692, 200, 100);
        const QRect topLeft(8, 8, 200, 100);
        // Mode 0 returns the candidate even when it covers another popup exactly.
        QTest::newRow("none lets them overlap")
            << kWork << bottomRight << QList<QRect>{bottomRight} << 0 << bottomRight;
        QTest::newRow("free place stays") << kWork << bottomRight << QList<QRect>{topLeft} << 2
                                          << bottomRight;
        // The direction is away from the edge the candidate stands at: 692 - 6 - 100 = 586, while
        // from the top it is 8 + 100 + 6 = 114.
        QTest::newRow("vertical from the bottom goes up")
            << kWork << bottomRight << QList<QRect>{bottomRight} << 2 << QRect(792, 586, 200, 100);
        QTest::newRow("vertical from the top goes down")
            << kWork << topLeft << QList<QRect>{topLeft} << 2 << QRect(8, 114, 200, 100);
        QTest::newRow("horizontal from the right goes left")
            << kWork << bottomRight << QList<QRect>{bottomRight} << 1 << QRect(586, 692, 200, 100);
        QTest::newRow("horizontal from the left goes right")
            << kWork << topLeft << QList<QRect>{topLeft} << 1 << QRect(214, 8, 200, 100);
        // The step is measured from the popup in the way, 8 + 100 + 6 = 114. Stepping by the
        // candidate's own height would leave a hole and land at 164.
        QTest::newRow("taller popup goes just below a shorter one")
            << kWork << QRect(8, 8, 200, 150) << QList<QRect>{topLeft} << 2
            << QRect(8, 114, 200, 150);
        // Going up, the candidate's own height counts as well: 692 - 6 - 150 = 536.
        QTest::newRow("taller popup goes just above a shorter one")
            << kWork << QRect(792, 642, 200, 150) << QList<QRect>{bottomRight} << 2
            << QRect(792, 536, 200, 150);
        QTest::newRow("wider popup goes just left of a narrower one")
            << kWork << QRect(692, 692, 300, 100) << QList<QRect>{bottomRight} << 1
            << QRect(486, 692, 300, 100);
        // The one in the way begins at another x but still overlaps the column, so the candidate
        // clears its top: 500 - 6 - 100 = 394.
        QTest::newRow("steps past a taller popup")
            << kWork << bottomRight << QList<QRect>{QRect(700, 500, 300, 292)} << 2
            << QRect(792, 394, 200, 100);
        // With no place left above, the search returns to the bottom one popup further left, 792 -
        // 6 - 200 = 586.
        QTest::newRow("full column starts a new one")
            << kWork << bottomRight << fullRightColumn() << 2 << QRect(586, 692, 200, 100);
        // A fifth popup would start at 832 and end at 1031, past 991, so a second row begins at y
        // = 114.
        QTest::newRow("full row starts a new one")
            << kWork << topLeft
            << QList<QRect>{QRect(8, 8, 200, 100), QRect(214, 8, 200, 100), QRect(420, 8, 200, 100),
                            QRect(626, 8, 200, 100)}
            << 1 << QRect(8, 114, 200, 100);
        // The inner area ends at 291 x 141. Below, the popup would reach 213, and beside it 413,
        // so it stays and overlaps rather than leave the screen.
        QTest::newRow("no room anywhere keeps the place")
            << QRect(0, 0, 300, 150) << topLeft << QList<QRect>{topLeft} << 2 << topLeft;
    }
    void avoidOverlap() {
        QFETCH(QRect, work);
        QFETCH(QRect, candidate);
        QFETCH(QList<QRect>, shown);
        QFETCH(int, mode);
        QFETCH(QRect, expected);
        const QRect r = popup::placement::avoidOverlap(candidate, work, shown, popup::PreventOverlay(mode));
        QCOMPARE(r, expected);
        // Holds for the row without room too: overlapping is tolerated, leaving the inner area is
        // not.
        QVERIFY(innerArea(work).contains(r));
    }

    // A stack after one of it went, grew or shrank: every popup takes the first free place
    // from its corner, past the older ones. `stack` is oldest first, as it stands; the
    // popups in `keep` (by index) were dragged and stay.
    void closeUp_data() {
        QTest::addColumn<QRect>("work");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<QRect>>("stack");
        QTest::addColumn<QList<int>>("keep");
        QTest::addColumn<int>("location");
        QTest::addColumn<QList<QRect>>("expected");
        QTest::addColumn<int>("gap");
        // The three lowest places of the right column, counted from the corner upwards.
        const QRect first(792, 692, 200, 100), second(792, 586, 200, 100), third(792, 480, 200, 100);
        QTest::newRow("middle of three went") << kWork << 2 << QList<QRect>{first, third}
                                              << QList<int>{} << 7 << QList<QRect>{first, second} << kGap;
        QTest::newRow("bottom of three went") << kWork << 2 << QList<QRect>{second, third}
                                              << QList<int>{} << 7 << QList<QRect>{first, second} << kGap;
        QTest::newRow("top of three went, no hole") << kWork << 2 << QList<QRect>{first, second}
                                                    << QList<int>{} << 7 << QList<QRect>{first, second} << kGap;
        // The dragged popup still occupies the second place, so the one after it stops at the
        // third instead of taking the second.
        QTest::newRow("a dragged one stays, the rest go round it")
            << kWork << 2 << QList<QRect>{first, second, QRect(792, 374, 200, 100)} << QList<int>{1}
            << 7 << QList<QRect>{first, second, third} << kGap;
        // The dragged popup stands clear of the column and blocks nothing there, so the other goes
        // all the way to the corner.
        QTest::newRow("one that went frees the place a dragged one is not in")
            << kWork << 2 << QList<QRect>{QRect(300, 300, 200, 100), third} << QList<int>{0}
            << 7 << QList<QRect>{QRect(300, 300, 200, 100), first} << kGap;
        // The older popup is now 150 high with its top at 642, so the next one goes to 642 - 6 -
        // 100 = 536.
        QTest::newRow("the oldest grew: the next makes room")
            << kWork << 2 << QList<QRect>{QRect(792, 642, 200, 150), second} << QList<int>{}
            << 7 << QList<QRect>{QRect(792, 642, 200, 150), QRect(792, 536, 200, 100)} << kGap;
        // The opposite case: the top moved down to 742, and the next follows to 742 - 6 - 100 =
        // 636.
        QTest::newRow("the oldest shrank: the next follows")
            << kWork << 2 << QList<QRect>{QRect(792, 742, 200, 50), second} << QList<int>{}
            << 7 << QList<QRect>{QRect(792, 742, 200, 50), QRect(792, 636, 200, 100)} << kGap;
        QTest::newRow("side by side, the middle went")
            << kWork << 1 << QList<QRect>{first, QRect(380, 692, 200, 100)} << QList<int>{}
            << 7 << QList<QRect>{first, QRect(586, 692, 200, 100)} << kGap;
        QTest::newRow("from the top left")
            << kWork << 2 << QList<QRect>{QRect(8, 8, 200, 100), QRect(8, 220, 200, 100)}
            << QList<int>{} << 2 << QList<QRect>{QRect(8, 8, 200, 100), QRect(8, 114, 200, 100)} << kGap;
        // The second screen's stack stands at its own corner.
        const QRect right(1000, 0, 1000, 800);
        QTest::newRow("second screen")
            << right << 2 << QList<QRect>{QRect(1792, 586, 200, 100), QRect(1792, 480, 200, 100)}
            << QList<int>{} << 7 << QList<QRect>{QRect(1792, 692, 200, 100), QRect(1792, 586, 200, 100)} << kGap;
        // A card keeps its theme's spacing: 12 px between popups, not the default 6.
        QTest::newRow("a wider gap")
            << kWork << 2 << QList<QRect>{first, third} << QList<int>{} << 7
            << QList<QRect>{first, QRect(792, 580, 200, 100)} << 12;
        // The corner is free, yet the popup stays at the third place, because mode 0 switches
        // closing up off as well.
        QTest::newRow("no overlap prevention: nothing moves")
            << kWork << 0 << QList<QRect>{third} << QList<int>{} << 7 << QList<QRect>{third} << kGap;
    }
    void closeUp() {
        QFETCH(QRect, work);
        QFETCH(int, mode);
        QFETCH(QList<QRect>, stack);
        QFETCH(QList<int>, keep);
        QFETCH(int, location);
        QFETCH(QList<QRect>, expected);
        QFETCH(int, gap);
        QList<Stacked> entries;
        // Home depends on each popup's own size: one 150 high has its bottom right home at y =
        // 642, not 692. The margin is not given here, so its default applies.
        for (qsizetype i = 0; i < stack.size(); ++i)
            entries.append({stack[i], popup::placement::place(work, stack[i].size(), popup::PopupLocation(location), QPoint()),
                            keep.contains(int(i)), popup::PreventOverlay(mode), gap});
        // Results come in the order of the entries, dragged ones included, so callers can match
        // them by index.
        QCOMPARE(popup::placement::closeUp(entries, work), expected);
    }

    void resolveSize_data() {
        QTest::addColumn<bool>("autoSize");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("expected");
        // With automatic size the given size is an addition to the content's 250 x 80, so zero
        // leaves it as it is.
        QTest::newRow("auto") << true << QSize(0, 0) << QSize(250, 80);
        QTest::newRow("auto plus additional") << true << QSize(100, 20) << QSize(350, 100);
        QTest::newRow("auto less") << true << QSize(-100, -20) << QSize(150, 60);
        // Capped at the inner area, 1000 - 16 by 800 - 16. The sum of 250 and the largest int must
        // not wrap round to a negative width.
        QTest::newRow("auto huge") << true << QSize(kMax, kMax) << QSize(984, 784);
        QTest::newRow("auto most negative") << true << QSize(kMin, kMin) << QSize(150, 50);
        // With a fixed size, zero means not set: the width falls back to the rule's 300 and the
        // height to what the content needs.
        QTest::newRow("fixed default") << false << QSize(0, 0) << QSize(300, 80);
        QTest::newRow("fixed") << false << QSize(300, 100) << QSize(300, 100);
        QTest::newRow("fixed huge and negative") << false << QSize(kMax, kMin) << QSize(984, 50);
        // Only zero stands for the default. A negative width is raised to the minimum of 150
        // instead of becoming 300.
        QTest::newRow("fixed negative width") << false << QSize(-1, 200) << QSize(150, 200);
    }
    void resolveSize() {
        QFETCH(bool, autoSize);
        QFETCH(QSize, size);
        QFETCH(QSize, expected);
        // The smallest size, the largest one, and the width used when a fixed size gives none.
        const SizeRule rule{QSize(150, 50), innerArea(kWork).size(), 300};
        // 250 is the content's natural width. The function stands in for measuring the text and
        // answers 80 whatever width it is asked about.
        const QSize s = popup::placement::resolveSize(autoSize, size, 250,
                                                      [](int) { return 80; }, rule);
        QCOMPARE(s, expected);
    }

    // The part of a 200 x 100 popup in view at each step of its entrance, and where its
    // content stands.
    void reveal_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<double>("shown");
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<QPoint>("content");
        QTest::addColumn<double>("opacity");
        const QRect all(0, 0, 200, 100);
        QTest::newRow("fade, start") << 0 << 0.0 << all << QPoint() << 0.0;
        QTest::newRow("fade, middle") << 0 << 0.4 << all << QPoint() << 0.4;
        // Progress past the end is held at 1, for a fade as for the slides below.
        QTest::newRow("fade, beyond") << 0 << 1.5 << all << QPoint() << 1.0;
        QTest::newRow("unknown style fades") << 9 << 0.4 << all << QPoint() << 0.4;
        // At the start one pixel stays in view, so the visible part is never empty. The content is
        // shifted by 1 - 200 = -199, which puts its right edge in that pixel.
        QTest::newRow("from left, start") << 1 << 0.0 << QRect(0, 0, 1, 100) << QPoint(-199, 0) << 1.0;
        QTest::newRow("from left, quarter") << 1 << 0.25 << QRect(0, 0, 50, 100) << QPoint(-150, 0) << 1.0;
        QTest::newRow("from left, end") << 1 << 1.0 << all << QPoint() << 1.0;
        // A quarter of 200 is 50 pixels, at the right side from x = 150. The content starts there
        // too, so its left part shows first.
        QTest::newRow("from right, quarter") << 2 << 0.25 << QRect(150, 0, 50, 100) << QPoint(150, 0) << 1.0;
        QTest::newRow("from right, end") << 2 << 1.0 << all << QPoint() << 1.0;
        // 25 rows are in view and the content stands at 25 - 100 = -75, so its lower part shows
        // first.
        QTest::newRow("from top, quarter") << 3 << 0.25 << QRect(0, 0, 200, 25) << QPoint(0, -75) << 1.0;
        QTest::newRow("from bottom, start") << 4 << 0.0 << QRect(0, 99, 200, 1) << QPoint(0, 99) << 1.0;
        QTest::newRow("from bottom, quarter") << 4 << 0.25 << QRect(0, 75, 200, 25) << QPoint(0, 75) << 1.0;
        QTest::newRow("from bottom, beyond") << 4 << 2.0 << all << QPoint() << 1.0;
    }
    void reveal() {
        QFETCH(int, style);
        QFETCH(double, shown);
        QFETCH(QRect, visible);
        QFETCH(QPoint, content);
        QFETCH(double, opacity);
        const Reveal r = popup::placement::reveal(popup::FadeInStyle(style), QSize(200, 100), shown);
        QCOMPARE(r.visible, visible);
        QCOMPARE(r.contentOffset, content);
        // QCOMPARE allows doubles a tiny relative difference, but an expected 0.0 matches only an
        // exact zero.
        QCOMPARE(r.opacity, opacity);
        // The content's leading edge is the visible part's.
        if (style >= 1 && style <= 4)
            QVERIFY(QRect(r.contentOffset, QSize(200, 100)).contains(r.visible));
    }
};

// Only rectangles, points and numbers are used, so the tests run without a display.
QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
