#pragma once

#include <QWindow>

#include <initializer_list>
#include <optional>

struct xcb_connection_t;

namespace popup::native {

// The application's X connection, or null off X11 (the offscreen platform has none).
xcb_connection_t* connection();
// An atom by name, asked of the server once per run; 0 off X11 or when unknown.
quint32 atom(const char* name);

// Sends what is queued for the window system now. Qt leaves property and geometry
// requests in the X connection's buffer until other traffic flushes it, so an animation
// step could otherwise reach the screen frames late, or all at once at the end.
void flush();

// Replaces (or adds to) a window's list of atoms, such as _NET_WM_WINDOW_TYPE or
// _NET_WM_STATE, before the window is mapped. Does nothing off X11.
void setAtoms(WId window, const char* property, std::initializer_list<const char*> atoms,
              bool append = false);

// Where the X server has a window: its top-left corner in root coordinates, in native
// pixels; none off X11 or once the window has gone.
std::optional<QPoint> rootPosition(WId window);

// Keeps Qt's idea of where a top-level window is equal to where the X server has it, checked
// each time the window comes into view. On a real ConfigureNotify Qt asks the server where
// the window is; asked while the window manager is taking the window in (reparented into a
// frame still at 0,0), the answer is the frame's passing place, and the manager, having put
// the window where it asked to be, sends nothing to correct it. Screen readers and
// magnifiers take their positions from Qt's.
void keepPositionTrue(QWindow* window);

} // namespace popup::native
