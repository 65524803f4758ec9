// SPDX-License-Identifier: MIT
// Cards of a library user's program (layer_host) on Xvfb with openbox, with and without a
// compositing manager, read back from the screen and from the X server by separate clients:
// their colours, their width, and the rounded corners through which the desktop shows.
#include "strict_test.h"
#include "frame_watch.h"
#include "line_program.h"
#include "xsession.h"

#include <QtTest>

#include <algorithm>

namespace {

constexpr int kCardStyle = 2; // PopupStyle::Card
constexpr quint32 kDesktop = 0x20A040; // the root window's colour, which no card has

// The just-inside corners of a window's rectangle: outside any rounded outline of radius 3
// and more, so a card leaves them to what is behind it.
QList<QPoint> corners(const QRect& r) {
    return {r.topLeft() + QPoint(1, 1), r.topRight() + QPoint(-1, 1), r.bottomLeft() + QPoint(1, -1),
            r.bottomRight() - QPoint(1, 1)};
}

// In the padding left of the picture, halfway down: only the card's background.
QPoint middleOfPadding(const QRect& r) { return {r.left() + 6, r.center().y()}; }

QString hex(quint32 rgb) { return QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')); }

// Whether a shape (its rectangles, as the X server holds them) covers a point.
bool covers(const std::vector<QRect>& shape, QPoint p) {
    return std::any_of(shape.begin(), shape.end(), [&](const QRect& r) { return r.contains(p); });
}

} // namespace

class TestCardsOnScreen : public StrictTest {
    Q_OBJECT
private slots:
    void cornersShowTheDesktop_data();
    void cornersShowTheDesktop();
    void oneWidthAndTheThemesColour_data();
    void oneWidthAndTheThemesColour();
    void followsThePaletteWhileShown();
    void closeButtonInTheCorner_data();
    void closeButtonInTheCorner();

    void cleanup() {
        m_host.reset();
        m_watch.stop();
        endProcess(m_compositor);
        m_x.reset();
    }

private:
    // A desktop in kDesktop, with xcompmgr if asked, and the program on it.
    void startDesktop(bool compositor) {
        m_x = std::make_unique<XSession>();
        QString error;
        QVERIFY2(m_x->start(&error), qPrintable(error));
        QVERIFY2(m_watch.start(m_x->display().toLatin1(), &error, false), qPrintable(error));
        m_watch.setWallpaper(kDesktop);
        if (compositor) {
            m_compositor.setProcessEnvironment(m_x->env());
            m_compositor.start(QStringLiteral("xcompmgr"), {});
            QVERIFY2(m_compositor.waitForStarted(10000), "xcompmgr did not start");
            QVERIFY2(XSession::waitFor([this] { return m_watch.compositing(); }, 15000, 10),
                     "xcompmgr did not take the screen");
        }
        QVERIFY(XSession::waitFor([this] { return m_watch.rootPixel({5, 5}) == kDesktop; }, 5000));
        m_host = std::make_unique<LineProgram>();
        QVERIFY2(m_host->start(m_x->env(), QStringLiteral(QUORVEL_LAYER_HOST_PATH)), "the program did not start");
        m_host->send(QStringLiteral("set speed 0"));
        m_host->send(QStringLiteral("set style %1").arg(kCardStyle));
    }

    // Shows a card and gives its X window once the server has it on screen.
    QString showCard(int id, const QString& text) {
        const QStringList before = m_x->popupWindows(m_host->pid());
        m_host->show(id, text);
        if (m_host->wait(QStringLiteral("shown %1").arg(id)).isEmpty())
            return {};
        QString found;
        XSession::waitFor([&] {
            for (const QString& w : m_x->popupWindows(m_host->pid()))
                if (!before.contains(w))
                    found = w;
            return !found.isEmpty();
        });
        return found;
    }

    std::unique_ptr<XSession> m_x;
    FrameWatch m_watch;
    OwnedProcess m_compositor;
    std::unique_ptr<LineProgram> m_host;
};

void TestCardsOnScreen::cornersShowTheDesktop_data() {
    QTest::addColumn<bool>("compositor");
    QTest::newRow("with xcompmgr") << true;
    QTest::newRow("without a compositor") << false;
}

// Inside the window's rectangle but outside the card's rounded outline the user sees the
// desktop: through the window's alpha under a compositing manager, through the hole in its
// shape without one. The card's middle is its theme's colour either way.
void TestCardsOnScreen::cornersShowTheDesktop() {
    QFETCH(bool, compositor);
    startDesktop(compositor);
    if (QTest::currentTestFailed())
        return;
    const quint32 colour = 0x3060C0;
    m_host->send(QStringLiteral("set background #") + hex(colour));
    m_host->send(QStringLiteral("set radius 12"));
    const QString card = showCard(1, QStringLiteral("Rounded"));
    QVERIFY2(!card.isEmpty(), qPrintable(m_x->describe()));
    const QRect r = m_x->clientRect(card);
    QVERIFY(!r.isEmpty());
    QVERIFY2(XSession::waitFor([&] { return m_watch.rootPixel(middleOfPadding(r)) == colour; }, 5000),
             qPrintable(hex(m_watch.rootPixel(middleOfPadding(r)))));
    for (const QPoint& p : corners(r))
        QVERIFY2(m_watch.rootPixel(p) == kDesktop,
                 qPrintable(QStringLiteral("%1 at %2,%3 of %4,%5 %6x%7").arg(hex(m_watch.rootPixel(p))).arg(p.x())
                                .arg(p.y()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    // Along the straight edges the card reaches its window's own edges.
    for (const QPoint& p : {QPoint(r.center().x(), r.top() + 3), QPoint(r.left() + 3, r.center().y()),
                            QPoint(r.right() - 3, r.center().y()), QPoint(r.center().x(), r.bottom() - 3)})
        QVERIFY2(m_watch.rootPixel(p) != kDesktop, qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));

    // How the corners are cut, as the X server holds the window (read by this other client):
    // out of its shape only where nothing composites.
    const std::vector<QRect> shape = m_watch.shapeRectangles(card.toUInt(nullptr, 0));
    QVERIFY(covers(shape, r.center() - r.topLeft()));
    for (const QPoint& p : corners(r))
        QVERIFY2(covers(shape, p - r.topLeft()) == compositor,
                 qPrintable(QStringLiteral("%1 rectangles; corner %2,%3").arg(shape.size()).arg(p.x()).arg(p.y())));
    m_host->send(QStringLiteral("quit"));
}

void TestCardsOnScreen::oneWidthAndTheThemesColour_data() {
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("background"); // the theme's; empty: the palette's
    QTest::addColumn<int>("width");          // the theme's; 0: the default
    QTest::addColumn<int>("expectedWidth");
    QTest::addColumn<quint32>("expectedColour");
    // layer_host's palettes: Window #F6F5F4 (light), #242424 (dark).
    QTest::newRow("light palette") << QStringLiteral("light") << QString() << 0 << 360 << quint32(0xF6F5F4);
    QTest::newRow("dark palette") << QStringLiteral("dark") << QString() << 0 << 360 << quint32(0x242424);
    QTest::newRow("theme over the palette") << QStringLiteral("dark") << QStringLiteral("#C03060") << 300 << 300
                                            << quint32(0xC03060);
}

// A stack of cards with short and long texts is one straight column: every window at the same
// x and of the theme's width, each in the theme's colour (or, unset, the palette's).
void TestCardsOnScreen::oneWidthAndTheThemesColour() {
    QFETCH(QString, palette);
    QFETCH(QString, background);
    QFETCH(int, width);
    QFETCH(int, expectedWidth);
    QFETCH(quint32, expectedColour);
    startDesktop(true);
    if (QTest::currentTestFailed())
        return;
    m_host->send(QStringLiteral("set palette ") + palette);
    m_host->send(QStringLiteral("set background ") + background);
    if (width)
        m_host->send(QStringLiteral("set width %1").arg(width));
    const QString texts[][2] = {
        {QStringLiteral("Hi"), QStringLiteral("ok")},
        {QStringLiteral("A summary long enough to reach past any width a card might take for itself"),
         QStringLiteral("And a message of many words, which wraps onto several lines within the card's own "
                        "width rather than making the card any wider than its neighbours in the stack.")},
        {QStringLiteral("Medium summary"), QStringLiteral("Unbreakable_text_with_no_space_anywhere_in_it_at_all_"
                                                          "that_runs_on_and_on_and_on_and_on")},
    };
    QList<QRect> rects;
    for (int i = 0; i < 3; ++i) {
        m_host->send(QStringLiteral("set message ") + texts[i][1]);
        const QString card = showCard(i + 1, texts[i][0]);
        QVERIFY2(!card.isEmpty(), qPrintable(texts[i][0]));
        rects << m_x->clientRect(card);
    }
    for (const QRect& r : rects) {
        QVERIFY2(r.width() == expectedWidth && r.x() == rects.first().x(),
                 qPrintable(QStringLiteral("x %1 width %2; the first at x %3").arg(r.x()).arg(r.width())
                                .arg(rects.first().x())));
        QVERIFY2(XSession::waitFor([&] { return m_watch.rootPixel(middleOfPadding(r)) == expectedColour; }, 5000),
                 qPrintable(hex(m_watch.rootPixel(middleOfPadding(r)))));
    }
    // The long one wraps into more height, not more width.
    QVERIFY2(rects[1].height() > rects[0].height(),
             qPrintable(QStringLiteral("%1 and %2 high").arg(rects[1].height()).arg(rects[0].height())));
    m_host->send(QStringLiteral("quit"));
}

// A card shown on a light palette turns dark with the application's palette, in place; the
// text stays readable (light ink on it now).
void TestCardsOnScreen::followsThePaletteWhileShown() {
    startDesktop(true);
    if (QTest::currentTestFailed())
        return;
    m_host->send(QStringLiteral("set palette light"));
    const QString card = showCard(1, QStringLiteral("Changing with the desktop"));
    QVERIFY(!card.isEmpty());
    const QRect r = m_x->clientRect(card);
    QVERIFY2(XSession::waitFor([&] { return m_watch.rootPixel(middleOfPadding(r)) == 0xF6F5F4; }, 5000),
             qPrintable(hex(m_watch.rootPixel(middleOfPadding(r)))));
    // The summary's line, right of the picture: its lightest ink on the dark palette.
    const QRect summary(r.left() + 70, r.top() + 10, 150, 20);
    const auto lightInk = [&] {
        int n = 0;
        for (quint32 p : m_watch.rootPixels(summary))
            n += ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
        return n;
    };
    m_host->send(QStringLiteral("set palette dark"));
    QVERIFY2(XSession::waitFor([&] { return m_watch.rootPixel(middleOfPadding(r)) == 0x242424; }, 5000),
             qPrintable(hex(m_watch.rootPixel(middleOfPadding(r)))));
    QVERIFY2(lightInk() > 20, qPrintable(QString::number(lightInk())));
    QCOMPARE(m_x->clientRect(card), r);
    m_host->send(QStringLiteral("quit"));
}

void TestCardsOnScreen::closeButtonInTheCorner_data() {
    QTest::addColumn<int>("urgency");
    QTest::addColumn<bool>("alwaysDrawn");
    QTest::newRow("normal, with a countdown") << 1 << false;
    QTest::newRow("critical") << 2 << true;
}

// The close button in the card's top-right corner: drawn while the pointer is over the card
// (always on a critical one), and a click on it dismisses the card.
void TestCardsOnScreen::closeButtonInTheCorner() {
    QFETCH(int, urgency);
    QFETCH(bool, alwaysDrawn);
    startDesktop(true);
    if (QTest::currentTestFailed())
        return;
    const quint32 colour = 0x3060C0;
    m_host->send(QStringLiteral("set background #") + hex(colour));
    m_host->send(QStringLiteral("set text #FFFFFF"));
    m_host->send(QStringLiteral("set delay 10"));
    m_host->send(QStringLiteral("set urgency %1").arg(urgency));
    m_x->pointAt({0, 0});
    const QString key = m_host->show(1, QStringLiteral("Cornered"));
    QVERIFY(!key.isEmpty());
    QVERIFY(!m_host->wait(QStringLiteral("shown 1")).isEmpty());
    QString card;
    QVERIFY(XSession::waitFor([&] {
        const QStringList popups = m_x->popupWindows(m_host->pid());
        card = popups.value(0);
        return !card.isEmpty();
    }));
    const QRect r = m_x->clientRect(card);
    // An 18 px button 6 px in from the 1 px border, at the top right.
    const QRect button(r.right() - 24, r.top() + 7, 18, 18);
    const auto glyph = [&] {
        int ink = 0;
        for (quint32 p : m_watch.rootPixels(button))
            ink += p != colour;
        return ink;
    };
    QVERIFY(XSession::waitFor([&] { return m_watch.rootPixel(middleOfPadding(r)) == colour; }, 5000));
    QTest::qWait(300); // the card has settled: what is drawn now stays until the pointer comes
    QVERIFY2((glyph() > 10) == alwaysDrawn, qPrintable(QString::number(glyph())));
    m_x->pointAt(r.center());
    QVERIFY2(XSession::waitFor([&] { return glyph() > 10; }, 3000), "no close button under the pointer");
    m_x->pointAt({0, 0});
    QVERIFY2(XSession::waitFor([&] { return (glyph() > 10) == alwaysDrawn; }, 3000),
             qPrintable(QString::number(glyph())));
    m_x->pointAt(button.center(), true);
    QVERIFY(!m_host->wait(QStringLiteral("closed %1 1 dismissed").arg(key)).isEmpty());
    QVERIFY(XSession::waitFor([&] { return m_x->popupWindows(m_host->pid()).isEmpty(); }));
    m_host->send(QStringLiteral("quit"));
}

QTEST_GUILESS_MAIN(TestCardsOnScreen)
#include "tst_cards_e2e.moc"
