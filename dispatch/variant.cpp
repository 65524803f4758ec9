// SPDX-License-Identifier: MIT
#include "variant.h"

namespace popup {

// Puts variant types and values into words for error messages. Variant::describe starts with the
// type name and adds the value in a form that fits the type.
const char* varTypeName(VarType t) {
    switch (t) {
    case VarType::I2: return "VT_I2";
    case VarType::I4: return "VT_I4";
    case VarType::BSTR: return "VT_BSTR";
    case VarType::DISPATCH: return "VT_DISPATCH";
    case VarType::BOOL: return "VT_BOOL";
    }
    return "VT_?";
}

QString Variant::describe() const {
    const QString name = QString::fromLatin1(varTypeName(type));
    switch (type) {
    case VarType::I2:
    case VarType::I4: return name + u' ' + QString::number(number);
    case VarType::BOOL: return name + (number ? QStringLiteral(" true") : QStringLiteral(" false"));
    case VarType::BSTR: {
        // Cut to 40 characters before line breaks are escaped, so the shown text can be longer
        // than 40. The ellipsis depends on the full text's length.
        QString shown = text.left(40);
        shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
        return name + QStringLiteral(" \"") + shown + (text.size() > 40 ? QStringLiteral("…\"") : QStringLiteral("\""));
    }
    case VarType::DISPATCH: return name + (object ? QStringLiteral(" picture") : QStringLiteral(" Nothing"));
    }
    return name;
}

} // namespace popup
