// SPDX-License-Identifier: MIT
// The real program on a real X server with a window manager: what a user sees at start.
#include "strict_test.h"
#include "app/layout.h"
#include "frame_watch.h"
#include "xsession.h"

#include <QtTest>

#include <algorithm>

// What runs on the X server besides the program: nothing, what a window manager that has
// gone left behind, a window manager that does not answer frame requests, or openbox.
enum class Manager { None, Gone, NoFrameRequests, Openbox };
Q_DECLARE_METATYPE(Manager)

class TestEndToEnd : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_x.start(&error), qPrintable(error));
        // QUORVEL_DEMO names another copy of the program, e.g. one unpacked from its package.
        const QString program = qEnvironmentVariable("QUORVEL_DEMO", QStringLiteral(QUORVEL_DEMO_PATH));
        QVERIFY2(m_x.startDemo(m_app, program, &m_window, &m_welcome, &error),
                 qPrintable(error));
        m_popup = m_x.clientRect(m_welcome);
    }

    // Right after start, with no click and no activation from outside: the window is the
    // active one and has the keyboard, although it has no taskbar button.
    void activeAtStart() {
        const quint64 window = m_window.toULongLong(nullptr, 0);
        QVERIFY2(XSession::waitFor([&] { return m_x.activeWindow() == window; }, 5000),
                 qPrintable(QStringLiteral("active window 0x%1").arg(m_x.activeWindow(), 0, 16)));
        QVERIFY2(XSession::waitFor([&] { return m_x.focusWindow() == window; }, 5000),
                 qPrintable(QStringLiteral("focus on 0x%1").arg(m_x.focusWindow(), 0, 16)));
        QVERIFY(m_x.property(m_window, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")));
    }

    void clientArea() {
        const QRect r = m_x.clientRect(m_window);
        QCOMPARE(r.size(), QSize(671, 618));
    }

    void cannotBeResized() {
        const QString hints = m_x.property(m_window, "WM_NORMAL_HINTS");
        QVERIFY2(hints.contains(QLatin1String("minimum size: 671 by 618")), qPrintable(hints));
        QVERIFY2(hints.contains(QLatin1String("maximum size: 671 by 618")), qPrintable(hints));
        // The window manager offers neither resizing nor maximizing.
        const QString actions = m_x.property(m_window, "_NET_WM_ALLOWED_ACTIONS");
        QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE")), qPrintable(actions));
        QVERIFY2(!actions.contains(QLatin1String("_NET_WM_ACTION_RESIZE")), qPrintable(actions));
        QVERIFY2(!actions.contains(QLatin1String("_NET_WM_ACTION_MAXIMIZE")), qPrintable(actions));
        // Our own request: move and close only, no minimize or maximize button.
        const QString motif = m_x.property(m_window, "_MOTIF_WM_HINTS");
        QVERIFY2(motif.contains(QLatin1String("0x3, 0x24")), qPrintable(motif));
    }

    void noTaskbarButton() {
        const QString state = m_x.property(m_window, "_NET_WM_STATE");
        QVERIFY2(state.contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(state));
    }

    void centredOnScreen() {
        const QString extents = m_x.property(m_window, "_NET_FRAME_EXTENTS");
        const QStringList e = extents.section(QLatin1Char('='), 1).split(QLatin1Char(','));
        QCOMPARE(e.size(), 4);
        const int left = e[0].trimmed().toInt(), right = e[1].trimmed().toInt();
        const int top = e[2].trimmed().toInt(), bottom = e[3].trimmed().toInt();
        QRect frame;
        QVERIFY2(XSession::waitFor([&] {
            const QRect c = m_x.clientRect(m_window);
            frame = c.adjusted(-left, -top, right, bottom);
            return qAbs(frame.center().x() - 640) <= 1 && qAbs(frame.center().y() - 512) <= 1;
        }, 5000), qPrintable(QStringLiteral("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    }

    void welcomePopupIsSecondWindow() {
        QVERIFY(m_popup.width() > 0 && m_popup.height() > 0);
        QVERIFY(QRect(0, 0, 1280, 1024).contains(m_popup));
    }

    // Enter, typed as the first key of the run, presses "Show Message": a new popup appears
    // at the bottom left of the work area ("Bottom Left = 5" after start-up), and the demo
    // window keeps the focus.
    void showMessageShowsPopup() {
        const QStringList before = m_x.popupWindows(m_app.processId());
        QString popup;
        m_x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        XSession::waitFor([&] {
            for (const QString& id : m_x.popupWindows(m_app.processId()))
                if (!before.contains(id))
                    popup = id;
            return !popup.isEmpty();
        }, 5000);
        QVERIFY2(!popup.isEmpty(), "Enter showed no popup");
        QRect r;
        QVERIFY2(XSession::waitFor([&] {
            r = m_x.clientRect(popup);
            return r.left() < 100 && r.bottom() > 1024 - 100;
        }, 5000), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        QVERIFY(QRect(0, 0, 1280, 1024).contains(r));
        QCOMPARE(m_x.activeWindow(), m_window.toULongLong(nullptr, 0));
    }

    // A click on "Speed Adjust:" (250 entries) and on "Popup Location:" (10 entries) opens
    // each as an ordinary drop-down right under the list, ten rows tall, not as a column
    // over the screen.
    void dropDownListsOpenShort() {
        QMap<QString, QRect> opened;
        // The welcome popup stands over the window until it times out (the pointer, which
        // starts at the centre of the screen, holds it there); a user closes it.
        if (m_x.popupWindows(m_app.processId()).contains(m_welcome))
            QVERIFY2(m_x.closePopup(m_welcome, m_app.processId()), "the welcome popup did not close");
        for (const char* name : {"Combo11", "Combo8"}) {
            const LayoutRow* row = findRow(name);
            QVERIFY(row);
            const QRect client = m_x.clientRect(m_window);
            const QRect list(client.topLeft() + QPoint(twipsToPixels(row->left), twipsToPixels(row->top)),
                             QSize(twipsToPixels(row->width), twipsToPixels(row->height)));
            // A popup still over the list would take the click.
            QVERIFY2(XSession::waitFor([&] {
                const QStringList windows = m_x.popupWindows(m_app.processId());
                return std::none_of(windows.begin(), windows.end(), [&](const QString& id) {
                    return m_x.clientRect(id).intersects(list);
                });
            }, 30000), name);

            m_x.pointAt(list.center(), true);
            QStringList drop;
            QVERIFY2(XSession::waitFor([&] {
                drop = m_x.overrideRedirectWindows(m_app.processId());
                return drop.size() == 1;
            }, 5000), name);
            const QRect r = m_x.clientRect(drop.first());
            const QString where = QStringLiteral("%1 at %2,%3 %4x%5 opened %6,%7 %8x%9")
                                      .arg(QLatin1String(name)).arg(list.x()).arg(list.y()).arg(list.width())
                                      .arg(list.height()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            qInfo("%s", qPrintable(where));
            QVERIFY2(qAbs(r.top() - (list.bottom() + 1)) <= 2, qPrintable(where));
            QVERIFY2(qAbs(r.left() - list.left()) <= 2, qPrintable(where));
            // Ten rows of at least a caption line (13 px) each, and far from the screen's height.
            QVERIFY2(r.height() >= 10 * 13 && r.height() <= 10 * 26, qPrintable(where));
            opened.insert(QLatin1String(name), r);

            m_x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
            QVERIFY2(XSession::waitFor([&] { return m_x.overrideRedirectWindows(m_app.processId()).isEmpty(); }, 5000),
                     "the list stayed open after Escape");
        }
        // Both show ten rows: 250 entries scroll, 10 fit.
        QCOMPARE(opened.value(QStringLiteral("Combo11")).height(), opened.value(QStringLiteral("Combo8")).height());
    }

    // Closing the window (as the window manager's close button does) ends the program with 0.
    void closingEnds() {
        m_x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                            m_window, QStringLiteral("key"), QStringLiteral("alt+F4")});
        QVERIFY(m_app.waitForFinished(15000));
        QCOMPARE(m_app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app.exitCode(), 0);
    }

    void frameAskedOnlyOfAManagerThatAnswers_data() {
        QTest::addColumn<Manager>("manager");
        QTest::addColumn<int>("requests");
        QTest::newRow("no window manager") << Manager::None << 0;
        QTest::newRow("a window manager that has gone") << Manager::Gone << 0;
        QTest::newRow("a window manager without frame requests") << Manager::NoFrameRequests << 0;
        QTest::newRow("openbox") << Manager::Openbox << 1;
    }

    // The window asks for its frame only of a running window manager that answers such a
    // request; otherwise it is centred at once, as a window with no frame.
    void frameAskedOnlyOfAManagerThatAnswers() {
        QFETCH(Manager, manager);
        QFETCH(int, requests);
        XSession x;
        FrameWatch watch;
        QString error;
        QVERIFY2(x.start(&error, manager == Manager::Openbox ? XSession::Manager::Openbox
                                                             : XSession::Manager::None),
                 qPrintable(error));
        QVERIFY2(watch.start(x.display().toLatin1(), &error), qPrintable(error));
        if (manager == Manager::Gone || manager == Manager::NoFrameRequests) {
            // What a window manager puts on the root: its check window, which names itself,
            // and what it supports.
            const quint32 check = watch.createWindow(QRect(0, 0, 1, 1), false);
            watch.setProperty(check, "_NET_SUPPORTING_WM_CHECK", "WINDOW", {check});
            watch.setProperty(watch.root(), "_NET_SUPPORTING_WM_CHECK", "WINDOW", {check});
            std::vector<quint32> supported = {watch.atom("_NET_SUPPORTING_WM_CHECK"),
                                              watch.atom("_NET_WM_STATE"),
                                              watch.atom("_NET_FRAME_EXTENTS")};
            if (manager == Manager::Gone) {
                supported.push_back(watch.atom("_NET_REQUEST_FRAME_EXTENTS"));
                watch.destroyWindow(check);
            }
            watch.setProperty(watch.root(), "_NET_SUPPORTED", "ATOM", supported);
        }
        OwnedProcess app;
        QString window, welcome;
        QVERIFY2(x.startDemo(app, QStringLiteral(QUORVEL_DEMO_PATH), &window, &welcome, &error),
                 qPrintable(error));
        QCOMPARE(watch.rootMessages("_NET_REQUEST_FRAME_EXTENTS"), requests);
        if (manager != Manager::Openbox) {
            // No frame: the client area itself is centred.
            const QRect r = x.clientRect(window);
            QVERIFY2(qAbs(r.center().x() - 639) <= 1 && qAbs(r.center().y() - 511) <= 1,
                     qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        }
        app.kill();
        app.waitForFinished(5000);
    }

    // With no window manager nothing keeps windows in their layers: a window mapped or raised
    // later would cover the popup, so the popup raises itself again.
    void popupRaisesItselfAgain() {
        XSession x;
        FrameWatch watch;
        QString error;
        QVERIFY2(x.start(&error, XSession::Manager::None), qPrintable(error));
        QVERIFY2(watch.start(x.display().toLatin1(), &error), qPrintable(error));
        OwnedProcess app;
        QString window, welcome;
        QVERIFY2(x.startDemo(app, QStringLiteral(QUORVEL_DEMO_PATH), &window, &welcome, &error),
                 qPrintable(error));
        const quint32 popup = quint32(welcome.toULongLong(nullptr, 0));
        // The demo window came after the popup, and went below it.
        QVERIFY(XSession::waitFor([&] { return watch.onTop(popup); }, 5000, 10));
        const auto restacks = [&] { return watch.window(popup).geometry.size(); };
        const size_t before = restacks();
        const quint32 other = watch.createWindow(QRect(0, 0, 1280, 1024));
        QVERIFY2(XSession::waitFor([&] { return watch.viewable(other) && restacks() > before && watch.onTop(popup); }, 5000, 10),
                 "the popup stayed below a new window");
        const size_t mapped = restacks();
        watch.raise(other);
        QVERIFY2(XSession::waitFor([&] { return restacks() > mapped && watch.onTop(popup); }, 5000, 10),
                 "the popup stayed below a raised window");
        const QRect where = watch.rootGeometry(popup);
        // Raised over the white window, the popup repaints what was covered a moment later.
        QVERIFY2(XSession::waitFor([&] { return watch.rootPixel(where.center()) != 0xFFFFFFu; }, 3000),
                 "the raised popup was not drawn again");
        watch.destroyWindow(other);
        app.kill();
        app.waitForFinished(5000);
    }

    void waylandSessionRunsOnX_data() {
        QTest::addColumn<bool>("compositor");
        QTest::newRow("compositor running") << true;
        QTest::newRow("compositor gone") << false;
    }

    // Started in a Wayland session with no platform chosen, the program comes up on the X
    // server (XWayland in a real session), where it can place its popups; a compositor
    // without layer surfaces (weston's) is named as the reason, once.
    void waylandSessionRunsOnX() {
        QFETCH(bool, compositor);
        QProcessEnvironment env = waylandSession();
        HeadlessWayland wayland;
        if (compositor) {
            QString error;
            QVERIFY2(wayland.start(&error), qPrintable(error));
            wayland.addTo(env);
        }
        OwnedProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(QUORVEL_DEMO_PATH), {});
        QVERIFY(app.waitForStarted(10000));
        const bool mapped = XSession::waitFor([&] {
            const QStringList windows = m_x.clientWindows(app.processId());
            return std::any_of(windows.begin(), windows.end(),
                               [&](const QString& id) { return m_x.isMainWindow(id); });
        });
        const QString seen = mapped ? QString()
                                    : QStringLiteral("%1\nthe program and its children:\n%2")
                                          .arg(m_x.describe(), app.state() == QProcess::NotRunning
                                                                   ? QStringLiteral("ended with %1").arg(app.exitCode())
                                                                   : processTree(app.processId()));
        endProcess(app);
        const QString log = QString::fromLocal8Bit(app.readAllStandardError());
        QVERIFY2(mapped, qPrintable(QStringLiteral("the window did not appear on the X server\n%1\nits error output: %2")
                                        .arg(seen, log)));
        QCOMPARE(log.count(QLatin1String("offers no layer surfaces")), compositor ? 1 : 0);
    }

    // A platform the user names is the one used: asked for Wayland with no compositor, the
    // program stops instead of moving to the X server.
    void chosenPlatformHolds() {
        QProcessEnvironment env = waylandSession();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        OwnedProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(QUORVEL_DEMO_PATH), {});
        QVERIFY(app.waitForStarted(10000));
        QVERIFY2(app.waitForFinished(15000), "the program ran on");
        QVERIFY(app.exitStatus() == QProcess::CrashExit || app.exitCode() != 0);
        QVERIFY2(app.readAllStandardError().contains("wayland"), "no word about the Wayland platform");
    }

    void cleanupTestCase() {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
    }

private:
    // The X server's environment as a Wayland session would give it, with no compositor.
    QProcessEnvironment waylandSession() const {
        QProcessEnvironment env = m_x.env();
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("quorvel-no-compositor"));
        return env;
    }

    XSession m_x;
    OwnedProcess m_app;
    QString m_window;
    QString m_welcome;
    QRect m_popup;
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
