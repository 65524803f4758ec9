// SPDX-License-Identifier: MIT
#pragma once

// The property store of the dispatch interface: the 32 properties' values as the interface
// holds them (positions and sizes in twips, colours as 0x00BBGGRR, numbered settings), and
// the range of each numbered one.

#include "popup/picture.h"
#include "popup/popup_options.h"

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

// The ranges the interface accepts; an enumerated one spans its enum.
namespace settingRanges {
inline constexpr SettingRange anyLong{std::numeric_limits<qint32>::min(),
                                      std::numeric_limits<qint32>::max()};
inline constexpr SettingRange colour{0, 0x00FFFFFF}; // 0x00BBGGRR
inline constexpr SettingRange speedAdjust{1, PopupOptions::MaxSpeedAdjust};
inline constexpr SettingRange fadeInStyle{0, qint32(FadeInStyle::ScrollBottomToTop)};
inline constexpr SettingRange popupStyle{0, qint32(PopupStyle::WindowsMessenger)};
inline constexpr SettingRange popupLocation{0, qint32(PopupLocation::RightMiddle)};
inline constexpr SettingRange textAlignment{0, 2}; // left, right, centre
inline constexpr SettingRange popupPicture{0, qint32(PopupPicture::Custom)};
inline constexpr SettingRange preventOverlay{0, qint32(PreventOverlay::Vertical)};
inline constexpr SettingRange speed{0, PopupOptions::MaxSpeed}; // delay, fade-in and fade-out speed
inline constexpr SettingRange pictureSize{PopupOptions::SmallPicture,
                                          PopupOptions::LargePicture}; // and only those two
inline constexpr SettingRange colorScheme{0, qint32(ColorScheme::Custom)};
} // namespace settingRanges

// The values of the 32 properties. Starting values are the control's own defaults (see the
// README's property table).
struct PopupSettings {
    qint32 speedAdjust = 1;
    qint32 fadeInStyle = qint32(FadeInStyle::Fade);
    qint32 popupStyle = 0;
    qint32 popupTop = 0;
    qint32 popupLeft = 0;
    qint32 popupLocation = qint32(PopupLocation::BottomRight);
    qint32 textAlignment = 0;
    qint32 popupPicture = qint32(PopupPicture::Information);
    qint32 preventOverlay = qint32(PreventOverlay::Vertical);
    qint32 popupHeight = 0;
    qint32 popupWidth = 0;
    qint32 popupDelay = 5;
    qint32 fadeOutSpeed = 5;
    qint32 fadeInSpeed = 5;
    qint32 pictureSize = PopupOptions::LargePicture;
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
};

// The control's typed options and the property values, both ways. Values outside the
// properties' ranges are brought into them. The custom picture is left to the caller, which
// keeps it the same object both ways.
PopupOptions optionsFrom(const PopupSettings& s);
PopupSettings settingsFrom(const PopupOptions& o);

// Every image of an icon, so a popup can pick the sharpest; null for a null icon.
PictureRef pictureFrom(const QIcon& icon);
// An icon of a picture: for each size its deepest image.
QIcon iconFrom(const PictureRef& picture);

} // namespace popup
