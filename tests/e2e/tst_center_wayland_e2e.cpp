// SPDX-License-Identifier: MIT
// The notification centre on a Wayland compositor: the real server on headless sway, opened
// and closed with quorvel-notifyctl, seen with grim and closed with Esc from the seat's
// keyboard. The panel is a layer surface: in no window list, at the right edge, full height.
// A click elsewhere on its output closes it and is not passed on.
#include "strict_test.h"
#include "pixels.h"
#include "private_bus.h"
#include "server_on_sway.h"
#include "sway_session.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

constexpr int kMargin = 8;  // the server's default margin
constexpr int kWidth = 400; // and the centre's width

// The kB of shared-memory buffers (memfd mappings, which Wayland buffers are) the server has
// mapped: what the windows it shows draw into, and nothing else.
long bufferKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    long kb = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.contains("/memfd:"))
            continue;
        const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
        kb += long((range.value(1).toULongLong(nullptr, 16) - range.value(0).toULongLong(nullptr, 16)) / 1024);
    }
    return kb;
}

} // namespace

class TstCenterWaylandE2e : public StrictTest {
    Q_OBJECT

    SwaySession m_sway;
    QRgb m_background = 0;
    QRect m_output;

    QRect drawnNow(const QString& name = QStringLiteral("HEADLESS-1")) {
        const QRect output = m_sway.outputs().value(name);
        const QImage shot = m_sway.shot(name).convertToFormat(QImage::Format_RGB32);
        const QRect box = drawn(shot, m_background, m_sway.cursorRect().translated(-output.topLeft()));
        return box.isEmpty() ? box : box.translated(output.topLeft());
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_sway.start(QStringLiteral(QUORVEL_WAYLAND_INPUT_PATH), &error), qPrintable(error));
        const QImage empty = m_sway.shot(QStringLiteral("HEADLESS-1"));
        QVERIFY(!empty.isNull());
        m_background = empty.pixel(0, 0);
        m_output = m_sway.outputs().value(QStringLiteral("HEADLESS-1"));
        QVERIFY(!m_output.isEmpty());
    }

    // Opened by the command on the focused output, at its right edge and full height less the
    // margin, above everything and in no window list; Esc closes it, and so does the command.
    // Opened with the other output focused, it is there.
    void openAndClose() {
        QTemporaryDir home;
        ServerOnSway running(QStringLiteral(QUORVEL_NOTIFYD_PATH), m_sway.env(), home, {QStringLiteral("--fade-speed"), QStringLiteral("0")});
        QVERIFY2(running.error.isEmpty(), qPrintable(running.error));
        const QProcessEnvironment& env = running.env;
        OwnedProcess& server = running.process;
        const auto ctl = [&](const QStringList& args, int* code = nullptr) {
            return QString::fromUtf8(m_sway.run(env, QStringLiteral(QUORVEL_NOTIFYCTL_PATH), args, code));
        };
        QVERIFY(SwaySession::waitFor([&] {
            int code = -1;
            ctl({QStringLiteral("count")}, &code);
            return code == 0 || server.state() != QProcess::Running;
        }));
        QCOMPARE(server.state(), QProcess::Running);
        m_sway.park();
        m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")});
        QVERIFY(drawnNow().isEmpty());

        const QRect expected(m_output.right() + 1 - kMargin - kWidth, m_output.top() + kMargin, kWidth,
                             m_output.height() - 2 * kMargin);
        for (const char* how : {"escape", "command"}) {
            ctl({QStringLiteral("center"), QStringLiteral("open")});
            QRect box;
            QVERIFY2(SwaySession::waitFor([&] { return (box = drawnNow()) == expected; }, 10000),
                     qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
            QVERIFY(m_sway.windows().isEmpty());
            QVERIFY(ctl({QStringLiteral("count")}).contains(QLatin1String("center open")));
            if (qstrcmp(how, "escape") == 0)
                QVERIFY(m_sway.type(1)); // Esc, from the seat's keyboard
            else
                ctl({QStringLiteral("center"), QStringLiteral("close")});
            QVERIFY2(SwaySession::waitFor([&] { return drawnNow().isEmpty(); }, 10000), how);
            QVERIFY(SwaySession::waitFor([&] { return ctl({QStringLiteral("count")}).contains(QLatin1String("center closed")); }));
        }

        // On the output the user is on: the one focused when it opens.
        m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-2")});
        const QRect second = m_sway.outputs().value(QStringLiteral("HEADLESS-2"));
        ctl({QStringLiteral("center"), QStringLiteral("open")});
        const QRect there(second.right() + 1 - kMargin - kWidth, second.top() + kMargin, kWidth,
                          second.height() - 2 * kMargin);
        QVERIFY(SwaySession::waitFor([&] { return drawnNow(QStringLiteral("HEADLESS-2")) == there; }, 10000));
        QVERIFY(drawnNow().isEmpty());
        ctl({QStringLiteral("center"), QStringLiteral("close")});
        QVERIFY(SwaySession::waitFor([&] { return drawnNow(QStringLiteral("HEADLESS-2")).isEmpty(); }, 10000));
        m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")});
        endProcess(server);
    }

    // A press on the output away from the open panel closes it and reaches nothing under it;
    // one inside does not. Once it is closed, a press there reaches what is under it: a popup
    // at the top-left corner, which a click dismisses.
    void clickOutsideCloses() {
        QTemporaryDir home;
        ServerOnSway running(QStringLiteral(QUORVEL_NOTIFYD_PATH), m_sway.env(), home, {QStringLiteral("--fade-speed"), QStringLiteral("0"),
                             QStringLiteral("--location"), QStringLiteral("top-left")});
        QVERIFY2(running.error.isEmpty(), qPrintable(running.error));
        const QProcessEnvironment& env = running.env;
        OwnedProcess& server = running.process;
        const auto ctl = [&](const QStringList& args, int* code = nullptr) {
            return m_sway.run(env, QStringLiteral(QUORVEL_NOTIFYCTL_PATH), args, code);
        };
        // What `count --json` says of the centre: 1 open, 0 closed, -1 no answer.
        const auto centerOpen = [&] {
            const QJsonObject o = QJsonDocument::fromJson(ctl({QStringLiteral("--json"), QStringLiteral("count")})).object();
            return o.contains(QLatin1String("center")) ? int(o.value(QLatin1String("center")).toBool()) : -1;
        };
        QVERIFY(SwaySession::waitFor([&] { return centerOpen() == 0 || server.state() != QProcess::Running; }));
        QCOMPARE(server.state(), QProcess::Running);
        m_sway.park();
        m_sway.message({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")});
        QVERIFY(drawnNow().isEmpty());

        const QRect panel(m_output.right() + 1 - kMargin - kWidth, m_output.top() + kMargin, kWidth,
                          m_output.height() - 2 * kMargin);
        // Where the popup will stand, well inside it.
        const QPoint outside = m_output.topLeft() + QPoint(kMargin + 40, kMargin + 20);
        const auto buffers = [&] { return bufferKb(server.processId()); };
        qInfo("server's buffers before the centre opens: %ld kB", buffers());
        long opened[2] = {}, closed[2] = {};
        for (int round = 0; round < 2; ++round) {
            ctl({QStringLiteral("center"), QStringLiteral("open")});
            QVERIFY(SwaySession::waitFor([&] { return drawnNow() == panel; }, 10000));
            opened[round] = buffers();
            qInfo("open: %ld kB", opened[round]);
            if (round == 0) {
                // On "No notifications": nothing to press there.
                m_sway.click(panel.center());
                QTest::qWait(300);
                m_sway.park();
                QCOMPARE(centerOpen(), 1);
                QCOMPARE(drawnNow(), panel);
            }
            m_sway.click(outside);
            m_sway.park();
            QVERIFY(SwaySession::waitFor([&] { return drawnNow().isEmpty(); }, 10000));
            QVERIFY(SwaySession::waitFor([&] { return centerOpen() == 0; }));
            QTest::qWait(200);
            closed[round] = buffers();
            qInfo("closed: %ld kB", closed[round]);
        }
        // The catcher's output-sized buffers went with it (3.5 MB each at 1280x720), and closing
        // a second time leaves no more mapped than the first.
        const long catcherKb = long(m_output.width()) * m_output.height() * 4 / 1024;
        for (int round = 0; round < 2; ++round)
            QVERIFY2(closed[round] >= 0 && closed[round] <= opened[round] - catcherKb,
                     qPrintable(QStringLiteral("%1 kB open, %2 kB closed").arg(opened[round]).arg(closed[round])));
        QVERIFY2(closed[1] <= closed[0], qPrintable(QStringLiteral("%1 kB, then %2 kB").arg(closed[0]).arg(closed[1])));

        int code = -1;
        m_sway.run(env, QStringLiteral("notify-send"), {QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Build finished")}, &code);
        QCOMPARE(code, 0);
        QRect popup;
        QVERIFY(SwaySession::waitFor([&] { return (popup = drawnNow()).contains(outside); }, 10000));
        QVERIFY(!popup.intersects(panel));
        m_sway.click(outside);
        m_sway.park();
        QVERIFY2(SwaySession::waitFor([&] { return drawnNow().isEmpty(); }, 10000), "the click did not reach the popup");
        QCOMPARE(centerOpen(), 0);
        endProcess(server);
    }
};

QTEST_GUILESS_MAIN(TstCenterWaylandE2e)
#include "tst_center_wayland_e2e.moc"
