// SPDX-License-Identifier: MIT
#pragma once

#include "popup_options.h"

#include <QList>
#include <QRect>
#include <QSize>

#include <functional>

// Size and place of a popup, as pure functions over rectangles (logical pixels).
namespace popup::placement {

// Distance kept from the edges of the work area, and between popups kept apart.
inline constexpr int kMargin = 8;
inline constexpr int kGap = 6;

struct SizeRule {
    QSize minimum;
    QSize maximum;     // the work area less its margins
    int defaultWidth;  // used when the width is 0 and the popup does not size itself
};

// The popup's size. With autoSize the content's natural width and its height at that width
// grow by `size`; otherwise `size` is the size, 0 meaning "default width" or "as tall as the
// content". The result always lies within rule.minimum..rule.maximum.
QSize resolveSize(bool autoSize, QSize size, int naturalWidth,
                  const std::function<int(int)>& heightForWidth, const SizeRule& rule);

// The work area less the margin kept from its edges.
QRect innerArea(const QRect& workArea, int margin = kMargin);

// Moves `r` the least so that it lies fully inside `area` (a rectangle larger than the
// area keeps its top-left corner at the area's).
QRect keepInside(QRect r, const QRect& area);

// The rectangle of a popup of `size` at `location` inside `workArea`. A manual position is
// measured from the work area's top-left.
QRect place(const QRect& workArea, QSize size, PopupLocation location, QPoint manual,
            int margin = kMargin);

// Moves `candidate` away from the work-area edge it sits nearest to, horizontally or
// vertically, until it overlaps none of `shown`; when the area is
// full in that direction it starts a new column (vertical) or row (horizontal). If no free
// place exists the candidate is returned unchanged, so a popup never leaves the screen.
// `gap` is kept between the candidate and each of `shown`.
QRect avoidOverlap(const QRect& candidate, const QRect& workArea, const QList<QRect>& shown,
                   PreventOverlay preventOverlay, int gap = kGap, int margin = kMargin);

// One popup of a screen's stack: where it stands, where it would stand alone (its place by
// location), and whether it keeps its place whatever the others do (dragged there, put at a
// position, or not kept clear of the others); the others go round one that does.
struct Stacked {
    QRect current;
    QRect home;
    bool keepsPlace = false;
    PreventOverlay preventOverlay = PreventOverlay::Vertical;
    int gap = kGap; // kept from the popups before it
    int margin = kMargin; // kept from the work area's edges
};

// Where each popup of one screen's stack stands once the stack has changed (one went, grew
// or shrank), oldest first: each takes the first free place from its home, past the older
// ones, so a stack never keeps a hole; one that finds no free place stays where it is.
QList<QRect> closeUp(const QList<Stacked>& stack, const QRect& workArea);

// How a popup of `full` size shows when `shown` (0..1) of it is in view. A fade changes the
// whole window's opacity; a scroll comes in from the left, right, top or bottom edge: the
// visible part grows from that edge and the content slides in with its leading edge. The
// window itself keeps its place and size, so no frame waits on the window manager.
constexpr bool scrolls(FadeInStyle style) {
    return style >= FadeInStyle::ScrollLeftToRight && style <= FadeInStyle::ScrollBottomToTop;
}

struct Reveal {
    QRect visible;        // in window coordinates
    QPoint contentOffset; // where the content's top-left stands in the window
    double opacity = 1.0;
    bool operator==(const Reveal&) const = default;
};
Reveal reveal(FadeInStyle style, QSize full, double shown);

} // namespace popup::placement
