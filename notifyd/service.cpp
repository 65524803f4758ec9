// SPDX-License-Identifier: MIT
#include "service.h"

#include "file_read.h"
#include "icon_theme.h"
#include "wayland_idle.h"
#include "x11_screen.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace notifyd {

Q_LOGGING_CATEGORY(lcIdle, "quorvel.notifyd.idle", QtInfoMsg)

namespace {

// Rules left out do not stop the server; the log says which and why.
void warnOfRules(const ServerSettings& settings) {
    for (const QString& problem : settings.rules.problems())
        qWarning("quorvel-notifyd: %s", qPrintable(problem));
}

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
    m_readText = contents(settings.configPath);

    connect(&m_protocol, &NotificationServer::arrived, &m_presenter, &Presenter::add);
    connect(&m_protocol, &NotificationServer::replaced, &m_presenter, &Presenter::replace);
    connect(&m_protocol, &NotificationServer::closeRequested, &m_presenter, &Presenter::closeFromClient);
    connect(&m_protocol, &NotificationServer::senderLeft, &m_presenter, &Presenter::senderLeft);
    connect(&m_presenter, &Presenter::closed, &m_protocol, &NotificationServer::close);
    connect(&m_presenter, &Presenter::actionInvoked, &m_protocol, &NotificationServer::invoke);
    connect(&m_presenter, &Presenter::runRequested, &m_runner, &RuleRunner::run);
    warnOfRules(settings);

    connect(&m_dnd, &DoNotDisturb::changed, &m_presenter, [this] { m_presenter.setDoNotDisturb(m_dnd.holds()); });
    connect(&m_lock, &ScreenLock::changed, &m_presenter, &Presenter::setLocked);
    m_dnd.setFullscreenRule(settings.dndFullscreen);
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

void NotifyService::watchIdle() {
    const int ms = m_settings.idleTimeS * 1000;
    const auto nothing = [this](const QString& why) {
        if (!std::exchange(m_idleSaid, true))
            qCInfo(lcIdle, "quorvel-notifyd: idle-time does nothing here: %s", qPrintable(why));
        m_presenter.setUserIdle(false);
    };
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
        m_wayland->watch(ms);
        return;
    }
    if (!m_x11)
        return nothing(QStringLiteral("no X server to ask"));
    if (!m_x11->watchIdle(ms))
        return nothing(QStringLiteral("the X server has no IDLETIME counter (SYNC extension)"));
}

void NotifyService::watchSettingsFile() {
    const QString path = m_settings.configPath;
    if (path.isEmpty())
        return;
    // The folder too: an editor that saves by renaming replaces the file the watch was on,
    // and a file made later is seen.
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir())
        m_watcher.addPath(folder);
    if (QFileInfo::exists(path))
        m_watcher.addPath(path);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
}

void NotifyService::settingsFileTouched() {
    const QString path = m_settings.configPath;
    if (QFileInfo::exists(path) && !m_watcher.files().contains(path))
        m_watcher.addPath(path);
    if (contents(path) == m_readText)
        return; // another file in the folder
    const QString error = reload();
    if (!error.isEmpty())
        qWarning("quorvel-notifyd: %s; the settings in force stay", qPrintable(error));
}

QString NotifyService::reload() {
    SettingsResult read = readSettings(m_arguments);
    if (read.exitCode >= 0)
        return read.message;
    m_readText = contents(read.settings.configPath);
    apply(read.settings);
    return {};
}

void NotifyService::apply(const ServerSettings& settings) {
    warnOfRules(settings);
    useIconTheme(settings.iconTheme);
    m_settings = settings;
    m_presenter.setSettings(settings);
    m_history.setLimit(settings.historyLimit);
    m_protocol.setPersistence(settings.historyLimit > 0);
    m_protocol.setMarkup(settings.markup);
    m_dnd.setFullscreenRule(settings.dndFullscreen);
    if (m_sessionWatched)
        watchIdle();
}

} // namespace notifyd
