// SPDX-License-Identifier: MIT
#include "placement.h"

#include <cmath>

#include <algorithm>

namespace popup::placement {

namespace {

// Works out how big a popup is, where it goes and how much of it shows, from rectangles and
// numbers alone; no state is kept between calls. A size is settled first, then turned into a home
// place inside the work area less its margin, and that place is stepped past the popups already on
// the screen. Closing up a stack repeats the stepping for each movable popup from its home. Edges
// follow QRect, where right() and bottom() are the last pixels inside, which explains the ones
// added and subtracted here.
int clampSide(qint64 v, int lo, int hi) {
    // std::clamp needs its low bound not to exceed its high one, so a maximum below the minimum is
    // raised to it and the minimum wins: (500, 200, 150) gives 200.
    return int(std::clamp<qint64>(v, lo, std::max(lo, hi)));
}

// Growing each shown rectangle by the gap makes "too near" the same as "intersects". With a gap of
// 6, a popup whose right() is 99 blocks up to pixel 105, so a neighbour may start at 106.
bool overlapsAny(const QRect& r, const QList<QRect>& shown, int gap) {
    return std::any_of(shown.begin(), shown.end(), [&](const QRect& s) {
        return s.adjusted(-gap, -gap, gap, gap).intersects(r);
    });
}

} // namespace

QSize resolveSize(bool autoSize, QSize size, int naturalWidth,
                  const std::function<int(int)>& heightForWidth, const SizeRule& rule) {
    const int minW = rule.minimum.width(), maxW = rule.maximum.width();
    const int minH = rule.minimum.height(), maxH = rule.maximum.height();
    int w = 0;
    int h = 0;
    if (autoSize) {
        // Summed in 64 bits so that a large extra width cannot overflow before the clamp. The
        // height is asked for at the clamped width, so the width has to be settled first.
        w = clampSide(qint64(naturalWidth) + size.width(), minW, maxW);
        h = clampSide(qint64(heightForWidth(w)) + size.height(), minH, maxH);
    } else {
        w = clampSide(size.width() == 0 ? rule.defaultWidth : size.width(), minW, maxW);
        h = clampSide(size.height() == 0 ? heightForWidth(w) : size.height(), minH, maxH);
    }
    return {w, h};
}

QRect innerArea(const QRect& workArea, int margin) {
    return workArea.adjusted(margin, margin, -margin, -margin);
}

QRect keepInside(QRect r, const QRect& area) {
    // The right and bottom corrections come before left and top, so the latter win for an
    // oversized rectangle. In an area from 8 to 991, one 1200 wide is first moved to left -208,
    // then back to 8.
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

QRect place(const QRect& workArea, QSize size, PopupLocation location, QPoint manual, int margin) {
    const QRect a = innerArea(workArea, margin);
    // Column and row of each location, in enum order: 0 start, 1 middle, 2 end.
    struct Anchor {
        int column;
        int row;
    };
    // Indexed by the enum's value, so a change to the order of PopupLocation must be made here
    // too.
    static constexpr Anchor anchors[10] = {
        {0, 0}, {1, 1}, {0, 0}, {1, 0}, {2, 0}, {0, 2}, {1, 2}, {2, 2}, {0, 1}, {2, 1},
    };
    QRect r(QPoint(0, 0), size);
    if (location == PopupLocation::Manual) {
        // The offset counts from the work area itself but is clamped to the inner area: with a
        // left edge of 0 and a margin of 8, an offset of 0 gives 8. Only the corner is clamped
        // here; keepInside() then pulls in the far edges.
        const qint64 x = std::clamp<qint64>(qint64(workArea.left()) + manual.x(), a.left(),
                                            a.right());
        const qint64 y = std::clamp<qint64>(qint64(workArea.top()) + manual.y(), a.top(),
                                            a.bottom());
        r.moveTopLeft(QPoint(int(x), int(y)));
        return keepInside(r, a);
    }
    const Anchor an = anchors[std::clamp(int(location), 0, 9)];
    // The 1 is added because right() is the last pixel inside: with a.right() 991 and a width of
    // 300, x is 692 and the popup ends exactly on 991.
    const int x = an.column == 0   ? a.left()
                  : an.column == 1 ? a.left() + (a.width() - size.width()) / 2
                                   : a.right() - size.width() + 1;
    const int y = an.row == 0   ? a.top()
                  : an.row == 1 ? a.top() + (a.height() - size.height()) / 2
                                : a.bottom() - size.height() + 1;
    r.moveTopLeft(QPoint(x, y));
    return keepInside(r, a);
}

namespace {

// Swaps the axes; applied twice it gives the rectangle back, so avoidOverlap() uses it both on the
// way in and on the way out.
QRect transposed(const QRect& r) { return {r.y(), r.x(), r.height(), r.width()}; }

// Steps the candidate up (dy < 0) or down past the popups in its way; when the column is
// full, starts a new one beside it (dx). Horizontal prevention runs this on transposed
// rectangles.
QRect stepVertically(const QRect& candidate, const QRect& area, const QList<QRect>& shown,
                     int dx, int dy, int kGap) {
    QRect c = candidate;
    // Bounds the search, as each step may land on other popups: three shown popups allow 4 * 5 * 5
    // = 100 steps.
    const int limit = 4 * (int(shown.size()) + 2) * (int(shown.size()) + 2);
    for (int step = 0; step < limit; ++step) {
        QList<QRect> hits;
        for (const QRect& s : shown)
            if (s.adjusted(-kGap, -kGap, kGap, kGap).intersects(c))
                hits.append(s);
        if (hits.isEmpty())
            return c;

        // Step past everything in the way.
        if (dy < 0) {
            int top = hits.first().top();
            for (const QRect& h : hits)
                top = std::min(top, h.top());
            // Leaves exactly the gap free: for a top of 500 and a gap of 6 the new bottom is 493,
            // with 494 to 499 empty. One pixel less would count as a hit again.
            c.moveBottom(top - kGap - 1);
        } else {
            int bottom = hits.first().bottom();
            for (const QRect& h : hits)
                bottom = std::max(bottom, h.bottom());
            c.moveTop(bottom + kGap + 1);
        }
        // Still inside the column, but the new place may touch another popup, so the loop tests it
        // again.
        if (c.top() >= area.top() && c.bottom() <= area.bottom())
            continue;
        // Column full: next column, beyond every popup in this one.
        int edge = dx < 0 ? c.left() : c.right();
        // Looks at every popup sharing the column's horizontal range, not just those hit, so the
        // next column clears the widest of them.
        for (const QRect& s : shown)
            if (s.right() >= c.left() && s.left() <= c.right())
                edge = dx < 0 ? std::min(edge, s.left()) : std::max(edge, s.right());
        c.moveTop(candidate.top());
        if (dx < 0)
            c.moveRight(edge - kGap - 1);
        else
            c.moveLeft(edge + kGap + 1);
        // No column is left on that side. The candidate goes back as it came, possibly
        // overlapping; closeUp() tests for that.
        if (c.left() < area.left() || c.right() > area.right())
            return candidate;
    }
    return overlapsAny(c, shown, kGap) ? candidate : c;
}

} // namespace

QRect avoidOverlap(const QRect& candidate, const QRect& workArea, const QList<QRect>& shown,
                   PreventOverlay preventOverlay, int gap, int margin) {
    if (preventOverlay != PreventOverlay::Horizontal && preventOverlay != PreventOverlay::Vertical)
        return candidate;
    const QRect area = innerArea(workArea, margin);
    // Away from the nearer edge; a centred popup moves right or down.
    const int dx = candidate.center().x() > area.center().x() ? -1 : 1;
    const int dy = candidate.center().y() > area.center().y() ? -1 : 1;
    if (preventOverlay == PreventOverlay::Vertical)
        return stepVertically(candidate, area, shown, dx, dy, gap);
    QList<QRect> across;
    for (const QRect& s : shown)
        across.append(transposed(s));
    // With the axes swapped, horizontal steps become vertical ones, so dy and dx change places as
    // well.
    return transposed(stepVertically(transposed(candidate), transposed(area), across, dy, dx, gap));
}

QList<QRect> closeUp(const QList<Stacked>& stack, const QRect& workArea) {
    QList<QRect> placed;
    QList<QRect> fixed;
    for (const Stacked& s : stack)
        if (s.keepsPlace || s.preventOverlay == PreventOverlay::None)
            fixed.append(s.current);
    // Popups that keep their place are obstacles from the start, even for older ones that come
    // before them in the stack.
    QList<QRect> before = fixed;
    for (const Stacked& s : stack) {
        if (s.keepsPlace || s.preventOverlay == PreventOverlay::None) {
            placed.append(s.current);
            continue;
        }
        // Starts from home rather than the current place, which is what closes holes. If the
        // oldest of three at the bottom goes, the second finds its home free and the third stops
        // just above it.
        const QRect next = avoidOverlap(s.home, workArea, before, s.preventOverlay, s.gap, s.margin);
        // No free place: it stays rather than cover another.
        const QRect r = overlapsAny(next, before, s.gap) ? s.current : next;
        placed.append(r);
        before.append(r);
    }
    return placed;
}

Reveal reveal(FadeInStyle style, QSize full, double shown) {
    const QRect all(QPoint(0, 0), full);
    if (!scrolls(style))
        return {all, {}, std::clamp(shown, 0.0, 1.0)};
    // At least one pixel, so the window stays a window.
    const auto part = [shown](int length) {
        // The lower bound is 0 for an empty length, so the clamp's bounds stay in order.
        return std::clamp(int(std::lround(length * shown)), std::min(1, length), length);
    };
    const int w = part(full.width());
    const int h = part(full.height());
    switch (style) {
    case FadeInStyle::ScrollLeftToRight:
        // At a quarter of a 300 pixel width, 75 pixels show and the content stands at -225, so its
        // right end leads the way in.
        return {QRect(0, 0, w, full.height()), {w - full.width(), 0}, 1.0};
    case FadeInStyle::ScrollRightToLeft:
        return {QRect(full.width() - w, 0, w, full.height()), {full.width() - w, 0}, 1.0};
    case FadeInStyle::ScrollTopToBottom:
        return {QRect(0, 0, full.width(), h), {0, h - full.height()}, 1.0};
    default:
        return {QRect(0, full.height() - h, full.width(), h), {0, full.height() - h}, 1.0};
    }
}

} // namespace popup::placement
