// SPDX-License-Identifier: MIT
#include "number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace commands {

namespace {

bool isSkipped(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int digitValue(char16_t c) {
    if (isDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return 99;
}

// The text without the characters that are skipped, so the grammar below reads it
// character by character without caring about blanks.
class Reader {
public:
    explicit Reader(std::u16string_view text) : m_text(text) { skip(); }

    bool atEnd() const { return m_pos >= m_text.size(); }
    char16_t peek() const { return atEnd() ? u'\0' : m_text[m_pos]; }
    void next() {
        ++m_pos;
        skip();
    }
    bool take(char16_t lower, char16_t upper) {
        if (atEnd() || (peek() != lower && peek() != upper))
            return false;
        next();
        return true;
    }

private:
    void skip() {
        while (m_pos < m_text.size() && isSkipped(m_text[m_pos]))
            ++m_pos;
    }
    std::u16string_view m_text;
    std::size_t m_pos = 0;
};

double radixNumber(Reader& in, int radix) {
    double value = 0; // grows to infinity for absurdly long inputs, which then overflows
    while (!in.atEnd() && digitValue(in.peek()) < radix) {
        value = value * radix + digitValue(in.peek());
        in.next();
    }
    return value;
}

double decimalNumber(Reader& in) {
    // Collected in the form std::from_chars reads, which ignores the locale.
    std::string number;
    if (in.peek() == u'-' || in.peek() == u'+') {
        if (in.peek() == u'-')
            number += '-';
        in.next();
    }
    long long intDigits = 0;   // significant digits before the point
    long long zerosAfter = 0;  // zeros after the point before the first significant digit
    bool significant = false;
    bool anyDigit = false;
    for (; isDigit(in.peek()); in.next()) {
        significant = significant || in.peek() != u'0';
        intDigits += significant ? 1 : 0;
        number += char(in.peek());
        anyDigit = true;
    }
    if (in.peek() == u'.') {
        number += '.';
        in.next();
        for (; isDigit(in.peek()); in.next()) {
            if (!significant && in.peek() == u'0')
                ++zerosAfter;
            significant = significant || in.peek() != u'0';
            number += char(in.peek());
            anyDigit = true;
        }
    }
    if (!anyDigit)
        return 0;
    long long exponent = 0;
    if (in.peek() == u'e' || in.peek() == u'E') {
        // The letter belongs to the number only when digits follow it.
        Reader probe = in;
        probe.next();
        bool negative = false;
        if (probe.peek() == u'-' || probe.peek() == u'+') {
            negative = probe.peek() == u'-';
            probe.next();
        }
        if (isDigit(probe.peek())) {
            // Far beyond what a double holds either way; the cap keeps the sums small.
            for (; isDigit(probe.peek()); probe.next())
                exponent = std::min(exponent * 10 + (probe.peek() - u'0'), 1000000000LL);
            exponent = negative ? -exponent : exponent;
            number += 'e' + std::to_string(exponent);
            in = probe;
        }
    }
    if (!significant)
        return number.front() == '-' ? -0.0 : 0.0;

    double value = 0;
    const char* first = number.data();
    const auto [end, ec] = std::from_chars(first, first + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Decide from the decimal magnitude whether it was too large or too small.
        const long long magnitude = intDigits > 0 ? exponent + intDigits : exponent - zerosAfter;
        const bool negative = number.front() == '-';
        if (magnitude > 0)
            return negative ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
        return negative ? -0.0 : 0.0;
    }
    (void)end;
    return value;
}

} // namespace

double leadingNumber(std::u16string_view text) {
    Reader in(text);
    if (in.peek() == u'&') {
        in.next();
        if (in.take(u'h', u'H'))
            return radixNumber(in, 16);
        if (in.take(u'o', u'O'))
            return radixNumber(in, 8);
        return 0;
    }
    return decimalNumber(in);
}

std::optional<std::int32_t> roundToLong(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    double whole = std::floor(value);
    const double rest = value - whole; // exact for every double
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    if (whole < double(std::numeric_limits<std::int32_t>::min()) ||
        whole > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(whole);
}

} // namespace commands
