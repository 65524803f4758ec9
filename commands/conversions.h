// SPDX-License-Identifier: MIT
#pragma once

#include "number.h"
#include "popup/picture.h"

#include <QString>
#include <QtGlobal>

#include <limits>

#include <optional>
#include <string_view>

// How the state of an option widget becomes the value the popup control receives. Each
// conversion takes what was read from the widget, so it can be tested without one.
namespace commands::convert {

// A list's selected position (-1 when nothing is selected), widened to 32 bits.
inline qint32 listPosition(qint16 position) { return position; }

// The speed list shows 1 to 250 from position 0: position plus one, added in 16 bits as
// the list reports its position; nullopt when that sum does not fit.
inline std::optional<qint32> speed(qint16 position) {
    if (position == std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(position + 1);
}

// A grey check box counts as checked.
inline bool flag(Qt::CheckState state) { return state != Qt::Unchecked; }

// A swatch's background, already in the control's 0x00BBGGRR order.
inline qint32 colour(quint32 bgr) { return qint32(bgr); }

inline qint32 pictureSize(bool option1Selected) { return option1Selected ? 16 : 32; }

// The control gets the picture object itself, shared with the preview, never a copy.
inline popup::PictureRef picture(const popup::PictureRef& held) { return held; }

// The text as the number reader takes it; it borrows `text`'s storage.
inline std::u16string_view utf16View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

// A text box's number; nullopt when it does not fit 32 bits.
inline std::optional<qint32> number(const QString& text) { return parseNumber(utf16View(text)); }

} // namespace commands::convert
