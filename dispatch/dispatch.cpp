// SPDX-License-Identifier: MIT
#include "dispatch.h"

namespace popup {

// Turns a ControlEvent into its name and into Qt signals, using two tables indexed by the enum's
// value. Both tables must follow the order of ControlEvent, so a new event needs an entry at the
// same place in each. A value outside the range is named "?", while raiseEvent requires a valid
// one.
const char* controlEventName(ControlEvent e) {
    static constexpr const char* names[ControlEventCount] = {
        "PopupWindowShow",       "PopupFadeInComplete",  "PopupFadeOutBegin",
        "PopupClick",            "PopupMouseEnter",      "PopupMouseLeave",
        "PopupLockButtonClick",  "PopupArrowButtonClick", "PopupDragBegin",
        "PopupDragEnd",          "PopupActionTextClick", "PopupWindowClose",
        "PopupCloseButtonClick", "PopupLockChange",
    };
    const int i = static_cast<int>(e);
    return i >= 0 && i < ControlEventCount ? names[i] : "?";
}

void Dispatch::raiseEvent(ControlEvent event, qint32 popupId) {
    using Signal = void (Dispatch::*)(qint32);
    static constexpr Signal signalOf[ControlEventCount] = {
        &Dispatch::PopupWindowShow,       &Dispatch::PopupFadeInComplete,
        &Dispatch::PopupFadeOutBegin,     &Dispatch::PopupClick,
        &Dispatch::PopupMouseEnter,       &Dispatch::PopupMouseLeave,
        &Dispatch::PopupLockButtonClick,  &Dispatch::PopupArrowButtonClick,
        &Dispatch::PopupDragBegin,        &Dispatch::PopupDragEnd,
        &Dispatch::PopupActionTextClick,  &Dispatch::PopupWindowClose,
        &Dispatch::PopupCloseButtonClick, &Dispatch::PopupLockChange,
    };
    const int i = static_cast<int>(event);
    Q_ASSERT(i >= 0 && i < ControlEventCount);
    // For value 3 this emits PopupClick(popupId) and then controlEvent(3, popupId), so directly
    // connected slots of the named signal run first.
    emit(this->*signalOf[i])(popupId);
    emit controlEvent(i, popupId);
}

} // namespace popup
