// SPDX-License-Identifier: MIT
#pragma once

#include "popup/picture.h"

#include <QString>
#include <QtGlobal>

namespace popup {

// OLE Automation variant types used on the dispatch boundary (values as in VARENUM).
enum class VarType : quint16 {
    I2 = 2,
    I4 = 3,
    BSTR = 8,
    DISPATCH = 9,
    BOOL = 11,
};

const char* varTypeName(VarType t);

// A tagged value as it crosses the dispatch boundary.
struct Variant {
    VarType type = VarType::I4;
    qint32 number = 0; // VT_I2, VT_I4; VT_BOOL holds -1 (true) or 0 (false)
    QString text;      // VT_BSTR
    PictureRef object; // VT_DISPATCH (may be null, like Nothing)

    static Variant i2(qint16 v) { return {VarType::I2, v, {}, {}}; }
    static Variant i4(qint32 v) { return {VarType::I4, v, {}, {}}; }
    static Variant boolean(bool v) { return {VarType::BOOL, v ? -1 : 0, {}, {}}; }
    static Variant bstr(const QString& v) { return {VarType::BSTR, 0, v, {}}; }
    static Variant dispatch(PictureRef v) { return {VarType::DISPATCH, 0, {}, std::move(v)}; }

    bool isInteger() const { return type == VarType::I2 || type == VarType::I4; }

    // Human-readable value, e.g. "VT_I4 42", "VT_BOOL true", "VT_BSTR \"x\"".
    QString describe() const;

    // Objects compare by identity, not by content.
    friend bool operator==(const Variant& a, const Variant& b) {
        return a.type == b.type && a.number == b.number && a.text == b.text &&
               a.object == b.object;
    }
};

} // namespace popup
