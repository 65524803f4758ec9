// SPDX-License-Identifier: MIT
#pragma once

#include "headless_wayland.h"
#include "private_bus.h"
#include "process_end.h"
#include "x11_socket_dir.h"
#include "wait_for.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

// A private X server (Xvfb) with a window manager (openbox), and the X tools to look at it
// as a user's desktop would.
class XSession {
public:
    enum class Manager { Openbox, None };

    // With several servers starting at once (side-by-side tests), the window manager now
    // and then cannot open the display just reported; a fresh server settles it.
    bool start(QString* error, Manager manager = Manager::Openbox) {
        m_manager = manager;
        if (!x11SocketDirUsable(error))
            return false;
        // The session bus a desktop gives its programs. Without one, a program's first
        // D-Bus call (Qt's accessibility bridge, as its window is built) forks to
        // autolaunch a bus; in an AddressSanitizer build that child can hang for good on a
        // lock another thread held at the fork, and the window never comes.
        if (!m_bus.start(error))
            return false;
        for (int attempt = 1;; ++attempt) {
            if (startOnce(error))
                return true;
            stop();
            if (attempt == 3)
                return false;
            qInfo("starting the X session again: %s", qPrintable(*error));
        }
    }

    ~XSession() { stop(); }


    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("QT_QPA_PLATFORM"));
        e.insert(QStringLiteral("DISPLAY"), m_display);
        m_bus.addTo(e);
        return e;
    }

    QString run(const QString& program, const QStringList& args) const {
        OwnedProcess p;
        p.setProcessEnvironment(env());
        p.start(program, args);
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    // Visible top-level client windows of a process, by window manager's client list.
    QStringList clientWindows(qint64 pid) const {
        const QString list = run(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                                           QStringLiteral("_NET_CLIENT_LIST")});
        QStringList out;
        const int hash = list.indexOf(QLatin1Char('#'));
        if (hash < 0)
            return out;
        for (QString id : list.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            id = id.trimmed();
            const QString props = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id,
                                                                QStringLiteral("_NET_WM_PID")});
            if (props.trimmed().endsWith(QStringLiteral("= ") + QString::number(pid)) &&
                run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
                    .contains(QLatin1String("IsViewable")))
                out << id;
        }
        return out;
    }

    // Everything on the X server, for a test that did not find what it waited for: the
    // window manager's clients and every viewable window with its process, name and kind.
    QString describe() const {
        QStringList lines{QStringLiteral("on %1: ").arg(m_display) +
                          run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}).trimmed()};
        const QString ids = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                            QStringLiteral("--name"), QStringLiteral("")});
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString props = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id.trimmed(), QStringLiteral("_NET_WM_PID"),
                                                                QStringLiteral("WM_NAME"), QStringLiteral("_NET_WM_WINDOW_TYPE")});
            lines << QStringLiteral("  window %1: %2").arg(id.trimmed(), props.simplified());
        }
        if (lines.size() == 1)
            lines << QStringLiteral("  no viewable window");
        return lines.join(QLatin1Char('\n'));
    }

    QString property(const QString& window, const char* name) const {
        return run(QStringLiteral("xprop"),
                   {QStringLiteral("-id"), window, QString::fromLatin1(name)});
    }

    // The client area in root coordinates, as xwininfo reports it.
    QRect clientRect(const QString& window) const {
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        auto field = [&](const char* label) {
            const int at = info.indexOf(QLatin1String(label));
            return at < 0 ? -1 : info.mid(at + int(qstrlen(label))).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
        };
        return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
                field("Height:")};
    }

    // Moves the pointer to `at` (root coordinates), as a user's hand would, and clicks
    // there if asked.
    void pointAt(QPoint at, bool click = false) const {
        // "mousemove --sync" to where the pointer already is waits for good for a motion that
        // never comes, and the click after it is never sent.
        QStringList args;
        if (pointer() != at)
            args << QStringLiteral("mousemove") << QStringLiteral("--sync") << QString::number(at.x())
                 << QString::number(at.y());
        if (click)
            args << QStringLiteral("click") << QStringLiteral("1");
        if (!args.isEmpty())
            run(QStringLiteral("xdotool"), args);
    }

    // Where the pointer is, in root coordinates.
    QPoint pointer() const {
        const QString out = run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
        QPoint at(-1, -1);
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("X=")))
                at.setX(line.mid(2).toInt());
            else if (line.startsWith(QLatin1String("Y=")))
                at.setY(line.mid(2).toInt());
        }
        return at;
    }

    // Clicks a popup's close button, as a user would, and waits until the popup has gone.
    // The button is the last one in the grab bar along the top edge; in the "Office 2003"
    // style (1 px frame, 15 px bar, 13 px buttons, 2 px right margin) its centre lies 10 px
    // in from the right edge and 8 px down.
    bool closePopup(const QString& popup, qint64 pid) const {
        const QRect r = clientRect(popup);
        if (r.isEmpty())
            return false;
        pointAt({r.right() - 9, r.top() + 8}, true);
        return waitFor([&] { return !popupWindows(pid).contains(popup); }, 5000);
    }

    // The program's main window carries its caption as title.
    bool isMainWindow(const QString& id) const {
        return property(id, "WM_NAME").contains(QLatin1String("\"Quorvel Popup Message Control\""));
    }

    // The window the window manager says is active; 0 when none.
    quint64 activeWindow() const {
        const QString line = run(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                                           QStringLiteral("_NET_ACTIVE_WINDOW")});
        const int hash = line.indexOf(QLatin1Char('#'));
        return hash < 0 ? 0 : line.mid(hash + 1).trimmed().section(QLatin1Char(','), 0, 0).toULongLong(nullptr, 0);
    }

    // The window that has the X input focus.
    quint64 focusWindow() const {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toULongLong();
    }

    // Viewable override-redirect windows of a process, which the window manager does not
    // list: pop-ups such as an open drop-down list, or (`notifications`) the program's
    // notification popups.
    QStringList overrideRedirectWindows(qint64 pid, bool notifications = false) const {
        QStringList out;
        for (const QString& id : viewableWindows(pid))
            if (run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
                    .contains(QLatin1String("Override Redirect State: yes")) &&
                isNotification(id) == notifications)
                out << id;
        return out;
    }

    // Every viewable window of a process, whether a window manager lists it or not.
    QStringList viewableWindows(qint64 pid) const {
        QStringList out;
        const QString ids = run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), QString::number(pid)});
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << id.trimmed();
        return out;
    }

    // The popups a process shows.
    QStringList popupWindows(qint64 pid) const { return overrideRedirectWindows(pid, true); }

    bool isNotification(const QString& id) const {
        return property(id, "_NET_WM_WINDOW_TYPE")
            .contains(QLatin1String("_NET_WM_WINDOW_TYPE_NOTIFICATION"));
    }

    // Polls `condition`; a cheap one (no helper process) may be asked more often.
    template <typename F>
    static bool waitFor(F condition, int ms = 15000, int pollMs = 50) {
        return pollUntil(condition, ms, pollMs);
    }

    QString display() const { return m_display; }
    qint64 serverPid() const { return m_xvfb.processId(); }
    qint64 managerPid() const { return m_wm.processId(); }

    // Starts the program and waits for its two first windows: the main window (its caption
    // is the program's), which the window manager lists, and the welcome popup, which it
    // does not. Gives their X ids.
    bool startDemo(QProcess& app, const QString& program, QString* window, QString* welcome,
                   QString* error) const {
        app.setProcessEnvironment(env());
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(program, {});
        if (!app.waitForStarted(10000)) {
            *error = QStringLiteral("the program did not start: ") + app.errorString();
            return false;
        }
        QStringList windows, popups;
        if (!waitFor([&] {
                windows = m_manager == Manager::None ? viewableWindows(app.processId())
                                                     : clientWindows(app.processId());
                popups = popupWindows(app.processId());
                // Without a window manager the popup is itself a viewable window: wait for
                // the one with the caption.
                return !popups.isEmpty() &&
                       std::any_of(windows.begin(), windows.end(),
                                   [&](const QString& id) { return isMainWindow(id); });
            })) {
            *error = QStringLiteral("the window and the welcome popup did not both appear (its listed windows: %1, "
                                    "popups: %2)\n%3\nthe program and its children:\n%4")
                         .arg(windows.isEmpty() ? QStringLiteral("none") : windows.join(QLatin1Char(' ')),
                              popups.isEmpty() ? QStringLiteral("none") : popups.join(QLatin1Char(' ')), describe(),
                              app.state() == QProcess::NotRunning
                                  ? QStringLiteral("ended with %1").arg(app.exitCode())
                                  : processTree(app.processId()));
            return false;
        }
        for (const QString& id : windows)
            if (isMainWindow(id))
                *window = id;
        *welcome = popups.first();
        if (window->isEmpty()) {
            *error = QStringLiteral("no window with the caption");
            return false;
        }
        return true;
    }

    // The X server goes away under the programs on it.
    void endServer() { endProcess(m_xvfb); }

private:
    bool startOnce(QString* error) {
        m_xvfb.setProgram(QStringLiteral("Xvfb"));
        // -displayfd picks a free display and reports it on the given descriptor (stdout);
        // -br gives a plain black root, so an unpainted window is plain black. The program
        // draws no OpenGL, and without GLX the server starts in half the time.
        m_xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                             QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1280x1024x24"), QStringLiteral("-br"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-extension"), QStringLiteral("GLX")});
        m_xvfb.start();
        if (!m_xvfb.waitForStarted(10000)) {
            *error = QStringLiteral("Xvfb did not start");
            return false;
        }
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && t.elapsed() < 20000 && m_xvfb.state() == QProcess::Running) {
            m_xvfb.waitForReadyRead(200);
            out += m_xvfb.readAllStandardOutput();
        }
        if (!out.contains('\n')) {
            *error = QStringLiteral("Xvfb gave no display number: ") + tail(m_xvfb);
            return false;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        if (m_manager == Manager::None)
            return true;

        m_wm.setProcessEnvironment(env());
        m_wm.start(QStringLiteral("openbox"), {});
        if (!m_wm.waitForStarted(10000)) {
            *error = QStringLiteral("openbox did not start");
            return false;
        }
        // The window manager is ready once it has claimed the root window; one that could
        // not open the display has ended.
        waitFor([this] {
            return m_wm.waitForFinished(0) || m_wm.state() != QProcess::Running ||
                   run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                       .contains(QLatin1String("window id"));
        }, 5000, 20);
        if (m_wm.waitForFinished(0) || m_wm.state() != QProcess::Running ||
            m_xvfb.waitForFinished(0) || m_xvfb.state() != QProcess::Running) {
            *error = QStringLiteral("openbox on %1 ended: %2 Xvfb: %3")
                         .arg(m_display, tail(m_wm), m_xvfb.state() == QProcess::Running ? QStringLiteral("running") : tail(m_xvfb));
            return false;
        }
        if (!run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                 .contains(QLatin1String("window id"))) {
            *error = QStringLiteral("openbox did not take the screen");
            return false;
        }
        return true;
    }

    void stop() {
        endProcess(m_wm);
        endProcess(m_xvfb);
    }

    PrivateBus m_bus;

    static QString tail(QProcess& p) {
        return QString::fromLocal8Bit(p.readAllStandardError().right(600)).simplified();
    }

    OwnedProcess m_xvfb;
    OwnedProcess m_wm;
    QString m_display;
    Manager m_manager = Manager::Openbox;
};
