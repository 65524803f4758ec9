// SPDX-License-Identifier: MIT
// Feeds arbitrary text to the number reader of the text boxes. Besides the sanitizers'
// findings it checks what must hold for every input.
#include "commands/number.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Bytes as UTF-16 code units: one per byte, or, after a leading 0xFF, two per unit
// (little-endian) to reach every character.
std::u16string textOf(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    if (size > 0 && data[0] == 0xFF) {
        for (std::size_t i = 1; i + 1 < size; i += 2)
            text += char16_t(data[i] | (data[i + 1] << 8));
    } else {
        for (std::size_t i = 0; i < size; ++i)
            text += char16_t(data[i]);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = textOf(data, size);
    const double leading = commands::leadingNumber(text);
    check(!std::isnan(leading));

    const std::optional<std::int32_t> value = commands::roundToLong(leading);
    if (std::fabs(leading) < 2147483647.0) {
        check(value.has_value());
        check(std::fabs(double(*value) - leading) <= 0.5);
    }
    if (std::fabs(leading) > 2147483648.5)
        check(!value.has_value());

    // Blanks, tabs and line feeds never change the result.
    std::u16string packed;
    for (char16_t c : text)
        if (c != u' ' && c != u'\t' && c != u'\n')
            packed += c;
    check(commands::parseNumber(packed) == value);

    // A result reads back as itself.
    if (value) {
        const std::string digits = std::to_string(*value);
        check(commands::parseNumber(std::u16string(digits.begin(), digits.end())) == value);
    }
    return 0;
}
