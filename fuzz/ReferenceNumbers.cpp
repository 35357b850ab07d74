/*
 * Splits a data text into numbers, each tagged with the line it starts on, until the text ends, a
 * token is not a number or a number overflows a double. Visible trims the text, ReferenceScan
 * walks it once, and ReferenceWholeNumber calls ReferenceScan and accepts only one Number followed
 * by End.
 */
#include "ReferenceNumbers.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

double StrtodC(const std::string& token)
{
    // Made once on the first call and kept for every later one, so '.' is the decimal point
    // whatever locale the process sets.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(token.c_str(), nullptr, cLocale);
}

// The text as the scanner sees it: without a leading byte-order mark, and ending at the
// first Ctrl-Z.
std::string_view Visible(std::string_view text)
{
    // Ctrl-Z is cut first, so a Ctrl-Z inside the first three bytes leaves a partial mark in
    // place.
    const std::size_t z = text.find('\x1a');
    if (z != std::string_view::npos) text = text.substr(0, z);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

}  // namespace

std::vector<ReferenceItem> ReferenceScan(std::string_view text)
{
    text = Visible(text);
    std::vector<ReferenceItem> items;
    std::int64_t line = 1;
    std::size_t i = 0;
    for (;;) {
        for (; i < text.size() && IsSpace(text[i]); ++i) {
            if (text[i] == '\r' || (text[i] == '\n' && !(i > 0 && text[i - 1] == '\r'))) {
                ++line;
            }
        }
        if (i == text.size()) {
            items.push_back({ReferenceItem::End, 0.0, line});
            return items;
        }
        // Sign, digits with at most one point among them, then an optional exponent.
        const std::size_t start = i;
        if (text[i] == '+' || text[i] == '-') ++i;
        std::size_t digits = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
        if (i < text.size() && text[i] == '.') {
            ++i;
            for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
        }
        // Digits on either side of the point count, so ".5" and "5." are numbers but "." is not.
        if (digits == 0) {
            items.push_back({ReferenceItem::NotANumber, 0.0, line});
            return items;
        }
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
            std::size_t exponentDigits = 0;
            for (; i < text.size() && IsDigit(text[i]); ++i) ++exponentDigits;
            if (exponentDigits == 0) {
                items.push_back({ReferenceItem::NotANumber, 0.0, line});
                return items;
            }
        }
        // Scanning resumes right after the token, so numbers need no space between them: "1-2"
        // gives 1, then -2.
        const double value = StrtodC(std::string(text.substr(start, i - start)));
        if (std::isinf(value)) {
            items.push_back({ReferenceItem::TooLarge, 0.0, line});
            return items;
        }
        items.push_back({ReferenceItem::Number, value, line});
    }
}

bool ReferenceWholeNumber(std::string_view text, double& value)
{
    const std::vector<ReferenceItem> items = ReferenceScan(text);
    if (items.size() != 2 || items[0].kind != ReferenceItem::Number ||
        items[1].kind != ReferenceItem::End) {
        return false;
    }
    value = items[0].value;
    return true;
}
