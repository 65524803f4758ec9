// SPDX-License-Identifier: MIT
#pragma once

#include "popup/popup_events.h"

#include <QtGlobal>

namespace popup {

// Dispatch identifiers of the control's late-bound interface.
enum class DispId : qint32 {
    // These numbers are the keys that put, putRef and call receive, so each is written out;
    // reordering the lines changes nothing.
    SpeedAdjust = 0x68030001,
    ProcessMouseOverEvents = 0x68030002,
    AllowDrag = 0x68030003,
    // The sequence jumps here: an implicit value would be 0x68030004. No transfer row feeds this
    // property; the alternating burst puts it directly, true on odd turns.
    StyleFlag = 0x6803000D,
    FadeInStyle = 0x6803000E,
    PopupStyle = 0x6803000F,
    PopupTop = 0x68030010,
    PopupLeft = 0x68030011,
    PopupLocation = 0x68030012,
    TextAlignment = 0x68030013,
    PopupPicture = 0x68030014,
    PreventOverlay = 0x68030015,
    PopupHeight = 0x68030016,
    PopupWidth = 0x68030017,
    PopupDelay = 0x68030018,
    FadeOutSpeed = 0x68030019,
    FadeInSpeed = 0x6803001A,
    PictureSize = 0x6803001B,
    HighlightActiveText = 0x6803001C,
    LockOnClick = 0x6803001D,
    AutoSize = 0x6803001E,
    ShowArrowButton = 0x6803001F,
    ShowCloseButton = 0x68030020,
    ShowLockButton = 0x68030021,
    RememberDragLocation = 0x68030022,
    // Another gap, from 0x22 to 0x26.
    ColorScheme = 0x68030026,
    CustomPicture = 0x68030027,
    GrabBarButtonsColor = 0x68030028,
    GrabBarEndColor = 0x68030029,
    GrabBarStartColor = 0x6803002A,
    MainFormEndColor = 0x6803002B,
    MainFormStartColor = 0x6803002C,

    // The identifiers from here on name methods, which go through call instead of put.
    ShowPopup = 0x60030033,
    ResetDragLocations = 0x60030034,
};

// The event's name in the control's event list.
const char* controlEventName(ControlEvent e);

} // namespace popup
