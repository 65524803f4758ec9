// SPDX-License-Identifier: MIT
#include "wayland_idle.h"

#ifdef QUORVEL_NOTIFYD_WAYLAND
#include "wayland-kde_idle-client-protocol.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>
#endif

namespace notifyd {

#ifdef QUORVEL_NOTIFYD_WAYLAND

// Reports when the user goes idle and comes back, as told by a Wayland compositor. start() finds a
// connection, binds the idle manager and a seat, and keeps them only when it has both. watch()
// then asks for a timeout on that seat, whose idled and resumed events end in setIdle(), which
// signals real changes only. Until start() has succeeded watch() does nothing, and in a build
// without Wayland support start() always fails.
struct WaylandIdle::Wayland {
    WaylandIdle* owner = nullptr;
    wl_display* display = nullptr;
    bool own = false; // connected by us, not Qt's
    wl_registry* registry = nullptr;
    org_kde_kwin_idle* idle = nullptr;
    wl_seat* seat = nullptr;
    org_kde_kwin_idle_timeout* timeout = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;

    // The notifier goes first, as it watches the display's descriptor, and the protocol objects go
    // before the connection they live on. Qt's connection is flushed but left open. This also
    // cleans up after a start() that fails halfway.
    ~Wayland() {
        notifier.reset();
        if (timeout)
            org_kde_kwin_idle_timeout_release(timeout);
        if (seat)
            wl_seat_destroy(seat);
        if (idle)
            org_kde_kwin_idle_destroy(idle);
        if (registry)
            wl_registry_destroy(registry);
        if (display) {
            wl_display_flush(display);
            if (own)
                wl_display_disconnect(display);
        }
    }

    // Keeps the first idle manager and the first seat announced; later ones are ignored.
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* w = static_cast<Wayland*>(data);
        if (!w->idle && std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
            w->idle = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
        else if (!w->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
            w->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
    // Does nothing, but must be there: libwayland aborts on an event whose listener entry is null.
    static void globalRemove(void*, wl_registry*, uint32_t) {}
    static constexpr wl_registry_listener registryListener{global, globalRemove};

    static void idled(void* data, org_kde_kwin_idle_timeout*) { static_cast<Wayland*>(data)->owner->setIdle(true); }
    static void resumed(void* data, org_kde_kwin_idle_timeout*) { static_cast<Wayland*>(data)->owner->setIdle(false); }
    static constexpr org_kde_kwin_idle_timeout_listener timeoutListener{idled, resumed};
};

WaylandIdle::WaylandIdle(QObject* parent) : QObject(parent) {}

WaylandIdle::~WaylandIdle() = default;

bool WaylandIdle::start(QString* why) {
    auto w = std::make_unique<Wayland>();
    w->owner = this;
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        // Qt reads this connection and dispatches its default queue, ours included.
        if (auto* native = QGuiApplication::platformNativeInterface())
            w->display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    } else {
        w->display = wl_display_connect(nullptr);
        w->own = w->display != nullptr;
    }
    if (!w->display) {
        *why = QStringLiteral("no Wayland compositor to ask");
        return false;
    }
    w->registry = wl_display_get_registry(w->display);
    wl_registry_add_listener(w->registry, &Wayland::registryListener, w.get());
    // Waits until the compositor has answered, so global() has run for the globals it announced
    // before the check below.
    wl_display_roundtrip(w->display);
    if (!w->idle || !w->seat) {
        *why = w->idle ? QStringLiteral("the compositor has no seat")
                       : QStringLiteral("the compositor offers no idle protocol (org_kde_kwin_idle)");
        return false;
    }
    if (w->own) {
        // Moving the unique_ptr into m_w leaves the object where it is, so this pointer and the
        // one given to the registry listener stay valid. The notifier belongs to the same object
        // and ends with it.
        Wayland* raw = w.get();
        w->notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(w->display), QSocketNotifier::Read);
        connect(w->notifier.get(), &QSocketNotifier::activated, this, [raw] {
            // The socket is readable, so this reads without waiting.
            if (wl_display_dispatch(raw->display) < 0)
                raw->notifier->setEnabled(false); // the compositor has gone
            wl_display_flush(raw->display);
        });
    }
    m_w = std::move(w);
    return true;
}

void WaylandIdle::watch(int ms) {
    if (!m_w)
        return;
    // The limit belongs to the timeout object, so a new `ms` needs a new object.
    if (m_w->timeout) {
        org_kde_kwin_idle_timeout_release(m_w->timeout);
        m_w->timeout = nullptr;
    }
    // A released timeout sends no resumed event, so an idle state it had reported would otherwise
    // stay set.
    setIdle(false);
    if (ms > 0) {
        m_w->timeout = org_kde_kwin_idle_get_idle_timeout(m_w->idle, m_w->seat, uint32_t(ms));
        org_kde_kwin_idle_timeout_add_listener(m_w->timeout, &Wayland::timeoutListener, m_w.get());
    }
    // Requests are only buffered until flushed, so without this the compositor might not hear of
    // the change until later.
    wl_display_flush(m_w->display);
}

#else

struct WaylandIdle::Wayland {};

WaylandIdle::WaylandIdle(QObject* parent) : QObject(parent) {}

WaylandIdle::~WaylandIdle() = default;

bool WaylandIdle::start(QString* why) {
    *why = QStringLiteral("this build has no Wayland support");
    return false;
}

void WaylandIdle::watch(int) {}

#endif

void WaylandIdle::setIdle(bool idle) {
    if (idle == m_idle)
        return;
    m_idle = idle;
    emit idleChanged(idle);
}

} // namespace notifyd
