// SPDX-License-Identifier: MIT
#pragma once

#include "private_bus.h"
#include "process_end.h"
#include "system_user.h"
#include "wait_for.h"
#include "x11_socket_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

// A headless sway with two outputs side by side (HEADLESS-1 at 0,0 and HEADLESS-2 at 1280,0,
// 1280 x 720 each), a pointer and a keyboard, and the tools to look at it from outside:
// grim for the screen, swaymsg for the window tree and the seat. sway refuses to run as
// root, so as root it runs as an unprivileged user made for it once, with a runtime folder
// of its own; the programs under test, running as root, reach it by its socket's path.
// With XWayland, X clients see the two outputs as two RandR monitors (XWAYLAND0 and XWAYLAND1).
// The programs get a session bus of their own, as a desktop gives them.
class SwaySession {
public:
    static constexpr int kOutputWidth = 1280;
    static constexpr int kOutputHeight = 720;
    static constexpr QPoint kParking{0, 360};
    static QString userName() { return QStringLiteral("quorvelsway"); }

    enum class XWayland { Off, On };

    // `input`: the program that gives the seat its pointer and keyboard (tests/support); none
    // when empty, and the seat has no devices at all.
    bool start(const QString& input, QString* error, XWayland x = XWayland::Off) {
        if (!m_runtime.isValid() || !m_clientRuntime.isValid()) {
            *error = QStringLiteral("no runtime folders");
            return false;
        }
        if (x == XWayland::On && !x11SocketDirUsable(error, true))
            return false;
        if (!m_bus.start(error))
            return false;
        QStringList runAs;
        if (geteuid() == 0 && !dropRoot(&runAs, error))
            return false;
        QFile config(m_runtime.filePath(QStringLiteral("config")));
        if (!config.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write sway's configuration");
            return false;
        }
        const QString xEnvFile = m_runtime.filePath(QStringLiteral("x-env"));
        if (x == XWayland::On) {
            // Lets the tests' user in to XWayland (root, when sway runs as a user of its own),
            // then says where it is and how letting in went. The first X client starts
            // XWayland, and a busy machine may keep it from answering for a while: xhost asks
            // again until it has.
            const passwd* tester = getpwuid(geteuid());
            config.write(QStringLiteral("xwayland enable\n"
                                        "exec sh -c 'n=0; until said=$(xhost +SI:localuser:%2 2>&1); do n=$((n+1)); "
                                        "[ $n -lt 100 ] || break; sleep 0.2; done; "
                                        "{ env; echo \"QUORVEL_XHOST=$n $said\"; } > %1.new && mv %1.new %1'\n")
                             .arg(xEnvFile, QString::fromLocal8Bit(tester ? tester->pw_name : "root"))
                             .toUtf8());
        } else {
            config.write("xwayland disable\n");
        }
        config.write("output HEADLESS-1 resolution 1280x720 position 0 0\n"
                     "output HEADLESS-2 resolution 1280x720 position 1280 0\n"
                     "focus_follows_mouse no\n"
                     // The pointer stays where the test puts it.
                     "mouse_warping none\n");
        config.close();

        QProcessEnvironment e;
        e.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        e.insert(QStringLiteral("HOME"), m_runtime.path());
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        e.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        e.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        e.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QStringLiteral("2"));
        e.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        m_sway.setProcessEnvironment(e);
        m_sway.setProcessChannelMode(QProcess::MergedChannels);
        // As root sway is started through setpriv, which takes the program's name itself.
        const QStringList swayArgs{QStringLiteral("-c"), config.fileName()};
        if (runAs.isEmpty())
            m_sway.start(QStringLiteral("sway"), swayArgs);
        else
            m_sway.start(runAs.takeFirst(), runAs + QStringList{QStringLiteral("sway")} + swayArgs);
        if (!m_sway.waitForStarted(10000)) {
            *error = QStringLiteral("sway did not start");
            return false;
        }
        const QDir dir(m_runtime.path());
        const bool up = waitFor([&] {
            const QStringList ipc = dir.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            const QStringList wl = dir.entryList({QStringLiteral("wayland-*")}, QDir::System);
            for (const QString& name : wl)
                if (!name.endsWith(QLatin1String(".lock")))
                    m_socket = dir.filePath(name);
            if (!ipc.isEmpty())
                m_ipc = dir.filePath(ipc.first());
            return (!m_socket.isEmpty() && !m_ipc.isEmpty() && outputs().size() == 2) ||
                   m_sway.state() != QProcess::Running;
        });
        if (!up || m_sway.state() != QProcess::Running) {
            *error = QStringLiteral("sway did not come up: ") + log();
            return false;
        }
        if (x == XWayland::On) {
            QFile xEnvOut(xEnvFile);
            if (!waitFor([&] { return xEnvOut.exists() || m_sway.state() != QProcess::Running; }, 30000) ||
                !xEnvOut.open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("sway gave no X display: ") + log();
                return false;
            }
            QString xhost;
            for (const QByteArray& line : xEnvOut.readAll().split('\n')) {
                if (line.startsWith("DISPLAY="))
                    m_xDisplay = QString::fromLocal8Bit(line.mid(8));
                if (line.startsWith("QUORVEL_XHOST="))
                    xhost = QString::fromLocal8Bit(line.mid(14));
            }
            if (m_xDisplay.isEmpty()) {
                *error = QStringLiteral("XWayland has no DISPLAY (xhost, after retries: %1)\n%2").arg(xhost, log());
                return false;
            }
            // XWayland makes a RandR monitor of each output as it learns of it: ready for X
            // clients once it has both, where sway put them.
            QByteArray monitors, why;
            int code = -1;
            if (!waitFor([&] {
                    monitors = run(xEnv(), QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}, &code, &why);
                    return (monitors.contains("Monitors: 2") && monitors.contains("+0+0") && monitors.contains("+1280+0")) ||
                           m_sway.state() != QProcess::Running;
                }, 30000, 100) || m_sway.state() != QProcess::Running) {
                *error = QStringLiteral("XWayland on %1 did not show the two outputs as monitors: xrandr said "
                                        "(exit %2) \"%3\" and \"%4\"; xhost, after retries: %5\nsway's log:\n%6")
                             .arg(m_xDisplay)
                             .arg(code)
                             .arg(QString::fromLocal8Bit(monitors).trimmed(), QString::fromLocal8Bit(why).trimmed(), xhost, log());
                return false;
            }
        }
        if (input.isEmpty())
            return true;
        m_input.setProcessEnvironment(env());
        m_input.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_input.start(input, {});
        if (!waitFor([&] { m_input.waitForReadyRead(50); return m_input.canReadLine() || m_input.state() != QProcess::Running; }) ||
            m_input.readLine().trimmed() != "ready") {
            *error = QStringLiteral("the input devices were not made: ") + log();
            return false;
        }
        pointAt(kParking);
        return true;
    }

    ~SwaySession() {
        endProcess(m_input);
        endProcess(m_sway);
    }

    // The end of what sway has said so far, for a test that failed.
    QString log() {
        m_log += m_sway.readAll();
        return QString::fromLocal8Bit(m_log.right(4000));
    }

    // What a client of this compositor needs: its socket by path, a runtime folder of the
    // client's own (the compositor's belongs to another user) and no X display.
    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_SOCKET"})
            e.remove(QLatin1String(name));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_clientRuntime.path());
        e.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
        e.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        e.insert(QStringLiteral("SWAYSOCK"), m_ipc);
        m_bus.addTo(e);
        return e;
    }

    // An X client's: XWayland's display and no Wayland one, so Qt takes xcb.
    QProcessEnvironment xEnv() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("DISPLAY"), m_xDisplay);
        m_bus.addTo(e);
        return e;
    }
    QString socket() const { return m_socket; }

    QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr) const {
        return run(env(), program, args, exitCode);
    }
    QByteArray runX(const QString& program, const QStringList& args) const { return run(xEnv(), program, args); }

    // A sway command; true when sway took it.
    bool command(const QString& command) const {
        int code = -1;
        run(QStringLiteral("swaymsg"), {command}, &code);
        return code == 0;
    }

    QByteArray run(const QProcessEnvironment& env, const QString& program, const QStringList& args,
                   int* exitCode = nullptr, QByteArray* err = nullptr) const {
        OwnedProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        const bool done = p.waitForFinished(10000);
        if (exitCode)
            *exitCode = done && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        if (err)
            *err = p.readAllStandardError() + (done ? QByteArray() : QByteArrayLiteral(" (still running after 10 s)"));
        return p.readAllStandardOutput();
    }

    QJsonDocument message(const QStringList& args) const {
        return QJsonDocument::fromJson(run(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-r")} + args));
    }

    // The outputs by name, with their places in the layout.
    QMap<QString, QRect> outputs() const {
        QMap<QString, QRect> out;
        if (m_ipc.isEmpty())
            return out;
        for (const QJsonValue& o : message({QStringLiteral("-t"), QStringLiteral("get_outputs")}).array()) {
            const QJsonObject r = o[QLatin1String("rect")].toObject();
            out.insert(o[QLatin1String("name")].toString(),
                       QRect(r[QLatin1String("x")].toInt(), r[QLatin1String("y")].toInt(),
                             r[QLatin1String("width")].toInt(), r[QLatin1String("height")].toInt()));
        }
        return out;
    }

    // The windows sway manages, depth first: layer surfaces are not among them.
    QList<QJsonObject> windows() const {
        QList<QJsonObject> out;
        const std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
            if (node.contains(QLatin1String("pid")) && node[QLatin1String("type")].toString() != QLatin1String("output"))
                out << node;
            for (const char* key : {"nodes", "floating_nodes"})
                for (const QJsonValue& child : node[QLatin1String(key)].toArray())
                    walk(child.toObject());
        };
        walk(message({QStringLiteral("-t"), QStringLiteral("get_tree")}).object());
        return out;
    }

    // The screen of one output as grim takes it; null on failure.
    QImage shot(const QString& output) const {
        return QImage::fromData(run(QStringLiteral("grim"), {QStringLiteral("-t"), QStringLiteral("ppm"),
                                                             QStringLiteral("-o"), output, QStringLiteral("-")}));
    }
    // A part of the layout.
    QImage shot(const QRect& r) const {
        const QString g = QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        return QImage::fromData(run(QStringLiteral("grim"), {QStringLiteral("-t"), QStringLiteral("ppm"),
                                                             QStringLiteral("-g"), g, QStringLiteral("-")}));
    }

    // The pointer, moved and clicked as a hand would, through the seat (layout coordinates).
    // The compositor draws it into the screen, so screenshots show it too.
    void pointAt(QPoint at) {
        m_cursor = at;
        seat({QStringLiteral("cursor"), QStringLiteral("set"), QString::number(at.x()), QString::number(at.y())});
    }
    // Where the pointer is drawn, in layout coordinates: its image hangs from its hot spot.
    QRect cursorRect() const { return QRect(m_cursor - QPoint(4, 4), QSize(40, 40)); }
    // Out of the way: the middle of the first output's left edge.
    void park() { pointAt(kParking); }
    // `button` as sway names them: button1 left, button2 middle, button3 right.
    void click(QPoint at, const QString& button = QStringLiteral("button1")) {
        pointAt(at);
        seat({QStringLiteral("cursor"), QStringLiteral("press"), button});
        seat({QStringLiteral("cursor"), QStringLiteral("release"), button});
    }
    void press(bool down) const {
        seat({QStringLiteral("cursor"), down ? QStringLiteral("press") : QStringLiteral("release"),
              QStringLiteral("button1")});
    }
    // A key by its Linux input code (Esc 1, Tab 15, Return 28, A 30).
    bool type(int code) { return input(QByteArray("key ") + QByteArray::number(code), "typed"); }
    // Presses on `from`, moves to `to` in `steps` as a hand would, and lets go there.
    bool drag(QPoint from, QPoint to, int steps) {
        pointAt(from);
        press(true);
        const QRect layout = bounds();
        for (int i = 1; i <= steps; ++i) {
            m_cursor = from + (to - from) * i / steps;
            const QByteArray move = QByteArrayLiteral("move %1 %2 %3 %4");
            if (!input(QString::fromLatin1(move).arg(m_cursor.x()).arg(m_cursor.y()).arg(layout.width())
                           .arg(layout.height()).toLatin1(), "moved"))
                return false;
        }
        press(false);
        return true;
    }
    // The layout: every output.
    QRect bounds() const {
        QRect all;
        for (const QRect& r : outputs())
            all |= r;
        return all;
    }

    qint64 pid() const { return m_sway.processId(); }

    template <typename F>
    static bool waitFor(F condition, int ms = 15000, int pollMs = 20) {
        return pollUntil(condition, ms, pollMs);
    }

private:
    bool input(const QByteArray& line, const char* answer) {
        m_input.write(line + '\n');
        return waitFor([&] { m_input.waitForReadyRead(50); return m_input.canReadLine(); }, 5000) &&
               m_input.readLine().startsWith(answer);
    }
    void seat(const QStringList& args) const {
        run(QStringLiteral("swaymsg"), QStringList{QStringLiteral("seat"), QStringLiteral("-")} + args);
    }

    // The user sway runs as, made once; the runtime folder becomes that user's.
    bool dropRoot(QStringList* runAs, QString* error) {
        return asSystemUser(userName(), m_runtime.path(), runAs, error);
    }

    QTemporaryDir m_runtime;       // sway's, made 0700 as a runtime folder must be
    QTemporaryDir m_clientRuntime; // the programs' under test
    OwnedProcess m_sway;
    OwnedProcess m_input;
    QString m_socket;
    QString m_ipc;
    QString m_xDisplay;
    QByteArray m_log;
    QPoint m_cursor;
    PrivateBus m_bus;
};
