// SPDX-License-Identifier: MIT
#pragma once

#include <QWindow>

#include <initializer_list>
#include <optional>

class QImage;
struct xcb_connection_t;

namespace popup::native {

// The application's X connection, or null off X11 (the offscreen platform has none).
xcb_connection_t* connection();
// An atom by name, asked of the server once per run; 0 off X11 or when unknown.
quint32 atom(const char* name);
// Asks for several atoms in one round trip, so that atom() then knows them.
void prefetchAtoms(std::initializer_list<const char*> names);

// Sends what is queued for the window system once this pass of the event loop is done: one
// write for every popup that stepped on the same animation tick. Qt leaves property and
// geometry requests in the X connection's buffer until other traffic flushes it, so an
// animation step could otherwise reach the screen frames late, or all at once at the end.
void flush();

// Replaces (or adds to) a window's list of atoms, such as _NET_WM_WINDOW_TYPE or
// _NET_WM_STATE, before the window is mapped. Does nothing off X11.
void setAtoms(WId window, const char* property, std::initializer_list<const char*> atoms,
              bool append = false);

// The X window with the input focus, and giving it back; 0 / nothing off X11.
quint32 inputFocus();
void setInputFocus(quint32 window);

// True on X11, where a notification window bypasses the window manager (override-redirect,
// as tooltips and notification servers do): mapped at once, never framed, never restacked
// below a window the manager raises. Elsewhere the window manager or compositor places it.
bool bypassesWindowManager();

// Whether a compositing manager runs on the screen, as last seen: each call reads the answer
// to the question the call before sent, and asks again, so only the first call waits for
// the server. True off X11.
bool compositing();

// Gives a still unmapped window `image` as its background, so the X server shows that
// picture the moment the window is mapped, before the program's first paint arrives.
// contentShown() drops it once mapped, so later exposures show only what is painted.
void showAtMap(WId window, const QImage& image);
void contentShown(WId window);

// Keeps a shown override-redirect window above the windows a window manager stacks: when a
// managed window is mapped or restacked above it, it raises itself again. The window leaves
// this care when it is hidden or destroyed. Does nothing off X11.
void keepOnTop(QWindow* window);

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
