// SPDX-License-Identifier: MIT
#pragma once

// The application's X connection and the atoms asked of it, for the popups' X11 surface and
// for programs that set their own windows' hints (the demo's main window).

#include "popup/popup_internal.h"

#include <QPoint>
#include <QWindow>

#include <initializer_list>
#include <memory>
#include <optional>

struct xcb_connection_t;

namespace popup {
class PopupPlatform;
}

namespace popup::x11 {

// The application's X connection, or null when Qt does not run on xcb.
QUORVEL_POPUP_INTERNAL xcb_connection_t* connection();
// An atom by name, asked of the server once per run; 0 off X11 or when unknown.
QUORVEL_POPUP_INTERNAL quint32 atom(const char* name);
// Asks for several atoms in one round trip, so that atom() then knows them.
QUORVEL_POPUP_INTERNAL void prefetchAtoms(std::initializer_list<const char*> names);

// Replaces (or adds to) a window's list of atoms, such as _NET_WM_WINDOW_TYPE or
// _NET_WM_STATE, before the window is mapped.
QUORVEL_POPUP_INTERNAL void setAtoms(WId window, const char* property, std::initializer_list<const char*> atoms,
                                   bool append = false);

// The X window with the input focus (0 for none or the root), and giving it to a window.
quint32 inputFocus();
void setInputFocus(quint32 window);

// Where the X server has a window: its top-left corner in root coordinates, in native
// pixels; none once the window has gone.
std::optional<QPoint> rootPosition(WId window);

// The popups' platform on X11: override-redirect windows kept on top.
std::unique_ptr<PopupPlatform> makePlatform();

} // namespace popup::x11
