// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <array>

namespace notifyd {

// Do-not-disturb as the user sets it: off, on, or on until a time; kept across restarts in a
// small state file. Optionally also on while a full-screen window is active.
class DoNotDisturb : public QObject {
    Q_OBJECT
public:
    explicit DoNotDisturb(QObject* parent = nullptr);

    // $XDG_STATE_HOME/quorvel/do-not-disturb.
    static QString defaultPath();
    // Reads the state kept at `path` (off when there is none) and keeps it there from now on.
    void load(const QString& path);

    // On as set by the user (an end already past counts as off).
    bool isOn() const;
    // When it ends by itself; invalid when it does not.
    QDateTime until() const { return isOn() ? m_until : QDateTime(); }
    // `until` invalid: until turned off. False, and nothing changes, for an end already past.
    // The state holds for this run even when it cannot be kept; `saveProblem` then says why.
    bool set(bool on, const QDateTime& until = {}, QString* saveProblem = nullptr);

    void setFullscreenRule(bool enabled);
    void setFullscreenActive(bool active);
    bool fullscreenHolds() const { return m_fullscreenRule && m_fullscreenActive; }

    // Whether low and normal notifications are held now, for either reason.
    bool holds() const { return isOn() || fullscreenHolds(); }

signals:
    void changed();

private:
    void arm();
    // Keeps the state in the file; the cause (with the path) when it could not.
    QString save();
    void expire();

    QString m_path;
    QString m_saveProblem; // the last one logged, so a disk that stays full is said once
    bool m_on = false;
    QDateTime m_until;
    bool m_fullscreenRule = false;
    bool m_fullscreenActive = false;
    bool m_held = false; // holds() as last reported
    QTimer m_end;
};

// Whether the screen is locked, from whichever sources the session offers; locked while any
// of them says so.
class ScreenLock : public QObject {
    Q_OBJECT
public:
    enum Source {
        Logind,        // the session's LockedHint
        ScreenSaver,   // org.freedesktop.ScreenSaver on the session bus
        X11Saver,      // the X screensaver extension
        X11LockWindow, // a full-screen override-redirect window on top (i3lock, xsecurelock)
        SourceCount
    };

    explicit ScreenLock(QObject* parent = nullptr);

    bool isLocked() const { return m_locked; }
    void setLocked(Source source, bool locked);

    // Follows logind's LockedHint for this session on `system`, and org.freedesktop.ScreenSaver
    // on `session`, where they are offered; says nothing where they are not.
    void watchBuses(QDBusConnection system, QDBusConnection session);

signals:
    void changed(bool locked);

private slots:
    // Reached by name from the bus signals.
    void screenSaverActive(bool active);
    void logindPropertiesChanged(const QString& iface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void askScreenSaver(QDBusConnection session);
    void followLogindSession(QDBusConnection system, const QString& path);

    std::array<bool, SourceCount> m_sources{};
    bool m_locked = false;
};

} // namespace notifyd
