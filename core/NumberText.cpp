#include "NumberText.h"

#include "NumberFormat.h"
#include "NumberScanner.h"

#include <climits>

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
        const bool ok = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' ||
                        c == 'e' || c == 'E';
        if (!ok) return false;
    }
    return true;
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
    if (!ParseWholeNumber(token, parsed)) return false;
    if (parsed == 0.0 && first != '0') return false;
    value = parsed;
    return true;
}
