// Harness: the exchange's reading of field texts, and its round trip.
//
// Input: any bytes. The whole input is a field's text for ParseExchangeInt,
// ParseExchangeDouble and ParseWholeInt, each compared with a plain reading of the rules
// in NumberText.h (the first 31 bytes, blanks and tabs around, the grammar of
// ReferenceNumbers.h, no zero unless the text starts with "0"); a rejected field leaves
// the value alone. The first 8 bytes are also a double and the first 4 an int: every
// text the exchange writes for a finite double or any int reads back, as the value
// that text denotes, which the exchange then writes as the same text.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "ReferenceNumbers.h"

#include "NumberText.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsDigits(std::string_view s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// An optional sign and decimal digits, within 32 bits.
bool ReferenceWholeInt(std::string_view text, int& value)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (!IsDigits(text)) return false;
    const std::size_t first = text.find_first_not_of('0');
    const std::string_view significant = first == std::string_view::npos ? std::string_view("0")
                                                                         : text.substr(first);
    if (significant.size() > 10) return false;
    long long v = std::stoll(std::string(significant));
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

std::string_view Field(std::string_view text)
{
    text = text.substr(0, 31);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool ReferenceExchangeInt(std::string_view text, int& value)
{
    const std::string_view field = Field(text);
    int parsed = 0;
    if (!ReferenceWholeInt(field, parsed)) return false;
    if (parsed == 0 && field[0] != '0') return false;
    value = parsed;
    return true;
}

// Whether a field is one number of the grammar and nothing else, so that nothing after an
// overflowing number ("1.79769313486232e+308." or "…e+308.7") escapes the check: the
// reference scan stops at the first number beyond the range.
bool IsOneNumberOfTheGrammar(std::string_view field)
{
    static const std::regex number(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
    return std::regex_match(field.begin(), field.end(), number);
}

// Whether a number's text lies beyond the double range by no more than the largest
// double's own 15-digit text, 1.79769313486232e308: its value written as 0.D × 10^E with D
// the significant digits, compared with 0.179769313486232 × 10^309.
bool ReferenceWithinWrittenLargest(std::string_view field)
{
    if (!IsOneNumberOfTheGrammar(field)) return false;
    const std::size_t e = field.find_first_of("eE");
    std::string mantissa(field.substr(0, e));
    if (!mantissa.empty() && (mantissa[0] == '+' || mantissa[0] == '-')) mantissa.erase(0, 1);
    const std::size_t point = mantissa.find('.');
    long long exponent = static_cast<long long>(point == std::string::npos ? mantissa.size()
                                                                           : point);
    if (point != std::string::npos) mantissa.erase(point, 1);
    while (!mantissa.empty() && mantissa[0] == '0') {
        mantissa.erase(0, 1);
        --exponent;
    }
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (e != std::string_view::npos) {
        const long long written = std::strtoll(std::string(field.substr(e + 1)).c_str(), nullptr,
                                               10);
        exponent += std::clamp(written, -1000000LL, 1000000LL);
    }
    return !mantissa.empty() && exponent == 309 && mantissa <= "179769313486232";
}

bool ReferenceExchangeDouble(std::string_view text, double& value)
{
    const std::string_view field = Field(text);
    if (field.empty() || field.find_first_not_of("0123456789+-.eE") != std::string_view::npos) {
        return false;
    }
    double parsed = 0.0;
    if (!ReferenceWholeNumber(field, parsed)) {
        // The window takes back the largest double's own text, rounded beyond the range.
        const std::vector<ReferenceItem> items = ReferenceScan(field);
        if (items.size() != 1 || items[0].kind != ReferenceItem::TooLarge ||
            !ReferenceWithinWrittenLargest(field)) {
            return false;
        }
        parsed = field[0] == '-' ? -DBL_MAX : DBL_MAX;
    }
    if (parsed == 0.0 && field[0] != '0') return false;
    value = parsed;
    return true;
}

void CheckReadings(std::string_view text)
{
    const int untouched = -77;
    int got = untouched, expected = untouched;
    bool ok = ParseExchangeInt(text, got);
    FUZZ_CHECK(ok == ReferenceExchangeInt(text, expected) && got == expected,
               "ParseExchangeInt: %d, %d; the reference %d", int(ok), got, expected);
    got = expected = untouched;
    ok = ParseWholeInt(text, got);
    FUZZ_CHECK(ok == ReferenceWholeInt(text, expected) && got == expected,
               "ParseWholeInt: %d, %d; the reference %d", int(ok), got, expected);

    const double unset = -77.5;
    double value = unset, reference = unset;
    ok = ParseExchangeDouble(text, value);
    FUZZ_CHECK(ok == ReferenceExchangeDouble(text, reference) && SameBits(value, reference),
               "ParseExchangeDouble: %d, %.17g; the reference %.17g", int(ok), value, reference);
}

void CheckRoundTrip(double value, int integer)
{
    const std::string intText = ExchangeText(integer);
    int intBack = integer ^ 1;
    FUZZ_CHECK(ParseExchangeInt(intText, intBack) && intBack == integer,
               "the exchange does not read back its '%s'", intText.c_str());

    if (!std::isfinite(value)) return;
    const std::string text = ExchangeText(value);
    // The text of the values within half a unit of its last digit below the largest double
    // names a number just beyond it, 1.79769313486232e+308; the exchange takes it back as
    // the largest double (kept in regressions/NumberText), where the text itself denotes
    // no double at all.
    double back = 0.0;
    FUZZ_CHECK(ParseExchangeDouble(text, back), "the exchange rejects its own '%s' of %.17g",
               text.c_str(), value);
    FUZZ_CHECK(ExchangeText(back) == text, "'%s' reads as %.17g, written '%s'", text.c_str(), back,
               ExchangeText(back).c_str());
    double denoted = 0.0;
    if (ReferenceWholeNumber(text, denoted) && std::isfinite(denoted)) {
        FUZZ_CHECK(SameBits(back, denoted), "'%s' reads as %.17g, not %.17g", text.c_str(), back,
                   denoted);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckReadings(text);

    FuzzInput input(data, size);
    const std::uint64_t bits = input.TakeU64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    int integer;
    std::memcpy(&integer, &bits, sizeof integer);
    CheckRoundTrip(value, integer);
    return 0;
}
