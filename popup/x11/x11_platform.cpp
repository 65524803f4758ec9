// SPDX-License-Identifier: MIT
// Popups on X11: override-redirect windows, as tooltips and notification servers are. The
// window manager neither frames, places nor restacks them, so they map at once where the
// control puts them; they keep themselves above the windows the manager stacks.
#include "x11.h"

#include "popup_log.h"
#include "popup_surface.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace popup::x11 {

namespace {

const xcb_screen_t* firstScreen(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

// At most one look at the stacking order per this long after raising, so that a window
// manager that insists cannot start a storm.
constexpr qint64 kRaisePauseMs = 50;

// Raises the popups again when a window manager stacks one of its windows over them. Listens
// on Qt's own connection for the root's substructure events, which Qt does not ask for
// itself, and only while a popup is shown.
class TopKeeper : public QObject, public QAbstractNativeEventFilter {
public:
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

    void add(QWindow* window) {
        if (isOurs(xcb_window_t(window->winId())))
            return;
        m_windows.append(window);
        connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
            if (!visible)
                remove(window);
        });
        connect(window, &QObject::destroyed, this, [this] { remove(nullptr); });
        // Qt has raised it on the way to the map already; from now on others' moves count.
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
        bool above = false; // a managed window that may now lie above the popups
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

    void scheduleCheck() {
        if (m_check.isActive())
            return;
        const qint64 since = m_lastRaise.isValid() ? m_lastRaise.elapsed() : kRaisePauseMs;
        m_check.start(int(std::max<qint64>(0, kRaisePauseMs - since)));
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

// Whether a compositing manager runs: the owner of the _NET_WM_CM_Sn selection, asked once
// and then followed through XFixes, so a compositor started or stopped counts from the next
// popup on without a round trip for each.
class CompositorWatch : public QObject, public QAbstractNativeEventFilter {
public:
    explicit CompositorWatch(xcb_connection_t* c) : QObject(qApp), m_connection(c) {
        m_selection = atom("_NET_WM_CM_S0");
        const xcb_window_t root = firstScreen(c)->root;
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr);
        m_running = owner && owner->owner != XCB_WINDOW_NONE;
        free(owner);
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (!xfixes || !xfixes->present) {
            qCInfo(lcPopup, "X server without XFixes: whether a compositor runs is read once");
            return;
        }
        m_xfixesEvent = xfixes->first_event;
        free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr));
        xcb_xfixes_select_selection_input(c, root, m_selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool running() const { return m_running; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY)
            return false;
        const auto* n = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(e);
        if (n->selection != m_selection)
            return false;
        m_running = n->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                    n->owner != XCB_WINDOW_NONE;
        return true;
    }

private:
    xcb_connection_t* m_connection;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    uint8_t m_xfixesEvent = 0;
    bool m_running = false;
};

// Keeps Qt's idea of where a top-level window is equal to where the X server has it, checked
// each time the window comes into view. On a real ConfigureNotify Qt asks the server where
// the window is; asked while a window manager is taking a window in (reparented into a frame
// still at 0,0), the answer is the frame's passing place, and the manager, having put the
// window where it asked to be, sends nothing to correct it. Screen readers and magnifiers
// take their positions from Qt's.
class PositionKeeper : public QObject {
public:
    PositionKeeper(QWindow* window, xcb_connection_t* c) : QObject(window), m_connection(c) {}
    ~PositionKeeper() override {
        if (m_asked)
            xcb_discard_reply(m_connection, *m_asked);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Expose)
            return false;
        auto* window = static_cast<QWindow*>(watched);
        // Once per mapping: a window manager has placed the frame before it shows it.
        const bool cameIntoView = window->isExposed() && !m_exposed;
        m_exposed = window->isExposed();
        if (!cameIntoView)
            return false;
        // The answer is read once this exposure is painted: the first frame waits for no
        // round trip.
        if (m_asked)
            return false;
        const xcb_translate_coordinates_cookie_t asked = xcb_translate_coordinates(
            m_connection, xcb_window_t(window->winId()), firstScreen(m_connection)->root, 0, 0);
        m_asked = asked.sequence;
        QMetaObject::invokeMethod(this, [this, window, asked] {
            m_asked.reset();
            xcb_translate_coordinates_reply_t* t =
                xcb_translate_coordinates_reply(m_connection, asked, nullptr);
            if (!t)
                return;
            const QPoint at = (QPointF(t->dst_x, t->dst_y) / window->devicePixelRatio()).toPoint();
            free(t);
            // Asking for the place the window already has moves nothing but sets Qt's record.
            if (window->position() != at)
                window->setPosition(at);
        }, Qt::QueuedConnection);
        return false;
    }

private:
    xcb_connection_t* m_connection;
    bool m_exposed = false;
    std::optional<unsigned int> m_asked; // a question whose answer is not read yet
};

// Gives a still unmapped window `image` as its background, so the X server shows that
// picture the moment the window is mapped, before the program's first paint arrives.
void showAtMap(xcb_connection_t* c, xcb_window_t window, const QImage& image, bool translucent) {
    if (image.isNull())
        return;
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Qt gives an opaque window the screen's default visual (24 bits in 32-bit pixels) and a
    // translucent one an ARGB visual where there is one (32 bits, premultiplied).
    uint8_t depth = firstScreen(c)->root_depth;
    if (translucent) {
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        if (!g)
            return;
        depth = g->depth;
        free(g);
    }
    if ((depth != 24 && depth != 32) || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return;
    const QImage pixels = image.convertToFormat(depth == 32 ? QImage::Format_ARGB32_Premultiplied
                                                            : QImage::Format_RGB32);
    const auto bytes = uint32_t(pixels.sizeInBytes());
    if (bytes + 64 > uint64_t(xcb_get_maximum_request_length(c)) * 4)
        return;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, window, uint16_t(pixels.width()), uint16_t(pixels.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(pixels.width()),
                  uint16_t(pixels.height()), 0, 0, 0, depth, bytes, pixels.constBits());
    xcb_free_gc(c, gc);
    const uint32_t background = pixmap;
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXMAP, &background);
    // The window holds the pixmap for as long as it is its background.
    xcb_free_pixmap(c, pixmap);
}

class X11Platform;

class X11Surface : public PopupSurface {
public:
    X11Surface(QWidget* window, X11Platform& platform, bool panel = false)
        : PopupSurface(window), m_platform(platform), m_panel(panel) {}
    void prepare(QScreen* screen, const QRect& target,
                 const std::function<QImage()>& firstFrame) override;
    void shown() override;
    void placed(const QRect& target) override;
    void reveal(const placement::Reveal& r, const QRegion& visible) override;
    void takeKeyboard(bool returnToOutside) override;
    void returnKeyboard() override;
    void flagsChanged() override;

private:
    void markAsNotification();

    X11Platform& m_platform;
    // A panel: a dock rather than a notification to compositors and window lists.
    bool m_panel = false;
    quint32 m_returnFocusTo = 0;
};

class X11Platform : public PopupPlatform {
public:
    explicit X11Platform(xcb_connection_t* c)
        : m_connection(c), m_keeper(new TopKeeper(c)), m_compositor(new CompositorWatch(c)) {}

    QString name() const override { return QStringLiteral("xcb"); }
    Qt::WindowFlags windowFlags() const override {
        return PopupPlatform::windowFlags() | Qt::BypassWindowManagerHint;
    }
    std::unique_ptr<PopupSurface> surfaceFor(QWidget* window) override {
        return std::make_unique<X11Surface>(window, *this);
    }
    // Override-redirect as the popups: it stands where it is put at once, and takes and gives
    // back the input focus itself, whatever the window manager's focus rules.
    Qt::WindowFlags panelWindowFlags() const override {
        return PopupPlatform::panelWindowFlags() | Qt::BypassWindowManagerHint;
    }
    std::unique_ptr<PopupSurface> panelSurfaceFor(QWidget* window, Qt::Edge, int) override {
        return std::make_unique<X11Surface>(window, *this, true);
    }
    bool fadesShow() override { return m_compositor && m_compositor->running(); }
    QScreen* activeWindowScreen() override;
    void flush() override {
        if (m_flushPending)
            return;
        m_flushPending = true;
        if (m_flushHooked)
            return;
        // Before the event loop next waits: every popup that stepped on this animation tick
        // goes out in one write, with no wake-up of the loop for it.
        if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(qApp->thread())) {
            m_flushHooked = true;
            QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, qApp, [this] {
                if (std::exchange(m_flushPending, false))
                    xcb_flush(m_connection);
            });
            return;
        }
        m_flushPending = false;
        xcb_flush(m_connection);
    }
    // What a popup's window hears of: Qt's choice less property changes. No window manager
    // talks to an override-redirect window through its properties, and each opacity step
    // would otherwise come back to us as an event to wake up for.
    uint32_t popupEventMask(xcb_window_t window) {
        if (!m_popupMask) {
            xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
            if (!r)
                return 0;
            m_popupMask = r->your_event_mask & ~uint32_t(XCB_EVENT_MASK_PROPERTY_CHANGE);
            free(r);
        }
        return m_popupMask;
    }

    xcb_connection_t* connection() const { return m_connection; }
    TopKeeper* keeper() const { return m_keeper; }

private:
    xcb_connection_t* m_connection;
    QPointer<TopKeeper> m_keeper;
    QPointer<CompositorWatch> m_compositor;
    bool m_flushPending = false;
    bool m_flushHooked = false;
    uint32_t m_popupMask = 0;
};

QScreen* X11Platform::activeWindowScreen() {
    xcb_connection_t* c = m_connection;
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return nullptr;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, firstScreen(c)->root, active, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t window = XCB_WINDOW_NONE;
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 4)
        window = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    free(r);
    if (window == XCB_WINDOW_NONE)
        return nullptr;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!g)
        return nullptr;
    const QSize size(g->width, g->height);
    free(g);
    const std::optional<QPoint> at = rootPosition(window);
    if (!at)
        return nullptr;
    const QPoint centre = *at + QPoint(size.width() / 2, size.height() / 2);
    for (QScreen* s : QGuiApplication::screens()) {
        // Screens' native geometry: the root's pixels.
        const QRect native(s->geometry().topLeft(), s->geometry().size() * s->devicePixelRatio());
        if (native.contains(centre))
            return s;
    }
    return nullptr;
}

void X11Surface::markAsNotification() {
    const WId id = window()->winId();
    // First, so that Qt does not ask the server back for the states set below.
    if (const uint32_t mask = m_platform.popupEventMask(xcb_window_t(id)))
        xcb_change_window_attributes(m_platform.connection(), xcb_window_t(id), XCB_CW_EVENT_MASK,
                                     &mask);
    // A notification: no taskbar or pager entry, above other windows. Compositors and
    // window lists read these from the still unmapped window.
    if (m_panel)
        setAtoms(id, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    else
        setAtoms(id, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_NOTIFICATION"});
    setAtoms(id, "_NET_WM_STATE",
             {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"});
}

void X11Surface::flagsChanged() {
    // Qt writes the window type and event mask anew from the flags, ours lost.
    markAsNotification();
    m_platform.flush();
}

void X11Surface::prepare(QScreen*, const QRect&, const std::function<QImage()>& firstFrame) {
    QWidget* w = window();
    const WId id = w->winId();
    QWindow* handle = w->windowHandle();
    if (!handle->findChild<PositionKeeper*>(QString(), Qt::FindDirectChildrenOnly))
        handle->installEventFilter(new PositionKeeper(handle, m_platform.connection()));
    markAsNotification();
    // Qt paints a window only once the server reports it exposed; the server shows this
    // picture at the map itself, so a compositor's first frame already has the content.
    // Without a compositor nothing of the window shows before it is painted anyway.
    if (m_platform.fadesShow() && firstFrame)
        showAtMap(m_platform.connection(), xcb_window_t(id), firstFrame(),
                  w->testAttribute(Qt::WA_TranslucentBackground));
}

void X11Surface::shown() {
    QWidget* w = window();
    if (TopKeeper* keeper = m_platform.keeper())
        keeper->add(w->windowHandle());
    // Later exposures show only what is painted.
    const uint32_t none = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(m_platform.connection(), xcb_window_t(w->winId()),
                                 XCB_CW_BACK_PIXMAP, &none);
    m_platform.flush();
}

void X11Surface::placed(const QRect&) { m_platform.flush(); }

void X11Surface::reveal(const placement::Reveal& r, const QRegion& visible) {
    PopupSurface::reveal(r, visible);
    m_platform.flush();
}

void X11Surface::takeKeyboard(bool returnToOutside) {
    // The window manager does not handle the popup: it takes the X input focus itself, and
    // gives it back afterwards to whichever window of another program had it.
    const auto own = quint32(window()->winId());
    if (!returnToOutside)
        m_returnFocusTo = 0;
    else if (const quint32 had = inputFocus(); had != own)
        m_returnFocusTo = had;
    setInputFocus(own);
}

void X11Surface::returnKeyboard() {
    if (const quint32 to = std::exchange(m_returnFocusTo, 0))
        QTimer::singleShot(0, qApp, [to] { setInputFocus(to); });
}

} // namespace

std::unique_ptr<PopupPlatform> makePlatform() {
    xcb_connection_t* c = connection();
    if (!c)
        return nullptr;
    return std::make_unique<X11Platform>(c);
}

} // namespace popup::x11
