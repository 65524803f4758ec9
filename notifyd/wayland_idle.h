// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>

namespace notifyd {

// How long the user has been away, as a Wayland compositor tells it (org_kde_kwin_idle, as
// sway 1.7 offers it): on Qt's own connection when Qt runs on Wayland, else (XWayland, whose
// X idle time misses input to Wayland windows) on a connection of its own.
class WaylandIdle : public QObject {
    Q_OBJECT
public:
    explicit WaylandIdle(QObject* parent = nullptr);
    ~WaylandIdle() override;

    // Connects and looks for the protocol and a seat; false (with `why`) when either is missing.
    bool start(QString* why);
    // Reports idleChanged() once no input has come for `ms`, and again when it comes; 0 stops.
    void watch(int ms);
    bool idle() const { return m_idle; }

signals:
    void idleChanged(bool idle);

private:
    struct Wayland;
    void setIdle(bool idle);

    std::unique_ptr<Wayland> m_w;
    bool m_idle = false;
};

} // namespace notifyd
