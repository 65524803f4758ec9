// SPDX-License-Identifier: MIT
#pragma once

#include "dispids.h"
#include "picture.h"
#include "variant.h"
#include "dispatch.h"
#include "popup_options.h"

#include <QtGlobal>

#include <span>

namespace popup {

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

    // The enumerated properties as the control's own types. The property table keeps their
    // values in range.
    FadeInStyle fadeIn() const { return FadeInStyle(fadeInStyle); }
    PopupLocation location() const { return PopupLocation(popupLocation); }
    PreventOverlay overlay() const { return PreventOverlay(preventOverlay); }
};

enum class PropertyKind { Long, Boolean, Colour, Picture };

struct PropertyInfo {
    DispId id;
    const char* name;
    PropertyKind kind;
    qint32 min; // inclusive range for Long and Colour
    qint32 max;
    qint32 PopupSettings::*longField; // Long and Colour
    bool PopupSettings::*boolField;   // Boolean
};

// The 32 properties of the control, in dispatch-identifier order.
std::span<const PropertyInfo> properties();
const PropertyInfo* findProperty(DispId id);

// Current value of a property as it would travel on the boundary (VT_I4, VT_BOOL or
// VT_DISPATCH).
Variant propertyValue(const PopupSettings& s, const PropertyInfo& p);

} // namespace popup

namespace popup {

struct ShowPopupArgs {
    qint32 popupId;
    QString activeText;
    QString messageText;
};

// Name of a property or method, or its hexadecimal identifier when unknown.
QString describeDispId(DispId id);

// Validates and stores one property assignment; throws DispatchError and leaves `s`
// unchanged when the identifier, variant type, value or assignment form is wrong.
void assignProperty(PopupSettings& s, DispId id, const Variant& v, bool byReference);

// Method checks shared by the control and its recording stand-in; each throws DispatchError.
void checkIsMethod(DispId id);
ShowPopupArgs parseShowPopupArgs(const QList<Variant>& args);
void checkNoArgs(DispId id, const QList<Variant>& args);

} // namespace popup
