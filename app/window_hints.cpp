// SPDX-License-Identifier: MIT
#include "window_hints.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#if QUORVEL_WITH_X11
#include "popup/x11/x11.h"

#include <xcb/xcb.h>
#endif

namespace windowhints {

namespace {

#if QUORVEL_WITH_X11

using Placed = std::function<void(const QMargins&)>;

// The answer takes one trip through the window manager; one that does not answer costs a
// moment.
constexpr int kAnswerWaitMs = 250;

std::optional<QMargins> readFrameExtents(xcb_connection_t* c, xcb_window_t window,
                                         xcb_atom_t extents) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> frame;
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        frame = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    free(r);
    return frame;
}

// Waits for the window manager to set _NET_FRAME_EXTENTS on the window: Qt hands every X
// event to the native filters, and the window's own property changes come with them.
class FrameAnswer : public QObject, public QAbstractNativeEventFilter {
public:
    FrameAnswer(QWidget* window, xcb_connection_t* c, xcb_atom_t extents, Placed placed)
        : QObject(window), m_connection(c), m_window(static_cast<xcb_window_t>(window->winId())),
          m_extents(extents), m_placed(std::move(placed)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        QTimer::singleShot(kAnswerWaitMs, this, [this] { answer({}); });
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (p->window == m_window && p->atom == m_extents &&
            p->state == XCB_PROPERTY_NEW_VALUE) {
            if (const std::optional<QMargins> frame =
                    readFrameExtents(m_connection, m_window, m_extents))
                // Out of the event handling before the window is shown.
                QTimer::singleShot(0, this, [this, f = *frame] { answer(f); });
        }
        return false;
    }

private:
    void answer(const QMargins& frame) {
        if (!m_placed)
            return;
        const Placed placed = std::exchange(m_placed, nullptr);
        deleteLater();
        placed(frame);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    xcb_atom_t m_extents;
    Placed m_placed;
};

void setMotifHints(xcb_connection_t* c, xcb_window_t window) {
    const xcb_atom_t motif = popup::x11::atom("_MOTIF_WM_HINTS");
    if (motif == XCB_ATOM_NONE)
        return;
    enum : uint32_t { Functions = 1, Decorations = 2 };
    enum : uint32_t { FuncMove = 4, FuncClose = 32 };
    enum : uint32_t { DecorBorder = 2, DecorTitle = 8, DecorMenu = 16 };
    const uint32_t hints[5] = {Functions | Decorations, FuncMove | FuncClose,
                               DecorBorder | DecorTitle | DecorMenu, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motif, motif, 32, 5, hints);
}

// A window manager runs when _NET_SUPPORTING_WM_CHECK on the root names a window that exists
// and names itself the same way; one left behind by a manager that has gone names a window
// that no longer exists. It answers a frame request only if _NET_SUPPORTED lists it.
bool frameRequestAnswered(xcb_connection_t* c, xcb_atom_t request) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t check = popup::x11::atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t supported = popup::x11::atom("_NET_SUPPORTED");
    if (request == XCB_ATOM_NONE || check == XCB_ATOM_NONE || supported == XCB_ATOM_NONE)
        return false;
    // Errors come back with the replies, not to Qt's event loop.
    const auto window = [c, check](xcb_window_t on) {
        xcb_generic_error_t* error = nullptr;
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, on, check, XCB_ATOM_WINDOW, 0, 1), &error);
        xcb_window_t named = XCB_WINDOW_NONE;
        if (r && r->format == 32 && xcb_get_property_value_length(r) == 4)
            named = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
        free(r);
        free(error);
        return named;
    };
    const xcb_get_property_cookie_t list =
        xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096);
    const xcb_window_t wm = window(root);
    bool listed = false;
    if (xcb_get_property_reply_t* r = xcb_get_property_reply(c, list, nullptr)) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
        const int n = r->format == 32 ? xcb_get_property_value_length(r) / 4 : 0;
        listed = std::find(atoms, atoms + n, request) != atoms + n;
        free(r);
    }
    return listed && wm != XCB_WINDOW_NONE && window(wm) == wm;
}

void requestFrameExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t request) {
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = request;
    xcb_send_event(c, 0, root->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
}

#endif

} // namespace

void prepare(QWidget* window, std::function<void(const QMargins& frame)> placed) {
#if QUORVEL_WITH_X11
    if (xcb_connection_t* c = popup::x11::connection()) {
        const auto id = static_cast<xcb_window_t>(window->winId()); // created, still unmapped
        popup::x11::prefetchAtoms({"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                                      "_MOTIF_WM_HINTS", "_NET_REQUEST_FRAME_EXTENTS",
                                      "_NET_FRAME_EXTENTS", "_NET_SUPPORTING_WM_CHECK",
                                      "_NET_SUPPORTED"});

        // No taskbar button: the window manager reads this state when the window is mapped.
        popup::x11::setAtoms(id, "_NET_WM_STATE", {"_NET_WM_STATE_SKIP_TASKBAR"}, true);
        // Window manager functions: move and close only, so no minimize or maximize button.
        setMotifHints(c, id);

        // Ask what frame the window manager will put around the window, so the whole framed
        // window can be centred before it first appears; with no manager that answers, there
        // is no frame to wait for.
        const xcb_atom_t request = popup::x11::atom("_NET_REQUEST_FRAME_EXTENTS");
        const xcb_atom_t extents = popup::x11::atom("_NET_FRAME_EXTENTS");
        if (extents != XCB_ATOM_NONE && frameRequestAnswered(c, request)) {
            requestFrameExtents(c, id, request);
            xcb_flush(c);
            new FrameAnswer(window, c, extents, std::move(placed));
            return;
        }
        xcb_flush(c);
    }
#else
    Q_UNUSED(window);
#endif
    placed({});
}

} // namespace windowhints
