// SPDX-License-Identifier: MIT
#pragma once

#include "popup_export.h"

#include <QColor>
#include <QIcon>
#include <QPoint>
#include <QSize>

namespace popup {

// How a popup comes into view, and leaves the same way in reverse.
enum class FadeInStyle {
    Fade,
    ScrollLeftToRight,
    ScrollRightToLeft,
    ScrollTopToBottom,
    ScrollBottomToTop,
};

// Where a popup appears in the work area of its screen.
enum class PopupLocation {
    Manual, // at PopupOptions::position
    CenterScreen,
    TopLeft,
    TopMiddle,
    TopRight,
    BottomLeft,
    BottomMiddle,
    BottomRight,
    LeftMiddle,
    RightMiddle,
};

// Which way a new popup moves to keep clear of those already shown.
enum class PreventOverlay { None, Horizontal, Vertical };

enum class PopupStyle {
    Office2003,       // square, slim grab bar, picture beside the texts
    WindowsMessenger, // rounded, tall grab bar, picture above the texts
};

enum class ColorScheme { Blue, Sand, Grey, Red, Green, Purple, Yellow, Rust, Custom };

enum class PopupPicture { None, Critical, Information, Exclamation, Bell, Help, Envelope, Custom };

// The colours of ColorScheme::Custom; the text takes black or white, whichever reads better.
struct PopupColors {
    QColor bodyStart{0xC0, 0xE0, 0xFF};
    QColor bodyEnd{0x60, 0xA0, 0xF0};
    QColor barStart{0x50, 0x90, 0xE0};
    QColor barEnd{0x20, 0x50, 0xA0};
    QColor buttons{0xFF, 0xFF, 0xFF};

    friend bool operator==(const PopupColors&, const PopupColors&) = default;
};

// Everything a popup is built from. Each show() takes a copy, so changing the options later
// never changes popups already on screen. Sizes and positions are logical pixels.
struct PopupOptions {
    FadeInStyle fadeInStyle = FadeInStyle::Fade;
    int fadeInSpeed = 5;  // 0: no animation; 1..10: 3000 / speed ms
    int fadeOutSpeed = 5; // the same for leaving
    int delay = 5;        // 0: stays until closed; 1..10: (delay + 1) s in full view
    int speedAdjust = 1;  // 1..250: every time above x (1 + (speedAdjust - 1) / 50)

    PopupStyle style = PopupStyle::Office2003;
    bool styleFlag = true; // gradients and ornaments; false draws flat colours
    ColorScheme colorScheme = ColorScheme::Blue;
    PopupColors customColors;

    PopupPicture picture = PopupPicture::Information;
    QIcon customPicture; // shown with PopupPicture::Custom, at its size nearest pictureSize
    int pictureSize = 32; // 16 or 32

    PopupLocation location = PopupLocation::BottomRight;
    QPoint position;    // from the work area's top-left, with PopupLocation::Manual
    bool autoSize = true;
    // With autoSize: added to the size the texts need (may be negative). Without: the size;
    // a width of 0 is 300 px and a height of 0 as tall as the content.
    QSize size{0, 0};
    PreventOverlay preventOverlay = PreventOverlay::Vertical;
    Qt::Alignment textAlignment = Qt::AlignLeft; // AlignLeft, AlignRight or AlignHCenter

    bool processMouseOverEvents = true; // the pointer over a popup holds its countdown
    bool allowDrag = true;
    bool rememberDragLocation = false;
    bool highlightActiveText = true;
    bool lockOnClick = false;
    bool showCloseButton = true;
    bool showLockButton = false;
    bool showArrowButton = false;

    // How many popups may be on screen at once; more wait in a queue. 0: no limit.
    int visibleLimit = 0;
    // How many may wait; a full queue drops its oldest least urgent popup. 0: no limit.
    int queueLimit = 0;
};

} // namespace popup
