// SPDX-License-Identifier: MIT
#include "session_platform.h"

#include "popup/popup_surface.h"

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
    if (platform.isEmpty())
        return;
    qputenv("QT_QPA_PLATFORM", platform);
    // The window needs X11 wherever it runs; where the compositor has no layer surfaces the
    // popups could not do without it either.
    if (popup::probeLayerShell() == popup::LayerShell::Absent)
        qInfo("the Wayland compositor offers no layer surfaces (zwlr_layer_shell_v1): the demo "
              "and its popups go through XWayland");
}

} // namespace sessionplatform
