// SPDX-License-Identifier: MIT
// The monitor a popup goes on, on two monitors side by side: headless sway with two outputs
// gives X clients two RandR monitors through XWayland (XWAYLAND0 at +0+0, XWAYLAND1 at
// +1280+0); sway has no input devices at all. The server runs as an X client of it,
// notify-send sends, xdotool moves the pointer and sway moves and focuses an X window; where
// each popup lands is read from outside. Last, the server as a Wayland client of a sway of
// its own, which goes away under it.
#include "strict_test.h"
#include "private_bus.h"
#include "process_end.h"
#include "sway_session.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestNotifydScreens : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void pointerMonitor();
    void activeWindowMonitor();
    void namedMonitor();
    void idleFromTheCompositor();
    void compositorGoingAway();

private:
    // The summaries in a table of the history file, oldest first.
    static QStringList rows(const QString& path, const QString& table);
    void startServer(const QStringList& args, const QProcessEnvironment& extra = {});
    // The left edge of the popup titled `summary`, once it is shown; -1 when none shows.
    int popupLeft(const QString& summary);
    uint notify(const QString& summary);
    // An X client's output.
    QString x(const QString& program, const QStringList& args) const {
        return QString::fromLocal8Bit(m_monitors->runX(program, args));
    }

    std::unique_ptr<SwaySession> m_monitors;
    PrivateBus m_bus;
    QTemporaryDir m_home;
    OwnedProcess m_server;
};

void TestNotifydScreens::initTestCase() {
    m_monitors = std::make_unique<SwaySession>();
    QString error;
    QVERIFY2(m_monitors->start({}, &error, SwaySession::XWayland::On), qPrintable(error));
    QVERIFY2(m_bus.start(&error), qPrintable(error));
    // The session waited for both monitors; here their names and sizes, as the server finds them.
    int code = -1;
    QByteArray why;
    const QString monitors = QString::fromLocal8Bit(
        m_monitors->run(m_monitors->xEnv(), QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}, &code, &why));
    QVERIFY2(monitors.contains(QLatin1String("XWAYLAND0 1280/")) && monitors.contains(QLatin1String("+1280+0")),
             qPrintable(QStringLiteral("xrandr (exit %1) said \"%2\" and \"%3\"\nsway's log:\n%4")
                            .arg(code)
                            .arg(monitors, QString::fromLocal8Bit(why), m_monitors->log())));
}

void TestNotifydScreens::cleanupTestCase() { m_monitors.reset(); }

void TestNotifydScreens::cleanup() { endProcess(m_server); }

void TestNotifydScreens::startServer(const QStringList& args, const QProcessEnvironment& extra) {
    QProcessEnvironment e = m_monitors->xEnv();
    for (const QString& name : extra.keys())
        e.insert(name, extra.value(name));
    m_bus.addTo(e);
    e.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    m_server.setProcessEnvironment(e);
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), args);
    QVERIFY(m_server.waitForStarted(10000));
    // Serving once notify-send gets an id back (it says 0 while no server answers).
    QVERIFY(SwaySession::waitFor([&] { return notify(QStringLiteral("ready")) > 0; }, 20000, 200));
    QVERIFY(popupLeft(QStringLiteral("ready")) >= 0);
}

uint TestNotifydScreens::notify(const QString& summary) {
    OwnedProcess p;
    QProcessEnvironment e = m_monitors->xEnv();
    m_bus.addTo(e);
    p.setProcessEnvironment(e);
    p.start(QStringLiteral("notify-send"), {QStringLiteral("-p"), QStringLiteral("-t"), QStringLiteral("0"), summary});
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().toUInt();
}

int TestNotifydScreens::popupLeft(const QString& summary) {
    int left = -1;
    SwaySession::waitFor([&] {
        const QString ids = x(QStringLiteral("xdotool"),
                                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(m_server.processId())});
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString info = x(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id.trimmed()});
            if (!info.contains(QStringLiteral("\"%1\"").arg(summary)))
                continue;
            static const QRegularExpression x(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)"));
            left = x.match(info).captured(1).toInt();
        }
        return left >= 0;
    });
    return left;
}

// screen=mouse: each popup on the monitor under the pointer when it shows; those shown stay.
void TestNotifydScreens::pointerMonitor() {
    startServer({QStringLiteral("--screen"), QStringLiteral("mouse")});
    x(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1900"), QStringLiteral("300")});
    notify(QStringLiteral("Right"));
    QVERIFY(popupLeft(QStringLiteral("Right")) >= 1280);
    x(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("300")});
    notify(QStringLiteral("Left"));
    const int left = popupLeft(QStringLiteral("Left"));
    QVERIFY2(left >= 0 && left < 1280, qPrintable(QString::number(left)));
    QVERIFY(popupLeft(QStringLiteral("Right")) >= 1280);
}

// The default, screen=keyboard: the monitor of the active window, wherever the pointer is.
void TestNotifydScreens::activeWindowMonitor() {
    startServer({});
    OwnedProcess window;
    window.setProcessEnvironment(m_monitors->xEnv());
    window.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("quorvelactive"),
                                              QStringLiteral("typing here")});
    QVERIFY(window.waitForStarted(10000));
    const QString active = QStringLiteral("[instance=\"quorvelactive\"] move to output %1, focus");
    QVERIFY(SwaySession::waitFor([&] { return m_monitors->command(active.arg(QLatin1String("HEADLESS-2"))); }));
    QVERIFY(SwaySession::waitFor([&] {
        return x(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})
            .contains(QString::number(x(QStringLiteral("xdotool"),
                                                      {QStringLiteral("search"), QStringLiteral("--classname"),
                                                       QStringLiteral("quorvelactive")})
                                          .trimmed()
                                          .toULongLong(),
                                      16));
    }));
    // Focused is not yet moved: the server reads where the window stands.
    QVERIFY(SwaySession::waitFor([&] {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(\\d+)"))
                .match(x(QStringLiteral("xwininfo"), {QStringLiteral("-name"), QStringLiteral("quorvelactive")}));
        return m.hasMatch() && m.captured(1).toInt() >= 1280;
    }));
    x(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("300")});
    notify(QStringLiteral("Where I type"));
    const int typed = popupLeft(QStringLiteral("Where I type"));
    QVERIFY2(typed >= 1280, qPrintable(QString::number(typed)));

    QVERIFY(m_monitors->command(active.arg(QLatin1String("HEADLESS-1"))));
    QVERIFY(SwaySession::waitFor([&] {
        return x(QStringLiteral("xwininfo"), {QStringLiteral("-name"), QStringLiteral("quorvelactive")})
            .contains(QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+\\d{1,3}\\n")));
    }));
    x(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1900"), QStringLiteral("300")});
    notify(QStringLiteral("Moved back"));
    const int left = popupLeft(QStringLiteral("Moved back"));
    QVERIFY2(left >= 0 && left < 1280, qPrintable(QString::number(left)));
    endProcess(window);
}

// screen=NAME: a RandR monitor's name.
void TestNotifydScreens::namedMonitor() {
    startServer({QStringLiteral("--screen"), QStringLiteral("XWAYLAND1")});
    x(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("300")});
    notify(QStringLiteral("Named"));
    QVERIFY(popupLeft(QStringLiteral("Named")) >= 1280);
}

// An X client in a Wayland session (Qt on XWayland) takes its idle time from the compositor's
// idle protocol: away once nothing has come for a second (sway here has no input devices at
// all), and back when sway's own pointer moves.
void TestNotifydScreens::idleFromTheCompositor() {
    QProcessEnvironment wayland;
    wayland.insert(QStringLiteral("WAYLAND_DISPLAY"), m_monitors->socket());
    wayland.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quorvel.notifyd.idle.debug=true"));
    startServer({QStringLiteral("--idle-time"), QStringLiteral("1"), QStringLiteral("--fade-speed"), QStringLiteral("0")},
                wayland);
    QString said;
    auto hear = [&](const QString& what) {
        return SwaySession::waitFor([&] {
            m_server.waitForReadyRead(20);
            said += QString::fromLocal8Bit(m_server.readAllStandardError());
            return said.contains(what);
        });
    };
    QVERIFY2(hear(QStringLiteral("quorvel.notifyd.idle: away")), qPrintable(said));
    QVERIFY2(!said.contains(QLatin1String("does nothing")), qPrintable(said));
    QVERIFY(m_monitors->command(QStringLiteral("seat * cursor move 5 5")));
    QVERIFY2(hear(QStringLiteral("quorvel.notifyd.idle: back")), qPrintable(said));
}

// The server as a Wayland client of a sway of its own, with a notification shown and one a
// client waits on: when sway goes away, Qt ends the process, and before that each is
// reported closed (4) and kept in history.
void TestNotifydScreens::compositorGoingAway() {
    SwaySession sway;
    QString error;
    QVERIFY2(sway.start({}, &error), qPrintable(error));
    QTemporaryDir home;
    const QString history = home.filePath(QStringLiteral("state/quorvel/history.sqlite"));
    QProcessEnvironment e = sway.env();
    m_bus.addTo(e);
    e.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    QProcess server, waiter;
    const auto ended = qScopeGuard([&] {
        endProcess(waiter);
        endProcess(server);
    });
    server.setProcessEnvironment(e);
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), {});
    QVERIFY(server.waitForStarted(10000));
    QVERIFY(SwaySession::waitFor([&] { return notify(QStringLiteral("shown")) > 0; }, 20000, 200));
    waiter.setProcessEnvironment(e);
    waiter.start(QStringLiteral("notify-send"), {QStringLiteral("--wait"), QStringLiteral("-t"), QStringLiteral("0"),
                                                 QStringLiteral("waited on")});
    // Both written down on arrival.
    QVERIFY2(SwaySession::waitFor([&] { return rows(history, QStringLiteral("still_open")).size() == 2; }),
             qPrintable(QStringLiteral("open rows: %1; the server said: %2")
                            .arg(rows(history, QStringLiteral("still_open")).join(QLatin1String(", ")),
                                 QString::fromLocal8Bit(server.readAllStandardError()))));

    QCOMPARE(::kill(pid_t(sway.pid()), SIGKILL), 0);
    QVERIFY(server.waitForFinished(10000));
    const QString said = QString::fromLocal8Bit(server.readAllStandardError());
    QCOMPARE(server.exitCode(), 1);
    QVERIFY2(said.contains(QLatin1String(
                 "ending, the display connection broke; 2 open notification(s) closed and kept in history")),
             qPrintable(said));
    QVERIFY(waiter.waitForFinished(10000));
    QCOMPARE(waiter.exitCode(), 0);
    QCOMPARE(rows(history, QStringLiteral("history")), (QStringList{"shown", "waited on"}));
    QCOMPARE(rows(history, QStringLiteral("still_open")), QStringList{});
}

QStringList TestNotifydScreens::rows(const QString& path, const QString& table) {
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("SELECT summary FROM %1 ORDER BY id").arg(table)))
            while (q.next())
                out << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    return out;
}

QTEST_GUILESS_MAIN(TestNotifydScreens)
#include "tst_notifyd_screens_e2e.moc"
