// SPDX-License-Identifier: MIT
#pragma once

// Inside the library only: the settings a popup is built from, and the range of each
// numbered one.

#include "picture.h"
#include "popup_options.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace popup {

// An inclusive range of a numbered setting.
struct SettingRange {
    qint32 min;
    qint32 max;

    constexpr qint32 clamp(qint32 v) const { return std::clamp(v, min, max); }
};

// The ranges the control keeps its settings in; typed options outside them are clamped.
namespace settingRanges {
inline constexpr SettingRange anyLong{std::numeric_limits<qint32>::min(),
                                      std::numeric_limits<qint32>::max()};
inline constexpr SettingRange colour{0, 0x00FFFFFF}; // 0x00BBGGRR
inline constexpr SettingRange speedAdjust{1, 250};
inline constexpr SettingRange fadeInStyle{0, 4};
inline constexpr SettingRange popupStyle{0, 1};
inline constexpr SettingRange popupLocation{0, 9};
inline constexpr SettingRange textAlignment{0, 2};
inline constexpr SettingRange popupPicture{0, 7};
inline constexpr SettingRange preventOverlay{0, 2};
inline constexpr SettingRange speed{0, 10}; // popupDelay, fadeInSpeed, fadeOutSpeed
inline constexpr SettingRange pictureSize{16, 32}; // and only 16 or 32
inline constexpr SettingRange colorScheme{0, 8};
} // namespace settingRanges

// Everything a popup is built from: a snapshot of the control's properties.
// Starting values are the control's own defaults (see the README's property table).
struct PopupSettings {
    qint32 speedAdjust = 1;
    qint32 fadeInStyle = qint32(FadeInStyle::Fade);
    qint32 popupStyle = 0;
    qint32 popupTop = 0;
    qint32 popupLeft = 0;
    qint32 popupLocation = qint32(PopupLocation::BottomRight);
    qint32 textAlignment = 0;
    qint32 popupPicture = 2;
    qint32 preventOverlay = qint32(PreventOverlay::Vertical);
    qint32 popupHeight = 0;
    qint32 popupWidth = 0;
    qint32 popupDelay = 5;
    qint32 fadeOutSpeed = 5;
    qint32 fadeInSpeed = 5;
    qint32 pictureSize = 32;
    qint32 colorScheme = 0;
    qint32 mainFormStartColor = 0x00FFE0C0;  // 0x00BBGGRR
    qint32 mainFormEndColor = 0x00F0A060;
    qint32 grabBarStartColor = 0x00E09050;
    qint32 grabBarEndColor = 0x00A05020;
    qint32 grabBarButtonsColor = 0x00FFFFFF;

    bool processMouseOverEvents = true;
    bool allowDrag = true;
    bool styleFlag = true;
    bool highlightActiveText = true;
    bool lockOnClick = false;
    bool autoSize = true;
    bool showArrowButton = false;
    bool showCloseButton = true;
    bool showLockButton = false;
    bool rememberDragLocation = false;

    PictureRef customPicture;

    // The enumerated settings as the control's own types. The ranges above keep their
    // values valid.
    FadeInStyle fadeIn() const { return FadeInStyle(fadeInStyle); }
    PopupLocation location() const { return PopupLocation(popupLocation); }
    PreventOverlay overlay() const { return PreventOverlay(preventOverlay); }
};

} // namespace popup
