// SPDX-License-Identifier: MIT
#pragma once

// Inside the library only: the events a popup reports, each one a signal of PopupControl.

namespace popup {

// The control's events by their zero-based position in its event list.
enum class ControlEvent : int {
    PopupWindowShow = 0,       // the popup has appeared
    PopupFadeInComplete = 1,   // fully in view
    PopupFadeOutBegin = 2,     // starts to leave
    PopupClick = 3,            // its body was clicked
    PopupMouseEnter = 4,
    PopupMouseLeave = 5,
    PopupLockButtonClick = 6,
    PopupArrowButtonClick = 7,
    PopupDragBegin = 8,
    PopupDragEnd = 9,
    PopupActionTextClick = 10,
    PopupWindowClose = 11,
    PopupCloseButtonClick = 12,
    PopupLockChange = 13,      // locked or unlocked, by button or by click
};

inline constexpr int ControlEventCount = 14;

} // namespace popup
