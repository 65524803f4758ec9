// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The look of PopupStyle::Card, in pixels and colours.

#include "popup_export.h"

#include <QColor>
#include <QFont>
#include <QMargins>

#include <optional>

class QPalette;

namespace popup {

enum class Urgency;

/// Where a card shows its picture or icon.
enum class IconPosition {
    Left,   ///< beside the texts, on their left (the default)
    Right,  ///< beside the texts, on their right
    Top,    ///< above the texts
    Hidden, ///< no picture at all
};

/// The look of a card (PopupStyle::Card): fonts, colours and distances in logical pixels.
///
/// Every field is optional: one left unset takes the value from the theme below it. A popup's
/// look is its message's theme (PopupMessage::theme) over the theme for its urgency
/// (PopupOptions::urgencyThemes) over the control's theme (PopupOptions::theme) over the
/// application's: colours from its QPalette, fonts from its font, and the distances below.
/// So a card follows a dark palette by itself, and repaints when the application's palette
/// or font changes while it is shown, in every colour and font no theme sets.
///
/// Colours keep their alpha: a translucent background shows the desktop through the card
/// where the window system composites (Wayland, X11 with a compositing manager).
///
/// A critical popup's border is the accent colour, 2 px wide, unless a theme sets its border.
///
/// @code
/// popup::PopupOptions o = popups.options();
/// o.style = popup::PopupStyle::Card;
/// o.theme.background = QColor(0x22, 0x22, 0x22, 235);
/// o.theme.text = Qt::white;
/// o.theme.cornerRadius = 12;
/// o.urgencyThemes[int(popup::Urgency::Critical)].border = QColor(0xE0, 0x40, 0x40);
/// popups.setOptions(o);
/// @endcode
struct QUORVEL_POPUP_EXPORT PopupTheme {
    static constexpr int MinIconSize = 16;  ///< the smallest iconSize
    static constexpr int MaxIconSize = 128; ///< the largest iconSize
    static constexpr int MinWidth = 150;    ///< the narrowest card
    static constexpr int MinHeight = 40;    ///< the lowest maxHeight

    std::optional<QFont> summaryFont; ///< the active text's; default: the application's, bold
    std::optional<QFont> bodyFont;    ///< the message's; default: the application's
    std::optional<QColor> background; ///< default: the palette's Window
    std::optional<QColor> text;       ///< default: the palette's WindowText
    std::optional<QColor> border;     ///< default: the text colour, faint
    std::optional<QColor> accent;     ///< progress, links, focus ring; default: the palette's Highlight
    std::optional<int> borderWidth;   ///< 0..8 px; default 1
    std::optional<int> cornerRadius;  ///< 0..32 px; default 10
    /// Inside the border, each side 0..48 px; default 12 on every side.
    std::optional<QMargins> padding;
    std::optional<int> spacing;       ///< between cards of a stack, 0..64 px; default 8
    std::optional<int> width;         ///< the card's width, at least MinWidth; default 360
    /// The tallest card, at least MinHeight; a longer message ends in "…". Default 320.
    std::optional<int> maxHeight;
    /// The picture's longest side, MinIconSize..MaxIconSize px; default 48. A picture keeps
    /// its proportions and is never drawn larger than its own pixels.
    std::optional<int> iconSize;
    std::optional<IconPosition> iconPosition; ///< default IconPosition::Left

    /// This theme, with `below`'s values where this one has none.
    PopupTheme over(const PopupTheme& below) const;
    /// Whether every field has a value.
    bool isComplete() const;
    /// Equal when every field is.
    friend bool operator==(const PopupTheme&, const PopupTheme&) = default;
};

/// The application's theme for popups of `urgency`: every field set, from `palette` and
/// `font`.
QUORVEL_POPUP_EXPORT PopupTheme applicationTheme(const QPalette& palette, const QFont& font,
                                                 Urgency urgency);

/// The theme in force for a popup: `message` over `urgency` over `control`, over the
/// application's theme from `palette` and `font`; every field set and in its range.
QUORVEL_POPUP_EXPORT PopupTheme themeInForce(const PopupTheme& control, const PopupTheme& urgency,
                                             const PopupTheme& message, Urgency level,
                                             const QPalette& palette, const QFont& font);

} // namespace popup
