// SPDX-License-Identifier: MIT
#include "frame_watch.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// Records what happens to the windows of an X display, with times, and offers queries and small
// window operations beside that. A background thread reads events from one connection and writes
// them into per-window records, which the reading methods copy or sum up under a mutex. A second
// connection carries the callers' own requests, so these do not mix with the event stream. start()
// opens both connections and launches the thread; stop() joins the thread before closing them.
// Recorded times are steady-clock nanoseconds counted from start(), so they can be compared with
// nowNs().
qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The atom is created if the server does not know it yet. 0 means the request failed. xcb replies
// are allocated with malloc and belong to the caller, hence the free() here and after the other
// replies.
quint32 internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const quint32 atom = r ? r->atom : 0;
    std::free(r);
    return atom;
}

} // namespace

FrameWatch::~FrameWatch() { stop(); }

// An empty `display` leaves the choice to the DISPLAY variable. `details` adds opacity, shape and
// colour records, which cost extra requests per window.
bool FrameWatch::start(const QByteArray& display, QString* error, bool details) {
    m_details = details;
    const char* name = display.isEmpty() ? nullptr : display.constData();
    m_events = xcb_connect(name, nullptr);
    m_queries = xcb_connect(name, nullptr);
    // xcb_connect() never returns null, so failure has to be asked for. Even a failed connection
    // must be released, which stop() does.
    if (xcb_connection_has_error(m_events) || xcb_connection_has_error(m_queries)) {
        *error = QStringLiteral("cannot connect to the X server %1").arg(QString::fromLatin1(display));
        return false;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_events)).data->root;
    m_opacityAtom = internAtom(m_events, "_NET_WM_WINDOW_OPACITY");
    // Extension events get their numbers from the server at run time. m_shapeEvent is set only if
    // the extension is there, and a negative value elsewhere means no shape events.
    if (const xcb_query_extension_reply_t* shape = xcb_get_extension_data(m_events, &xcb_shape_id);
        shape && shape->present)
        m_shapeEvent = shape->first_event + XCB_SHAPE_NOTIFY;
    // Selecting this on the root reports its children being created, mapped, unmapped, moved and
    // reparented.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_events, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_events);
    // Must come before the thread starts, because run() stamps events relative to it.
    m_startNs = steadyNs();
    m_thread = std::thread([this] { run(); });
    return true;
}

void FrameWatch::stop() {
    // The thread sees this flag after its current event or its poll of at most 10 ms. It has to be
    // joined before the connections close, since it uses m_events until it returns. A second call
    // finds nothing to join and null connections.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (xcb_connection_t** c : {&m_events, &m_queries}) {
        if (*c)
            xcb_disconnect(*c);
        *c = nullptr;
    }
}

qint64 FrameWatch::nowNs() const { return steadyNs() - m_startNs; }

// Returns a copy taken under the lock, so the caller can walk it while the thread goes on
// recording.
std::map<quint32, WatchedWindow> FrameWatch::windows() const {
    std::lock_guard lock(m_mutex);
    return m_windows;
}

// An unknown id gives a default WatchedWindow, the same as one for which nothing was recorded.
WatchedWindow FrameWatch::window(quint32 id) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_windows.find(id);
    return it == m_windows.end() ? WatchedWindow{} : it->second;
}

int FrameWatch::maps() const { return total(&WatchedWindow::maps); }
int FrameWatch::unmaps() const { return total(&WatchedWindow::unmaps); }

// Takes the counter as a member pointer, so maps() and unmaps() share one locked sum over all
// recorded windows.
int FrameWatch::total(int WatchedWindow::*count) const {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& [id, w] : m_windows)
        n += w.*count;
    return n;
}

// Called by run() for each new child of the root. The window may already be gone by then; the X
// error this causes arrives as an event of type 0, which run() drops.
void FrameWatch::watch(quint32 window) {
    const uint32_t mask = m_details ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY
                                    : XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_events, window, XCB_CW_EVENT_MASK, &mask);
    if (m_shapeEvent >= 0 && m_details)
        xcb_shape_select_input(m_events, window, 1);
    xcb_flush(m_events);
    std::lock_guard lock(m_mutex);
    // Leaves an existing record untouched.
    m_windows.try_emplace(window);
}

// A missing or malformed property reads as 0xFFFFFFFF, which is fully opaque. This waits for a
// reply on the event connection; events that arrive meanwhile stay queued in xcb for run().
quint32 FrameWatch::readOpacity(quint32 window) const {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        m_events, xcb_get_property(m_events, 0, window, m_opacityAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    quint32 value = 0xFFFFFFFFu;
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 4)
        std::memcpy(&value, xcb_get_property_value(r), 4);
    std::free(r);
    return value;
}

// Counts the distinct colours in the middle row, so a window filled with one flat colour gives 1.
// For a height of 41 the row read is 20. The result is 0 if the geometry or the image cannot be
// had, for example because the window has gone.
int FrameWatch::rowColours(quint32 window) const {
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(m_events, xcb_get_geometry(m_events, window), nullptr);
    if (!g)
        return 0;
    const uint16_t width = g->width;
    const int16_t middle = int16_t(g->height / 2);
    std::free(g);
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        m_events,
        xcb_get_image(m_events, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, middle, width, 1, ~0u),
        nullptr);
    std::vector<quint32> seen;
    if (r) {
        const auto* px = reinterpret_cast<const quint32*>(xcb_get_image_data(r));
        // Takes four bytes per pixel and ignores the top one, which holds no colour in a 24-bit
        // visual.
        for (int i = 0; i < xcb_get_image_data_length(r) / 4; ++i)
            if (std::find(seen.begin(), seen.end(), px[i] & 0xFFFFFFu) == seen.end())
                seen.push_back(px[i] & 0xFFFFFFu);
    }
    std::free(r);
    return int(seen.size());
}

void FrameWatch::run() {
    pollfd fd{xcb_get_file_descriptor(m_events), POLLIN, 0};
    while (!m_stop) {
        // The queue is emptied before poll() is called, because xcb may have read events off the
        // socket already and poll() would not report those. The 10 ms limit keeps m_stop checked
        // when nothing happens.
        xcb_generic_event_t* e = xcb_poll_for_event(m_events);
        if (!e) {
            if (xcb_connection_has_error(m_events))
                return;
            poll(&fd, 1, 10);
            continue;
        }
        // The time at which the event is taken from the queue, not when the server made it. It is
        // read before any further requests, so the opacity and colour readings below do not delay
        // this event's own stamp.
        const qint64 now = nowNs();
        // The top bit marks events sent by a client, so it is masked off: a sent client message
        // arrives as 161 (33 + 128) and is handled as 33.
        switch (e->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            auto* c = reinterpret_cast<xcb_create_notify_event_t*>(e);
            if (c->parent == m_root)
                watch(c->window);
            break;
        }
        case XCB_MAP_NOTIFY: {
            auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
            // A child of the root is reported through the root (which hears of it even
            // before this watch selects the window's own events), any other through itself.
            bool first = false;
            {
                std::lock_guard lock(m_mutex);
                const auto it = m_windows.find(m->window);
                // A mapped child of the root is reported twice, once to the root and once to the
                // window itself. Exactly one copy passes here, so one map counts once.
                if (it == m_windows.end() || (m->event == m_root) != it->second.rootChild)
                    break;
                first = it->second.mappedNs < 0;
            }
            // Read without the lock, as both wait for the server and would hold up readers. The
            // record is looked up afresh afterwards. Without details both stay 0, which then means
            // "not read" and not "transparent".
            const quint32 opacity = first && m_details ? readOpacity(m->window) : 0;
            const int colours = first && m_details ? rowColours(m->window) : 0;
            std::lock_guard lock(m_mutex);
            if (auto it = m_windows.find(m->window); it != m_windows.end()) {
                // The first map alone sets these fields; later ones add to the list and the count.
                if (it->second.mappedNs < 0) {
                    it->second.mappedNs = now;
                    it->second.opacityAtMap = opacity;
                    it->second.coloursAtMap = colours;
                }
                it->second.mapNs.push_back(now);
                ++it->second.maps;
            }
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
            std::lock_guard lock(m_mutex);
            // Decides which copy of later map events counts. Once a window manager has put the
            // window into a frame, its events no longer come through the root.
            if (auto it = m_windows.find(r->window); it != m_windows.end() && r->event == r->window)
                it->second.rootChild = r->parent == m_root;
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            auto* u = reinterpret_cast<xcb_unmap_notify_event_t*>(e);
            std::lock_guard lock(m_mutex);
            // Takes the window's own copy and leaves out the root's, so one unmap is not counted
            // twice.
            if (auto it = m_windows.find(u->window); it != m_windows.end() && u->event == u->window) {
                ++it->second.unmaps;
                it->second.unmapNs.push_back(now);
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
            if (c->event != c->window)
                break; // the root's copy of a child's event
            std::lock_guard lock(m_mutex);
            // The server gives x and y relative to the parent, so for a window inside a frame they
            // are not screen positions. rootGeometry() translates those.
            if (auto it = m_windows.find(c->window); it != m_windows.end())
                it->second.geometry.push_back({now, QRect(c->x, c->y, c->width, c->height)});
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            // Only messages sent to the root reach this client (sent events carry 0x80).
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            if (m->response_type & 0x80) {
                std::lock_guard lock(m_mutex);
                ++m_rootMessages[m->type];
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            if (p->atom != m_opacityAtom)
                break;
            // The event does not carry the value, so it has to be fetched. If the property is set
            // to A and then B before the first fetch, both entries show B. Removing the property
            // counts as going back to opaque.
            const quint32 value =
                p->state == XCB_PROPERTY_DELETE ? 0xFFFFFFFFu : readOpacity(p->window);
            std::lock_guard lock(m_mutex);
            if (auto it = m_windows.find(p->window); it != m_windows.end())
                it->second.opacity.push_back({now, value});
            break;
        }
        default:
            // This number is known only at run time, so it cannot be a case label. Only the
            // bounding shape, the window's outline, is recorded.
            if (m_shapeEvent >= 0 && (e->response_type & 0x7f) == m_shapeEvent) {
                auto* s = reinterpret_cast<xcb_shape_notify_event_t*>(e);
                if (s->shape_kind != XCB_SHAPE_SK_BOUNDING)
                    break;
                std::lock_guard lock(m_mutex);
                if (auto it = m_windows.find(s->affected_window); it != m_windows.end())
                    it->second.shape.push_back({now, QRect(s->extents_x, s->extents_y,
                                                           s->extents_width, s->extents_height)});
            }
            break;
        }
        // The cases leave the switch with break so that they reach this; a return or continue
        // inside one would leak the event.
        std::free(e);
    }
}

// Finds the earliest map at or after `sinceNs` over all windows. With maps at 40, 60 and 70 and
// `sinceNs` 50 it gives the window mapped at 60. {0, -1} means there was none.
std::pair<quint32, qint64> FrameWatch::firstMapAfter(qint64 sinceNs) const {
    std::lock_guard lock(m_mutex);
    std::pair<quint32, qint64> best{0, -1};
    for (const auto& [id, w] : m_windows)
        for (qint64 t : w.mapNs)
            if (t >= sinceNs && (best.second < 0 || t < best.second))
                best = {id, t};
    return best;
}

// Maps less unmaps, so a window shown twice and hidden once counts as 1. Destroying a mapped
// window unmaps it first, which brings the count down as well.
int FrameWatch::openWindows() const {
    std::lock_guard lock(m_mutex);
    int open = 0;
    for (const auto& [id, w] : m_windows)
        open += w.maps - w.unmaps;
    return open;
}

// `before` must hold the whole screen row by row, as rootPixels() returns it for the full screen
// area. The result is -1 for an area off the screen, a `before` of the wrong size, or no change in
// time.
qint64 FrameWatch::firstChange(QRect area, const std::vector<quint32>& before, QSize screen,
                               int timeoutMs) const {
    area &= QRect(QPoint(0, 0), screen);
    if (area.isEmpty() || before.size() != size_t(screen.width()) * size_t(screen.height()))
        return -1;
    const qint64 end = nowNs() + qint64(timeoutMs) * 1000000;
    while (nowNs() < end) {
        const std::vector<quint32> now = rootPixels(area);
        // Taken once the image is in, so the change happened at this time or earlier.
        const qint64 at = nowNs();
        // An empty result from a failed grab is not compared; the loop tries again.
        if (now.size() == size_t(area.width()) * size_t(area.height()))
            for (int y = 0; y < area.height(); ++y)
                for (int x = 0; x < area.width(); ++x)
                    if (now[size_t(y * area.width() + x)] !=
                        before[size_t((area.y() + y) * screen.width() + area.x() + x)])
                        return at;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

// A failed read gives 0, the same as a black pixel.
quint32 FrameWatch::rootPixel(QPoint at) const {
    const std::vector<quint32> one = rootPixels(QRect(at, QSize(1, 1)));
    return one.empty() ? 0 : one.front();
}

// `area` must lie within the screen, or the server refuses the request and the result is empty.
// Pixels come row by row with the top byte cleared, so that two grabs can be compared directly.
std::vector<quint32> FrameWatch::rootPixels(QRect area) const {
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        m_queries,
        xcb_get_image(m_queries, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(area.x()),
                      int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr);
    std::vector<quint32> pixels;
    const size_t count = size_t(area.width()) * size_t(area.height());
    if (r && size_t(xcb_get_image_data_length(r)) >= count * 4) {
        pixels.resize(count);
        std::memcpy(pixels.data(), xcb_get_image_data(r), count * 4);
        for (quint32& p : pixels)
            p &= 0xFFFFFFu;
    }
    std::free(r);
    return pixels;
}

QRect FrameWatch::rootGeometry(quint32 id) const {
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(m_queries, xcb_get_geometry(m_queries, id), nullptr);
    // Translates the window's own origin, which works at any depth. A window at (5, 30) in a
    // borderless frame at (100, 200) is reported at (105, 230). If either request fails the result
    // is a null rectangle.
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        m_queries, xcb_translate_coordinates(m_queries, id, m_root, 0, 0), nullptr);
    QRect rect;
    if (g && t)
        rect = QRect(t->dst_x, t->dst_y, g->width, g->height);
    std::free(g);
    std::free(t);
    return rect;
}

// By convention a compositing manager owns this selection for as long as it runs. The name ends in
// the screen number, so this asks about screen 0.
bool FrameWatch::compositing() const {
    const quint32 selection = internAtom(m_queries, "_NET_WM_CM_S0");
    xcb_get_selection_owner_reply_t* r = xcb_get_selection_owner_reply(
        m_queries, xcb_get_selection_owner(m_queries, selection), nullptr);
    const bool owned = r && r->owner != XCB_NONE;
    std::free(r);
    return owned;
}

int FrameWatch::rootMessages(const char* type) const {
    // Looked up before locking, so the thread is not held up while the server answers.
    const quint32 a = atom(type);
    std::lock_guard lock(m_mutex);
    const auto it = m_rootMessages.find(a);
    return it == m_rootMessages.end() ? 0 : it->second;
}

quint32 FrameWatch::atom(const char* name) const { return internAtom(m_queries, name); }

// The server lists children from bottom to top, so the last entry is the topmost window. The list
// includes unmapped windows and is empty if the query fails.
std::vector<quint32> FrameWatch::stackingOrder() const {
    std::vector<quint32> order;
    xcb_query_tree_reply_t* r =
        xcb_query_tree_reply(m_queries, xcb_query_tree(m_queries, m_root), nullptr);
    if (r) {
        const xcb_window_t* children = xcb_query_tree_children(r);
        order.assign(children, children + xcb_query_tree_children_length(r));
    }
    std::free(r);
    return order;
}

// Climbs from parent to parent until the next step would be the root. For a window in a window
// manager's frame the result is the frame. It is 0 for the root itself, for a window that has gone
// and for nesting deeper than 16 levels.
quint32 FrameWatch::topLevelOf(quint32 window) const {
    for (int depth = 0; window && depth < 16; ++depth) {
        xcb_query_tree_reply_t* r =
            xcb_query_tree_reply(m_queries, xcb_query_tree(m_queries, window), nullptr);
        const quint32 parent = r ? r->parent : 0;
        std::free(r);
        if (!parent || parent == m_root)
            return parent ? window : 0;
        window = parent;
    }
    return 0;
}

bool FrameWatch::overrideRedirect(quint32 window) const {
    xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(
        m_queries, xcb_get_window_attributes(m_queries, window), nullptr);
    const bool yes = r && r->override_redirect;
    std::free(r);
    return yes;
}

// Viewable means that the window and all its ancestors are mapped; it may still be covered by
// others.
bool FrameWatch::viewable(quint32 window) const {
    xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(
        m_queries, xcb_get_window_attributes(m_queries, window), nullptr);
    const bool yes = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return yes;
}

// Holds if no viewable window is stacked above, whether or not they overlap. Only children of the
// root are in the list, so pass a framed window through topLevelOf() first, otherwise the answer
// is false.
bool FrameWatch::onTop(quint32 window) const {
    const std::vector<quint32> order = stackingOrder();
    const auto at = std::find(order.begin(), order.end(), window);
    return at != order.end() &&
           std::none_of(at + 1, order.end(), [this](quint32 w) { return viewable(w); });
}

// The id is chosen on the client side, so it is returned before the server has dealt with the
// request. The window belongs to the query connection and goes away when stop() closes that. Width
// and height must not be 0, which X rejects.
quint32 FrameWatch::createWindow(QRect rect, bool map) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_queries)).data;
    const xcb_window_t w = xcb_generate_id(m_queries);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(m_queries, XCB_COPY_FROM_PARENT, w, m_root, int16_t(rect.x()),
                      int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    if (map)
        xcb_map_window(m_queries, w);
    xcb_flush(m_queries);
    return w;
}

void FrameWatch::destroyWindow(quint32 window) {
    xcb_destroy_window(m_queries, window);
    xcb_flush(m_queries);
}

// If a window manager redirects requests for children of the root, this reaches it as a request
// that it may grant or not.
void FrameWatch::raise(quint32 window) {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_queries, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(m_queries);
}

void FrameWatch::sendToRoot(quint32 window, const char* type, std::vector<quint32> data) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom(type);
    // A 32-bit client message carries exactly five values, so shorter data is filled up with zeros
    // and longer data is cut.
    data.resize(5);
    std::copy(data.begin(), data.end(), ev.data.data32);
    // Window managers listen on the root with these masks. This watch selects substructure events
    // there too, so rootMessages() also counts what is sent from here.
    xcb_send_event(m_queries, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(m_queries);
}

// `rgb` is used as the raw pixel value of a small tile that the server repeats over the root.
void FrameWatch::setWallpaper(quint32 rgb) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_queries)).data;
    // Owned by this connection, so it lasts as long as the watch.
    const xcb_pixmap_t pixmap = xcb_generate_id(m_queries);
    xcb_create_pixmap(m_queries, screen->root_depth, pixmap, m_root, 8, 8);
    const xcb_gcontext_t gc = xcb_generate_id(m_queries);
    const uint32_t foreground[] = {rgb};
    xcb_create_gc(m_queries, gc, pixmap, XCB_GC_FOREGROUND, foreground);
    const xcb_rectangle_t all{0, 0, 8, 8};
    xcb_poly_fill_rectangle(m_queries, pixmap, gc, 1, &all);
    xcb_free_gc(m_queries, gc);
    const uint32_t background[] = {pixmap};
    xcb_change_window_attributes(m_queries, m_root, XCB_CW_BACK_PIXMAP, background);
    // A new background is not painted by itself, so the root is cleared. Zero width and height
    // mean the whole window.
    xcb_clear_area(m_queries, 1, m_root, 0, 0, 0, 0);
    // Programs that draw the wallpaper themselves look for its pixmap under these names.
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
        xcb_change_property(m_queries, XCB_PROP_MODE_REPLACE, m_root, atom(name), XCB_ATOM_PIXMAP, 32, 1,
                            &pixmap);
    xcb_flush(m_queries);
}

// Rectangles are relative to the window's origin. A window without a shape of its own gives one
// rectangle covering it; an empty list means an empty shape or a failed request.
std::vector<QRect> FrameWatch::shapeRectangles(quint32 window) const {
    std::vector<QRect> out;
    xcb_shape_get_rectangles_reply_t* r = xcb_shape_get_rectangles_reply(
        m_queries, xcb_shape_get_rectangles(m_queries, window, XCB_SHAPE_SK_BOUNDING), nullptr);
    if (r) {
        const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r); ++i)
            out.emplace_back(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    }
    std::free(r);
    return out;
}

// Replaces the old value. An empty `values` leaves a property of length zero and does not delete
// it.
void FrameWatch::setProperty(quint32 window, const char* name, const char* type,
                             const std::vector<quint32>& values) {
    xcb_change_property(m_queries, XCB_PROP_MODE_REPLACE, window, atom(name), atom(type), 32,
                        uint32_t(values.size()), values.data());
    xcb_flush(m_queries);
}
