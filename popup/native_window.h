// SPDX-License-Identifier: MIT
#pragma once

#include <QWindow>

#include <initializer_list>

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

// The X window with the input focus, and giving it back; 0 / nothing off X11.
quint32 inputFocus();
void setInputFocus(quint32 window);

} // namespace popup::native
