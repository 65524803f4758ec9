// SPDX-License-Identifier: MIT
#include "native_window.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define QUORVEL_HAVE_XCB 1
#endif

namespace popup::native {

xcb_connection_t* connection() {
#ifdef QUORVEL_HAVE_XCB
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
#else
    return nullptr;
#endif
}

#ifdef QUORVEL_HAVE_XCB
namespace {

// Atoms never change on one connection.
QHash<QByteArray, xcb_atom_t>& knownAtoms() {
    static QHash<QByteArray, xcb_atom_t> known;
    return known;
}

// All questions first, then the answers: one round trip for the lot.
void prefetch(const std::vector<const char*>& names) {
    xcb_connection_t* c = connection();
    if (!c)
        return;
    std::vector<std::pair<QByteArray, xcb_intern_atom_cookie_t>> asked;
    for (const char* name : names)
        if (!knownAtoms().contains(QByteArray(name)))
            asked.emplace_back(QByteArray(name),
                               xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name));
    for (const auto& [name, cookie] : asked) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
        if (r && r->atom != XCB_ATOM_NONE)
            knownAtoms().insert(name, r->atom);
        free(r);
    }
}

} // namespace
#endif

void prefetchAtoms(std::initializer_list<const char*> names) {
#ifdef QUORVEL_HAVE_XCB
    prefetch(std::vector<const char*>(names));
#else
    Q_UNUSED(names);
#endif
}

quint32 atom(const char* name) {
#ifdef QUORVEL_HAVE_XCB
    if (!connection())
        return 0;
    const QByteArray key(name);
    if (!knownAtoms().contains(key))
        prefetch({name});
    return knownAtoms().value(key, XCB_ATOM_NONE);
#else
    Q_UNUSED(name);
    return 0;
#endif
}

void flush() {
#ifdef QUORVEL_HAVE_XCB
    static bool pending = false;
    if (pending || !connection())
        return;
    pending = true;
    QMetaObject::invokeMethod(
        qApp,
        [] {
            pending = false;
            if (xcb_connection_t* c = connection())
                xcb_flush(c);
        },
        Qt::QueuedConnection);
#endif
}

void setAtoms(WId window, const char* property, std::initializer_list<const char*> atoms,
              bool append) {
#ifdef QUORVEL_HAVE_XCB
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    std::vector<const char*> names(atoms);
    names.push_back(property);
    prefetch(names);
    const xcb_atom_t prop = atom(property);
    std::vector<xcb_atom_t> values;
    for (const char* name : atoms)
        if (const xcb_atom_t a = atom(name); a != XCB_ATOM_NONE)
            values.push_back(a);
    if (prop == XCB_ATOM_NONE)
        return;
    xcb_change_property(c, append ? XCB_PROP_MODE_APPEND : XCB_PROP_MODE_REPLACE,
                        xcb_window_t(window), prop, XCB_ATOM_ATOM, 32, uint32_t(values.size()),
                        values.data());
#else
    Q_UNUSED(window);
    Q_UNUSED(property);
    Q_UNUSED(atoms);
    Q_UNUSED(append);
#endif
}

bool bypassesWindowManager() { return connection() != nullptr; }

#ifdef QUORVEL_HAVE_XCB
namespace {

const xcb_screen_t* firstScreen(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

// Raises the popups again when a window manager stacks one of its windows over them. Listens
// on Qt's own connection for the root's substructure events, which Qt does not ask for
// itself, and only while a popup is shown.
class TopKeeper : public QObject, public QAbstractNativeEventFilter {
public:
    static TopKeeper* instance(xcb_connection_t* c) {
        static QPointer<TopKeeper> keeper;
        if (!keeper)
            keeper = new TopKeeper(c);
        return keeper;
    }

    void add(QWindow* window) {
        m_windows.append(window);
        connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
            if (!visible)
                remove(window);
        });
        connect(window, &QObject::destroyed, this, [this] { remove(nullptr); });
        raise(xcb_window_t(window->winId()));
        watchRoot(true);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (!m_watching || type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = e->response_type & 0x7f;
        if (kind == XCB_CLIENT_MESSAGE && (e->response_type & 0x80))
            // A request to the window manager, sent to the root: while the root's substructure
            // is watched it reaches this program too, and is not meant for it (Qt would take
            // _NET_ACTIVE_WINDOW as focus given, and warn of the rest).
            return !m_qtWatchesSubstructure &&
                   m_managerRequests.contains(
                       reinterpret_cast<const xcb_client_message_event_t*>(e)->type);
        if (kind < XCB_CREATE_NOTIFY || kind > XCB_CIRCULATE_NOTIFY || kind == XCB_MAP_REQUEST ||
            kind == XCB_CONFIGURE_REQUEST || kind == XCB_RESIZE_REQUEST)
            return false;
        // Every notification from the root's substructure names the root (the event window, or
        // the parent of a new window) and then the window it is about.
        uint32_t reporter = 0, window = 0;
        std::memcpy(&reporter, reinterpret_cast<const char*>(e) + 4, 4);
        std::memcpy(&window, reinterpret_cast<const char*>(e) + 8, 4);
        if (reporter != m_root || window == m_root)
            return false;
        bool above = false; // a window that may now lie above the popups
        if (kind == XCB_MAP_NOTIFY)
            above = !reinterpret_cast<const xcb_map_notify_event_t*>(e)->override_redirect;
        else if (kind == XCB_CONFIGURE_NOTIFY)
            above = !reinterpret_cast<const xcb_configure_notify_event_t*>(e)->override_redirect;
        else if (kind == XCB_CIRCULATE_NOTIFY)
            above = reinterpret_cast<const xcb_circulate_notify_event_t*>(e)->place ==
                    XCB_PLACE_ON_TOP;
        if (above && !isOurs(window)) {
            m_moved.insert(window);
            scheduleCheck();
        }
        // Qt did not ask for these; they are ours alone.
        return !m_qtWatchesSubstructure;
    }

private:
    explicit TopKeeper(xcb_connection_t* c) : QObject(qApp), m_connection(c) {
        m_root = firstScreen(c)->root;
        const auto requests = {
            "_NET_REQUEST_FRAME_EXTENTS", "_NET_ACTIVE_WINDOW", "_NET_WM_STATE",
            "_NET_CLOSE_WINDOW", "_NET_MOVERESIZE_WINDOW", "_NET_WM_MOVERESIZE",
            "_NET_RESTACK_WINDOW", "_NET_WM_DESKTOP", "_NET_CURRENT_DESKTOP",
            "_NET_NUMBER_OF_DESKTOPS", "_NET_DESKTOP_VIEWPORT", "_NET_SHOWING_DESKTOP",
            "_NET_WM_FULLSCREEN_MONITORS", "_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO",
            "WM_CHANGE_STATE", "_KDE_WM_CHANGE_STATE"};
        prefetchAtoms(requests);
        for (const char* name : requests)
            if (const quint32 a = atom(name))
                m_managerRequests.insert(a);
        m_check.setSingleShot(true);
        connect(&m_check, &QTimer::timeout, this, &TopKeeper::check);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool isOurs(xcb_window_t id) const {
        return std::any_of(m_windows.begin(), m_windows.end(), [id](const QPointer<QWindow>& w) {
            return w && xcb_window_t(w->winId()) == id;
        });
    }

    void remove(QWindow* window) {
        m_windows.removeIf([window](const QPointer<QWindow>& w) { return !w || w == window; });
        if (m_windows.isEmpty())
            watchRoot(false);
    }

    void watchRoot(bool on) {
        if (on == m_watching)
            return;
        if (!m_rootMaskKnown) {
            // Qt's own interest in the root, kept as it is.
            xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, m_root), nullptr);
            m_rootMask = r ? r->your_event_mask : 0;
            free(r);
            m_rootMaskKnown = true;
            m_qtWatchesSubstructure = m_rootMask & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        }
        m_watching = on;
        const uint32_t mask = on ? m_rootMask | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : m_rootMask;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        if (!on) {
            m_moved.clear();
            m_check.stop();
        }
    }

    // At most one look at the stacking order per pass of the event loop, and a pause after
    // raising, so that a window manager that insists cannot start a storm.
    void scheduleCheck() {
        if (m_check.isActive())
            return;
        constexpr qint64 kPauseMs = 50;
        const qint64 since = m_lastRaise.isValid() ? m_lastRaise.elapsed() : kPauseMs;
        m_check.start(int(std::max<qint64>(0, kPauseMs - since)));
    }

    void check() {
        const QSet<xcb_window_t> moved = std::exchange(m_moved, {});
        m_windows.removeIf([](const QPointer<QWindow>& w) { return !w; });
        if (m_windows.isEmpty())
            return;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        // Bottom to top: is a moved window above the lowest popup?
        std::vector<xcb_window_t> ours;
        bool covered = false;
        for (int i = 0; i < count; ++i) {
            if (isOurs(children[i]))
                ours.push_back(children[i]);
            else if (!ours.empty() && moved.contains(children[i]))
                covered = true;
        }
        free(tree);
        if (!covered)
            return;
        // In their own order, so that popups keep their stacking among themselves.
        for (xcb_window_t w : ours)
            raise(w);
        xcb_flush(m_connection);
        m_lastRaise.start();
    }

    void raise(xcb_window_t window) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    uint32_t m_rootMask = 0;
    bool m_rootMaskKnown = false;
    bool m_qtWatchesSubstructure = false;
    bool m_watching = false;
    QList<QPointer<QWindow>> m_windows;
    QSet<xcb_window_t> m_moved;
    QSet<xcb_atom_t> m_managerRequests;
    QTimer m_check;
    QElapsedTimer m_lastRaise;
};

} // namespace
#endif

bool compositing() {
#ifdef QUORVEL_HAVE_XCB
    static std::optional<xcb_get_selection_owner_cookie_t> asked;
    xcb_connection_t* c = connection();
    if (!c)
        return true;
    const xcb_atom_t selection = atom("_NET_WM_CM_S0");
    if (!asked) // the first time, the answer is waited for
        asked = xcb_get_selection_owner(c, selection);
    xcb_get_selection_owner_reply_t* r = xcb_get_selection_owner_reply(c, *asked, nullptr);
    const bool seen = r && r->owner != XCB_WINDOW_NONE;
    free(r);
    asked = xcb_get_selection_owner(c, selection);
    return seen;
#else
    return true;
#endif
}

void showAtMap(WId window, const QImage& image) {
#ifdef QUORVEL_HAVE_XCB
    xcb_connection_t* c = connection();
    if (!c || !window || image.isNull())
        return;
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Qt gives an opaque window the screen's default visual: 24 bits in 32-bit pixels.
    if (firstScreen(c)->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return;
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const auto bytes = uint32_t(pixels.sizeInBytes());
    if (bytes + 64 > uint64_t(xcb_get_maximum_request_length(c)) * 4)
        return;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, pixmap, xcb_window_t(window), uint16_t(pixels.width()),
                      uint16_t(pixels.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(pixels.width()),
                  uint16_t(pixels.height()), 0, 0, 0, 24, bytes, pixels.constBits());
    xcb_free_gc(c, gc);
    const uint32_t background = pixmap;
    xcb_change_window_attributes(c, xcb_window_t(window), XCB_CW_BACK_PIXMAP, &background);
    // The window holds the pixmap for as long as it is its background.
    xcb_free_pixmap(c, pixmap);
#else
    Q_UNUSED(window);
    Q_UNUSED(image);
#endif
}

void contentShown(WId window) {
#ifdef QUORVEL_HAVE_XCB
    if (xcb_connection_t* c = connection(); c && window) {
        const uint32_t none = XCB_BACK_PIXMAP_NONE;
        xcb_change_window_attributes(c, xcb_window_t(window), XCB_CW_BACK_PIXMAP, &none);
    }
#else
    Q_UNUSED(window);
#endif
}

void keepOnTop(QWindow* window) {
#ifdef QUORVEL_HAVE_XCB
    if (xcb_connection_t* c = connection(); c && window)
        TopKeeper::instance(c)->add(window);
#else
    Q_UNUSED(window);
#endif
}

quint32 inputFocus() {
#ifdef QUORVEL_HAVE_XCB
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const quint32 w = r && r->focus > XCB_INPUT_FOCUS_POINTER_ROOT ? r->focus : 0;
    free(r);
    return w;
#else
    return 0;
#endif
}

void setInputFocus(quint32 window) {
#ifdef QUORVEL_HAVE_XCB
    if (xcb_connection_t* c = connection(); c && window) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
#else
    Q_UNUSED(window);
#endif
}

std::optional<QPoint> rootPosition(WId window) {
#ifdef QUORVEL_HAVE_XCB
    xcb_connection_t* c = connection();
    if (!c || !window)
        return std::nullopt;
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(window)), nullptr);
    if (!g)
        return std::nullopt;
    const xcb_window_t root = g->root;
    free(g);
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window), root, 0, 0), nullptr);
    if (!t)
        return std::nullopt;
    const QPoint at(t->dst_x, t->dst_y);
    free(t);
    return at;
#else
    Q_UNUSED(window);
    return std::nullopt;
#endif
}

namespace {

class PositionKeeper : public QObject {
public:
    explicit PositionKeeper(QWindow* window) : QObject(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Expose)
            return false;
        auto* window = static_cast<QWindow*>(watched);
        // Once per mapping: the window manager has placed the frame before it shows it.
        const bool cameIntoView = window->isExposed() && !m_exposed;
        m_exposed = window->isExposed();
        if (!cameIntoView)
            return false;
        const std::optional<QPoint> native = rootPosition(window->winId());
        if (!native)
            return false;
        const QPoint at = (QPointF(*native) / window->devicePixelRatio()).toPoint();
        // Asking for the place the window already has moves nothing but sets Qt's record;
        // the window manager (or, for a window it does not manage, the server) answers with
        // a ConfigureNotify that says the same.
        if (window->position() != at)
            window->setPosition(at);
        return false;
    }

private:
    bool m_exposed = false;
};

} // namespace

void keepPositionTrue(QWindow* window) {
    if (!window || !connection() ||
        window->findChild<PositionKeeper*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    window->installEventFilter(new PositionKeeper(window));
}

} // namespace popup::native
