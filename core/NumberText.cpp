#include "NumberText.h"

#include "NumberFormat.h"
#include "NumberScanner.h"

#include <cfloat>
#include <climits>
#include <string>

namespace {

constexpr std::size_t kReadLength = 31;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The part of the field that is read, without the blanks and tabs around it. `first`
// is the first character that is not a blank ('\0' when there is none).
std::string_view ReadToken(std::string_view text, char& first)
{
    std::string_view read = text.substr(0, kReadLength);
    while (!read.empty() && IsBlank(read.front())) read.remove_prefix(1);
    while (!read.empty() && IsBlank(read.back())) read.remove_suffix(1);
    first = read.empty() ? '\0' : read.front();
    return read;
}

// Only the characters a number can hold; the number's grammar is checked on parsing.
bool HasOnlyNumberCharacters(std::string_view token)
{
    for (char c : token) {
        const bool ok = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' ||
                        c == 'E';
        if (!ok) return false;
    }
    return true;
}

// The largest double as the exchange writes it: 15 significant digits, rounded up past
// the double range. Its digits, read as 0.179769313486232 × 10^309.
constexpr std::string_view kLargestWrittenDigits = "179769313486232";
constexpr long kLargestWrittenExponent = 309;

// Whether a number of the data files' grammar that the scanner found beyond the double
// range lies no further out than the largest double's own written form. Compared as
// decimal digits, so nothing is rounded on the way: the significant digits S and the
// exponent E of 0.S × 10^E against those of the written form. Anything but one whole
// number of the grammar is not within.
bool WithinWrittenLargest(std::string_view token)
{
    std::size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    std::string digits;
    long exponent = 0;  // of 0.digits
    bool seenPoint = false;
    for (; i < token.size() && token[i] != 'e' && token[i] != 'E'; ++i) {
        if (token[i] == '.') {
            if (seenPoint) return false;
            seenPoint = true;
            continue;
        }
        if (token[i] < '0' || token[i] > '9') return false;
        if (digits.empty() && token[i] == '0') {
            if (seenPoint) --exponent;  // a leading zero after the point
            continue;
        }
        digits += token[i];
        if (!seenPoint) ++exponent;
    }
    long written = 0;
    if (i < token.size()) {
        ++i;
        bool negative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
        if (i == token.size()) return false;
        for (; i < token.size(); ++i) {
            if (token[i] < '0' || token[i] > '9') return false;
            // Far beyond any exponent that can matter; saturating keeps it exact enough.
            if (written < 100000) written = written * 10 + (token[i] - '0');
        }
        if (negative) written = -written;
    }
    exponent += written;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty() || exponent != kLargestWrittenExponent) return false;
    return digits <= kLargestWrittenDigits;
}

}  // namespace

bool ParseWholeInt(std::string_view text, int& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

std::string ExchangeText(int value) { return std::to_string(value); }

std::string ExchangeText(double value) { return FormatG(value, 15); }

bool ParseExchangeInt(std::string_view text, int& value)
{
    char first = '\0';
    const std::string_view token = ReadToken(text, first);
    int parsed = 0;
    if (!ParseWholeInt(token, parsed)) return false;
    if (parsed == 0 && first != '0') return false;
    value = parsed;
    return true;
}

bool ParseExchangeDouble(std::string_view text, double& value)
{
    char first = '\0';
    const std::string_view token = ReadToken(text, first);
    if (token.empty() || !HasOnlyNumberCharacters(token)) return false;
    double parsed = 0.0;
    if (!ParseWholeNumber(token, parsed)) {
        // The largest double is written with 15 digits, rounded beyond the double range;
        // the window must take back every text it wrote itself. Only that rounding's
        // worth of overflow is taken, as the largest double with its sign.
        NumberScanner scanner(token);
        double ignored = 0.0;
        if (scanner.Next(ignored) != NumberScanner::Result::TooLarge ||
            !WithinWrittenLargest(token)) {
            return false;
        }
        parsed = token.front() == '-' ? -DBL_MAX : DBL_MAX;
    }
    if (parsed == 0.0 && first != '0') return false;
    value = parsed;
    return true;
}
