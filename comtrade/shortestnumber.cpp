/*
 * Writes a double as text into a caller's buffer: non-finite values and zero first, then the
 * output of std::to_chars taken apart into sign, digits and exponent and put together again in
 * decimal or exponent form. No terminating null is written, so the returned end is the only mark
 * of the length.
 */
#include "comtrade/shortestnumber.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace shortestnumber {

char* write(char* out, double value)
{
    if (!std::isfinite(value)) {
        const char* text = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
        const size_t length = std::strlen(text);
        std::memcpy(out, text, length);
        return out + length;
    }
    if (value == 0.0) {
        *out = '0';
        return out + 1;
    }
    // The shortest digits that round-trip, from to_chars in exponent form: d.ddde±x.
    char scientific[kMaxChars];
    const std::to_chars_result made =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    const char* p = scientific;
    char* o = out;
    if (*p == '-') {
        *o++ = '-';
        ++p;
    }
    char digits[20];
    int count = 0;
    for (; *p != 'e'; ++p) {
        if (*p != '.')
            digits[count++] = *p;
    }
    int exponent = 0;
    // from_chars takes no plus sign, so it is skipped with the 'e', while a minus is left for it
    // to read.
    std::from_chars(p + (p[1] == '+' ? 2 : 1), made.ptr, exponent);
    // Digits before the decimal point, as Qt counts them.
    const int point = exponent + 1;
    // Qt's choice between the forms: exponent form below 1e-4, and above the point where it
    // is clearly shorter.
    const bool exponentForm = point > 0 ? point - 1 >= count + 5 + (point > 100 ? 1 : 0) : point - 1 < -4;
    // 1000000 has one digit and point 7, and 6 >= 1 + 5 gives 1e+06; 100000 has point 6, and 5
    // falls short, so it stays decimal.
    if (exponentForm) {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            std::memcpy(o, digits + 1, static_cast<size_t>(count - 1));
            o += count - 1;
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10)
            *o++ = '0';
        return std::to_chars(o, o + 4, magnitude).ptr;
    }
    if (point <= 0) {
        *o++ = '0';
        *o++ = '.';
        // For 0.0012 the digits are 12 and point is -2, so two zeros go between the decimal point
        // and the digits.
        std::memset(o, '0', static_cast<size_t>(-point));
        o += -point;
        std::memcpy(o, digits, static_cast<size_t>(count));
        return o + count;
    }
    if (point >= count) {
        std::memcpy(o, digits, static_cast<size_t>(count));
        o += count;
        std::memset(o, '0', static_cast<size_t>(point - count));
        return o + (point - count);
    }
    std::memcpy(o, digits, static_cast<size_t>(point));
    o += point;
    *o++ = '.';
    std::memcpy(o, digits + point, static_cast<size_t>(count - point));
    return o + (count - point);
}

} // namespace shortestnumber
