// SPDX-License-Identifier: MIT
#pragma once

// Popups as layer surfaces of a Wayland compositor (zwlr_layer_shell_v1), and the question
// whether the compositor offers them, asked before a program picks its Qt platform.

#include "popup/popup_surface.h"

#include <QMargins>
#include <QRect>

#include <cstdint>
#include <memory>

namespace popup::wayland {

// Asks the compositor that WAYLAND_DISPLAY names, over a connection of its own that is closed
// again, whether it offers layer surfaces. Needs no application object.
LayerShell probeLayerShell();

// The edges a layer surface is anchored to (the protocol's bits: top 1, bottom 2, left 4,
// right 8) and its distances from them.
struct Anchoring {
    uint32_t anchor = 0;
    QMargins margins;
    bool operator==(const Anchoring&) const = default;
};

// How a popup at `target` within `area` (an output, in the same coordinates) is anchored so
// that it keeps its place on any output: to the nearer edge on each axis, at its distance
// from it; an axis on which it stands in the middle is left to the compositor to centre.
Anchoring anchoringFor(const QRect& target, const QRect& area);

// The popups' platform on the wayland Qt platform when the compositor offers layer surfaces;
// null (said once in the log) when it does not.
std::unique_ptr<PopupPlatform> makePlatform();

} // namespace popup::wayland
