// SPDX-License-Identifier: MIT
#include "wayland.h"

#include "wayland-layer_shell-client-protocol.h"

#include <wayland-client.h>

#include <cstring>

namespace popup::wayland {

LayerShell probeLayerShell() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return LayerShell::NoCompositor;
    bool offered = false;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
                *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry* registry = wl_display_get_registry(display);
    // The listener writes to the local `offered` through this pointer, which stays valid because
    // events are dispatched only in the round trip below.
    wl_registry_add_listener(registry, &listener, &offered);
    // Globals arrive as events, so `offered` means nothing before this returns. A negative result
    // is a failed connection, reported as NoCompositor and not as Absent.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered)
        return LayerShell::NoCompositor;
    return offered ? LayerShell::Offered : LayerShell::Absent;
}

} // namespace popup::wayland
