// SPDX-License-Identifier: MIT
#include "session_platform.h"

#include <QtGlobal>

namespace sessionplatform {

QByteArray choose(const QByteArray& chosen, const QByteArray& sessionType,
                  const QByteArray& waylandDisplay) {
    if (!chosen.isEmpty())
        return {};
    if (sessionType != "wayland" && waylandDisplay.isEmpty())
        return {};
    // Wayland stays as the fallback: a session without XWayland still gets a window, with
    // popups wherever the compositor puts them.
    return QByteArrayLiteral("xcb;wayland");
}

void apply() {
    const QByteArray platform =
        choose(qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

} // namespace sessionplatform
