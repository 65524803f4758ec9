// SPDX-License-Identifier: MIT
// The monitor a popup goes on, on two monitors side by side: headless sway with two outputs
// gives X clients two RandR monitors through XWayland (XWAYLAND0 at +0+0, XWAYLAND1 at
// +1280+0). The server runs as an X client of it, notify-send sends, xdotool moves the pointer
// and sway moves and focuses an X window; where each popup lands is read from outside.
#include "strict_test.h"
#include "private_bus.h"
#include "process_end.h"
#include "xsession.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// sway will not run as root: it runs as this user, made when missing.
const char* const kUser = "quorvel-test";

// sway with two headless outputs and XWayland, run as an unprivileged user.
class TwoMonitors {
public:
    bool start(QString* error) {
        if (::getuid() != 0) {
            *error = QStringLiteral("needs root, to run sway as a user of its own");
            return false;
        }
        if (!::getpwnam(kUser))
            QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                                          QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                                                          QString::fromLatin1(kUser)});
        const passwd* pw = ::getpwnam(kUser);
        if (!pw) {
            *error = QStringLiteral("no user %1 and none could be made").arg(QLatin1String(kUser));
            return false;
        }
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
        // The runtime folder is the user's own, mode 0700 as Wayland wants it.
        if (!m_runtime.isValid() || ::chown(QFile::encodeName(m_runtime.path()).constData(), m_uid, m_gid) != 0) {
            *error = QStringLiteral("no runtime folder for sway");
            return false;
        }
        const QString env = m_runtime.filePath(QStringLiteral("env"));
        QFile config(m_runtime.filePath(QStringLiteral("config")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        // Let us (root) in to XWayland, then say where it is.
        config.write(QStringLiteral("output HEADLESS-1 resolution 1280x720 position 0,0\n"
                                    "output HEADLESS-2 resolution 1280x720 position 1280,0\n"
                                    "xwayland enable\n"
                                    "exec sh -c 'xhost +SI:localuser:root >/dev/null; env > %1.new && mv %1.new %1'\n")
                         .arg(env)
                         .toUtf8());
        config.close();

        QProcessEnvironment e;
        e.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        e.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        e.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        e.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QStringLiteral("2"));
        e.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        m_sway.setProcessEnvironment(e);
        asUser(m_sway);
        m_sway.setProcessChannelMode(QProcess::MergedChannels);
        m_sway.start(QStringLiteral("sway"), {QStringLiteral("-c"), config.fileName()});
        if (!m_sway.waitForStarted(10000)) {
            *error = QStringLiteral("sway did not start");
            return false;
        }
        if (!XSession::waitFor([&] { return QFile::exists(env) || m_sway.state() != QProcess::Running; }, 20000) ||
            !QFile::exists(env)) {
            *error = QStringLiteral("sway gave no X display: ") + QString::fromLocal8Bit(m_sway.readAll().right(2000));
            return false;
        }
        QFile f(env);
        f.open(QIODevice::ReadOnly);
        static const QRegularExpression display(QStringLiteral("^DISPLAY=(.*)$"), QRegularExpression::MultilineOption);
        m_display = display.match(QString::fromLocal8Bit(f.readAll())).captured(1);
        const QDir runtime(m_runtime.path());
        const QStringList ipc = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        m_ipc = ipc.isEmpty() ? QString() : runtime.filePath(ipc.first());
        if (m_display.isEmpty() || m_ipc.isEmpty()) {
            *error = QStringLiteral("no DISPLAY or IPC socket from sway");
            return false;
        }
        return true;
    }

    ~TwoMonitors() { endProcess(m_sway); } // XWayland and the X clients go with it

    // An X client's environment: this X display and no Wayland one, so Qt takes xcb.
    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("DISPLAY"), m_display);
        return e;
    }

    QString run(const QString& program, const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(program, args);
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    // A sway command, as its user.
    bool sway(const QString& command) const {
        QProcess p;
        QProcessEnvironment e;
        e.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        e.insert(QStringLiteral("SWAYSOCK"), m_ipc);
        p.setProcessEnvironment(e);
        asUser(p);
        p.start(QStringLiteral("swaymsg"), {command});
        return p.waitForFinished(10000) && p.exitCode() == 0;
    }

    QString display() const { return m_display; }
    // The compositor's socket, by its full path.
    QString waylandDisplay() const { return m_runtime.filePath(QStringLiteral("wayland-1")); }

private:
    void asUser(QProcess& p) const {
        const uid_t uid = m_uid;
        const gid_t gid = m_gid;
        p.setChildProcessModifier([uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        });
    }

    QTemporaryDir m_runtime;
    QProcess m_sway;
    QString m_display, m_ipc;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

} // namespace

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

private:
    void startServer(const QStringList& args, const QProcessEnvironment& extra = {});
    // The left edge of the popup titled `summary`, once it is shown; -1 when none shows.
    int popupLeft(const QString& summary);
    uint notify(const QString& summary);

    std::unique_ptr<TwoMonitors> m_monitors;
    PrivateBus m_bus;
    QTemporaryDir m_home;
    QProcess m_server;
};

void TestNotifydScreens::initTestCase() {
    m_monitors = std::make_unique<TwoMonitors>();
    QString error;
    QVERIFY2(m_monitors->start(&error), qPrintable(error));
    QVERIFY2(m_bus.start(&error), qPrintable(error));
    const QString monitors = m_monitors->run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
    QVERIFY2(monitors.contains(QLatin1String("XWAYLAND0 1280/")) && monitors.contains(QLatin1String("+1280+0")),
             qPrintable(monitors));
}

void TestNotifydScreens::cleanupTestCase() { m_monitors.reset(); }

void TestNotifydScreens::cleanup() { endProcess(m_server); }

void TestNotifydScreens::startServer(const QStringList& args, const QProcessEnvironment& extra) {
    QProcessEnvironment e = m_monitors->env();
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
    QVERIFY(XSession::waitFor([&] { return notify(QStringLiteral("ready")) > 0; }, 20000, 200));
    QVERIFY(popupLeft(QStringLiteral("ready")) >= 0);
}

uint TestNotifydScreens::notify(const QString& summary) {
    QProcess p;
    QProcessEnvironment e = m_monitors->env();
    m_bus.addTo(e);
    p.setProcessEnvironment(e);
    p.start(QStringLiteral("notify-send"), {QStringLiteral("-p"), QStringLiteral("-t"), QStringLiteral("0"), summary});
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().toUInt();
}

int TestNotifydScreens::popupLeft(const QString& summary) {
    int left = -1;
    XSession::waitFor([&] {
        const QString ids = m_monitors->run(QStringLiteral("xdotool"),
                                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(m_server.processId())});
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString info = m_monitors->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id.trimmed()});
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
    m_monitors->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1900"), QStringLiteral("300")});
    notify(QStringLiteral("Right"));
    QVERIFY(popupLeft(QStringLiteral("Right")) >= 1280);
    m_monitors->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("300")});
    notify(QStringLiteral("Left"));
    const int left = popupLeft(QStringLiteral("Left"));
    QVERIFY2(left >= 0 && left < 1280, qPrintable(QString::number(left)));
    QVERIFY(popupLeft(QStringLiteral("Right")) >= 1280);
}

// The default, screen=keyboard: the monitor of the active window, wherever the pointer is.
void TestNotifydScreens::activeWindowMonitor() {
    startServer({});
    QProcess window;
    window.setProcessEnvironment(m_monitors->env());
    window.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("quorvelactive"),
                                              QStringLiteral("typing here")});
    QVERIFY(window.waitForStarted(10000));
    const QString active = QStringLiteral("[instance=\"quorvelactive\"] move to output %1, focus");
    QVERIFY(XSession::waitFor([&] { return m_monitors->sway(active.arg(QLatin1String("HEADLESS-2"))); }));
    QVERIFY(XSession::waitFor([&] {
        return m_monitors->run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})
            .contains(QString::number(m_monitors->run(QStringLiteral("xdotool"),
                                                      {QStringLiteral("search"), QStringLiteral("--classname"),
                                                       QStringLiteral("quorvelactive")})
                                          .trimmed()
                                          .toULongLong(),
                                      16));
    }));
    m_monitors->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("300")});
    notify(QStringLiteral("Where I type"));
    QVERIFY(popupLeft(QStringLiteral("Where I type")) >= 1280);

    QVERIFY(m_monitors->sway(active.arg(QLatin1String("HEADLESS-1"))));
    QVERIFY(XSession::waitFor([&] {
        return m_monitors->run(QStringLiteral("xwininfo"), {QStringLiteral("-name"), QStringLiteral("quorvelactive")})
            .contains(QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+\\d{1,3}\\n")));
    }));
    m_monitors->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1900"), QStringLiteral("300")});
    notify(QStringLiteral("Moved back"));
    const int left = popupLeft(QStringLiteral("Moved back"));
    QVERIFY2(left >= 0 && left < 1280, qPrintable(QString::number(left)));
    endProcess(window);
}

// screen=NAME: a RandR monitor's name.
void TestNotifydScreens::namedMonitor() {
    startServer({QStringLiteral("--screen"), QStringLiteral("XWAYLAND1")});
    m_monitors->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("300")});
    notify(QStringLiteral("Named"));
    QVERIFY(popupLeft(QStringLiteral("Named")) >= 1280);
}

// An X client in a Wayland session (Qt on XWayland) takes its idle time from the compositor's
// idle protocol: away once nothing has come for a second (sway here has no input devices at
// all), and back when sway's own pointer moves.
void TestNotifydScreens::idleFromTheCompositor() {
    QProcessEnvironment wayland;
    wayland.insert(QStringLiteral("WAYLAND_DISPLAY"), m_monitors->waylandDisplay());
    wayland.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quorvel.notifyd.idle.debug=true"));
    startServer({QStringLiteral("--idle-time"), QStringLiteral("1"), QStringLiteral("--fade-speed"), QStringLiteral("0")},
                wayland);
    QString said;
    auto hear = [&](const QString& what) {
        return XSession::waitFor([&] {
            m_server.waitForReadyRead(20);
            said += QString::fromLocal8Bit(m_server.readAllStandardError());
            return said.contains(what);
        });
    };
    QVERIFY2(hear(QStringLiteral("quorvel.notifyd.idle: away")), qPrintable(said));
    QVERIFY2(!said.contains(QLatin1String("does nothing")), qPrintable(said));
    QVERIFY(m_monitors->sway(QStringLiteral("seat * cursor move 5 5")));
    QVERIFY2(hear(QStringLiteral("quorvel.notifyd.idle: back")), qPrintable(said));
}

QTEST_GUILESS_MAIN(TestNotifydScreens)
#include "tst_notifyd_screens_e2e.moc"
