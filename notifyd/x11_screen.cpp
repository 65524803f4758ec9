// SPDX-License-Identifier: MIT
#include "x11_screen.h"

#include <QHash>
#include <QSocketNotifier>

#if QUORVEL_WITH_X11
#include <xcb/screensaver.h>
#include <xcb/sync.h>
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace notifyd {

bool lockerOnTop(const QList<StackedWindow>& topFirst, const QList<QRect>& monitors) {
    if (monitors.isEmpty())
        return false;
    for (const StackedWindow& w : topFirst) {
        if (!w.viewable)
            continue;
        const bool coversAll = std::all_of(monitors.begin(), monitors.end(),
                                           [&](const QRect& m) { return w.rect.contains(m); });
        if (coversAll)
            return w.overrideRedirect;
    }
    return false;
}

bool mayChangeLocker(const std::optional<QRect>& before, const std::optional<QRect>& after,
                     const QList<QRect>& monitors) {
    const auto covers = [&](const std::optional<QRect>& r) {
        return !r || std::all_of(monitors.begin(), monitors.end(), [&](const QRect& m) { return r->contains(m); });
    };
    return covers(before) || covers(after);
}

#if QUORVEL_WITH_X11

namespace {

template <typename T>
struct Freed {
    T* p;
    explicit Freed(T* reply) : p(reply) {}
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    Freed r(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The counter of that name from the server's list. Read by hand: each entry is 14 bytes and
// its name, padded to 4, where xcb's iterator takes the entry as 16 bytes and misreads all but
// the first.
xcb_sync_counter_t systemCounter(const xcb_sync_list_system_counters_reply_t* list, const char* wanted) {
    const auto* at = reinterpret_cast<const uint8_t*>(list + 1);
    const auto* end = reinterpret_cast<const uint8_t*>(list) + 32 + 4 * std::size_t(list->length);
    const std::size_t wantedLength = std::strlen(wanted);
    for (uint32_t i = 0; i < list->counters_len && at + 14 <= end; ++i) {
        uint32_t counter = 0;
        uint16_t length = 0;
        std::memcpy(&counter, at, 4);
        std::memcpy(&length, at + 12, 2);
        if (at + 14 + length > end)
            break;
        if (length == wantedLength && std::memcmp(at + 14, wanted, length) == 0)
            return counter;
        at += (14 + length + 3) & ~std::size_t(3);
    }
    return 0;
}

} // namespace

struct X11Screen::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    QRect rootRect;
    uint8_t saverEvent = 0; // the screensaver extension's first event, 0 without it
    xcb_atom_t activeWindow = 0, wmState = 0, fullscreen = 0;
    xcb_window_t active = 0;
    xcb_atom_t settingsSelection = 0, settings = 0, manager = 0;
    xcb_window_t settingsOwner = 0;
    // Where each top-level window stands, so that its own popups coming and going (and
    // other small windows) cost no look at the whole stack.
    QHash<xcb_window_t, QRect> rects;
    uint8_t syncEvent = 0; // the SYNC extension's first event, 0 without it
    xcb_sync_counter_t idleTime = 0; // IDLETIME, 0 when the server has none
    xcb_sync_alarm_t alarm = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection() {
        notifier.reset();
        if (c)
            xcb_disconnect(c); // the alarm goes with the connection
    }
};

X11Screen::X11Screen(QObject* parent) : QObject(parent) {}

X11Screen::~X11Screen() = default;

bool X11Screen::start() {
    auto x = std::make_unique<Connection>();
    int screenNumber = 0;
    x->c = xcb_connect(nullptr, &screenNumber);
    if (!x->c || xcb_connection_has_error(x->c))
        return false;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x->c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return false;
    x->root = it.data->root;
    x->rootRect = QRect(0, 0, it.data->width_in_pixels, it.data->height_in_pixels);
    x->activeWindow = internAtom(x->c, "_NET_ACTIVE_WINDOW");
    x->wmState = internAtom(x->c, "_NET_WM_STATE");
    x->fullscreen = internAtom(x->c, "_NET_WM_STATE_FULLSCREEN");
    x->settingsSelection = internAtom(x->c, ("_XSETTINGS_S" + std::to_string(screenNumber)).c_str());
    x->settings = internAtom(x->c, "_XSETTINGS_SETTINGS");
    x->manager = internAtom(x->c, "MANAGER");

    // Windows mapped, unmapped and restacked at the top level, and the active window; a new
    // selection owner announces itself to the root's StructureNotify listeners.
    const uint32_t mask =
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x->c, x->root, XCB_CW_EVENT_MASK, &mask);

    if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x->c, &xcb_screensaver_id);
        ext && ext->present) {
        x->saverEvent = ext->first_event;
        xcb_screensaver_select_input(x->c, x->root, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
        Freed info(xcb_screensaver_query_info_reply(x->c, xcb_screensaver_query_info(x->c, x->root), nullptr));
        m_saverOn = info && (info->state == XCB_SCREENSAVER_STATE_ON || info->state == XCB_SCREENSAVER_STATE_CYCLE);
    }
    if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x->c, &xcb_sync_id); ext && ext->present) {
        Freed version(xcb_sync_initialize_reply(x->c, xcb_sync_initialize(x->c, 3, 1), nullptr));
        Freed list(xcb_sync_list_system_counters_reply(x->c, xcb_sync_list_system_counters(x->c), nullptr));
        if (version && list) {
            x->syncEvent = ext->first_event;
            x->idleTime = systemCounter(list.p, "IDLETIME");
        }
    }
    xcb_flush(x->c);

    x->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x->c), QSocketNotifier::Read);
    connect(x->notifier.get(), &QSocketNotifier::activated, this, &X11Screen::readEvents);
    m_x = std::move(x);
    findSettingsOwner();
    checkStack();
    checkActive();
    readEvents();
    return true;
}

// Its settings' changes reach us only from the window that owns the selection now.
void X11Screen::findSettingsOwner() {
    xcb_connection_t* c = m_x->c;
    m_x->settingsOwner = 0;
    if (!m_x->settingsSelection || !m_x->settings)
        return;
    Freed owner(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_x->settingsSelection), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return;
    // Event masks are each client's own, so ours leaves the manager's alone. A window gone
    // meanwhile is an error event, and its DestroyNotify has us look again.
    const uint32_t property = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, owner->owner, XCB_CW_EVENT_MASK, &property);
    m_x->settingsOwner = owner->owner;
    xcb_flush(c);
}

void X11Screen::readEvents() {
    xcb_connection_t* c = m_x->c;
    if (xcb_connection_has_error(c)) {
        // The X server went; what it showed has gone with it.
        m_x->notifier->setEnabled(false);
        return;
    }
    // The checks wait for replies, and events that come meanwhile wait in xcb's queue, where
    // the socket no longer announces them: read until both are empty.
    for (bool fromSocket = true;; fromSocket = false) {
        bool stack = false, active = false, settings = false;
        while (xcb_generic_event_t* e = fromSocket ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c)) {
            const uint8_t kind = e->response_type & 0x7f;
            switch (kind) {
            case XCB_CREATE_NOTIFY: {
                const auto* n = reinterpret_cast<const xcb_create_notify_event_t*>(e);
                if (n->parent == m_x->root)
                    m_x->rects[n->window] = QRect(n->x, n->y, n->width + 2 * n->border_width,
                                                  n->height + 2 * n->border_width);
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* n = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
                // The root's own, and the manager's window as itself: not the top level's.
                if (n->event != m_x->root || n->window == m_x->root)
                    break;
                const QRect now(n->x, n->y, n->width + 2 * n->border_width, n->height + 2 * n->border_width);
                stack |= mayChangeLocker(known(n->window), now, {m_x->rootRect});
                m_x->rects[n->window] = now;
                break;
            }
            case XCB_MAP_NOTIFY:
            case XCB_UNMAP_NOTIFY:
            case XCB_CIRCULATE_NOTIFY:
            case XCB_DESTROY_NOTIFY: {
                // These name the window in the same place in each event.
                const auto* n = reinterpret_cast<const xcb_map_notify_event_t*>(e);
                if (kind == XCB_DESTROY_NOTIFY && n->window == m_x->settingsOwner && m_x->settingsOwner) {
                    m_x->settingsOwner = 0;
                    settings = true;
                }
                if (n->event != m_x->root)
                    break; // the manager's window, told as itself; the root's copy counts
                const std::optional<QRect> r = known(n->window);
                stack |= mayChangeLocker(r, r, {m_x->rootRect});
                if (kind == XCB_DESTROY_NOTIFY)
                    m_x->rects.remove(n->window);
                break;
            }
            case XCB_REPARENT_NOTIFY: {
                // In or out of the top level: the next look at the stack learns where it is.
                const auto* n = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
                if (n->event != m_x->root)
                    break;
                stack |= n->parent == m_x->root || mayChangeLocker(known(n->window), known(n->window), {m_x->rootRect});
                m_x->rects.remove(n->window);
                break;
            }
            case XCB_PROPERTY_NOTIFY: {
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                settings |= m_x->settingsOwner && p->window == m_x->settingsOwner && p->atom == m_x->settings;
                active |= p->atom == m_x->activeWindow || p->atom == m_x->wmState;
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                // MANAGER: data[1] is the selection a new owner took.
                if (m->window == m_x->root && m->type == m_x->manager && m->format == 32 &&
                    m->data.data32[1] == m_x->settingsSelection)
                    settings = true;
                break;
            }
            default:
                if (m_x->syncEvent && kind == m_x->syncEvent + XCB_SYNC_ALARM_NOTIFY) {
                    const auto* a = reinterpret_cast<const xcb_sync_alarm_notify_event_t*>(e);
                    if (a->alarm == m_x->alarm && m_idleMs > 0 && a->state != XCB_SYNC_ALARMSTATE_DESTROYED) {
                        // Read from the counter, not from which way the alarm was set: an
                        // alarm's state changes may be reported too.
                        const int64_t ms = (int64_t(a->counter_value.hi) << 32) | a->counter_value.lo;
                        const bool idle = ms >= m_idleMs - 1;
                        const bool changed = idle != m_idle;
                        m_idle = idle;
                        armIdleAlarm();
                        if (changed)
                            emit idleChanged(idle);
                    }
                } else if (m_x->saverEvent && kind == m_x->saverEvent + XCB_SCREENSAVER_NOTIFY) {
                    const auto* s = reinterpret_cast<const xcb_screensaver_notify_event_t*>(e);
                    const bool on = s->state == XCB_SCREENSAVER_STATE_ON || s->state == XCB_SCREENSAVER_STATE_CYCLE;
                    if (on != m_saverOn) {
                        m_saverOn = on;
                        emit saverChanged(on);
                    }
                }
                break; // errors (a window that went while we asked) included
            }
            std::free(e);
        }
        if (settings) {
            findSettingsOwner();
            emit xsettingsChanged();
        }
        if (!stack && !active && !settings && !fromSocket)
            return;
        if (stack)
            checkStack();
        if (active)
            checkActive();
    }
}

bool X11Screen::watchIdle(int ms) {
    if (!m_x || !m_x->idleTime)
        return false;
    m_idleMs = ms;
    if (ms <= 0) {
        if (m_x->alarm)
            xcb_sync_destroy_alarm(m_x->c, m_x->alarm);
        m_x->alarm = 0;
        xcb_flush(m_x->c);
        if (m_idle) {
            m_idle = false;
            emit idleChanged(false);
        }
        return true;
    }
    armIdleAlarm();
    return true;
}

// One alarm, turned round at each report: while the user is here it goes off once IDLETIME
// reaches the limit, while away once it falls below (input resets it to 0). A comparison,
// not a transition: one that already holds when armed goes off at once, so nothing that
// happened in between is missed.
void X11Screen::armIdleAlarm() {
    xcb_connection_t* c = m_x->c;
    const int64_t limit = m_idle ? std::max(m_idleMs - 1, 0) : m_idleMs;
    const auto fill = [&](auto& values) {
        values.counter = m_x->idleTime;
        values.valueType = XCB_SYNC_VALUETYPE_ABSOLUTE;
        values.value = {int32_t(limit >> 32), uint32_t(limit & 0xffffffff)};
        values.testType = m_idle ? XCB_SYNC_TESTTYPE_NEGATIVE_COMPARISON : XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON;
        values.delta = {0, 0};
        values.events = 1;
    };
    const uint32_t mask = XCB_SYNC_CA_COUNTER | XCB_SYNC_CA_VALUE_TYPE | XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE |
                          XCB_SYNC_CA_DELTA | XCB_SYNC_CA_EVENTS;
    if (!m_x->alarm) {
        xcb_sync_create_alarm_value_list_t values{};
        fill(values);
        m_x->alarm = xcb_generate_id(c);
        xcb_sync_create_alarm_aux(c, m_x->alarm, mask, &values);
    } else {
        xcb_sync_change_alarm_value_list_t values{};
        fill(values);
        xcb_sync_change_alarm_aux(c, m_x->alarm, mask, &values);
    }
    xcb_flush(c);
}

void X11Screen::checkStack() {
    xcb_connection_t* c = m_x->c;
    Freed tree(xcb_query_tree_reply(c, xcb_query_tree(c, m_x->root), nullptr));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.p);
    const int n = xcb_query_tree_children_length(tree.p);
    // All questions first, then the answers: one round trip for the whole stack.
    std::vector<xcb_get_window_attributes_cookie_t> attributes(n);
    std::vector<xcb_get_geometry_cookie_t> geometry(n);
    for (int i = 0; i < n; ++i) {
        attributes[i] = xcb_get_window_attributes(c, children[i]);
        geometry[i] = xcb_get_geometry(c, children[i]);
    }
    QList<StackedWindow> topFirst;
    topFirst.reserve(n);
    m_x->rects.clear();
    for (int i = n - 1; i >= 0; --i) {
        Freed a(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
        Freed g(xcb_get_geometry_reply(c, geometry[i], nullptr));
        if (!a || !g)
            continue;
        const int border = g->border_width;
        const QRect rect(g->x, g->y, g->width + 2 * border, g->height + 2 * border);
        m_x->rects[children[i]] = rect;
        topFirst.append({a->map_state == XCB_MAP_STATE_VIEWABLE, a->override_redirect != 0, rect});
    }
    const bool locker = lockerOnTop(topFirst, {m_x->rootRect});
    if (locker != m_locker) {
        m_locker = locker;
        emit lockerChanged(locker);
    }
}

std::optional<QRect> X11Screen::known(quint32 window) const {
    const auto it = m_x->rects.constFind(window);
    return it == m_x->rects.constEnd() ? std::nullopt : std::optional<QRect>(*it);
}

void X11Screen::checkActive() {
    xcb_connection_t* c = m_x->c;
    Freed reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, m_x->root, m_x->activeWindow, XCB_ATOM_WINDOW, 0, 1), nullptr));
    xcb_window_t active = 0;
    if (reply && xcb_get_property_value_length(reply.p) >= 4)
        std::memcpy(&active, xcb_get_property_value(reply.p), 4);
    if (active != m_x->active) {
        // Its state changes reach us only while it is the active one.
        const uint32_t none = 0, property = XCB_EVENT_MASK_PROPERTY_CHANGE;
        if (m_x->active)
            xcb_change_window_attributes(c, m_x->active, XCB_CW_EVENT_MASK, &none);
        if (active)
            xcb_change_window_attributes(c, active, XCB_CW_EVENT_MASK, &property);
        m_x->active = active;
    }
    bool fullscreen = false;
    if (active) {
        Freed state(xcb_get_property_reply(
            c, xcb_get_property(c, 0, active, m_x->wmState, XCB_ATOM_ATOM, 0, 64), nullptr));
        if (state) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.p));
            const int count = xcb_get_property_value_length(state.p) / int(sizeof(xcb_atom_t));
            fullscreen = std::find(atoms, atoms + count, m_x->fullscreen) != atoms + count;
        }
    }
    xcb_flush(c);
    if (fullscreen != m_fullscreen) {
        m_fullscreen = fullscreen;
        emit fullscreenChanged(fullscreen);
    }
}

#else

// Built without X11 support: there is no X server to watch.
struct X11Screen::Connection {};
X11Screen::X11Screen(QObject* parent) : QObject(parent) {}
X11Screen::~X11Screen() = default;
bool X11Screen::start() { return false; }
bool X11Screen::watchIdle(int) { return false; }

#endif

} // namespace notifyd
