// SPDX-License-Identifier: MIT
#pragma once

#include "center_state.h"
#include "control_interface.h"
#include "do_not_disturb.h"
#include "history.h"
#include "notification_model.h"
#include "presenter.h"
#include "rule_runner.h"
#include "server.h"
#include "settings.h"
#include "sound.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace notifyd {

class DesktopColorScheme;

class WaylandIdle;
class X11Screen;

// Where the server keeps its state.
struct StatePaths {
    QString history = History::defaultPath();
    QString doNotDisturb = DoNotDisturb::defaultPath();
    // Opened by openState() rather than at once: a server that does not get the bus name
    // must leave them as they are.
    bool later = false;
};

// The whole server on a popup sink: the protocol, the presenter, history, do-not-disturb, the
// lock and the control interface, wired together. `arguments` (argv) are read again, with
// the settings file, on reload.
class NotifyService : public QObject {
    Q_OBJECT
public:
    NotifyService(PopupSink& popups, const ServerSettings& settings, QStringList arguments,
                  const StatePaths& paths = {}, QObject* parent = nullptr);
    ~NotifyService() override;

    NotificationServer& protocol() { return m_protocol; }
    Presenter& presenter() { return m_presenter; }
    History& history() { return m_history; }
    DoNotDisturb& dnd() { return m_dnd; }
    ScreenLock& lock() { return m_lock; }
    ControlInterface& control() { return m_control; }
    RuleRunner& runner() { return m_runner; }
    // The notification centre: whether it is open, and what it lists.
    CenterState& center() { return m_center; }
    NotificationModel& model() { return *m_model; }

    // Follows the lock where the session tells of it: logind on `system`, the screensaver
    // service on `session`, and, with `x11`, the X server.
    void watchSession(QDBusConnection system, QDBusConnection session, bool x11);
    // Reloads when the settings file changes.
    void watchSettingsFile();

    // Reads the settings again and logs every line not understood. A file that cannot be
    // read, or has a bad value or a line that is no name=value, is not taken: the settings in
    // force stay. Unknown names and groups are left alone, rules that cannot be read left
    // out, and the rest is taken.
    Reloaded reload();

    // History and do-not-disturb, when the paths said later.
    void openState();
    // The server ends: every open notification goes to history and is reported closed (4),
    // the signals leave on `bus` before this returns, and the log says why. Once only.
    void end(const QString& cause, QDBusConnection bus);
    bool ended() const { return m_ended; }

signals:
    // New settings are in force (a reload, the desktop's colour scheme), for the windows the
    // server draws itself.
    void settingsApplied(const notifyd::ServerSettings& settings);

private:
    void apply(const ServerSettings& settings);
    // Follows the user's idle time when idle-time asks for it.
    void watchIdle();
    void settingsFileTouched();
    // Watches the file read and every folder one could appear in.
    void rewatch();

    ServerSettings m_settings;
    QStringList m_arguments;
    History m_history;
    NotificationServer m_protocol;
    Presenter m_presenter;
    RuleRunner m_runner;
    DoNotDisturb m_dnd;
    ScreenLock m_lock;
    ControlInterface m_control;
    SoundPlayer m_sound;
    CenterState m_center;
    std::unique_ptr<NotificationModel> m_model;
    std::unique_ptr<X11Screen> m_x11;
    std::unique_ptr<DesktopColorScheme> m_colors;
    std::unique_ptr<WaylandIdle> m_wayland;
    bool m_sessionWatched = false;
    bool m_idleSaid = false; // that idle-time does nothing here, said once
    QFileSystemWatcher m_watcher;
    bool m_watching = false;
    QTimer m_settle;
    QByteArray m_readText; // the settings file as last read
    StatePaths m_paths;
    bool m_ended = false;
};

} // namespace notifyd
