// SPDX-License-Identifier: MIT
#include "properties.h"

#include <array>

namespace popup {

namespace {

using S = PopupSettings;
using K = PropertyKind;
namespace R = settingRanges;

// Describes the popup control's properties in one table and uses it to name, read and check them.
// Each row ties a dispatch identifier to its kind, its range and a pointer to the PopupSettings
// member that holds the value, so reading and storing go by kind instead of by name.
// assignProperty finds the row with findProperty and stores through that pointer once its checks
// have passed; propertyValue reads back through it. ShowPopup and ResetDragLocations have no row,
// and the checks for method calls name them directly.
PropertyInfo lng(DispId id, const char* name, SettingRange r, qint32 S::*f) {
    return {id, name, K::Long, r.min, r.max, f, nullptr};
}
PropertyInfo colour(DispId id, const char* name, qint32 S::*f) {
    return {id, name, K::Colour, R::colour.min, R::colour.max, f, nullptr};
}
// Leaves longField null, so a Boolean row must be read through boolField. -1 and 0 are the numbers
// a VT_BOOL holds; assignProperty tests for them itself and does not consult this range.
PropertyInfo flag(DispId id, const char* name, bool S::*f) {
    return {id, name, K::Boolean, -1, 0, nullptr, f};
}

// Built on the first call and kept until the program ends, so pointers from findProperty stay
// valid. A new row needs the array size raised here too; with fewer rows than the size, the rest
// would be zeroed entries with a null name.
const std::array<PropertyInfo, 32>& table() {
    static const std::array<PropertyInfo, 32> t = {
        lng(DispId::SpeedAdjust, "SpeedAdjust", R::speedAdjust, &S::speedAdjust),
        flag(DispId::ProcessMouseOverEvents, "ProcessMouseOverEvents", &S::processMouseOverEvents),
        flag(DispId::AllowDrag, "AllowDrag", &S::allowDrag),
        flag(DispId::StyleFlag, "StyleFlag", &S::styleFlag),
        lng(DispId::FadeInStyle, "FadeInStyle", R::fadeInStyle, &S::fadeInStyle),
        lng(DispId::PopupStyle, "PopupStyle", R::popupStyle, &S::popupStyle),
        lng(DispId::PopupTop, "PopupTop", R::anyLong, &S::popupTop),
        lng(DispId::PopupLeft, "PopupLeft", R::anyLong, &S::popupLeft),
        lng(DispId::PopupLocation, "PopupLocation", R::popupLocation, &S::popupLocation),
        lng(DispId::TextAlignment, "TextAlignment", R::textAlignment, &S::textAlignment),
        lng(DispId::PopupPicture, "PopupPicture", R::popupPicture, &S::popupPicture),
        lng(DispId::PreventOverlay, "PreventOverlay", R::preventOverlay, &S::preventOverlay),
        lng(DispId::PopupHeight, "PopupHeight", R::anyLong, &S::popupHeight),
        lng(DispId::PopupWidth, "PopupWidth", R::anyLong, &S::popupWidth),
        lng(DispId::PopupDelay, "PopupDelay", R::speed, &S::popupDelay),
        lng(DispId::FadeOutSpeed, "FadeOutSpeed", R::speed, &S::fadeOutSpeed),
        lng(DispId::FadeInSpeed, "FadeInSpeed", R::speed, &S::fadeInSpeed),
        lng(DispId::PictureSize, "PictureSize", R::pictureSize, &S::pictureSize),
        flag(DispId::HighlightActiveText, "HighlightActiveText", &S::highlightActiveText),
        flag(DispId::LockOnClick, "LockOnClick", &S::lockOnClick),
        flag(DispId::AutoSize, "AutoSize", &S::autoSize),
        flag(DispId::ShowArrowButton, "ShowArrowButton", &S::showArrowButton),
        flag(DispId::ShowCloseButton, "ShowCloseButton", &S::showCloseButton),
        flag(DispId::ShowLockButton, "ShowLockButton", &S::showLockButton),
        flag(DispId::RememberDragLocation, "RememberDragLocation", &S::rememberDragLocation),
        lng(DispId::ColorScheme, "ColorScheme", R::colorScheme, &S::colorScheme),
        {DispId::CustomPicture, "CustomPicture", K::Picture, 0, 0, nullptr, nullptr},
        colour(DispId::GrabBarButtonsColor, "GrabBarButtonsColor", &S::grabBarButtonsColor),
        colour(DispId::GrabBarEndColor, "GrabBarEndColor", &S::grabBarEndColor),
        colour(DispId::GrabBarStartColor, "GrabBarStartColor", &S::grabBarStartColor),
        colour(DispId::MainFormEndColor, "MainFormEndColor", &S::mainFormEndColor),
        colour(DispId::MainFormStartColor, "MainFormStartColor", &S::mainFormStartColor),
    };
    return t;
}

// toUpper also turns the prefix into "0X", so the replace puts the small x back; no hexadecimal
// digit is an X, so nothing else is touched. Identifier 26 gives 0x0000001A.
QString hexId(DispId id) {
    return QStringLiteral("0x%1").arg(quint32(id), 8, 16, QLatin1Char('0')).toUpper().replace(
        QStringLiteral("0X"), QStringLiteral("0x"));
}

} // namespace

std::span<const PropertyInfo> properties() { return table(); }

// Returns null for an unknown identifier and for the two methods, which callers use to tell
// methods from properties.
const PropertyInfo* findProperty(DispId id) {
    for (const PropertyInfo& p : table())
        if (p.id == id)
            return &p;
    return nullptr;
}

// The kind decides which member pointer may be followed: a Picture row has both null, so it reads
// customPicture directly. A true flag leaves as -1, the VT_BOOL form.
Variant propertyValue(const PopupSettings& s, const PropertyInfo& p) {
    switch (p.kind) {
    case PropertyKind::Long:
    case PropertyKind::Colour: return Variant::i4(s.*p.longField);
    case PropertyKind::Boolean: return Variant::boolean(s.*p.boolField);
    case PropertyKind::Picture: return Variant::dispatch(s.customPicture);
    }
    return {};
}

// The fallback is worded to fit after "with" in the error messages of assignProperty and
// checkIsMethod.
QString describeDispId(DispId id) {
    if (const PropertyInfo* p = findProperty(id))
        return QString::fromLatin1(p->name);
    if (id == DispId::ShowPopup)
        return QStringLiteral("ShowPopup");
    if (id == DispId::ResetDragLocations)
        return QStringLiteral("ResetDragLocations");
    return QStringLiteral("dispatch identifier %1").arg(hexId(id));
}

// Each check throws before the one store of its kind, which is what leaves the settings unchanged
// on failure. Nothing is converted: a VT_I4 1 is refused for a Boolean, and a VT_BOOL for a
// number.
void assignProperty(PopupSettings& s, DispId id, const Variant& v, bool byReference) {
    const PropertyInfo* p = findProperty(id);
    if (!p) {
        if (id == DispId::ShowPopup || id == DispId::ResetDragLocations)
            throw DispatchError(QStringLiteral("%1 is a method of the popup control, not a "
                                               "property, and cannot be assigned.")
                                    .arg(describeDispId(id)));
        throw DispatchError(
            QStringLiteral("The popup control has no property with %1.").arg(describeDispId(id)));
    }
    const QString name = QString::fromLatin1(p->name);
    if (p->kind == PropertyKind::Picture) {
        if (!byReference)
            throw DispatchError(QStringLiteral("%1 holds a picture object and must be assigned "
                                               "by reference.")
                                    .arg(name));
        // Only the type is checked, so a VT_DISPATCH with a null object passes and clears the
        // picture.
        if (v.type != VarType::DISPATCH)
            throw DispatchError(QStringLiteral("%1 takes a picture object (VT_DISPATCH), not %2.")
                                    .arg(name, v.describe()));
        s.customPicture = v.object;
        return;
    }
    if (byReference)
        throw DispatchError(QStringLiteral("%1 is not an object property and cannot be assigned "
                                           "by reference.")
                                .arg(name));
    if (p->kind == PropertyKind::Boolean) {
        // A VT_BOOL whose number is neither -1 nor 0, such as 1, is refused rather than taken as
        // true.
        if (v.type != VarType::BOOL || (v.number != 0 && v.number != -1))
            throw DispatchError(QStringLiteral("%1 takes true or false (VT_BOOL), not %2.")
                                    .arg(name, v.describe()));
        s.*p->boolField = v.number != 0;
        return;
    }
    if (!v.isInteger())
        throw DispatchError(QStringLiteral("%1 takes a whole number (VT_I2 or VT_I4), not %2.")
                                .arg(name, v.describe()));
    // Both ends are allowed. An offending colour is shown as unsigned hexadecimal, so -1 reads
    // 0xffffffff; the colour limits in the message are fixed text, not taken from the row, and
    // have to follow any change to R::colour.
    if (v.number < p->min || v.number > p->max) {
        const bool colourProp = p->kind == PropertyKind::Colour;
        throw DispatchError(
            QStringLiteral("%1 cannot be %2: the allowed range is %3 to %4.")
                .arg(name, colourProp ? QStringLiteral("0x%1").arg(quint32(v.number), 8, 16,
                                                                     QLatin1Char('0'))
                                      : QString::number(v.number),
                     colourProp ? QStringLiteral("0x00000000") : QString::number(p->min),
                     colourProp ? QStringLiteral("0x00FFFFFF") : QString::number(p->max)));
    }
    // A minimum and a maximum cannot shut out the sizes between them, so a value such as 24 needs
    // this test of its own.
    if (id == DispId::PictureSize && v.number != 16 && v.number != 32)
        throw DispatchError(
            QStringLiteral("PictureSize cannot be %1: it must be 16 or 32.").arg(v.number));
    s.*p->longField = v.number;
}

// Expects PopupID, ActiveText and MessageText in that order. The count is checked first because
// the later checks index the list.
ShowPopupArgs parseShowPopupArgs(const QList<Variant>& args) {
    if (args.size() != 3)
        throw DispatchError(QStringLiteral("ShowPopup takes 3 arguments (PopupID, ActiveText, "
                                           "MessageText), not %1.")
                                .arg(args.size()));
    if (!args[0].isInteger())
        throw DispatchError(QStringLiteral("ShowPopup's PopupID must be a whole number (VT_I2 or "
                                           "VT_I4), not %1.")
                                .arg(args[0].describe()));
    for (int i : {1, 2})
        if (args[i].type != VarType::BSTR)
            throw DispatchError(QStringLiteral("ShowPopup's %1 must be a string (VT_BSTR), not %2.")
                                    .arg(i == 1 ? QStringLiteral("ActiveText")
                                                : QStringLiteral("MessageText"),
                                         args[i].describe()));
    return {args[0].number, args[1].text, args[2].text};
}

void checkNoArgs(DispId id, const QList<Variant>& args) {
    if (!args.isEmpty())
        throw DispatchError(QStringLiteral("%1 takes no arguments, not %2.")
                                .arg(describeDispId(id))
                                .arg(args.size()));
}

// Returns quietly for the two methods. The other identifiers throw, with a property told apart
// from an unknown identifier so that the message says which mistake was made.
void checkIsMethod(DispId id) {
    if (id == DispId::ShowPopup || id == DispId::ResetDragLocations)
        return;
    if (findProperty(id))
        throw DispatchError(QStringLiteral("%1 is a property of the popup control, not a method.")
                                .arg(describeDispId(id)));
    throw DispatchError(
        QStringLiteral("The popup control has no method with %1.").arg(describeDispId(id)));
}

} // namespace popup
