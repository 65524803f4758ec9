// SPDX-License-Identifier: MIT
#include "popup_theme.h"

#include "popup_message.h"

#include <QPalette>

#include <algorithm>

namespace popup {

namespace {

// Copies the optional as it is, so a field unset in both themes stays unset. A set field is kept
// whatever its value, a zero included.
template <typename T> void fillFrom(std::optional<T>& field, const std::optional<T>& below) {
    if (!field)
        field = below;
}

void clampField(std::optional<int>& v, int lo, int hi) {
    if (v)
        v = std::clamp(*v, lo, hi);
}

// Each side is clamped on its own: with 0..48, margins of -4, 12, 60, 12 become 0, 12, 48, 12.
void clampField(std::optional<QMargins>& v, int lo, int hi) {
    if (v)
        v = QMargins(std::clamp(v->left(), lo, hi), std::clamp(v->top(), lo, hi), std::clamp(v->right(), lo, hi),
                     std::clamp(v->bottom(), lo, hi));
}

} // namespace

// Works field by field, and padding counts as one field: a theme that sets it replaces all four
// sides. A field added to the struct needs a line here and a term in isComplete(), or values from
// lower themes are lost.
PopupTheme PopupTheme::over(const PopupTheme& below) const {
    PopupTheme t = *this;
    fillFrom(t.summaryFont, below.summaryFont);
    fillFrom(t.bodyFont, below.bodyFont);
    fillFrom(t.background, below.background);
    fillFrom(t.text, below.text);
    fillFrom(t.border, below.border);
    fillFrom(t.accent, below.accent);
    fillFrom(t.borderWidth, below.borderWidth);
    fillFrom(t.cornerRadius, below.cornerRadius);
    fillFrom(t.padding, below.padding);
    fillFrom(t.spacing, below.spacing);
    fillFrom(t.width, below.width);
    fillFrom(t.maxHeight, below.maxHeight);
    fillFrom(t.iconSize, below.iconSize);
    fillFrom(t.iconPosition, below.iconPosition);
    return t;
}

// Tests presence, not value: a borderWidth of 0 counts as set.
bool PopupTheme::isComplete() const {
    return summaryFont && bodyFont && background && text && border && accent && borderWidth &&
           cornerRadius && padding && spacing && width && maxHeight && iconSize && iconPosition;
}

PopupTheme applicationTheme(const QPalette& palette, const QFont& font, Urgency urgency) {
    PopupTheme t;
    QFont summary = font;
    summary.setBold(true);
    t.summaryFont = summary;
    t.bodyFont = font;
    t.background = palette.color(QPalette::Active, QPalette::Window);
    t.text = palette.color(QPalette::Active, QPalette::WindowText);
    t.accent = palette.color(QPalette::Active, QPalette::Highlight);
    if (urgency == Urgency::Critical) {
        t.border = t.accent;
        t.borderWidth = 2;
    } else {
        // A hairline that reads on a light and on a dark window colour alike.
        QColor faint = *t.text;
        // Replaces the text colour's own alpha, leaving the line about 24% opaque (60 of 255).
        faint.setAlpha(60);
        t.border = faint;
        t.borderWidth = 1;
    }
    t.cornerRadius = 10;
    t.padding = QMargins(12, 12, 12, 12);
    t.spacing = 8;
    t.width = 360;
    t.maxHeight = 320;
    t.iconSize = 48;
    t.iconPosition = IconPosition::Left;
    return t;
}

PopupTheme themeInForce(const PopupTheme& control, const PopupTheme& urgency,
                        const PopupTheme& message, Urgency level, const QPalette& palette,
                        const QFont& font) {
    // The leftmost theme wins. The result may still have gaps, which the critical border rule
    // below relies on to tell whether a theme chose a border.
    PopupTheme t = message.over(urgency).over(control);
    // A critical card stands out in the accent its themes chose, unless they chose a border.
    if (level == Urgency::Critical && !t.border && t.accent)
        t.border = t.accent;
    // Must follow the critical border rule: this fills every gap, so the border would already hold
    // the palette's Highlight and a theme's own accent would not reach it. From here on each
    // optional has a value and may be dereferenced.
    t = t.over(applicationTheme(palette, font, level));
    clampField(t.borderWidth, 0, 8);
    clampField(t.cornerRadius, 0, 32);
    clampField(t.padding, 0, 48);
    clampField(t.spacing, 0, 64);
    // Only a lower bound: 100 becomes 150, while 5000 stays and is limited to the available space
    // when the window is sized.
    t.width = std::max(*t.width, PopupTheme::MinWidth);
    t.maxHeight = std::max(*t.maxHeight, PopupTheme::MinHeight);
    clampField(t.iconSize, PopupTheme::MinIconSize, PopupTheme::MaxIconSize);
    return t;
}

} // namespace popup
