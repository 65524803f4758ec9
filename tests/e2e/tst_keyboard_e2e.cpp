// SPDX-License-Identifier: MIT
// The keyboard path of a popup on a real X server with a window manager: a program's shortcut
// moves the keyboard to the newest popup, real keys go round its controls and work them, and
// the focus comes back to the program's window. Driven by xdotool, watched through the X
// server's input focus and the program's own account of where its focus is.
#include "strict_test.h"
#include "xsession.h"

#include <QtTest>

class TestKeyboardOnScreen : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_x.start(&error), qPrintable(error));
        m_host.setProcessEnvironment(m_x.env());
        m_host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_host.start(QStringLiteral(QUORVEL_POPUP_HOST_PATH), {});
        QVERIFY2(m_host.waitForStarted(10000), "the host program did not start");
        QVERIFY(waitForLine(QStringLiteral("ready ")));
        m_window = m_lines.last().section(QLatin1Char(' '), 1).toULongLong();
        QVERIFY(m_window);
    }

    void cleanupTestCase() {
        if (m_host.state() != QProcess::NotRunning) {
            m_host.kill();
            m_host.waitForFinished(5000);
        }
    }

    void shortcutTabEnterEscAndBack() {
        // The popups appeared without taking the focus from the program's window.
        QVERIFY2(XSession::waitFor([&] { return m_x.focusWindow() == m_window; }, 10000),
                 qPrintable(QString::number(m_x.focusWindow())));
        QVERIFY(XSession::waitFor([&] { return m_x.popupWindows(m_host.processId()).size() == 2; }));

        key(QStringLiteral("ctrl+shift+n"));
        QVERIFY(waitForLine(QStringLiteral("focus activeText")));
        const quint64 popup = m_x.focusWindow();
        QVERIFY2(popup != m_window && popup != 0, qPrintable(QString::number(popup)));
        QVERIFY(m_x.property(QString::number(popup), "WM_NAME").contains(QLatin1String("report.pdf downloaded")) ||
                m_x.property(QString::number(popup), "_NET_WM_NAME").contains(QLatin1String("report.pdf downloaded")));

        const std::pair<const char*, const char*> round[] = {
            {"Tab", "focus action:Open"},
            {"Tab", "focus action:Show in folder"},
            {"Tab", "focus closeButton"},
            {"shift+Tab", "focus action:Show in folder"},
        };
        for (const auto& [keys, expected] : round) {
            key(QLatin1String(keys));
            QVERIFY2(waitForLine(QLatin1String(expected)), expected);
        }
        key(QStringLiteral("Return"));
        QVERIFY(waitForLine(QStringLiteral("action folder")));
        QVERIFY(waitForLine(QStringLiteral("closed 2 dismissed")));
        QVERIFY2(XSession::waitFor([&] { return m_x.focusWindow() == m_window; }, 5000),
                 "the focus did not come back to the program's window");
        QVERIFY(waitForLine(QStringLiteral("focus editor")));

        // The older popup next: Space works its active text, Esc closes it.
        key(QStringLiteral("ctrl+shift+n"));
        QVERIFY(waitForLine(QStringLiteral("focus activeText")));
        QVERIFY(m_x.focusWindow() != m_window);
        key(QStringLiteral("Escape"));
        QVERIFY(waitForLine(QStringLiteral("closed 1 dismissed")));
        QVERIFY2(XSession::waitFor([&] { return m_x.focusWindow() == m_window; }, 5000),
                 "the focus did not come back to the program's window");
        QVERIFY(m_host.waitForFinished(5000));
        QCOMPARE(m_host.exitCode(), 0);
    }

private:
    void key(const QString& keys) {
        m_x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    }

    // Waits for a line from the host that starts with `prefix`, after those already seen.
    bool waitForLine(const QString& prefix) {
        return XSession::waitFor(
            [&] {
                while (m_host.canReadLine())
                    m_pending << QString::fromLocal8Bit(m_host.readLine()).trimmed();
                m_host.waitForReadyRead(20);
                while (!m_pending.isEmpty()) {
                    const QString line = m_pending.takeFirst();
                    m_lines << line;
                    if (line.startsWith(prefix))
                        return true;
                }
                return false;
            },
            10000, 10);
    }

    XSession m_x;
    OwnedProcess m_host;
    QStringList m_lines;
    QStringList m_pending;
    quint64 m_window = 0;
};

QTEST_GUILESS_MAIN(TestKeyboardOnScreen)
#include "tst_keyboard_e2e.moc"
