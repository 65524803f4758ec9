// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The options every popup of a PopupControl is built from.

#include "popup_export.h"
#include "popup_theme.h"

#include <QColor>
#include <QIcon>
#include <QPoint>
#include <QSize>
#include <QString>

#include <array>

namespace popup {

/// How a popup comes into view; it leaves the same way in reverse.
enum class FadeInStyle {
    Fade,              ///< the whole window fades from transparent to opaque
    ScrollLeftToRight, ///< slides in from its left edge
    ScrollRightToLeft, ///< slides in from its right edge
    ScrollTopToBottom, ///< slides down from its top edge
    ScrollBottomToTop, ///< slides up from its bottom edge
};

/// Where a popup appears in the work area of its screen (the screen less panels and docks),
/// PopupOptions::margin (8 px) from its edges.
enum class PopupLocation {
    Manual,       ///< at PopupOptions::position
    CenterScreen, ///< in the middle of the work area
    TopLeft,      ///< in the top-left corner
    TopMiddle,    ///< in the middle of the top edge
    TopRight,     ///< in the top-right corner
    BottomLeft,   ///< in the bottom-left corner
    BottomMiddle, ///< in the middle of the bottom edge
    BottomRight,  ///< in the bottom-right corner
    LeftMiddle,   ///< in the middle of the left edge
    RightMiddle,  ///< in the middle of the right edge
};

/// Which way a new popup moves to keep clear of those already shown.
enum class PreventOverlay {
    None,       ///< popups may cover each other
    Horizontal, ///< side by side, away from the nearest left or right edge, in new rows when full
    Vertical,   ///< stacked, away from the nearest top or bottom edge, in new columns when full
};

/// The looks of a popup.
enum class PopupStyle {
    Office2003,       ///< square, 1 px border, slim 15 px grab bar, picture beside the texts
    WindowsMessenger, ///< rounded corners, 22 px grab bar, inner panel, picture above the texts
    /// A flat card in the colours of PopupOptions::theme (by default the application's
    /// palette and font): no grab bar, rounded corners, the picture beside the texts, a close
    /// button in its corner, all popups of a stack one width. See PopupTheme.
    Card,
};

/// The colour schemes; Custom takes PopupOptions::customColors.
enum class ColorScheme { Blue, Sand, Grey, Red, Green, Purple, Yellow, Rust, Custom };

/// The picture beside (or above) the texts.
enum class PopupPicture {
    None,        ///< no picture
    Critical,    ///< the style's critical message-box icon
    Information, ///< the style's information icon
    Exclamation, ///< the style's warning icon
    Bell,        ///< a bell, drawn as vector art
    Help,        ///< the style's question icon
    Envelope,    ///< an envelope, drawn as vector art
    Custom,      ///< PopupOptions::customPicture
};

/// Which screen a popup goes on, decided when it appears; popups already shown stay where
/// they are.
enum class ScreenChoice {
    Host,         ///< the screen of the host widget (PopupControl::setHostWidget), else the primary one
    Primary,      ///< the primary screen
    Pointer,      ///< the screen under the mouse pointer
    ActiveWindow, ///< the screen of the active window, of any program (X11); else the primary one
    Named,        ///< the screen named PopupOptions::screenName, else the primary one
};

/// The colours of ColorScheme::Custom. The text takes black or white, whichever reads better
/// on both ends of the body.
struct PopupColors {
    QColor bodyStart{0xC0, 0xE0, 0xFF}; ///< the body's gradient, top
    QColor bodyEnd{0x60, 0xA0, 0xF0};   ///< the body's gradient, bottom (the flat body uses bodyStart)
    QColor barStart{0x50, 0x90, 0xE0};  ///< the grab bar's gradient, top
    QColor barEnd{0x20, 0x50, 0xA0};    ///< the grab bar's gradient, bottom (the flat bar uses barEnd)
    QColor buttons{0xFF, 0xFF, 0xFF};   ///< the grab bar's button glyphs and action labels

    /// Equal when every colour is.
    friend bool operator==(const PopupColors&, const PopupColors&) = default;
};

/// Everything a popup is built from besides its PopupMessage.
///
/// PopupControl::show() takes a copy of the options, so changing them later never changes
/// popups already on screen. Sizes and positions are logical pixels. A value outside its
/// range is brought into it by PopupControl::setOptions().
///
/// @code
/// popup::PopupOptions o = popups.options();
/// o.location = popup::PopupLocation::TopRight;
/// o.colorScheme = popup::ColorScheme::Grey;
/// o.delay = 3;          // 4 s in full view
/// popups.setOptions(o);
/// @endcode
struct PopupOptions {
    static constexpr int MaxSpeed = 10;       ///< the fastest fade and the longest delay
    static constexpr int MaxSpeedAdjust = 250; ///< the slowest pace
    static constexpr int SmallPicture = 16;   ///< pictureSize for small pictures
    static constexpr int LargePicture = 32;   ///< pictureSize for large pictures

    FadeInStyle fadeInStyle = FadeInStyle::Fade; ///< how popups come into view and leave
    /// 0: no animation; 1..10: the fade or scroll in lasts 3000 / fadeInSpeed ms.
    int fadeInSpeed = 5;
    int fadeOutSpeed = 5; ///< the same for leaving
    /// 0: a popup stays until closed; 1..10: it stays (delay + 1) s in full view.
    int delay = 5;
    /// 1..250: every time above lasts (1 + (speedAdjust - 1) / 50) times as long.
    int speedAdjust = 1;

    PopupStyle style = PopupStyle::Office2003; ///< the look
    bool styleFlag = true; ///< gradients and ornaments; false draws flat colours
    ColorScheme colorScheme = ColorScheme::Blue; ///< the colours
    PopupColors customColors; ///< the colours of ColorScheme::Custom

    PopupPicture picture = PopupPicture::Information; ///< the picture
    QIcon customPicture; ///< shown with PopupPicture::Custom, its image nearest in size
    int pictureSize = LargePicture; ///< SmallPicture (16) or LargePicture (32) px a side

    PopupLocation location = PopupLocation::BottomRight; ///< where popups appear
    QPoint position; ///< from the work area's top-left, with PopupLocation::Manual
    bool autoSize = true; ///< popups take the size their texts need
    /// With autoSize: added to the size the texts need (may be negative). Without: the size;
    /// a width of 0 is 300 px and a height of 0 as tall as the content. A popup is never
    /// smaller than 150 px wide nor larger than the work area.
    QSize size{0, 0};
    PreventOverlay preventOverlay = PreventOverlay::Vertical; ///< keeping clear of others
    /// Pixels kept between popups and the work area's edges, 0..200.
    int margin = 8;
    /// Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter, for the texts and action buttons.
    Qt::Alignment textAlignment = Qt::AlignLeft;
    ScreenChoice screen = ScreenChoice::Host; ///< which screen popups go on
    QString screenName; ///< with ScreenChoice::Named: a QScreen::name(), e.g. "HDMI-1"

    bool processMouseOverEvents = true; ///< the pointer over a popup holds its countdown
    bool allowDrag = true; ///< the grab bar drags the popup
    bool rememberDragLocation = false; ///< new popups appear where the last one was dropped
    bool highlightActiveText = true; ///< the active text lights up like a link under the pointer
    bool lockOnClick = false; ///< a click on the body locks the popup in view
    bool showCloseButton = true; ///< the close button (critical popups and those that stay always have it)
    bool showLockButton = false; ///< the lock button, which holds the popup in view
    bool showArrowButton = false; ///< the arrow button, reported by PopupControl::arrowButtonClicked

    /// How many popups may be on screen at once; more wait in a queue. 0: no limit.
    int visibleLimit = 0;
    /// How many may wait; a full queue drops its oldest least urgent popup. 0: no limit.
    int queueLimit = 0;
    /// While popups wait beyond visibleLimit, a small card after the last popup of the stack
    /// (where the next one will appear, as wide as the popups there, in their colours) says
    /// how many: "3 more". Not with PreventOverlay::None, where popups make no stack.
    bool showWaitingCount = true;

    /// Leaves out opacity fades nobody can see: on X11 with no compositing manager running
    /// (a window's opacity then changes nothing on screen), a popup with FadeInStyle::Fade is
    /// opaque from the moment it appears until it goes, over the same length of time and with
    /// the same signals at the same moments; a close the program asks for with its fade-out
    /// takes it away at once. Scrolls, which do show, are kept. Decided for each popup when
    /// it appears.
    bool skipInvisibleFades = false;

    /// The look of PopupStyle::Card for every popup; unset fields follow the application.
    PopupTheme theme;
    /// Over theme for the popups of one urgency, indexed by int(Urgency): e.g. a red border
    /// for critical ones.
    std::array<PopupTheme, 3> urgencyThemes;
};

/// Two sets of options are equal when every field is; pictures compare by
/// QIcon::cacheKey(), so a copy of the same icon is equal.
inline bool operator==(const PopupOptions& a, const PopupOptions& b) {
    return a.fadeInStyle == b.fadeInStyle && a.fadeInSpeed == b.fadeInSpeed &&
           a.fadeOutSpeed == b.fadeOutSpeed && a.delay == b.delay &&
           a.speedAdjust == b.speedAdjust && a.style == b.style && a.styleFlag == b.styleFlag &&
           a.colorScheme == b.colorScheme && a.customColors == b.customColors &&
           a.picture == b.picture && a.customPicture.cacheKey() == b.customPicture.cacheKey() &&
           a.pictureSize == b.pictureSize && a.location == b.location &&
           a.position == b.position && a.autoSize == b.autoSize && a.size == b.size &&
           a.preventOverlay == b.preventOverlay && a.margin == b.margin &&
           a.textAlignment == b.textAlignment &&
           a.screen == b.screen && a.screenName == b.screenName &&
           a.processMouseOverEvents == b.processMouseOverEvents && a.allowDrag == b.allowDrag &&
           a.rememberDragLocation == b.rememberDragLocation &&
           a.highlightActiveText == b.highlightActiveText && a.lockOnClick == b.lockOnClick &&
           a.showCloseButton == b.showCloseButton && a.showLockButton == b.showLockButton &&
           a.showArrowButton == b.showArrowButton && a.visibleLimit == b.visibleLimit &&
           a.queueLimit == b.queueLimit && a.showWaitingCount == b.showWaitingCount &&
           a.skipInvisibleFades == b.skipInvisibleFades && a.theme == b.theme &&
           a.urgencyThemes == b.urgencyThemes;
}

} // namespace popup
