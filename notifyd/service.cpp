// SPDX-License-Identifier: MIT
#include "service.h"

#include "color_scheme.h"
#include "file_read.h"
#include "icon_theme.h"
#include "wayland_idle.h"
#include "x11_screen.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>

namespace notifyd {

Q_LOGGING_CATEGORY(lcIdle, "quorvel.notifyd.idle", QtInfoMsg)

namespace {

// What the settings file holds now, to tell its own change from another file's in the
// folder; the cause when it cannot be read, so that a change to that is seen too.
QByteArray contents(const QString& path) {
    if (path.isEmpty())
        return {};
    QString problem;
    const std::optional<QByteArray> text = readRegularFile(path, kMaxSmallFileBytes, &problem);
    return text ? *text : QByteArrayLiteral("\0") + problem.toUtf8();
}

} // namespace

NotifyService::NotifyService(PopupSink& popups, const ServerSettings& settings, QStringList arguments,
                             const StatePaths& paths, QObject* parent)
    : QObject(parent), m_settings(settings), m_arguments(std::move(arguments)),
      m_presenter(popups, &m_history, settings),
      m_control(m_protocol, m_presenter, m_history, m_dnd, [this] { return reload(); }), m_paths(paths) {
    m_protocol.setPersistence(settings.historyLimit > 0);
    m_protocol.setMarkup(settings.markup);
    m_protocol.setSound(settings.sound);
    m_sound.setTheme(desktopSoundTheme());
    m_readText = contents(settings.configPath);

    connect(&m_protocol, &NotificationServer::arrived, &m_presenter, &Presenter::add);
    connect(&m_protocol, &NotificationServer::replaced, &m_presenter, &Presenter::replace);
    connect(&m_protocol, &NotificationServer::closeRequested, &m_presenter, &Presenter::closeFromClient);
    connect(&m_protocol, &NotificationServer::senderLeft, &m_presenter, &Presenter::senderLeft);
    connect(&m_presenter, &Presenter::closed, &m_protocol, &NotificationServer::close);
    connect(&m_presenter, &Presenter::actionInvoked, &m_protocol, &NotificationServer::invoke);
    connect(&m_presenter, &Presenter::replied, &m_protocol, &NotificationServer::reply);
    connect(&m_presenter, &Presenter::runRequested, &m_runner, &RuleRunner::run);
    connect(&m_presenter, &Presenter::soundRequested, &m_sound, &SoundPlayer::play);
    connect(&m_presenter, &Presenter::closed, &m_sound, [this](uint id) { m_sound.stop(id); });

    connect(&m_dnd, &DoNotDisturb::changed, &m_presenter, [this] { m_presenter.setDoNotDisturb(m_dnd.holds()); });
    connect(&m_lock, &ScreenLock::changed, &m_presenter, &Presenter::setLocked);
    m_dnd.setFullscreenRule(settings.dndFullscreen);
    m_control.setCenter(&m_center);
    m_model = std::make_unique<NotificationModel>(m_protocol, m_presenter, &m_history);
    connect(&m_center, &CenterState::openChanged, &m_presenter, &Presenter::setCenterOpen);
    if (!paths.later)
        openState();

    m_settle.setSingleShot(true);
    m_settle.setInterval(200); // editors write a file in several steps
    connect(&m_settle, &QTimer::timeout, this, &NotifyService::settingsFileTouched);
}

NotifyService::~NotifyService() = default;

void NotifyService::openState() {
    m_history.open(m_paths.history, m_settings.historyLimit);
    m_dnd.load(m_paths.doNotDisturb);
    m_model->reload();
}

void NotifyService::end(const QString& cause, QDBusConnection bus) {
    if (std::exchange(m_ended, true))
        return;
    const int open = m_presenter.closeAll();
    m_protocol.closeAll(ClosedReason::Undefined);
    // Closes held back until a reply went are posted; they go now, and nothing else does (a
    // display that has gone ends the process in its own events).
    QCoreApplication::sendPostedEvents(&m_protocol, QEvent::MetaCall);
    // The bus answers in order: once it has answered this, it has the signals sent before.
    if (bus.isConnected())
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    qInfo("quorvel-notifyd: ending, %s; %d open notification(s) closed and kept in history", qPrintable(cause),
          open);
}

void NotifyService::watchSession(QDBusConnection system, QDBusConnection session, bool x11) {
    m_sessionWatched = true;
    m_colors = std::make_unique<DesktopColorScheme>(session);
    connect(m_colors.get(), &DesktopColorScheme::changed, this, [this](ColorPreference p) {
        m_settings.desktopPreference = p;
        m_presenter.setSettings(m_settings);
        emit settingsApplied(m_settings);
    });
    m_colors->watch();
    m_lock.watchBuses(system, session);
    if (!x11) {
        watchIdle();
        return;
    }
    m_x11 = std::make_unique<X11Screen>();
    connect(m_x11.get(), &X11Screen::saverChanged, &m_lock,
            [this](bool on) { m_lock.setLocked(ScreenLock::X11Saver, on); });
    connect(m_x11.get(), &X11Screen::lockerChanged, &m_lock,
            [this](bool shown) { m_lock.setLocked(ScreenLock::X11LockWindow, shown); });
    connect(m_x11.get(), &X11Screen::fullscreenChanged, &m_dnd, &DoNotDisturb::setFullscreenActive);
    // The desktop's icon theme, as a reload would choose it again; only when no setting chose one.
    connect(m_x11.get(), &X11Screen::xsettingsChanged, this, [this] {
        const QString before = QIcon::themeName();
        const QString now = useIconTheme(m_settings.iconTheme);
        if (now != before)
            qInfo("quorvel-notifyd: the desktop's icon theme is now %s", qPrintable(now));
    });
    connect(m_x11.get(), &X11Screen::idleChanged, this, [this](bool idle) {
        qCDebug(lcIdle) << (idle ? "away" : "back");
        m_presenter.setUserIdle(idle);
    });
    if (!m_x11->start()) {
        m_x11.reset();
        watchIdle();
        return;
    }
    m_lock.setLocked(ScreenLock::X11Saver, m_x11->saverOn());
    m_lock.setLocked(ScreenLock::X11LockWindow, m_x11->lockerShown());
    m_dnd.setFullscreenActive(m_x11->fullscreenActive());
    watchIdle();
}

// Called at the start of the session and after each reload, so it must cope with watchers that
// already exist and with a limit that has changed.
void NotifyService::watchIdle() {
    const int ms = m_settings.idleTimeS * 1000;
    const auto nothing = [this](const QString& why) {
        // The exchange returns the old value, so the reason is logged the first time only, however
        // often settings are reloaded.
        if (!std::exchange(m_idleSaid, true))
            qCInfo(lcIdle, "quorvel-notifyd: idle-time does nothing here: %s", qPrintable(why));
        // Without a source of idle events nothing would ever report the user's return, so the
        // presenter is told that they are present.
        m_presenter.setUserIdle(false);
    };
    // The watchers are told 0 but kept, so a later reload can set a new limit on them.
    if (ms <= 0) {
        if (m_x11)
            m_x11->watchIdle(0);
        if (m_wayland)
            m_wayland->watch(0);
        m_presenter.setUserIdle(false);
        return;
    }
    // In a Wayland session the compositor's count is the one to ask: X's, under XWayland,
    // misses input to Wayland windows.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
        // Made once and reused. One that fails to start is dropped with the local pointer, so the
        // next reload tries again.
        if (!m_wayland) {
            auto wayland = std::make_unique<WaylandIdle>();
            QString why;
            if (!wayland->start(&why))
                return nothing(why);
            connect(wayland.get(), &WaylandIdle::idleChanged, this, [this](bool idle) {
                qCDebug(lcIdle) << (idle ? "away" : "back");
                m_presenter.setUserIdle(idle);
            });
            m_wayland = std::move(wayland);
        }
        // Reached for a new and for an existing watcher alike, which is how a changed idle-time
        // takes effect.
        m_wayland->watch(ms);
        return;
    }
    if (!m_x11)
        return nothing(QStringLiteral("no X server to ask"));
    if (!m_x11->watchIdle(ms))
        return nothing(QStringLiteral("the X server has no IDLETIME counter (SYNC extension)"));
}

void NotifyService::watchSettingsFile() {
    if (m_settings.configPath.isEmpty() || std::exchange(m_watching, true))
        return;
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    rewatch();
}

void NotifyService::rewatch() {
    // The folders too: an editor that saves by renaming replaces the file the watch was on,
    // and a file made later is seen, also one that comes before the file read now. A folder
    // not made yet (~/.config/quorvel) is watched for in its parent.
    QStringList paths;
    for (const QString& file : m_settings.configNamed ? QStringList{m_settings.configPath} : configSearchPath()) {
        const QString folder = QFileInfo(file).absolutePath();
        const QString parent = QFileInfo(folder).absolutePath();
        const QString watched = QFileInfo(folder).isDir() ? folder : QFileInfo(parent).isDir() ? parent : QString();
        if (!watched.isEmpty() && !paths.contains(watched))
            paths << watched;
    }
    if (QFileInfo::exists(m_settings.configPath))
        paths << m_settings.configPath;
    const QStringList before = m_watcher.files() + m_watcher.directories();
    for (const QString& gone : before)
        if (!paths.contains(gone))
            m_watcher.removePath(gone);
    for (const QString& path : std::as_const(paths))
        if (!before.contains(path))
            m_watcher.addPath(path);
}

void NotifyService::settingsFileTouched() {
    const QString path = m_settings.configNamed ? m_settings.configPath : defaultConfigPath();
    rewatch();
    if (path == m_settings.configPath && contents(path) == m_readText)
        return; // another file in the folder
    reload();
}

Reloaded NotifyService::reload() {
    SettingsResult read = readSettings(m_arguments);
    // A --config file gone since the start.
    if (read.exitCode >= 0 && read.report.isEmpty())
        read.report << read.message + QStringLiteral("; the settings in force stay");
    // The journal has what the user may not have seen: the server's standard error.
    for (const QString& line : std::as_const(read.report))
        qWarning("quorvel-notifyd: %s", qPrintable(line));
    if (read.exitCode >= 0)
        return {false, read.report};
    m_readText = contents(read.settings.configPath);
    apply(read.settings);
    if (m_watching)
        rewatch();
    return {true, read.report};
}

void NotifyService::apply(const ServerSettings& read) {
    ServerSettings settings = read;
    // What the desktop prefers is no setting of the file's: it stays as the portal said it.
    settings.desktopPreference = m_settings.desktopPreference;
    useIconTheme(settings.iconTheme);
    m_settings = settings;
    m_presenter.setSettings(settings);
    m_history.setLimit(settings.historyLimit);
    m_protocol.setPersistence(settings.historyLimit > 0);
    m_protocol.setMarkup(settings.markup);
    m_protocol.setSound(settings.sound);
    // A reload follows the desktop's new sound theme too.
    m_sound.setTheme(desktopSoundTheme());
    m_dnd.setFullscreenRule(settings.dndFullscreen);
    if (m_sessionWatched)
        watchIdle();
    emit settingsApplied(m_settings);
}

} // namespace notifyd
