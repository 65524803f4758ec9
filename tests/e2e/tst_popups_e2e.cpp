// SPDX-License-Identifier: MIT
// Popups of the real program as a desktop with a compositing manager shows them: watched by a
// separate X client (what reaches the X server, and when) and read back from the screen.
#include "strict_test.h"
#include "frame_watch.h"
#include "xsession.h"

#include <QtTest>

#include <set>

namespace {

// Pixel places of the window's widgets (twips / 15), from the client area's top-left.
constexpr QPoint kFadeInSpeed(145 + 18, 260 + 10);  // Combo4
constexpr QPoint kDelay(190 + 18, 260 + 10);        // Combo5
constexpr QPoint kFadeOutSpeed(235 + 18, 260 + 10); // Combo6
constexpr QPoint kFadeInStyle(15 + 73, 305 + 10);   // Combo9
constexpr QPoint kShowMessage(345 + 45, 295 + 15);  // Command4
constexpr QPoint kHighlight(295 + 6, 135 + 6);      // Check6, "Highlight Active Text"

constexpr quint32 kOpaque = 0xFFFFFFFFu;
constexpr qint64 kMs = 1000000;

struct Sample {
    qint64 ns;
    quint32 pixel;
};

qint64 largestGap(const std::vector<qint64>& times) {
    qint64 gap = 0;
    for (size_t i = 1; i < times.size(); ++i)
        gap = std::max(gap, times[i] - times[i - 1]);
    return gap;
}

QString describe(const std::vector<qint64>& times) {
    QStringList ms;
    for (qint64 t : times)
        ms << QString::number(t / kMs);
    return ms.join(QLatin1Char(' '));
}

} // namespace

class TestPopupsOnScreen : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_x.start(&error), qPrintable(error));
        m_compositor.setProcessEnvironment(m_x.env());
        m_compositor.start(QStringLiteral("xcompmgr"), {});
        QVERIFY2(m_compositor.waitForStarted(10000), "xcompmgr did not start");
        QVERIFY2(m_watch.start(m_x.display().toLatin1(), &error), qPrintable(error));
        QVERIFY2(XSession::waitFor([this] { return m_watch.compositing(); }, 15000, 10),
                 "xcompmgr did not take the screen");

        QVERIFY2(m_x.startDemo(m_app, QStringLiteral(QUORVEL_DEMO_PATH), &m_window, &m_welcome, &error),
                 qPrintable(error));
        m_origin = m_x.clientRect(m_window).topLeft();
    }

    // Popups are notification windows: no taskbar or pager entry, above the rest, never
    // focused, named by their active text.
    void popupIsANotificationWindow() {
        const QString type = m_x.property(m_welcome, "_NET_WM_WINDOW_TYPE");
        QVERIFY2(type.contains(QLatin1String("_NET_WM_WINDOW_TYPE_NOTIFICATION")), qPrintable(type));
        for (const char* other : {"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_UTILITY",
                                  "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"})
            QVERIFY2(!type.contains(QLatin1String(other)), qPrintable(type));
        const QString state = m_x.property(m_welcome, "_NET_WM_STATE");
        for (const char* wanted : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                                   "_NET_WM_STATE_ABOVE"})
            QVERIFY2(state.contains(QLatin1String(wanted)), qPrintable(state));
        const QString hints = m_x.property(m_welcome, "WM_HINTS");
        QVERIFY2(hints.contains(QLatin1String("input or input focus: False")), qPrintable(hints));
        const QString name = m_x.property(m_welcome, "_NET_WM_NAME");
        QVERIFY2(name.contains(QLatin1String("= \"Welcome to the Quorvel Popup Message Demo\"")),
                 qPrintable(name));
        const QString active = m_x.run(QStringLiteral("xprop"),
                                       {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
        QVERIFY2(!active.contains(QString::number(m_welcome.toULongLong(nullptr, 0), 16)),
                 qPrintable(active));
        // Outside the window manager's hands: override-redirect, a child of the root with no
        // frame, and not in the manager's list of clients.
        const quint32 id = quint32(m_welcome.toULongLong(nullptr, 0));
        QVERIFY(m_watch.overrideRedirect(id));
        QCOMPARE(m_watch.topLevelOf(id), id);
        const QString extents = m_x.property(m_welcome, "_NET_FRAME_EXTENTS");
        QVERIFY2(extents.contains(QLatin1String("not found")), qPrintable(extents));
        const QString clients = m_x.run(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                                                  QStringLiteral("_NET_CLIENT_LIST")});
        QVERIFY2(!clients.contains(QStringLiteral("0x%1").arg(id, 0, 16)), qPrintable(clients));
    }

    // A popup stays above every other window: one newly mapped, raised, activated and made
    // full-screen. Each step is first seen done by the window manager (the other window's
    // frame above the demo window's), then the popup must be the top viewable window.
    void popupStaysOnTop() {
        clearTheWindow();
        pick(kDelay, {QStringLiteral("Home"), QStringLiteral("0")}); // it stays
        if (QTest::currentTestFailed())
            return;
        const quint32 popup = showMessage();
        QVERIFY(popup);
        const size_t restacks = m_watch.window(popup).geometry.size();
        const quint32 main = m_watch.topLevelOf(quint32(m_window.toULongLong(nullptr, 0)));
        const quint32 other = m_watch.createWindow(QRect(300, 300, 500, 400));
        quint32 frame = 0;
        const auto above = [&](quint32 a, quint32 b) {
            const std::vector<quint32> order = m_watch.stackingOrder();
            const auto at = [&](quint32 w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
            return at(a) > at(b);
        };
        const auto step = [&](const char* what, auto done) {
            QVERIFY2(XSession::waitFor(done, 5000, 10), what);
            QVERIFY2(m_watch.onTop(popup), what);
        };
        step("mapped", [&] {
            frame = m_watch.topLevelOf(other);
            return frame && frame != other && m_watch.viewable(frame) && above(frame, main);
        });
        const auto activateMain = [&] {
            m_x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window});
            QVERIFY(XSession::waitFor([&] { return above(main, frame); }, 5000, 10));
        };
        activateMain();
        m_watch.raise(other);
        step("raised", [&] { return above(frame, main); });
        activateMain();
        m_watch.sendToRoot(other, "_NET_ACTIVE_WINDOW", {2, 0, 0});
        step("activated", [&] { return m_x.activeWindow() == other && above(frame, main); });
        m_watch.sendToRoot(other, "_NET_WM_STATE",
                           {1, m_watch.atom("_NET_WM_STATE_FULLSCREEN"), 0, 1});
        step("full-screen", [&] {
            return m_watch.rootGeometry(other) == QRect(0, 0, 1280, 1024);
        });
        // And the user sees it there: the popup's colours, not the white window below.
        const QRect where = m_watch.rootGeometry(popup);
        QVERIFY(XSession::waitFor([&] { return m_watch.rootPixel(where.center()) != 0xFFFFFFu; }, 3000));
        qInfo("the popup raised itself again %d times under openbox",
              int(m_watch.window(popup).geometry.size() - restacks));
        m_watch.destroyWindow(other);
        QVERIFY(m_x.closePopup(QString::number(popup), m_app.processId()));
    }

    // A 0.6 s fade in, two seconds in view, a 0.6 s fade out: every step reaches the X server
    // in its frame, and the screen shows the popup's colour rising and falling.
    void fadeReachesTheScreen() {
        clearTheWindow();
        const std::pair<QPoint, const char*> choices[] = {
            {kFadeInSpeed, "5"}, {kFadeOutSpeed, "5"}, {kDelay, "1"}};
        for (const auto& [list, key] : choices) {
            pick(list, {QStringLiteral("Home"), QLatin1String(key)});
            if (QTest::currentTestFailed())
                return;
        }
        measureAgainAfterAStall(&TestPopupsOnScreen::fadeOnce);
    }

    // The pointer over a fading popup brings it back to full view at once; when the pointer
    // leaves, the fade out starts again and the popup goes.
    void hoverBringsBackAFadingPopup() {
        clearTheWindow();
        // Two seconds in view, a 0.6 s fade out.
        pick(kFadeOutSpeed, {QStringLiteral("Home"), QStringLiteral("5")});
        pick(kDelay, {QStringLiteral("Home"), QStringLiteral("1")});
        if (QTest::currentTestFailed())
            return;
        const quint32 popup = showMessage();
        QVERIFY(popup);
        const QRect where = m_watch.rootGeometry(popup);
        const auto fadedTo = [&](quint32 below) {
            bool full = false;
            for (const WatchedWindow::Opacity& o : m_watch.window(popup).opacity) {
                full = full || o.value == kOpaque;
                if (full && o.value < below)
                    return true;
            }
            return false;
        };
        QVERIFY2(XSession::waitFor([&] { return fadedTo(0xC0000000u); }, 8000),
                 "the popup did not start to fade out");

        const qint64 entered = m_watch.nowNs();
        m_x.pointAt(where.center());
        const auto backInFullView = [&] {
            for (const WatchedWindow::Opacity& o : m_watch.window(popup).opacity)
                if (o.ns > entered && o.value == kOpaque)
                    return o.ns;
            return qint64(-1);
        };
        QVERIFY2(XSession::waitFor([&] { return backInFullView() > 0; }, 2000),
                 "the popup did not come back under the pointer");
        QVERIFY2(backInFullView() - entered < 150 * kMs,
                 qPrintable(QString::number((backInFullView() - entered) / kMs)));
        // Held while the pointer stays.
        const size_t writes = m_watch.window(popup).opacity.size();
        QTest::qWait(600);
        QCOMPARE(m_watch.window(popup).opacity.size(), writes);
        QVERIFY(!m_watch.rootGeometry(popup).isEmpty());

        m_x.pointAt({0, 0});
        QVERIFY2(XSession::waitFor([&] { return m_watch.rootGeometry(popup).isEmpty(); }, 8000),
                 "the popup did not go after the pointer left");
        std::vector<qint64> again;
        for (const WatchedWindow::Opacity& o : m_watch.window(popup).opacity)
            if (o.ns > entered && o.value != kOpaque)
                again.push_back(o.ns);
        QVERIFY2(again.size() >= 10, qPrintable(describe(again)));
    }

    // Scrolling in from the right edge: the visible part of the window grows in every frame,
    // while the window itself stays put.
    void scrollReachesTheScreen() {
        clearTheWindow();
        pick(kFadeInStyle, {QStringLiteral("Home"), QStringLiteral("Down"), QStringLiteral("Down")});
        pick(kFadeInSpeed, {QStringLiteral("Home"), QStringLiteral("5")}); // 0.6 s
        if (QTest::currentTestFailed())
            return;
        measureAgainAfterAStall(&TestPopupsOnScreen::scrollOnce);
    }

    // The active text lights up as a link (blue, underlined) only while the pointer is over
    // its own text, not anywhere in its row.
    void activeTextLightsOnlyOverItsText() {
        clearTheWindow();
        m_x.pointAt(m_origin + kHighlight, true);
        pick(kDelay, {QStringLiteral("Home"), QStringLiteral("0")}); // it stays
        if (QTest::currentTestFailed())
            return;
        const quint32 popup = showMessage();
        QVERIFY(popup);
        const QRect where = m_watch.rootGeometry(popup);
        // In full view, however it came in: opaque, unshaped, and still for a while.
        QVERIFY(XSession::waitFor([&] {
            const WatchedWindow w = m_watch.window(popup);
            const bool opaque = w.opacity.empty() || w.opacity.back().value == kOpaque;
            const bool whole = w.shape.empty() || w.shape.back().rect.size() == where.size();
            qint64 last = w.mappedNs;
            if (!w.opacity.empty())
                last = std::max(last, w.opacity.back().ns);
            if (!w.shape.empty())
                last = std::max(last, w.shape.back().ns);
            return opaque && whole && m_watch.nowNs() - last > 300 * kMs;
        }, 5000));
        // The first text line, under the grab bar: its text starts after the picture and
        // ends well before the popup's right edge.
        const QRect row(where.left(), where.top() + 20, where.width(), 16);
        const int y = row.center().y();
        const auto linkPixels = [&] {
            int n = 0;
            for (quint32 p : m_watch.rootPixels(row))
                n += (p & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) < 0x70 && ((p >> 16) & 0xFF) < 0x50;
            return n;
        };
        const auto pointAt = [&](int x) { m_x.pointAt({x, y}); };
        QCOMPARE(linkPixels(), 0);
        pointAt(where.left() + 45);
        QVERIFY2(XSession::waitFor([&] { return linkPixels() > 20; }, 3000), "no link under the pointer");
        pointAt(where.right() - 15); // same row, far past the text's end
        QVERIFY2(XSession::waitFor([&] { return linkPixels() == 0; }, 3000),
                 qPrintable(QString::number(linkPixels())));
        pointAt(where.left() + 45);
        QVERIFY(XSession::waitFor([&] { return linkPixels() > 20; }, 3000));
        m_x.pointAt({0, 0});
    }

    void cleanupTestCase() {
        for (QProcess* p : {&m_app, &m_compositor}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        m_watch.stop();
    }

private:
    // A machine under load can hold any process back for a few frames; a gap between
    // delivered steps counts only if it comes back when measured again. Every other check
    // holds on the first run.
    void measureAgainAfterAStall(void (TestPopupsOnScreen::*measure)(QString*)) {
        for (int attempt = 1;; ++attempt) {
            QString stall;
            (this->*measure)(&stall);
            if (QTest::currentTestFailed() || stall.isEmpty())
                return;
            QVERIFY2(attempt < 2, qPrintable(stall));
            qInfo("measuring again after a stall: %s", qPrintable(stall));
        }
    }

    static void checkGaps(const char* what, const std::vector<qint64>& steps, QString* stall) {
        if (largestGap(steps) > 50 * kMs && stall->isEmpty())
            *stall = QStringLiteral("%1: %2").arg(QLatin1String(what), describe(steps));
    }

    void fadeOnce(QString* stall) {
        const quint32 popup = showMessage();
        QVERIFY(popup);

        // Read the popup's centre off the screen until the popup is gone.
        const QRect where = m_watch.rootGeometry(popup);
        QVERIFY(!where.isEmpty());
        std::vector<Sample> samples;
        XSession::waitFor([&] {
            for (int i = 0; i < 20; ++i) {
                samples.push_back({m_watch.nowNs(), m_watch.rootPixel(where.center())});
                QThread::usleep(2000);
            }
            return m_watch.rootGeometry(popup).isEmpty();
        }, 9000);
        const WatchedWindow w = m_watch.window(popup);
        // It maps at its first frame, not one tick later: already a little opaque, and with
        // its content drawn (the body's gradient, text and picture, not one blank colour).
        QVERIFY2(w.opacityAtMap > 0 && w.opacityAtMap < 0x40000000u,
                 qPrintable(QString::number(w.opacityAtMap, 16)));
        QVERIFY2(w.coloursAtMap >= 3, qPrintable(QString::number(w.coloursAtMap)));

        // The opacity writes, split at the first full view into fade in and fade out.
        std::vector<qint64> in, out;
        std::set<quint32> inValues, outValues;
        qint64 fullAt = -1;
        for (const WatchedWindow::Opacity& o : w.opacity) {
            if (fullAt < 0 && o.value == kOpaque)
                fullAt = o.ns;
            if (fullAt < 0 || o.ns == fullAt)
                in.push_back(o.ns);
            else
                out.push_back(o.ns);
            if (o.value != 0 && o.value != kOpaque)
                (fullAt < 0 ? inValues : outValues).insert(o.value);
        }
        QVERIFY2(fullAt > 0, "the popup never reached full view");
        QVERIFY2(inValues.size() >= 10, qPrintable(QString::number(inValues.size())));
        QVERIFY2(outValues.size() >= 10, qPrintable(QString::number(outValues.size())));
        const qint64 fadeIn = in.back() - in.front();
        QVERIFY2(fadeIn > 480 * kMs && fadeIn < 1000 * kMs, qPrintable(describe(in)));
        checkGaps("fade in", in, stall);
        checkGaps("fade out", out, stall);

        // On screen: between the background and the popup's own colour, many shades, some of
        // them late in the fade (not all at once at its end).
        QVERIFY(!samples.empty());
        const quint32 background = samples.front().pixel;
        quint32 full = 0;
        for (const Sample& s : samples)
            if (s.ns > fullAt + 300 * kMs) {
                full = s.pixel;
                break;
            }
        QVERIFY(full != background);
        std::set<quint32> shades, lateShades;
        const qint64 middle = (in.front() + fullAt) / 2;
        for (const Sample& s : samples) {
            if (s.ns > fullAt || s.pixel == background || s.pixel == full)
                continue;
            shades.insert(s.pixel);
            if (s.ns > middle)
                lateShades.insert(s.pixel);
        }
        QVERIFY2(shades.size() >= 10, qPrintable(QString::number(shades.size())));
        QVERIFY2(lateShades.size() >= 3, qPrintable(QString::number(lateShades.size())));
    }

    void scrollOnce(QString* stall) {
        const QPoint corner(12, 1024 - 16); // just inside the popup's bottom-left corner
        const quint32 background = m_watch.rootPixel(corner);
        const quint32 popup = showMessage();
        QVERIFY(popup);
        const QRect full = m_watch.rootGeometry(popup);
        QVERIFY(full.contains(corner));
        // In full view once the visible part has kept its size for a while; meanwhile watch
        // the popup's far-left corner on screen, which the scroll reaches last.
        qint64 cornerShown = -1;
        QVERIFY(XSession::waitFor([&] {
            for (int i = 0; i < 10; ++i) {
                if (cornerShown < 0 && m_watch.rootPixel(corner) != background)
                    cornerShown = m_watch.nowNs();
                QThread::usleep(2000);
            }
            const WatchedWindow w = m_watch.window(popup);
            return !w.shape.empty() && w.shape.back().rect.size() == full.size() &&
                   m_watch.nowNs() - w.shape.back().ns > 300 * kMs;
        }, 5000));
        const WatchedWindow w = m_watch.window(popup);
        std::vector<qint64> steps;
        std::set<int> widths;
        for (const WatchedWindow::Geometry& g : w.shape) {
            QCOMPARE(g.rect.right(), full.width() - 1); // it grows from the right edge
            if (widths.insert(g.rect.width()).second)
                steps.push_back(g.ns);
            if (g.rect.width() == full.width())
                break;
        }
        QVERIFY2(widths.size() >= 10, qPrintable(QString::number(widths.size())));
        checkGaps("scroll", steps, stall);
        QVERIFY2(steps.back() - steps.front() > 400 * kMs, qPrintable(describe(steps)));
        for (const WatchedWindow::Geometry& g : w.geometry)
            QCOMPARE(g.rect.size(), full.size());

        QVERIFY2(cornerShown > steps.back() - 200 * kMs,
                 qPrintable(QStringLiteral("corner shown at %1 ms, scroll %2")
                                .arg(cornerShown / kMs).arg(describe(steps))));
    }

    // The welcome popup stands over the window's centre until it times out (the pointer,
    // which starts at the centre of the screen, would hold it there); a user closes it.
    void clearTheWindow() {
        if (m_x.popupWindows(m_app.processId()).contains(m_welcome))
            QVERIFY2(m_x.closePopup(m_welcome, m_app.processId()), "the welcome popup did not close");
    }

    // Opens a drop-down list with a click, as a user would, and picks with the keyboard.
    void pick(QPoint widget, const QStringList& keys) {
        const QPoint at = m_origin + widget;
        const int maps = m_watch.maps();
        const int unmaps = m_watch.unmaps();
        m_x.pointAt(at, true);
        // The list is open once its own window maps; it closes on Return.
        QVERIFY2(XSession::waitFor([&] { return m_watch.maps() > maps; }, 5000, 10),
                 "the list did not open");
        QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")};
        args << keys << QStringLiteral("Return");
        m_x.run(QStringLiteral("xdotool"), args);
        QVERIFY2(XSession::waitFor([&] { return m_watch.unmaps() > unmaps; }, 5000, 10),
                 "the list did not close");
    }

    // Clicks "Show Message" and returns the new popup's X window once it is mapped.
    quint32 showMessage() {
        const auto before = m_watch.windows();
        const QPoint at = m_origin + kShowMessage;
        m_x.pointAt(at, true);
        m_x.pointAt({0, 0}); // off the popup about to appear
        quint32 popup = 0;
        XSession::waitFor([&] {
            for (const auto& [id, w] : m_watch.windows())
                if (!before.count(id) && w.mappedNs >= 0 &&
                    m_x.property(QString::number(id), "_NET_WM_WINDOW_TYPE")
                        .contains(QLatin1String("_NET_WM_WINDOW_TYPE_NOTIFICATION")))
                    popup = id;
            return popup != 0;
        }, 5000);
        return popup;
    }

    XSession m_x;
    FrameWatch m_watch;
    OwnedProcess m_compositor;
    OwnedProcess m_app;
    QString m_window;
    QString m_welcome;
    QPoint m_origin;
};

QTEST_GUILESS_MAIN(TestPopupsOnScreen)
#include "tst_popups_e2e.moc"
