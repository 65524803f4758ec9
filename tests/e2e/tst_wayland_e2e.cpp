// SPDX-License-Identifier: MIT
// Popups as layer surfaces on a real compositor: a library user's program (layer_host) and
// the notification server on headless sway with two outputs, watched from outside as a user
// sees them (grim's screenshots of each output, sway's window tree) and driven through sway's
// seat (pointer and keys).
#include "strict_test.h"
#include "pixels.h"
#include "headless_wayland.h"
#include "icon_theme_fixture.h"
#include "line_program.h"
#include "private_bus.h"
#include "server_on_sway.h"
#include "sway_session.h"
#include "popup/popup_surface.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <set>

namespace {

constexpr int kMargin = 8; // the control's distance from the work area's edges

// Office 2003 style: 1 px frame, 15 px bar; the close button's centre 10 px in from the right
// edge and 8 px down, the active text's first line 27 px down and from 50 px in (beside the
// 32 px picture).
constexpr QPoint kCloseButton(-10, 8);
constexpr QPoint kActiveText(60, 27);

constexpr int kCardStyle = 2; // PopupStyle::Card
constexpr QRgb kCardColour = 0x3060C0;

enum Location { TopLeft = 2, TopMiddle = 3, TopRight = 4, BottomLeft = 5, BottomRight = 7 };

// The library user's program on the compositor.
class Host : public LineProgram {
public:
    bool start(const SwaySession& sway, const QStringList& args = {}) {
        return LineProgram::start(sway.env(), QStringLiteral(QUORVEL_LAYER_HOST_PATH), args);
    }
};

// Where two screenshots of the same size differ.
QRect changed(const QImage& before, const QImage& after) {
    QRect box;
    for (int y = 0; y < std::min(before.height(), after.height()); ++y)
        for (int x = 0; x < std::min(before.width(), after.width()); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// How far `pixel` has come from `from` towards `to`, 0..1, over the channel that moves most.
double progress(QRgb pixel, QRgb from, QRgb to) {
    double best = 0, span = 0;
    for (int shift : {16, 8, 0}) {
        const int a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF, p = (pixel >> shift) & 0xFF;
        if (std::abs(b - a) > span) {
            span = std::abs(b - a);
            best = double(p - a) / double(b - a);
        }
    }
    return best;
}

} // namespace

class TestWaylandPopups : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_sway.start(QStringLiteral(QUORVEL_WAYLAND_INPUT_PATH), &error), qPrintable(error));
        const QImage empty = m_sway.shot(QStringLiteral("HEADLESS-1"));
        QVERIFY(!empty.isNull());
        m_background = empty.pixel(0, 0);
        m_outputs = m_sway.outputs();
        QCOMPARE(m_outputs.size(), 2);
    }

    void appearsAtItsPlace_data();
    void appearsAtItsPlace();
    void fadesInFrameByFrame_data();
    void fadesInFrameByFrame();
    void staysAboveAFullScreenWindow();
    void takesNoKeyboard();
    void hoverHoldsIt();
    void clicksReachIt();
    void updateInPlaceKeepsItsCorner();
    void eachOutputItsOwnStack();
    void showsAgainAfterSuspension();
    void waitingCardEndsTheStack();
    void dragMovesIt();
    void serverShowsNotifySend();
    void serverClosesOnARightClick();
    void serverTakesAReplyFromTheKeyboard();
    void serverShowsThemeIcon();
    void serverTakesMakoStyleLines();
    void serverShowsActionIcon();
    void outputsThatGo_data();
    void outputsThatGo();
    void outputThatComes();
    void probeSaysWhatTheCompositorOffers();
    void withoutLayerSurfacesPopupsAreOrdinaryWindows();
    void installedExampleShowsLayerSurfaces();

private:
    // What is drawn on `output` now, in layout coordinates: the popups' box.
    QRect drawnOn(const QString& output) {
        const QPoint origin = m_outputs.value(output).topLeft();
        const QRect box = drawn(m_sway.shot(output), m_background, m_sway.cursorRect().translated(-origin));
        return box.isEmpty() ? box : box.translated(origin);
    }
    // The popup's box on `output`, once something is drawn there.
    QRect popupOn(const QString& output) {
        QRect box;
        SwaySession::waitFor([&] {
            box = drawnOn(output);
            return !box.isEmpty();
        });
        return box;
    }
    bool nothingOn(const QString& output) {
        return SwaySession::waitFor([&] { return drawnOn(output).isEmpty(); });
    }
    // The popup's box on whichever output shows it.
    QRect popupAnywhere() {
        QRect box;
        SwaySession::waitFor([&] {
            for (auto it = m_outputs.cbegin(); it != m_outputs.cend() && box.isEmpty(); ++it)
                box = drawnOn(it.key());
            return !box.isEmpty();
        });
        return box;
    }

    // A card of the default width in kCardColour, the output's background just inside the
    // corners of its box (`box` in the screenshot's coordinates).
    void verifyCard(const QImage& shot, const QRect& box) {
        QCOMPARE(box.width(), 360);
        // In the padding left of the picture, halfway down: the theme's colour and nothing else.
        const QRgb middle = shot.pixel(box.left() + 6, box.center().y());
        QVERIFY2((middle & 0xFFFFFF) == kCardColour, qPrintable(QString::number(middle, 16)));
        const QPoint corners[] = {box.topLeft() + QPoint(1, 1), box.topRight() + QPoint(-1, 1),
                                  box.bottomLeft() + QPoint(1, -1), box.bottomRight() - QPoint(1, 1)};
        for (const QPoint& p : corners)
            QVERIFY2((shot.pixel(p) & 0xFFFFFF) == (m_background & 0xFFFFFF),
                     qPrintable(QStringLiteral("%1 at %2,%3").arg(shot.pixel(p), 0, 16).arg(p.x()).arg(p.y())));
    }

    SwaySession m_sway;
    QMap<QString, QRect> m_outputs;
    QRgb m_background = 0;
};

void TestWaylandPopups::appearsAtItsPlace_data() {
    QTest::addColumn<int>("location");
    QTest::addColumn<QString>("screen");      // asked for; empty: the compositor's choice
    QTest::addColumn<QString>("focusOutput"); // focused before the popup shows
    QTest::addColumn<QString>("output");      // where it must appear
    QTest::addColumn<bool>("card");
    const QString one = QStringLiteral("HEADLESS-1"), two = QStringLiteral("HEADLESS-2");
    QTest::newRow("top left, named") << int(TopLeft) << two << one << two << false;
    QTest::newRow("top right, named") << int(TopRight) << two << one << two << false;
    QTest::newRow("bottom left, named") << int(BottomLeft) << one << two << one << false;
    QTest::newRow("bottom right, named") << int(BottomRight) << two << one << two << false;
    QTest::newRow("bottom right, focused output") << int(BottomRight) << QString() << two << two << false;
    QTest::newRow("top middle, focused output") << int(TopMiddle) << QString() << one << one << false;
    QTest::newRow("card, bottom right, first output") << int(BottomRight) << one << two << one << true;
    QTest::newRow("card, bottom right, second output") << int(BottomRight) << two << one << two << true;
    QTest::newRow("card, top left, focused output") << int(TopLeft) << QString() << two << two << true;
}

// At each corner (and the middle of an edge) of the output asked for, or of the focused one
// when the compositor chooses, 8 px from its edges, and never a window in sway's tree. A
// card shows its theme's colour and width, and the output's background in its rounded corners.
void TestWaylandPopups::appearsAtItsPlace() {
    QFETCH(int, location);
    QFETCH(QString, screen);
    QFETCH(QString, focusOutput);
    QFETCH(QString, output);
    QFETCH(bool, card);
    m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), focusOutput});
    Host host;
    QVERIFY(host.start(m_sway));
    host.send(QStringLiteral("set speed 0"));
    if (card) {
        host.send(QStringLiteral("set style %1").arg(kCardStyle));
        host.send(QStringLiteral("set background ") + QColor(kCardColour).name());
    }
    host.send(QStringLiteral("set location %1").arg(location));
    host.send(QStringLiteral("set screen ") + screen);
    host.show(1, QStringLiteral("Placed by anchors"));
    QVERIFY(!host.wait(QStringLiteral("shown 1")).isEmpty());
    const QRect box = popupOn(output);
    QVERIFY2(!box.isEmpty(), "nothing drawn on the output");
    const QString other = output == QLatin1String("HEADLESS-1") ? QStringLiteral("HEADLESS-2") : QStringLiteral("HEADLESS-1");
    QVERIFY2(drawnOn(other).isEmpty(), "drawn on the other output too");
    const QRect area = m_outputs.value(output);
    switch (location) {
    case TopLeft:
        QCOMPARE(box.topLeft(), area.topLeft() + QPoint(kMargin, kMargin));
        break;
    case TopRight:
        QCOMPARE(box.topRight(), area.topRight() + QPoint(-kMargin, kMargin));
        break;
    case BottomLeft:
        QCOMPARE(box.bottomLeft(), area.bottomLeft() + QPoint(kMargin, -kMargin));
        break;
    case BottomRight:
        QCOMPARE(box.bottomRight(), area.bottomRight() - QPoint(kMargin, kMargin));
        break;
    case TopMiddle:
        QCOMPARE(box.top(), area.top() + kMargin);
        QVERIFY2(std::abs(box.center().x() - area.center().x()) <= 1,
                 qPrintable(QStringLiteral("centre %1, output's %2").arg(box.center().x()).arg(area.center().x())));
        break;
    }
    if (card)
        verifyCard(m_sway.shot(output), box.translated(-area.topLeft()));
    for (const QJsonObject& w : m_sway.windows())
        QVERIFY2(w[QLatin1String("pid")].toInteger() != host.pid(), "the popup is a window in sway's tree");
}

void TestWaylandPopups::fadesInFrameByFrame_data() {
    QTest::addColumn<int>("style");
    QTest::newRow("fade") << 0;
    QTest::newRow("scroll from the bottom") << 4;
}

// A 3 s fade in reaches the screen step by step: successive screenshots show the popup's
// colour rising from the desktop's to its own (a fade, painted by the popup itself) or the
// popup growing from its bottom edge (a scroll), never going back, through many steps.
void TestWaylandPopups::fadesInFrameByFrame() {
    QFETCH(int, style);
    Host host;
    QVERIFY(host.start(m_sway));
    host.send(QStringLiteral("set screen HEADLESS-1"));
    host.send(QStringLiteral("set fade-in %1").arg(style));
    host.send(QStringLiteral("set speed 1"));
    const QRect corner(m_outputs.value(QStringLiteral("HEADLESS-1")).bottomRight() - QPoint(399, 199), QSize(400, 200));
    host.show(1, QStringLiteral("Fading in"));
    QList<QImage> frames;
    while (!host.said(QStringLiteral("faded-in 1")) && frames.size() < 1000)
        frames << m_sway.shot(corner);
    const QImage full = m_sway.shot(corner);
    const QRect box = drawn(full, m_background);
    QVERIFY2(!box.isEmpty(), "the popup is not on screen");
    // A point of the body below the grab bar, clear of text and picture.
    const QPoint at(box.right() - 4, box.bottom() - 4);
    const QRgb own = full.pixel(at);
    QList<double> levels;
    for (const QImage& f : std::as_const(frames))
        levels << (style == 0 ? progress(f.pixel(at), m_background, own)
                              : double(drawn(f, m_background).height()) / double(box.height()));
    QStringList shown;
    for (double l : std::as_const(levels))
        shown << QString::number(l, 'f', 2);
    int between = 0;
    for (qsizetype i = 0; i < levels.size(); ++i) {
        if (levels[i] > 0.05 && levels[i] < 0.95)
            ++between;
        if (i > 0)
            QVERIFY2(levels[i] >= levels[i - 1] - 0.02, qPrintable(shown.join(QLatin1Char(' '))));
    }
    qInfo("%lld screenshots during the fade, %d of them part way", qlonglong(frames.size()), between);
    QVERIFY2(between >= 10, qPrintable(shown.join(QLatin1Char(' '))));
}

// Above a full-screen window on the same output: the window's own white is not where the
// popup is.
void TestWaylandPopups::staysAboveAFullScreenWindow() {
    Host host;
    QVERIFY(host.start(m_sway, {QStringLiteral("--window")}));
    QVERIFY(!host.wait(QStringLiteral("focus-window editor")).isEmpty());
    const QString criteria = QStringLiteral("[pid=%1]").arg(host.pid());
    m_sway.message({criteria, QStringLiteral("move"), QStringLiteral("to"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")});
    m_sway.message({criteria, QStringLiteral("fullscreen"), QStringLiteral("enable")});
    QVERIFY(SwaySession::waitFor([&] {
        for (const QJsonObject& w : m_sway.windows())
            if (w[QLatin1String("pid")].toInteger() == host.pid())
                return w[QLatin1String("fullscreen_mode")].toInt() == 1 &&
                       w[QLatin1String("rect")].toObject()[QLatin1String("width")].toInt() == SwaySession::kOutputWidth;
        return false;
    }));
    // The corner where the popup will be, all window.
    const QRect corner(QPoint(SwaySession::kOutputWidth - 400, SwaySession::kOutputHeight - 200), QSize(400, 200));
    // Once the window has drawn itself at its new size there.
    QImage window;
    QVERIFY(SwaySession::waitFor([&] {
        const QImage before = window;
        window = m_sway.shot(corner);
        return (window.pixel(0, 0) & 0xFFFFFF) != (m_background & 0xFFFFFF) && window == before;
    }));
    host.send(QStringLiteral("set speed 0"));
    host.send(QStringLiteral("set screen HEADLESS-1"));
    host.show(1, QStringLiteral("Above everything"));
    QRect box;
    QVERIFY(SwaySession::waitFor([&] {
        box = changed(window, m_sway.shot(corner));
        return box.bottomRight() == QPoint(corner.width() - 1, corner.height() - 1) - QPoint(kMargin, kMargin);
    }));
}

// The window that has the keyboard keeps it while popups come, and keys reach it; only
// focusNewest() gives the newest popup the keyboard, until Esc closes it and the window has
// it back.
void TestWaylandPopups::takesNoKeyboard() {
    Host host;
    QVERIFY(host.start(m_sway, {QStringLiteral("--window")}));
    QVERIFY(!host.wait(QStringLiteral("focus-window editor")).isEmpty());
    host.send(QStringLiteral("set speed 0"));
    host.show(1, QStringLiteral("Never takes the keyboard"));
    QVERIFY(!host.wait(QStringLiteral("shown 1")).isEmpty());
    QVERIFY(!popupAnywhere().isEmpty());
    QVERIFY(m_sway.type(30)); // a
    QVERIFY(!host.wait(QStringLiteral("text a")).isEmpty());
    QVERIFY(!host.said(QStringLiteral("focus-window popup")));
    bool focused = false;
    for (const QJsonObject& w : m_sway.windows())
        if (w[QLatin1String("pid")].toInteger() == host.pid())
            focused = w[QLatin1String("focused")].toBool();
    QVERIFY2(focused, "sway does not have the program's window focused");

    host.send(QStringLiteral("focus"));
    QCOMPARE(host.wait(QStringLiteral("focus ")), QStringLiteral("focus 1"));
    QVERIFY(!host.wait(QStringLiteral("focus-window popup")).isEmpty());
    QVERIFY(m_sway.type(1)); // Esc
    QVERIFY(!host.wait(QStringLiteral("closed 1 1 dismissed")).isEmpty());
    QVERIFY(!host.wait(QStringLiteral("focus-window editor")).isEmpty());
    QVERIFY(m_sway.type(30));
    QVERIFY(!host.wait(QStringLiteral("text aa")).isEmpty());
}

// The pointer over a popup holds it past its time; once the pointer leaves, it goes.
void TestWaylandPopups::hoverHoldsIt() {
    Host host;
    QVERIFY(host.start(m_sway));
    host.send(QStringLiteral("set speed 10"));
    host.send(QStringLiteral("set delay 1")); // two seconds in view
    host.send(QStringLiteral("set screen HEADLESS-1"));
    QElapsedTimer clock;
    clock.start();
    host.show(1, QStringLiteral("Held under the pointer"));
    const QRect box = popupOn(QStringLiteral("HEADLESS-1"));
    QVERIFY(!box.isEmpty());
    m_sway.pointAt(box.center());
    QVERIFY(!host.wait(QStringLiteral("enter 1")).isEmpty());
    // Past its time and its fade out, it is still there.
    QVERIFY(SwaySession::waitFor([&] { return clock.elapsed() > 3500 || host.said(QStringLiteral("closed")); }));
    QVERIFY(!host.said(QStringLiteral("closed")));
    QCOMPARE(drawnOn(QStringLiteral("HEADLESS-1")), box);
    m_sway.pointAt(QPoint(100, 100));
    QVERIFY(!host.wait(QStringLiteral("leave 1")).isEmpty());
    QVERIFY(!host.wait(QStringLiteral("closed 1 1 expired")).isEmpty());
    QVERIFY(nothingOn(QStringLiteral("HEADLESS-1")));
}

// A click on the active text is reported; one on the close button closes the popup.
void TestWaylandPopups::clicksReachIt() {
    Host host;
    QVERIFY(host.start(m_sway));
    host.send(QStringLiteral("set speed 0"));
    host.send(QStringLiteral("set screen HEADLESS-2"));
    host.send(QStringLiteral("set location %1").arg(TopLeft));
    host.show(4, QStringLiteral("Click me"));
    const QRect box = popupOn(QStringLiteral("HEADLESS-2"));
    QVERIFY(!box.isEmpty());
    m_sway.click(box.topLeft() + kActiveText);
    QVERIFY(!host.wait(QStringLiteral("active 4")).isEmpty());
    QVERIFY(!host.said(QStringLiteral("closed")));
    m_sway.click(box.topRight() + kCloseButton);
    QVERIFY(!host.wait(QStringLiteral("close-button 4")).isEmpty());
    QVERIFY(!host.wait(QStringLiteral("closed 1 4 dismissed")).isEmpty());
    QVERIFY(nothingOn(QStringLiteral("HEADLESS-2")));
}

// New content in the same popup: it grows and keeps the corner it is anchored to.
void TestWaylandPopups::updateInPlaceKeepsItsCorner() {
    Host host;
    QVERIFY(host.start(m_sway));
    host.send(QStringLiteral("set speed 0"));
    host.send(QStringLiteral("set screen HEADLESS-1"));
    const QString key = host.show(1, QStringLiteral("Downloading"));
    const QRect before = popupOn(QStringLiteral("HEADLESS-1"));
    QVERIFY(!before.isEmpty());
    host.send(QStringLiteral("update %1 Downloaded, and a title long enough to widen the popup").arg(key));
    QRect after;
    QVERIFY(SwaySession::waitFor([&] {
        after = popupOn(QStringLiteral("HEADLESS-1"));
        return after.height() > before.height() && after.width() > before.width();
    }));
    QCOMPARE(after.bottomRight(), before.bottomRight());
    QVERIFY(!host.said(QStringLiteral("closed")));
    QCOMPARE(host.said(QStringLiteral("shown")), 1);
}

// Each output keeps its own stack, also where the compositor chooses the output: a popup on
// the second stands at that output's corner, not above the popup on the first. Closing the
// middle one of three on an output leaves no hole: the newest moves down by one popup.
void TestWaylandPopups::eachOutputItsOwnStack() {
    const QString one = QStringLiteral("HEADLESS-1"), two = QStringLiteral("HEADLESS-2");
    Host host;
    QVERIFY(host.start(m_sway));
    host.send(QStringLiteral("set speed 0"));
    host.send(QStringLiteral("set screen ")); // the compositor's choice: the focused output
    m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), one});
    host.show(1, QStringLiteral("On the first"));
    const QRect first = popupOn(one);
    QVERIFY(!first.isEmpty());
    QCOMPARE(first.bottomRight(), m_outputs.value(one).bottomRight() - QPoint(kMargin, kMargin));
    m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), two});
    host.show(2, QStringLiteral("On the second"));
    const QPoint corner = m_outputs.value(two).bottomRight() - QPoint(kMargin, kMargin);
    QRect second;
    SwaySession::waitFor([&] {
        second = drawnOn(two);
        return second.bottomRight() == corner;
    });
    QVERIFY2(second.bottomRight() == corner,
             qPrintable(QStringLiteral("it ends at %1,%2").arg(second.right()).arg(second.bottom())));
    QCOMPARE(drawnOn(one), first);

    host.send(QStringLiteral("set screen ") + one);
    const QString middle = host.show(3, QStringLiteral("The middle one"));
    host.show(4, QStringLiteral("The newest"));
    const int step = first.height() + 6;
    QRect three;
    SwaySession::waitFor([&] {
        three = drawnOn(one);
        return three.top() == first.bottom() - 3 * first.height() - 12 + 1;
    });
    QVERIFY2(three.top() == first.bottom() - 3 * first.height() - 12 + 1, qPrintable(QString::number(three.top())));
    host.send(QStringLiteral("close ") + middle);
    QVERIFY(!host.wait(QStringLiteral("closed %1 3").arg(middle)).isEmpty());
    QRect after;
    SwaySession::waitFor([&] {
        after = drawnOn(one);
        return after.top() == three.top() + step;
    });
    QVERIFY2(after.top() == three.top() + step,
             qPrintable(QStringLiteral("the stack's top at %1, %2 expected").arg(after.top()).arg(three.top() + step)));
    QCOMPARE(after.bottom(), first.bottom());
    QCOMPARE(drawnOn(two), second);
}

// Suspended, popups leave the screen; shown again, each is back where it was, on a layer
// surface made anew.
void TestWaylandPopups::showsAgainAfterSuspension() {
    Host host;
    QVERIFY(host.start(m_sway));
    host.send(QStringLiteral("set speed 0"));
    host.send(QStringLiteral("set screen HEADLESS-2"));
    host.send(QStringLiteral("set location %1").arg(TopRight));
    host.show(1, QStringLiteral("Comes back"));
    const QRect before = popupOn(QStringLiteral("HEADLESS-2"));
    QVERIFY(!before.isEmpty());
    host.send(QStringLiteral("suspend 1"));
    QVERIFY(nothingOn(QStringLiteral("HEADLESS-2")));
    host.send(QStringLiteral("suspend 0"));
    QCOMPARE(popupOn(QStringLiteral("HEADLESS-2")), before);
    // And it still answers the pointer.
    m_sway.click(before.topRight() + kCloseButton);
    QVERIFY(!host.wait(QStringLiteral("closed 1 1 dismissed")).isEmpty());
}

// Beyond a visible limit of two, a card 30 px tall stands 6 px beyond the second popup, on a
// layer surface of its own; it stays at the end of the stack as the queue goes down, and
// goes with the last popup that waited.
void TestWaylandPopups::waitingCardEndsTheStack() {
    const QString one = QStringLiteral("HEADLESS-1");
    Host host;
    QVERIFY(host.start(m_sway));
    host.send(QStringLiteral("set speed 0"));
    host.send(QStringLiteral("set screen ") + one);
    host.send(QStringLiteral("set limit 2"));
    const QString first = host.show(1, QStringLiteral("First"));
    const QRect alone = popupOn(one);
    QVERIFY(!alone.isEmpty());
    QStringList keys{first};
    for (int id = 2; id <= 4; ++id)
        keys << host.show(id, QStringLiteral("Popup %1").arg(id));
    const int top = alone.bottom() - 2 * alone.height() - 6 - 6 - 30 + 1;
    QRect stack;
    SwaySession::waitFor([&] {
        stack = drawnOn(one);
        return stack.top() == top;
    });
    QVERIFY2(stack.top() == top, qPrintable(QStringLiteral("the stack's top at %1, %2 expected").arg(stack.top()).arg(top)));
    QCOMPARE(stack.bottom(), alone.bottom());
    QCOMPARE(stack.left(), alone.left());

    // The oldest goes: the third shows, the card moves on past it.
    host.send(QStringLiteral("close ") + keys[0]);
    QVERIFY(!host.wait(QStringLiteral("shown 3")).isEmpty());
    QVERIFY(SwaySession::waitFor([&] { return drawnOn(one) == stack; }));
    // The last that waited shows: no card beyond the two popups.
    host.send(QStringLiteral("close ") + keys[1]);
    QVERIFY(!host.wait(QStringLiteral("shown 4")).isEmpty());
    const int twoTop = alone.bottom() - 2 * alone.height() - 6 + 1;
    QVERIFY2(SwaySession::waitFor([&] { return drawnOn(one).top() == twoTop; }),
             qPrintable(QStringLiteral("the stack's top at %1, %2 expected").arg(drawnOn(one).top()).arg(twoTop)));
}

// Dragged by its grab bar, the popup follows the pointer: its margins move with it.
void TestWaylandPopups::dragMovesIt() {
    Host host;
    QVERIFY(host.start(m_sway));
    host.send(QStringLiteral("set speed 0"));
    host.send(QStringLiteral("set screen HEADLESS-1"));
    host.show(1, QStringLiteral("Drag me"));
    const QRect start = popupOn(QStringLiteral("HEADLESS-1"));
    QVERIFY(!start.isEmpty());
    const QPoint grip = start.topLeft() + QPoint(start.width() / 2, 7);
    QVERIFY(m_sway.drag(grip, grip - QPoint(300, 200), 20));
    QVERIFY(!host.wait(QStringLiteral("dragged 1")).isEmpty());
    m_sway.park();
    QVERIFY(SwaySession::waitFor([&] { return popupOn(QStringLiteral("HEADLESS-1")) == start.translated(-300, -200); }));
}

// An output turned off or taken away: the popups on it move to the one that is there and
// none is lost; new ones show there too, and once the output is back, on it again.
void TestWaylandPopups::outputsThatGo_data() {
    QTest::addColumn<QString>("off");
    QTest::addColumn<QString>("on");
    QTest::addColumn<QString>("screen"); // empty: the compositor's choice, HEADLESS-2 focused
    QTest::newRow("disabled, named") << "disable" << "enable" << "HEADLESS-2";
    QTest::newRow("disabled, compositor's choice") << "disable" << "enable" << QString();
    QTest::newRow("powered off, named") << "dpms off" << "dpms on" << "HEADLESS-2";
    QTest::newRow("powered off, compositor's choice") << "dpms off" << "dpms on" << QString();
}

void TestWaylandPopups::outputsThatGo() {
    QFETCH(QString, off);
    QFETCH(QString, on);
    QFETCH(QString, screen);
    const QString second = QStringLiteral("HEADLESS-2"), first = QStringLiteral("HEADLESS-1");
    // Whatever happens here, the next test has both outputs again.
    const auto restore = qScopeGuard([&] { m_sway.command(QStringLiteral("output %1 %2").arg(second, on)); });
    m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), second});
    Host host;
    QVERIFY(host.start(m_sway));
    host.send(QStringLiteral("set speed 0"));
    host.send(QStringLiteral("set screen ") + screen);
    host.send(QStringLiteral("set location %1").arg(TopRight));
    host.show(1, QStringLiteral("Moves over"));
    QVERIFY(!popupOn(second).isEmpty());

    QVERIFY(m_sway.command(QStringLiteral("output %1 %2").arg(second, off)));
    const auto stillOn = [&] {
        for (const QJsonValue& o : m_sway.message({QStringLiteral("-t"), QStringLiteral("get_outputs")}).array())
            if (o[QLatin1String("name")].toString() == second)
                return o[QLatin1String("active")].toBool() && o[QLatin1String("dpms")].toBool();
        return false;
    };
    if (SwaySession::waitFor([&] { return stillOn(); }, 1000) && stillOn())
        QSKIP("this sway cannot turn its headless outputs off (wlroots refuses the commit)");
    const QRect area = m_outputs.value(first);
    QVERIFY(SwaySession::waitFor([&] { return drawnOn(first).topRight() == area.topRight() + QPoint(-kMargin, kMargin); }));
    host.show(2, QStringLiteral("While it is off"));
    QVERIFY(!host.wait(QStringLiteral("shown 2")).isEmpty());
    QVERIFY(SwaySession::waitFor([&] { return drawnOn(first).height() > 80; })); // two, one under the other
    QCOMPARE(host.said(QStringLiteral("closed")), 0);

    QVERIFY(m_sway.command(QStringLiteral("output %1 %2").arg(second, on)));
    m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), second});
    host.show(3, QStringLiteral("Back on the second"));
    QVERIFY(!host.wait(QStringLiteral("shown 3")).isEmpty());
    QVERIFY(!popupOn(second).isEmpty());
    QCOMPARE(host.said(QStringLiteral("closed")), 0);
}

// An output that comes while the program runs: a popup asked for it, shown elsewhere while
// it was not there, stays; the next one shows on it.
void TestWaylandPopups::outputThatComes() {
    Host host;
    QVERIFY(host.start(m_sway));
    host.send(QStringLiteral("set speed 0"));
    host.send(QStringLiteral("set location %1").arg(TopRight));
    const auto before = m_sway.outputs();
    QVERIFY(m_sway.command(QStringLiteral("create_output")));
    QString added;
    QVERIFY(SwaySession::waitFor([&] {
        const auto now = m_sway.outputs();
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (!before.contains(it.key()))
                added = it.key();
        return !added.isEmpty();
    }));
    // sway puts it at the right of the others; the program hears of it.
    QVERIFY(!host.wait(QStringLiteral("screen-added ") + added).isEmpty());
    m_outputs = m_sway.outputs();
    host.send(QStringLiteral("set screen ") + added);
    host.show(1, QStringLiteral("On the new output"));
    QVERIFY(!host.wait(QStringLiteral("shown 1")).isEmpty());
    const QRect area = m_outputs.value(added);
    QVERIFY(SwaySession::waitFor([&] { return drawnOn(added).topRight() == area.topRight() + QPoint(-kMargin, kMargin); }));
    QVERIFY(drawnOn(QStringLiteral("HEADLESS-1")).isEmpty());
    QCOMPARE(host.said(QStringLiteral("closed")), 0);
}

// The notification server, started by the bus through its service file on the first
// notify-send, shows the notification as a layer surface at its default place.
void TestWaylandPopups::serverShowsNotifySend() {
    QTemporaryDir services;
    QFile file(services.filePath(QStringLiteral("com.quorvel.Notifyd.service")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=" QUORVEL_NOTIFYD_PATH " --fade-speed 0\n");
    file.close();
    QProcessEnvironment env = m_sway.env();
    PrivateBus bus;
    QString error;
    QVERIFY2(bus.start(&error, services.path(), env), qPrintable(error));
    bus.addTo(env);
    // The compositor puts the popup on the focused output: focused before it is sent, since
    // the server may show it before notify-send has returned.
    m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")});
    OwnedProcess send;
    send.setProcessEnvironment(env);
    send.start(QStringLiteral("notify-send"), {QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Build finished"),
                                               QStringLiteral("All 23 tests passed")});
    QVERIFY(send.waitForFinished(20000));
    QCOMPARE(send.exitCode(), 0);
    const QRect box = popupAnywhere();
    QVERIFY2(!box.isEmpty(), "no popup on screen");
    const QRect area = m_outputs.value(QStringLiteral("HEADLESS-1"));
    QCOMPARE(box.bottomRight(), area.bottomRight() - QPoint(kMargin, kMargin));
    QVERIFY(m_sway.windows().isEmpty());
    // Its close button ends it as the user's doing.
    m_sway.click(box.topRight() + kCloseButton);
    QVERIFY(nothingOn(QStringLiteral("HEADLESS-1")));
}

// A right click on the server's popup closes it as dismissed by the user (2), and a middle
// click, bound to nothing, leaves it.
void TestWaylandPopups::serverClosesOnARightClick() {
    QProcessEnvironment env = m_sway.env();
    PrivateBus bus;
    QString error;
    QVERIFY2(bus.start(&error, {}, env), qPrintable(error));
    bus.addTo(env);
    OwnedProcess server;
    server.setProcessEnvironment(env);
    server.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), {QStringLiteral("--fade-speed"), QStringLiteral("0")});
    QVERIFY(server.waitForStarted(10000));
    OwnedProcess monitor;
    QByteArray heard;
    const auto listen = [&] {
        monitor.waitForReadyRead(20);
        heard += monitor.readAllStandardOutput();
        return QString::fromUtf8(heard);
    };
    uint id = 0;
    m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")});
    // Answered once the server has taken the bus name; listened to from then on.
    QVERIFY(SwaySession::waitFor([&] {
        OwnedProcess send;
        send.setProcessEnvironment(env);
        send.start(QStringLiteral("notify-send"), {QStringLiteral("-p"), QStringLiteral("-t"), QStringLiteral("0"),
                                                   QStringLiteral("Right click"), QStringLiteral("closes it")});
        send.waitForFinished(20000);
        id = send.readAllStandardOutput().trimmed().toUInt();
        return id > 0 || server.state() != QProcess::Running;
    }));
    QVERIFY(id > 0);
    monitor.setProcessEnvironment(env);
    monitor.start(QStringLiteral("gdbus"), {QStringLiteral("monitor"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                            QStringLiteral("org.freedesktop.Notifications")});
    QVERIFY(SwaySession::waitFor([&] { return listen().contains(QLatin1String("Monitoring signals")); }));
    m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")});
    const QRect box = popupAnywhere();
    QVERIFY2(!box.isEmpty(), "no popup on screen");
    // Beside the texts, under the grab bar.
    const QPoint body(box.right() - 20, box.top() + box.height() / 2 + 6);
    m_sway.click(body, QStringLiteral("button2"));
    QTest::qWait(500);
    QVERIFY2(!listen().contains(QLatin1String("NotificationClosed")), heard.constData());
    QVERIFY(!drawnOn(QStringLiteral("HEADLESS-1")).isEmpty());
    m_sway.click(body, QStringLiteral("button3"));
    const QString closed = QStringLiteral("NotificationClosed (uint32 %1, uint32 2)").arg(id);
    QVERIFY2(SwaySession::waitFor([&] { return listen().contains(closed); }), heard.constData());
    QVERIFY(nothingOn(QStringLiteral("HEADLESS-1")));
}

// A chat program's notification answered in its reply field: a click into the field takes
// the keyboard from the program's window, Esc gives it back with the text kept, Enter sends;
// the program hears the text, the notification closes (2) and the window has the keyboard.
void TestWaylandPopups::serverTakesAReplyFromTheKeyboard() {
    QTemporaryDir home;
    // A click on the card beside the field would dismiss it.
    ServerOnSway running(QStringLiteral(QUORVEL_NOTIFYD_PATH), m_sway.env(), home, {QStringLiteral("--fade-speed"), QStringLiteral("0")},
                         "style=card\non-button-left=none\n");
    QVERIFY2(running.error.isEmpty(), qPrintable(running.error));
    const QProcessEnvironment& env = running.env;
    OwnedProcess& server = running.process;
    QVERIFY(SwaySession::waitFor([&] {
        OwnedProcess ask;
        ask.setProcessEnvironment(env);
        ask.start(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
                                            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("-o"),
                                            QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("-m"),
                                            QStringLiteral("org.freedesktop.Notifications.GetCapabilities")});
        ask.waitForFinished(10000);
        return ask.readAllStandardOutput().contains("inline-reply") || server.state() != QProcess::Running;
    }));
    QVERIFY(server.state() == QProcess::Running);

    m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")});
    LineProgram chat;
    QVERIFY2(chat.start(env, QStringLiteral(QUORVEL_REPLY_CLIENT_PATH)), "the chat program did not start");
    QVERIFY(!chat.wait(QStringLiteral("focus in")).isEmpty());
    // The program's window fills the output: the popup is what the notification changes.
    m_sway.park();
    const QImage before = m_sway.shot(QStringLiteral("HEADLESS-1"));
    chat.send(QStringLiteral("notify"));
    const QString sent = chat.wait(QStringLiteral("sent "));
    const uint id = sent.section(QLatin1Char(' '), 2, 2).toUInt();
    QVERIFY(id);
    QRect box;
    QVERIFY2(SwaySession::waitFor([&] {
                 box = changed(before, m_sway.shot(QStringLiteral("HEADLESS-1")));
                 return !box.isEmpty();
             }),
             "no popup on screen");
    // Only the popup changed: a box in the lower right corner, where the server puts it.
    QVERIFY2(box.left() > m_outputs.value(QStringLiteral("HEADLESS-1")).width() / 2,
             qPrintable(QStringLiteral("changed: %1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    const qsizetype outs = chat.said(QStringLiteral("focus out"));
    QCOMPARE(outs, 0); // showing it took nothing

    // The field is the card's lowest row, from its left padding: up from the bottom edge
    // until a click there takes the keyboard.
    const auto clickIntoField = [&] {
        const qsizetype before = chat.said(QStringLiteral("focus out"));
        for (int y = box.bottom() - 4; y > box.top() + box.height() / 2; y -= 4) {
            m_sway.click({box.left() + 24, y});
            if (SwaySession::waitFor([&] { return chat.said(QStringLiteral("focus out")) > before; }, 300))
                return true;
        }
        return false;
    };
    const auto type = [&](std::initializer_list<int> codes) {
        for (int code : codes)
            if (!m_sway.type(code))
                return false;
        return true;
    };
    QVERIFY2(clickIntoField(), "no click took the keyboard into the reply field");
    QVERIFY(type({24, 49, 57, 50, 21})); // "on my"
    QVERIFY(type({1}));                  // Esc
    QVERIFY2(SwaySession::waitFor([&] { return chat.said(QStringLiteral("focus in")) == 2; }, 5000),
             "Esc did not give the keyboard back to the chat program");
    QVERIFY(chat.said(QStringLiteral("closed ")) == 0);

    QVERIFY2(clickIntoField(), "the field did not take the keyboard again");
    QVERIFY(type({107, 57, 17, 30, 21, 28})); // End, " way", Return
    QCOMPARE(chat.wait(QStringLiteral("replied ")), QStringLiteral("replied %1 on my way").arg(id));
    QCOMPARE(chat.wait(QStringLiteral("closed ")), QStringLiteral("closed %1 2").arg(id));
    m_sway.park();
    QVERIFY2(SwaySession::waitFor([&] {
                 return changed(before.copy(box), m_sway.shot(QStringLiteral("HEADLESS-1")).copy(box)).isEmpty();
             }),
             "the popup is still on screen");
    QVERIFY2(SwaySession::waitFor([&] { return chat.said(QStringLiteral("focus in")) == 3; }, 5000),
             "the keyboard did not come back to the chat program's window");
    bool focused = false;
    for (const QJsonObject& w : m_sway.windows())
        if (w[QLatin1String("pid")].toInteger() == chat.pid())
            focused = w[QLatin1String("focused")].toBool();
    QVERIFY2(focused, "sway does not have the chat program's window focused");
}

// On sway, with no desktop named and no GTK settings, notify-send -i names an icon of the
// installed theme and the popup draws it: colours a popup without it lacks, at its left.
void TestWaylandPopups::serverShowsThemeIcon() {
    if (!QFileInfo::exists(QStringLiteral("/usr/share/icons/Adwaita/index.theme")))
        QSKIP("adwaita-icon-theme is not installed (tools/setup-deps.sh)");
    QTemporaryDir home;
    QProcessEnvironment desktop = m_sway.env();
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"})
        desktop.remove(QLatin1String(name));
    ServerOnSway running(QStringLiteral(QUORVEL_NOTIFYD_PATH), desktop, home,
                         {QStringLiteral("--fade-speed"), QStringLiteral("0"), QStringLiteral("--color-scheme"), QStringLiteral("grey")});
    QVERIFY2(running.error.isEmpty(), qPrintable(running.error));
    OwnedProcess& server = running.process;
    const auto run = [&](const QString& program, const QStringList& args) { return running.run(program, args); };
    // Answered once the server has taken the bus name.
    const auto send = [&](const QString& icon) {
        uint id = 0;
        SwaySession::waitFor([&] {
            id = run(QStringLiteral("notify-send"), {QStringLiteral("-p"), QStringLiteral("-t"), QStringLiteral("0"),
                                                      QStringLiteral("-i"), icon, QStringLiteral("Informed"),
                                                      QStringLiteral("with a picture")})
                     .toUInt();
            return id > 0 || server.state() != QProcess::Running;
        });
        return id;
    };
    const auto close = [&](uint id) {
        run(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
                                      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("-o"),
                                      QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("-m"),
                                      QStringLiteral("org.freedesktop.Notifications.CloseNotification"),
                                      QString::number(id)});
    };
    m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")});

    const uint plainId = send(QStringLiteral("no-such-icon-anywhere"));
    QVERIFY(plainId > 0);
    const QRect plainBox = popupAnywhere();
    QVERIFY2(!plainBox.isEmpty(), "no popup on screen");
    std::set<QRgb> plainColours;
    // Its colours once its text is drawn.
    QVERIFY(SwaySession::waitFor([&] {
        const QImage shot = m_sway.shot(plainBox).convertToFormat(QImage::Format_RGB32);
        plainColours.clear();
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                plainColours.insert(p);
                dark += qBlue(p) < 80;
            }
        return dark > 50;
    }));
    close(plainId);
    QVERIFY(nothingOn(QStringLiteral("HEADLESS-1")));

    const uint id = send(QStringLiteral("dialog-information"));
    QVERIFY(id > 0);
    const QRect box = popupAnywhere();
    QVERIFY2(!box.isEmpty(), "no popup on screen");
    QRect found;
    int count = 0;
    const auto where = [&] {
        return QStringLiteral("%1 pixels of new colours in %2,%3 %4x%5")
            .arg(count).arg(found.x()).arg(found.y()).arg(found.width()).arg(found.height());
    };
    QVERIFY2(SwaySession::waitFor([&] {
        const QImage shot = m_sway.shot(box).convertToFormat(QImage::Format_RGB32);
        found = QRect();
        count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (!plainColours.count(shot.pixel(x, y))) {
                    ++count;
                    found |= QRect(x, y, 1, 1);
                }
        return count > 100;
    }), qPrintable(where()));
    // Within the picture's square at the left, never over the text.
    QVERIFY2(found.right() < 64 && found.width() <= 48 && found.height() <= 48, qPrintable(where()));
    close(id);
    QVERIFY(nothingOn(QStringLiteral("HEADLESS-1")));
    endProcess(server);
}

// What a mako user writes reaches sway's screen: the width, the distance from the output's
// corner, the background, a square 3 px border in its colour, a padding of four sides and a
// critical group's own background; read from grim's pictures, as sway's tree has no layer surfaces.
void TestWaylandPopups::serverTakesMakoStyleLines() {
    QTemporaryDir home;
    ServerOnSway running(QStringLiteral(QUORVEL_NOTIFYD_PATH), m_sway.env(), home, {},
                         "width=340\nmargin=20\nbackground-color=#285577\nborder-color=#ff8000\nborder-size=3\n"
                         "border-radius=0\nfade-speed=0\npadding=6,10,6,40\n[urgency=high]\nbackground-color=#900000\n");
    QVERIFY2(running.error.isEmpty(), qPrintable(running.error));
    OwnedProcess& server = running.process;
    const auto run = [&](const QString& program, const QStringList& args) { return running.run(program, args); };
    m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")});
    const QRect area = m_outputs.value(QStringLiteral("HEADLESS-1"));
    const auto hex = [](QRgb rgb) { return QStringLiteral("%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')); };
    for (const bool critical : {false, true}) {
        uint id = 0;
        // Answered once the server has taken the bus name.
        QVERIFY(SwaySession::waitFor([&] {
            id = run(QStringLiteral("notify-send"),
                     {QStringLiteral("-p"), QStringLiteral("-u"), critical ? QStringLiteral("critical") : QStringLiteral("normal"),
                      QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Styled"), QStringLiteral("body")})
                     .toUInt();
            return id > 0 || server.state() != QProcess::Running;
        }));
        QVERIFY(id > 0);
        const QRect box = popupOn(QStringLiteral("HEADLESS-1"));
        QVERIFY2(!box.isEmpty(), "no popup on screen");
        QCOMPARE(box.width(), 340);
        QCOMPARE(box.bottomRight(), area.bottomRight() - QPoint(20, 20));
        const QRgb back = critical ? 0x900000 : 0x285577;
        const auto at = [&](QPoint p) { return m_sway.shot(QRect(p, QSize(1, 1))).pixel(0, 0) & 0xFFFFFF; };
        const QPoint inside(box.left() + 6, box.center().y());
        QVERIFY2(SwaySession::waitFor([&] { return at(inside) == back; }), qPrintable(hex(at(inside))));
        // The border, 3 px on every side, and square: its very corners are the border's.
        const QImage shot = m_sway.shot(box).convertToFormat(QImage::Format_RGB32);
        const QRect r = shot.rect();
        for (const QPoint p : {r.topLeft(), QPoint(r.left() + 2, r.center().y()), r.bottomRight(),
                               QPoint(r.center().x(), r.bottom() - 2), r.topRight(), r.bottomLeft()})
            QVERIFY2((shot.pixel(p) & 0xFFFFFF) == 0xFF8000,
                     qPrintable(QStringLiteral("%1 at %2,%3").arg(hex(shot.pixel(p))).arg(p.x()).arg(p.y())));
        QCOMPARE(hex(shot.pixel(r.left() + 3, r.center().y())), hex(back));
        // The texts start after the left padding: 40 px, not the 12 of every side by default.
        int ink = -1;
        for (int x = 3; x < r.width() / 2 && ink < 0; ++x)
            for (int y = 3; y < r.height() - 3 && ink < 0; ++y)
                if ((shot.pixel(x, y) & 0xFFFFFF) != (back & 0xFFFFFF))
                    ink = x;
        QVERIFY2(ink >= 3 + 40 && ink <= 3 + 40 + 4, qPrintable(QString::number(ink)));
        run(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
                                      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("-o"),
                                      QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("-m"),
                                      QStringLiteral("org.freedesktop.Notifications.CloseNotification"),
                                      QString::number(id)});
        QVERIFY(nothingOn(QStringLiteral("HEADLESS-1")));
    }
    endProcess(server);
}

// Asked before a program picks its platform, over a connection of its own: sway offers layer
// surfaces, weston does not, and where nothing answers there is no compositor.
void TestWaylandPopups::probeSaysWhatTheCompositorOffers() {
    HeadlessWayland weston;
    QString error;
    QVERIFY2(weston.start(&error), qPrintable(error));
    QProcessEnvironment westonEnv;
    weston.addTo(westonEnv);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), display = qgetenv("WAYLAND_DISPLAY");
    const auto ask = [](const QProcessEnvironment& e) {
        qputenv("XDG_RUNTIME_DIR", e.value(QStringLiteral("XDG_RUNTIME_DIR")).toLocal8Bit());
        qputenv("WAYLAND_DISPLAY", e.value(QStringLiteral("WAYLAND_DISPLAY")).toLocal8Bit());
        return popup::probeLayerShell();
    };
    QProcessEnvironment nobody = westonEnv;
    nobody.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("quorvel-no-compositor"));
    const popup::LayerShell onSway = ask(m_sway.env()), onWeston = ask(westonEnv), onNothing = ask(nobody);
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("WAYLAND_DISPLAY", display);
    QCOMPARE(onSway, popup::LayerShell::Offered);
    QCOMPARE(onWeston, popup::LayerShell::Absent);
    QCOMPARE(onNothing, popup::LayerShell::NoCompositor);
}

// On a compositor without layer surfaces and with no X server either: a library user's
// program already on Wayland and the server both show their popups as ordinary windows, say
// why once, and go on serving.
void TestWaylandPopups::withoutLayerSurfacesPopupsAreOrdinaryWindows() {
    HeadlessWayland weston;
    QString error;
    QVERIFY2(weston.start(&error), qPrintable(error));
    QProcessEnvironment env = m_sway.env();
    env.remove(QStringLiteral("SWAYSOCK"));
    weston.addTo(env);

    OwnedProcess host;
    QProcessEnvironment hostEnv = env;
    hostEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    host.setProcessEnvironment(hostEnv);
    host.start(QStringLiteral(QUORVEL_LAYER_HOST_PATH), {});
    QVERIFY(host.waitForStarted(10000));
    QByteArray out;
    const auto hostSaid = [&](const char* what) {
        return SwaySession::waitFor([&] {
            host.waitForReadyRead(20);
            out += host.readAllStandardOutput();
            return out.contains(what) || host.state() != QProcess::Running;
        }) && out.contains(what);
    };
    host.write("set speed 0\nshow 1 First\nshow 2 Second\n");
    const bool shown = hostSaid("shown 2");
    host.write("close 1\nclose 2\n");
    const bool closed = hostSaid("closed 2 2 closed");
    host.write("quit\n");
    const bool ended = host.waitForFinished(30000);
    if (!ended)
        endProcess(host);
    const QString hostLog = QString::fromLocal8Bit(host.readAllStandardError());
    QVERIFY2(shown && closed, out.constData());
    QVERIFY2(ended, qPrintable(hostLog));
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(hostLog));
    QCOMPARE(hostLog.count(QLatin1String("offers no layer surfaces")), 1);

    PrivateBus bus;
    QVERIFY2(bus.start(&error), qPrintable(error));
    bus.addTo(env);
    OwnedProcess server;
    server.setProcessEnvironment(env);
    server.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), {QStringLiteral("--fade-speed"), QStringLiteral("0")});
    QVERIFY(server.waitForStarted(10000));
    // Answered once the server has taken the bus name.
    uint id = 0;
    QVERIFY(SwaySession::waitFor([&] {
        OwnedProcess send;
        send.setProcessEnvironment(env);
        send.start(QStringLiteral("notify-send"), {QStringLiteral("-p"), QStringLiteral("On weston"), QStringLiteral("as a window")});
        send.waitForFinished(20000);
        id = send.readAllStandardOutput().trimmed().toUInt();
        return id > 0 || server.state() != QProcess::Running;
    }));
    QVERIFY(id > 0);
    // Once its popup is made.
    QString log;
    QVERIFY(SwaySession::waitFor([&] {
        server.waitForReadyRead(20);
        log += QString::fromLocal8Bit(server.readAllStandardError());
        return log.contains(QLatin1String("popups are ordinary windows")) || server.state() != QProcess::Running;
    }));
    QCOMPARE(server.state(), QProcess::Running);
    endProcess(server);
    log += QString::fromLocal8Bit(server.readAllStandardError());
    QCOMPARE(log.count(QLatin1String("popups go through XWayland")), 1);
    QCOMPARE(log.count(QLatin1String("popups are ordinary windows")), 1);
}

// The download example, built against the installed library (tools/check-install.sh runs
// this with its path): started on Wayland, its popups are layer surfaces, never windows in
// sway's tree, and every download ends in its popup's own time.
void TestWaylandPopups::installedExampleShowsLayerSurfaces() {
    const QString example = qEnvironmentVariable("QUORVEL_DOWNLOAD_EXAMPLE");
    if (example.isEmpty())
        QSKIP("run by tools/check-install.sh with the example built against the installed library");
    m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-2")});
    OwnedProcess app;
    QProcessEnvironment env = m_sway.env();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    app.setProcessEnvironment(env);
    app.start(example, {QStringLiteral("--quick")});
    QVERIFY(app.waitForStarted(10000));
    const QRect box = popupOn(QStringLiteral("HEADLESS-2"));
    QVERIFY2(!box.isEmpty(), "no popup on the focused output");
    QCOMPARE(box.bottomRight(), m_outputs.value(QStringLiteral("HEADLESS-2")).bottomRight() - QPoint(kMargin, kMargin));
    for (const QJsonObject& w : m_sway.windows())
        QVERIFY2(w[QLatin1String("pid")].toInteger() != app.processId(), "a popup is a window in sway's tree");
    const bool ended = app.waitForFinished(60000);
    if (!ended)
        endProcess(app);
    QVERIFY2(ended, "the example did not end");
    QCOMPARE(app.exitCode(), 0);
    const QString log = QString::fromLocal8Bit(app.readAllStandardError());
    for (const char* line : {"download 1: done", "download 2: done", "download 3: failed",
                             "download 1: popup expired", "download 2: popup expired",
                             "download 3: popup expired"})
        QVERIFY2(log.contains(QLatin1String(line)), qPrintable(log));
}

QTEST_GUILESS_MAIN(TestWaylandPopups)
#include "tst_wayland_e2e.moc"

// notify-send's action with the action-icons hint, on sway: the button shows the icon its key
// names (and the same notification without the hint shows none of it), and a click on the
// icon reaches notify-send.
void TestWaylandPopups::serverShowsActionIcon() {
    constexpr QRgb kIcon = 0xFFE0107A;
    QTemporaryDir home;
    QVERIFY(writeFixtureIconTheme(home.filePath(QStringLiteral("data/icons")), QStringLiteral("media-playback-start"), kIcon));
    ServerOnSway running(QStringLiteral(QUORVEL_NOTIFYD_PATH), m_sway.env(), home,
                         {QStringLiteral("--fade-speed"), QStringLiteral("0"), QStringLiteral("--style"), QStringLiteral("card"),
                          QStringLiteral("--icon-theme"), QStringLiteral("Fixture"), QStringLiteral("--on-button-left"),
                          QStringLiteral("none")});
    QVERIFY2(running.error.isEmpty(), qPrintable(running.error));
    const QProcessEnvironment& env = running.env;
    OwnedProcess& server = running.process;
    m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")});
    m_sway.park();

    // The icon's pixels in the popup, in layout coordinates; empty when it shows none.
    const auto iconIn = [&](const QRect& box, int* count) {
        const QImage shot = m_sway.shot(box).convertToFormat(QImage::Format_RGB32);
        QRect found;
        *count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) == kIcon) {
                    ++*count;
                    found |= QRect(x, y, 1, 1);
                }
        return found.translated(box.topLeft());
    };
    for (const bool icons : {false, true}) {
        OwnedProcess client;
        client.setProcessEnvironment(env);
        QStringList args{QStringLiteral("-A"), QStringLiteral("media-playback-start=Play"), QStringLiteral("-t"),
                         QStringLiteral("0")};
        if (icons)
            args << QStringLiteral("-h") << QStringLiteral("boolean:action-icons:true");
        // Sent again until the server has taken the bus name: till then notify-send ends at
        // once, after that it waits for the answer.
        QVERIFY(SwaySession::waitFor([&] {
            endProcess(client);
            client.start(QStringLiteral("notify-send"), args + QStringList{QStringLiteral("Track"), QStringLiteral("Now playing")});
            return !client.waitForFinished(500);
        }, 20000));
        const QRect box = popupAnywhere();
        QVERIFY2(!box.isEmpty(), "no popup on screen");
        int count = 0;
        QRect icon;
        if (!icons) {
            // Once it stands still, nothing of the icon's colour.
            QVERIFY(SwaySession::waitFor([&] {
                const QImage before = m_sway.shot(box);
                QThread::msleep(150);
                return !before.isNull() && before == m_sway.shot(box);
            }));
            icon = iconIn(box, &count);
            QCOMPARE(count, 0);
            // The label's button sits along the card's bottom: a press there answers too.
            m_sway.click(QPoint(box.center().x(), box.bottom() - 20));
        } else {
            QVERIFY2(SwaySession::waitFor([&] { return !(icon = iconIn(box, &count)).isEmpty() && count >= 16 * 16; }),
                     qPrintable(QString::number(count)));
            // The whole icon at one of its sizes, square, in the lower half where the actions are.
            QVERIFY2(icon.width() == icon.height() && icon.width() >= 16 && icon.width() <= 32 && count == icon.width() * icon.height(),
                     qPrintable(QStringLiteral("%1 pixels in %2x%3").arg(count).arg(icon.width()).arg(icon.height())));
            QVERIFY(icon.top() > box.center().y());
            // The pointer resting on it asks for its tooltip; the popup and the server stay.
            m_sway.pointAt(icon.center());
            QThread::msleep(1500);
            QCOMPARE(server.state(), QProcess::Running);
            QVERIFY(!popupAnywhere().isEmpty());
            m_sway.click(icon.center());
        }
        QVERIFY2(client.waitForFinished(10000), icons ? "the icon's click did not reach notify-send" : "the label's click did not reach notify-send");
        QCOMPARE(client.readAllStandardOutput().trimmed(), QByteArray("media-playback-start"));
        m_sway.park();
        QVERIFY(nothingOn(QStringLiteral("HEADLESS-1")));
    }
    endProcess(server);
}
