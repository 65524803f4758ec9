// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reading a whole number from what a user typed into a text box. Kept free of Qt so the
// fuzz target can build it on its own.
namespace commands {

// The leading number of `text` as a double. Blanks, tabs and line feeds are skipped
// wherever they stand; then an optional sign, digits, an optional fraction after a full
// stop and an optional exponent, or &H / &O followed by hexadecimal or octal digits.
// Reading stops at the first character that cannot continue the number; no number gives 0.
// May be infinite when the number is too large for a double.
double leadingNumber(std::u16string_view text);

// `value` rounded to the nearest integer, halves to the even neighbour; nullopt when the
// result does not fit 32 bits (or `value` is not finite).
std::optional<std::int32_t> roundToLong(double value);

// Both stages together: nullopt means overflow.
inline std::optional<std::int32_t> parseNumber(std::u16string_view text) {
    return roundToLong(leadingNumber(text));
}

} // namespace commands
