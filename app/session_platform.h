// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Popups are placed at exact screen positions and the window asks for no taskbar button;
// a native Wayland client can do neither. In a Wayland session the program runs through
// XWayland unless the user chose a platform.
namespace sessionplatform {

// The platform list to give Qt, or empty to leave Qt's own choice. `chosen` is
// QT_QPA_PLATFORM; `sessionType` and `waylandDisplay` are XDG_SESSION_TYPE and
// WAYLAND_DISPLAY.
QByteArray choose(const QByteArray& chosen, const QByteArray& sessionType,
                  const QByteArray& waylandDisplay);

// Applies choose() to this process's environment; call before the application object.
void apply();

} // namespace sessionplatform
