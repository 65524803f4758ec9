// SPDX-License-Identifier: MIT
#pragma once

#include "dispatch.h"
#include "dispids.h"
#include "variant.h"
#include "popup_settings.h"

#include <QtGlobal>

#include <span>

namespace popup {

enum class PropertyKind { Long, Boolean, Colour, Picture };

struct PropertyInfo {
    DispId id;
    const char* name;
    PropertyKind kind;
    qint32 min; // inclusive range for Long and Colour (popup's own ranges)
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
