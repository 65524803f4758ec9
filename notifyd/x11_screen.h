// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QRect>

#include <memory>
#include <optional>

namespace notifyd {

// One top-level window as the X server stacks it.
struct StackedWindow {
    bool viewable = false;
    bool overrideRedirect = false;
    QRect rect;
};

// Whether a screen locker holds the screen: going down the stack from the top, the first
// viewable window that covers every monitor is override-redirect, as i3lock's and
// xsecurelock's are (a full-screen program's window is managed, and stops the search).
bool lockerOnTop(const QList<StackedWindow>& topFirst, const QList<QRect>& monitors);

// Whether a change to one top-level window (mapped, unmapped, moved, restacked, gone) can
// change what lockerOnTop() says: only if it covers every monitor before or after the change.
// A rectangle not known counts as covering.
bool mayChangeLocker(const std::optional<QRect>& before, const std::optional<QRect>& after,
                     const QList<QRect>& monitors);

// What the X server shows that matters to notifications, watched on a connection of its own
// so that nothing here reaches Qt's: whether the screensaver extension says the saver is on,
// whether a locker's window is on top, whether the active window is full-screen, and when the
// XSETTINGS manager's settings change.
class X11Screen : public QObject {
    Q_OBJECT
public:
    explicit X11Screen(QObject* parent = nullptr);
    ~X11Screen() override;

    // Connects to $DISPLAY; false (and nothing is watched) when there is no X server.
    bool start();

    // Reports idleChanged() once no key or pointer input has come for `ms` (the SYNC
    // extension's IDLETIME counter, watched by alarms, so nothing polls), and again when input
    // comes; 0 stops watching. False when the X server has no such counter.
    bool watchIdle(int ms);
    bool idle() const { return m_idle; }

    bool saverOn() const { return m_saverOn; }
    bool lockerShown() const { return m_locker; }
    bool fullscreenActive() const { return m_fullscreen; }

signals:
    void saverChanged(bool on);
    void lockerChanged(bool shown);
    void fullscreenChanged(bool active);
    void idleChanged(bool idle);
    // The XSETTINGS manager changed its settings, or another manager took over (or none is
    // left): what was read from it may be out of date.
    void xsettingsChanged();

private:
    struct Connection;
    void readEvents();
    void checkStack();
    void checkActive();
    std::optional<QRect> known(quint32 window) const;
    void armIdleAlarm();
    void findSettingsOwner();

    std::unique_ptr<Connection> m_x;
    bool m_saverOn = false;
    bool m_locker = false;
    bool m_fullscreen = false;
    bool m_idle = false;
    int m_idleMs = 0;
};

} // namespace notifyd
