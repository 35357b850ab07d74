#include "NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kSourceDigits = 17;

// A finite, non-zero magnitude as significant digits and the decimal exponent of the
// first one: value = 0.d1 d2 d3 ... × 10^(exponent + 1).
struct Digits {
    char digit[kSourceDigits];
    int exponent;
};

Digits SeventeenDigits(double magnitude)
{
    // "d.dddddddddddddddde±ddd": 17 significant digits, correctly rounded.
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                                kSourceDigits - 1);
    Digits d;
    d.digit[0] = text[0];
    std::memcpy(d.digit + 1, text + 2, kSourceDigits - 1);
    const char* exp = text + 1 + kSourceDigits + 1;  // after the 'e'
    bool negative = *exp == '-';
    int e = 0;
    for (const char* p = exp + 1; p < result.ptr; ++p) e = e * 10 + (*p - '0');
    d.exponent = negative ? -e : e;
    return d;
}

// Rounds the 17-digit string half-up to `count` digits (1 ≤ count ≤ 17), in place.
// A carry out of the first digit turns it into 1 and raises the exponent.
void RoundHalfUp(Digits& d, int count)
{
    if (count >= kSourceDigits) return;
    bool up = d.digit[count] >= '5';
    for (int i = count; i < kSourceDigits; ++i) d.digit[i] = '0';
    if (!up) return;
    int i = count - 1;
    while (i >= 0 && d.digit[i] == '9') {
        d.digit[i] = '0';
        --i;
    }
    if (i >= 0) {
        ++d.digit[i];
    } else {
        d.digit[0] = '1';
        ++d.exponent;
    }
}

void AppendExponent(std::string& out, int exponent)
{
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    int e = exponent < 0 ? -exponent : exponent;
    out += static_cast<char>('0' + e / 100);
    out += static_cast<char>('0' + e / 10 % 10);
    out += static_cast<char>('0' + e % 10);
}

// The marker text that stands for the digits of a value that is not finite, with the
// sign in front where the value's sign bit is set (the indefinite NaN always has it).
const char* Marker(double value, bool& negative)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    negative = (bits >> 63) != 0;
    if (std::isinf(value)) return "1#INF";
    constexpr std::uint64_t kQuietBit = std::uint64_t(1) << 51;
    constexpr std::uint64_t kIndefinite = 0xFFF8000000000000u;
    if (bits == kIndefinite) return "1#IND";
    if ((bits & kQuietBit) != 0) return "1#QNAN";
    return "1#SNAN";
}

// The marker as the first digit, the point, and the rest padded with zeros to
// `fraction` characters; "1#INF" with six becomes "1.#INF00".
void AppendMarker(std::string& out, const char* marker, int fraction)
{
    out += marker[0];
    out += '.';
    int written = 0;
    for (const char* p = marker + 1; *p != '\0' && written < fraction; ++p, ++written) {
        out += *p;
    }
    for (; written < fraction; ++written) out += '0';
}

}  // namespace

void AppendLe(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        bool negative;
        const char* marker = Marker(value, negative);
        if (negative) out += '-';
        AppendMarker(out, marker, 6);
        out += "e+000";
        return;
    }
    if (value == 0.0) {
        out += "0.000000e+000";
        return;
    }
    if (value < 0.0) out += '-';
    Digits d = SeventeenDigits(std::fabs(value));
    RoundHalfUp(d, 7);
    out += d.digit[0];
    out += '.';
    out.append(d.digit + 1, 6);
    AppendExponent(out, d.exponent);
}

std::string FormatLe(double value)
{
    std::string out;
    out.reserve(16);
    AppendLe(out, value);
    return out;
}

std::string FormatG(double value, int precision)
{
    if (precision < 1) precision = 1;
    if (precision > kSourceDigits) precision = kSourceDigits;
    std::string out;
    if (!std::isfinite(value)) {
        // The marker with its trailing zeros dropped, as %g drops them from digits.
        bool negative;
        const char* marker = Marker(value, negative);
        if (negative) out += '-';
        out += marker[0];
        out += '.';
        out += marker + 1;
        return out;
    }
    if (value == 0.0) return "0";
    if (value < 0.0) out += '-';
    Digits d = SeventeenDigits(std::fabs(value));
    RoundHalfUp(d, precision);

    int significant = precision;
    while (significant > 1 && d.digit[significant - 1] == '0') --significant;

    if (d.exponent < -4 || d.exponent >= precision) {
        out += d.digit[0];
        if (significant > 1) {
            out += '.';
            out.append(d.digit + 1, significant - 1);
        }
        AppendExponent(out, d.exponent);
    } else if (d.exponent < 0) {
        out += "0.";
        out.append(-d.exponent - 1, '0');
        out.append(d.digit, significant);
    } else {
        int whole = d.exponent + 1;
        if (significant <= whole) {
            out.append(d.digit, whole);
        } else {
            out.append(d.digit, whole);
            out += '.';
            out.append(d.digit + whole, significant - whole);
        }
    }
    return out;
}
