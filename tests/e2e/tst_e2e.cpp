// The real program on a real X server with a window manager: what a user sees at start.
#include "xsession.h"

#include <QtTest>

class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_x.start(&error), qPrintable(error));
        m_app.setProcessEnvironment(m_x.env());
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // QUORVEL_DEMO names another copy of the program, e.g. one unpacked from its package.
        m_app.start(qEnvironmentVariable("QUORVEL_DEMO", QStringLiteral(QUORVEL_DEMO_PATH)), {});
        QVERIFY(m_app.waitForStarted(10000));
        // The main window and the welcome popup: two top-level windows of the program.
        QStringList windows;
        QVERIFY2(XSession::waitFor([this, &windows] {
                     windows = m_x.clientWindows(m_app.processId());
                     return windows.size() >= 2;
                 }),
                 "the window and the welcome popup did not both appear");
        for (const QString& id : windows) {
            if (m_x.property(id, "WM_NAME").contains(QLatin1String("\"Quorvel Popup Message Control\"")))
                m_window = id;
            else
                m_popup = m_x.clientRect(id);
        }
        QVERIFY2(!m_window.isEmpty(), "no window with the caption");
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

    // Enter presses "Show Message": a new popup appears at the bottom left of the work area
    // ("Bottom Left = 5" after start-up), and the demo window keeps the focus.
    void showMessageShowsPopup() {
        const QStringList before = m_x.clientWindows(m_app.processId());
        QString popup;
        // The window manager hands over the focus a moment after it says the window is
        // active; a key that comes before that goes nowhere, so try again.
        for (int attempt = 0; attempt < 3 && popup.isEmpty(); ++attempt) {
            m_x.run(QStringLiteral("xdotool"),
                    {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window,
                     QStringLiteral("key"), QStringLiteral("Return")});
            XSession::waitFor([&] {
                for (const QString& id : m_x.clientWindows(m_app.processId()))
                    if (!before.contains(id))
                        popup = id;
                return !popup.isEmpty();
            }, 4000);
        }
        QVERIFY2(!popup.isEmpty(), "Enter showed no popup");
        QRect r;
        QVERIFY2(XSession::waitFor([&] {
            r = m_x.clientRect(popup);
            return r.left() < 100 && r.bottom() > 1024 - 100;
        }, 5000), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        QVERIFY(QRect(0, 0, 1280, 1024).contains(r));
        const QString active = m_x.run(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                                                 QStringLiteral("_NET_ACTIVE_WINDOW")});
        QVERIFY2(active.contains(QString::number(m_window.toULongLong(nullptr, 0), 16)), qPrintable(active));
    }

    // Closing the window (as the window manager's close button does) ends the program with 0.
    void closingEnds() {
        m_x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                            m_window, QStringLiteral("key"), QStringLiteral("alt+F4")});
        QVERIFY(m_app.waitForFinished(15000));
        QCOMPARE(m_app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app.exitCode(), 0);
    }

    void cleanupTestCase() {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
    }

private:
    XSession m_x;
    QProcess m_app;
    QString m_window;
    QRect m_popup;
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
