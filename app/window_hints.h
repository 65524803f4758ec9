// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>

#include <functional>

class QWidget;

// What the main window asks of an X11 window manager before it is first mapped.
namespace windowhints {

// No taskbar button, move and close only, and a request for the frame the window manager
// will add. `placed` gets that frame once the window manager has set it, or an empty one
// when it has not answered after a moment; an empty one at once off X11 and when no window
// manager runs that answers such a request. It is not called once the window is gone.
void prepare(QWidget* window, std::function<void(const QMargins& frame)> placed);

} // namespace windowhints
