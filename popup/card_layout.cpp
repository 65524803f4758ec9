// SPDX-License-Identifier: MIT
#include "card_layout.h"

#include "appearance.h"

#include <QFontMetrics>

#include <algorithm>

namespace popup {

// Works out where every part of a card goes, without painting any of it. The metrics come first,
// with action rows grown to the body font's line height plus 12 when that exceeds the default 28.
// The layout then settles the widths, because text heights depend on them, measures the texts
// through the caller's functions, cuts them when the card is too tall, and only then places
// rectangles from top to bottom. Heights are summed in one step and positions advanced in another,
// so a changed gap or row has to be changed in both.
CardMetrics cardMetrics(const QFont& bodyFont) {
    CardMetrics m;
    const QFontMetrics fm(bodyFont);
    m.actionHeight = std::max(m.actionHeight, fm.height() + 12);
    return m;
}

namespace {

// A missing function, a width below 1 and a negative answer all count as no text, so the layout
// need only test for heights above zero.
int heightAt(const std::function<int(int)>& measure, int width) {
    return measure && width > 0 ? std::max(measure(width), 0) : 0;
}

} // namespace

CardGeometry layoutCard(const PopupTheme& t, const CardMetrics& m, const CardInput& in,
                        int width, int maxHeight) {
    CardGeometry g;
    const QMargins inset = *t.padding + *t.borderWidth;
    // Only the left, top and width are used; the height stays 0 because it is not known until the
    // texts are measured.
    const QRect inner(inset.left(), inset.top(), std::max(width - inset.left() - inset.right(), 1), 0);
    const int insetHeight = inset.top() + inset.bottom();
    const IconPosition where = *t.iconPosition;

    // The picture: at its proportions inside the icon square, never larger than its pixels.
    QSize pic;
    if (!in.picture.isEmpty() && where != IconPosition::Hidden) {
        const int side = *t.iconSize;
        const QRectF fitted = fitPicture(in.picture, QRectF(0, 0, side, side), in.devicePixelRatio);
        // A very thin picture can round to a height or width of 0, which the isEmpty() tests below
        // would take for no picture.
        pic = fitted.size().toSize().expandedTo(QSize(1, 1));
    }

    // The corner buttons stand in the top-right corner, over the padding.
    const int buttons = std::max(in.cornerButtons, 0);
    const int buttonsWidth = buttons * m.cornerButton + std::max(buttons - 1, 0) * m.cornerGap;
    const int cornerX = width - *t.borderWidth - m.cornerInset;
    const int cornerY = *t.borderWidth + m.cornerInset;
    // With width 300, border 1 and the default metrics, cornerX is 293, so the first button starts
    // at 275 and the second at 255.
    for (int i = 0; i < buttons; ++i)
        g.cornerButtons.append(QRect(cornerX - (i + 1) * m.cornerButton - i * m.cornerGap,
                                     cornerY, m.cornerButton, m.cornerButton));
    const int cornerBottom = buttons ? cornerY + m.cornerButton : 0;

    // The text column.
    int textLeft = inner.left();
    int textWidth = inner.width();
    int top = inner.top();
    int pictureTop = inner.top();
    if (!pic.isEmpty()) {
        switch (where) {
        case IconPosition::Left:
            textLeft += pic.width() + m.pictureGap;
            textWidth -= pic.width() + m.pictureGap;
            break;
        case IconPosition::Right:
            textWidth -= pic.width() + m.pictureGap;
            // Below the corner buttons, which stand over the picture's side.
            pictureTop = std::max(pictureTop, cornerBottom + m.textClearance);
            break;
        case IconPosition::Top:
            top += pic.height() + m.pictureGap;
            break;
        case IconPosition::Hidden:
            break;
        }
        textWidth = std::max(textWidth, 1);
    }
    // The summary's first lines keep clear of the corner buttons.
    const int buttonsLeft = width - *t.borderWidth - m.cornerInset - buttonsWidth - m.textClearance;
    // A picture on top usually pushes the summary below the buttons, and then nothing is taken
    // off. Otherwise, with two buttons in that 300-wide card and a padding of 12, the text ends at
    // 287 and buttonsLeft is 251, so the summary narrows by 36, from 274 to 238, for its whole
    // height.
    const int overlap = buttons && top < cornerBottom ? std::max(0, textLeft + textWidth - buttonsLeft) : 0;
    const int summaryWidth = std::max(textWidth - overlap, 1);

    int summaryH = heightAt(in.summaryHeight, summaryWidth);
    int bodyH = heightAt(in.bodyHeight, textWidth);
    // Captures by reference, so calling it again after the cut sees the reduced heights.
    const auto columnHeight = [&] {
        int h = summaryH;
        if (bodyH > 0)
            h += (h > 0 ? m.textGap : 0) + bodyH;
        if (in.progress)
            h += (h > 0 ? m.sectionGap : 0) + m.progressHeight;
        return h;
    };
    const int actionsH = in.actions > 0 ? m.actionHeight : 0;
    const int replyH = in.replyButton > 0 ? m.actionHeight : 0;
    const auto total = [&] {
        int content = top - inner.top() + columnHeight();
        // A picture at the side shares its height with the texts, so the taller of the two counts;
        // one on top is already included in `top`.
        if (!pic.isEmpty() && where != IconPosition::Top)
            content = std::max(content, pictureTop - inner.top() + pic.height());
        if (actionsH)
            content += (content > 0 ? m.sectionGap : 0) + actionsH;
        if (replyH)
            content += (content > 0 ? m.sectionGap : 0) + replyH;
        return insetHeight + std::max(content, 0);
    };

    // Too tall: the body gives way first, then the summary.
    if (int excess = total() - maxHeight; excess > 0) {
        g.cut = true;
        const int fromBody = std::min(excess, bodyH);
        bodyH -= fromBody;
        // Measured again because a body cut to nothing takes its textGap with it: with an excess
        // of 35 and a body of 30, the gap of 4 goes too and the summary loses only 1.
        excess = total() - maxHeight;
        if (excess > 0)
            summaryH = std::max(summaryH - excess, 0);
    }

    int y = top;
    g.summary = QRect(textLeft, y, summaryWidth, summaryH);
    y += summaryH;
    if (bodyH > 0) {
        y += summaryH > 0 ? m.textGap : 0;
        g.body = QRect(textLeft, y, textWidth, bodyH);
        y += bodyH;
    }
    if (in.progress) {
        y += y > top ? m.sectionGap : 0;
        g.progress = QRect(textLeft, y, textWidth, m.progressHeight);
        y += m.progressHeight;
    }
    if (!pic.isEmpty()) {
        switch (where) {
        case IconPosition::Left:
            g.picture = QRect(QPoint(inner.left(), pictureTop), pic);
            break;
        case IconPosition::Right:
            g.picture = QRect(QPoint(inner.left() + inner.width() - pic.width(), pictureTop), pic);
            break;
        case IconPosition::Top:
            g.picture = QRect(QPoint(inner.left() + (inner.width() - pic.width()) / 2, inner.top()), pic);
            break;
        case IconPosition::Hidden:
            break;
        }
    }
    if (actionsH) {
        int rowTop = y;
        // The row spans the full inner width, so it must also clear a side picture that reaches
        // below the texts.
        if (!g.picture.isEmpty())
            rowTop = std::max(rowTop, g.picture.bottom() + 1);
        rowTop += rowTop > inner.top() ? m.sectionGap : 0;
        const int n = in.actions;
        // An inner width of 274 with three actions gives (274 - 12) / 3 = 87 each, and the last
        // gets 88.
        const int each = std::max((inner.width() - (n - 1) * m.actionGap) / n, 1);
        for (int i = 0; i < n; ++i) {
            // The last one takes what rounding left, so the row ends at the padding.
            const int left = inner.left() + i * (each + m.actionGap);
            const int w = i == n - 1 ? inner.left() + inner.width() - left : each;
            g.actions.append(QRect(left, rowTop, w, actionsH));
        }
        y = rowTop + actionsH;
    }
    if (replyH) {
        int rowTop = y;
        if (!g.picture.isEmpty())
            rowTop = std::max(rowTop, g.picture.bottom() + 1);
        rowTop += rowTop > inner.top() ? m.sectionGap : 0;
        // The button keeps its label; the field takes the rest, never less than a third.
        const int button = std::clamp(in.replyButton, 1, std::max(inner.width() * 2 / 3 - m.actionGap, 1));
        const int field = std::max(inner.width() - button - m.actionGap, 1);
        g.replyField = QRect(inner.left(), rowTop, field, replyH);
        g.replySend = QRect(inner.left() + inner.width() - button, rowTop, button, replyH);
    }
    // The height never falls below the insets, even when maxHeight is smaller.
    g.height = std::min(total(), std::max(maxHeight, insetHeight));
    return g;
}

} // namespace popup
