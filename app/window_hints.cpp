// SPDX-License-Identifier: MIT
#include "window_hints.h"

#include "popup/native_window.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <optional>
#include <utility>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define QUORVEL_HAVE_XCB 1
#endif

namespace windowhints {

namespace {

#ifdef QUORVEL_HAVE_XCB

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
    const xcb_atom_t motif = popup::native::atom("_MOTIF_WM_HINTS");
    if (motif == XCB_ATOM_NONE)
        return;
    enum : uint32_t { Functions = 1, Decorations = 2 };
    enum : uint32_t { FuncMove = 4, FuncClose = 32 };
    enum : uint32_t { DecorBorder = 2, DecorTitle = 8, DecorMenu = 16 };
    const uint32_t hints[5] = {Functions | Decorations, FuncMove | FuncClose,
                               DecorBorder | DecorTitle | DecorMenu, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motif, motif, 32, 5, hints);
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
#ifdef QUORVEL_HAVE_XCB
    if (xcb_connection_t* c = popup::native::connection()) {
        const auto id = static_cast<xcb_window_t>(window->winId()); // created, still unmapped

        // No taskbar button: the window manager reads this state when the window is mapped.
        popup::native::setAtoms(id, "_NET_WM_STATE", {"_NET_WM_STATE_SKIP_TASKBAR"}, true);
        // Window manager functions: move and close only, so no minimize or maximize button.
        setMotifHints(c, id);

        // Ask what frame the window manager will put around the window, so the whole framed
        // window can be centred before it first appears.
        const xcb_atom_t request = popup::native::atom("_NET_REQUEST_FRAME_EXTENTS");
        const xcb_atom_t extents = popup::native::atom("_NET_FRAME_EXTENTS");
        if (request != XCB_ATOM_NONE)
            requestFrameExtents(c, id, request);
        xcb_flush(c);
        if (extents != XCB_ATOM_NONE) {
            new FrameAnswer(window, c, extents, std::move(placed));
            return;
        }
    }
#endif
    placed({});
}

} // namespace windowhints
