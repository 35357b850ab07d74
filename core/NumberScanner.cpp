#include "NumberScanner.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

constexpr char kCtrlZ = 26;

bool IsWhiteSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// strtod in the "C" locale, whatever locale the program runs in: only needed for the
// rare text that from_chars leaves to it (results out of range).
double StrtodC(const char* text)
{
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text, nullptr, cLocale);
}

// Decimal exponents beyond this bound give infinity or zero whatever the 801 digits
// before them, so they are cut to it.
constexpr std::int64_t kExponentBound = 100000;
// Exponent digits stop counting here, far beyond any exponent that matters and far
// below the int64 range that the sum with a point shift must stay in.
constexpr std::int64_t kExponentSaturation = std::int64_t(1) << 52;

// The powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The white space from p on, up to `end`, counting its line ends in `line`: LF, CR LF
// and CR each end one line. `afterCR` says that the byte before p was a CR (a LF then
// ends no further line), and says it of the byte before the result.
const char* SkipSpaces(const char* p, const char* end, std::int64_t& line, bool& afterCR)
{
    for (; p != end && IsWhiteSpace(static_cast<unsigned char>(*p)); ++p) {
        const char c = *p;
        if (c == '\n') {
            if (!afterCR) ++line;
            afterCR = false;
        } else if (c == '\r') {
            ++line;
            afterCR = true;
        } else {
            afterCR = false;
        }
    }
    return p;
}

// Runs of digits are read eight bytes at a time where the buffer has them: one word,
// how many of its first bytes are digits, and their value, without a branch per digit.
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kWordDigits = true;
#else
constexpr bool kWordDigits = false;
#endif

constexpr std::uint64_t kZeros = 0x3030303030303030;  // "00000000"
constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;

constexpr std::uint64_t kPowersOfTen[9] = {1,      10,      100,      1000,     10000,
                                           100000, 1000000, 10000000, 100000000};

// The word's bytes that are no digits, as bytes that are not zero: a digit is the byte
// whose high half is 3 both as it is and with 6 added. A carry of that addition only
// reaches the bytes after a byte that is no digit, so the first such byte is always
// marked. LeadingDigits: how many of the word's bytes, from its first in memory, are
// digits.
std::uint64_t NonDigits(std::uint64_t word)
{
    const std::uint64_t high = word & kHighNibbles;
    const std::uint64_t raised = (word + 0x0606060606060606) & kHighNibbles;
    return (high ^ kZeros) | (raised ^ kZeros);
}

int LeadingDigits(std::uint64_t word)
{
    const std::uint64_t other = NonDigits(word);
    return other == 0 ? 8 : __builtin_ctzll(other) >> 3;
}

// The value of the word's first `count` bytes, 1 to 8 digits: they move to the word's
// end behind zeros, and the eight digits are combined in pairs, fours and eights.
std::uint64_t DigitsValue(std::uint64_t word, int count)
{
    if (count < 8) word = (word << (8 * (8 - count))) | (kZeros >> (8 * count));
    word -= kZeros;
    word = word * 10 + (word >> 8);
    word = ((word & 0x000000FF000000FF) * 0x000F424000000064 +
            ((word >> 16) & 0x000000FF000000FF) * 0x0000271000000001) >>
           32;
    return word & 0xFFFFFFFF;
}

// An optional sign and digits with at most one point, without an exponent, whose digits
// (leading zeros too) form an integer of at most 2^53, which a double holds exactly, with
// at most 22 after the point, whose power of ten it holds exactly too. The value is that
// integer divided by the power, one correctly rounded operation on exact values: the
// nearest double, as Convert gives it. The number must end before `end`, or at it when
// the input ends there (`atEnd`), so that no digit of it waits in the next piece.
// Returns where the number ends, or null, with nothing read, for any other text. Inline
// in the reader's loop: the call and its saved registers cost a tenth of a number.
[[gnu::always_inline]] inline const char* ParseSimple(const char* p, const char* const end,
                                                      bool atEnd, double& value)
{
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Unsigned, so that more than 19 digits wrap harmlessly before they are refused.
    std::uint64_t integer = 0;
    // Adds the digits from p on to `integer` and returns how many there were.
    auto digitRun = [&integer, &p, end]() {
        const char* const first = p;
        while (kWordDigits && end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const int count = LeadingDigits(word);
            if (count == 0) return p - first;
            integer = integer * kPowersOfTen[count] + DigitsValue(word, count);
            p += count;
            if (count < 8) return p - first;
        }
        for (; p != end && IsDigit(static_cast<unsigned char>(*p)); ++p) {
            integer = integer * 10 + static_cast<unsigned char>(*p - '0');
        }
        return p - first;
    };
    std::ptrdiff_t digits = digitRun();
    std::ptrdiff_t afterPoint = 0;
    if (p != end && *p == '.') {
        ++p;
        afterPoint = digitRun();
        digits += afterPoint;
    }
    if (digits == 0 || digits > 19 || afterPoint > 22 || integer > (std::uint64_t(1) << 53)) {
        return nullptr;
    }
    if (p == end ? !atEnd : (*p == 'e' || *p == 'E')) return nullptr;
    const double whole = static_cast<double>(integer);
    const double magnitude = afterPoint == 0 ? whole : whole / kExactPowersOfTen[afterPoint];
    value = negative ? -magnitude : magnitude;
    return p;
}

// Most data files come from one format, "%.6f\n" or the like: lines of one number,
// each with the same count of digits after its point. Such lines are read here without
// a loop over their bytes: a word from the number's start finds the point, a word from
// just after it must hold the fraction's digits and the line end, and the value is the
// one ParseSimple gives (the same integer divided by the same power of ten). p stands
// at the line end just after a number; the lines read are those after it, each an
// optional minus, one to eight digits, a point, the fraction's digits and the same line
// end ("\n", or "\r\n"), with the count of fraction digits (at most seven, and six
// before "\r\n") set by the first line. It stops at the first other line, and
// kLineReach bytes before `end`, with p at the line end after the last number read and
// `line` counting the line ends passed. Returns how many it read.
constexpr std::ptrdiff_t kLineReach = 24;

std::size_t ReadLines(const char*& p, const char* const end, std::int64_t& line, double* out,
                      std::size_t room)
{
    if (!kWordDigits || end - p < kLineReach) return 0;
    int ending = 0;
    std::uint64_t endingBytes = 0;
    if (p[0] == '\n') {
        ending = 1;
        endingBytes = '\n';
    } else if (p[0] == '\r' && p[1] == '\n') {
        ending = 2;
        endingBytes = '\r' | '\n' << 8;
    } else {
        return 0;
    }
    // A line's optional minus and integer digits, up to its point: where its fraction
    // starts, or null when the line has no such beginning.
    auto fractionOf = [ending](const char* at, bool& negative, std::uint64_t& integerWord,
                               int& integerDigits) -> const char* {
        const char* number = at + ending;
        negative = *number == '-';
        number += negative;
        std::memcpy(&integerWord, number, sizeof integerWord);
        integerDigits = LeadingDigits(integerWord);
        if (integerDigits == 0 || number[integerDigits] != '.') return nullptr;
        return number + integerDigits + 1;
    };
    bool negative = false;
    std::uint64_t integerWord = 0, fractionWord = 0;
    int integerDigits = 0;
    // The count of fraction digits, from the first line.
    const char* const firstFraction = fractionOf(p, negative, integerWord, integerDigits);
    if (firstFraction == nullptr) return 0;
    std::memcpy(&fractionWord, firstFraction, sizeof fractionWord);
    const int fraction = LeadingDigits(fractionWord);
    if (fraction == 0 || fraction + ending > 8) return 0;

    const std::uint64_t fractionBytes = (std::uint64_t(1) << (8 * fraction)) - 1;
    const std::uint64_t endingMask = (ending == 1 ? 0xFFu : 0xFFFFu) *
                                     (std::uint64_t(1) << (8 * fraction));
    const std::uint64_t endingWanted = endingBytes << (8 * fraction);
    const std::uint64_t scale = kPowersOfTen[fraction];
    const double divisor = kExactPowersOfTen[fraction];
    const char* at = p;
    std::size_t count = 0;
    while (count < room && end - at >= kLineReach) {
        const char* const fractionStart = fractionOf(at, negative, integerWord, integerDigits);
        if (fractionStart == nullptr) break;
        std::memcpy(&fractionWord, fractionStart, sizeof fractionWord);
        if (((NonDigits(fractionWord) & fractionBytes) |
             ((fractionWord & endingMask) ^ endingWanted)) != 0) {
            break;
        }
        const std::uint64_t integer = DigitsValue(integerWord, integerDigits) * scale +
                                      DigitsValue(fractionWord, fraction);
        const double magnitude = static_cast<double>(integer) / divisor;
        out[count++] = negative ? -magnitude : magnitude;
        at = fractionStart + fraction;
    }
    p = at;
    line += static_cast<std::int64_t>(count);
    return count;
}

}  // namespace

NumberScanner::NumberScanner(std::FILE* file, std::int64_t firstLine)
    : m_file(file), m_line(firstLine), m_itemLine(firstLine)
{
    m_buffer.resize(kChunk);
    m_pos = m_end = m_buffer.data();
}

NumberScanner::NumberScanner(std::string_view text) : m_buffer(text)
{
    m_pos = m_buffer.data();
    m_end = m_pos + m_buffer.size();
    if (const void* z = std::memchr(m_pos, kCtrlZ, m_buffer.size())) {
        m_end = static_cast<const char*>(z);
    }
    m_atEnd = true;  // nothing to refill from
    if (m_end - m_pos >= 3 && std::memcmp(m_pos, "\xEF\xBB\xBF", 3) == 0) m_pos += 3;
    m_first = false;
}

// Called when every byte read so far has been used: nothing of the buffer is kept.
bool NumberScanner::Refill()
{
    if (m_atEnd || m_file == nullptr) return false;
    char* base = m_buffer.data();
    std::size_t got = std::fread(base, 1, m_buffer.size(), m_file);
    if (got < m_buffer.size()) {
        m_atEnd = true;
        if (std::ferror(m_file)) m_readError = true;
    }
    if (const void* z = std::memchr(base, kCtrlZ, got)) {
        got = static_cast<std::size_t>(static_cast<const char*>(z) - base);
        m_atEnd = true;
    }
    m_pos = base;
    m_end = base + got;
    if (m_first) {
        m_first = false;
        if (m_end - m_pos >= 3 && std::memcmp(m_pos, "\xEF\xBB\xBF", 3) == 0) m_pos += 3;
    }
    return m_pos != m_end;
}

void NumberScanner::SkipWhiteSpace()
{
    // Along the buffer, refilled when it runs out: a CR at a buffer's end is remembered
    // across the refill, so a CR LF split between two reads ends one line.
    while (Peek() >= 0) {
        m_pos = SkipSpaces(m_pos, m_end, m_line, m_afterCR);
        if (m_pos != m_end) break;
    }
    m_afterCR = false;
}

bool NumberScanner::ScanSimple(double& value)
{
    const char* const p = ParseSimple(m_pos, m_end, m_atEnd, value);
    if (p == nullptr) return false;
    m_pos = p;
    return true;
}

std::size_t NumberScanner::NextRun(double* out, std::size_t room)
{
    if (m_pos == m_end && !Refill()) return 0;
    const char* p = m_pos;
    const char* const end = m_end;
    std::int64_t line = m_line;
    std::size_t count = 0;
    // Each item's white space and number are taken together, and kept only when the
    // number is whole: a number cut by the buffer's end, or any other item, is left,
    // with the white space before it, to Next.
    // After a number at a line end, the lines that follow are tried as lines of one
    // shape; when they are not, not again for kLinesWait numbers, so that files of
    // other shapes (pairs) lose no time on it.
    constexpr int kLinesWait = 64;
    int wait = 0;
    while (count < room) {
        std::int64_t itemLine = line;
        bool afterCR = false;
        const char* q = SkipSpaces(p, end, itemLine, afterCR);
        if (q == end) break;
        q = ParseSimple(q, end, m_atEnd, out[count]);
        if (q == nullptr) break;
        ++count;
        p = q;
        line = itemLine;
        if (wait > 0) {
            --wait;
        } else if (const std::size_t lines = ReadLines(p, end, line, out + count, room - count)) {
            count += lines;
        } else {
            wait = kLinesWait;
        }
    }
    if (count > 0) {
        m_pos = p;
        m_line = line;
        m_itemLine = line;
    }
    return count;
}

bool NumberScanner::ScanMantissaDigits(bool fraction)
{
    Mantissa& m = m_mantissa;
    bool any = false;
    while (Peek() >= 0) {
        const char* p = m_pos;
        for (; p != m_end && IsDigit(static_cast<unsigned char>(*p)); ++p) {
            const char d = *p;
            if (m.kept == 0 && d == '0') {
                // A leading zero only places the point: before it, it counts for nothing.
                if (fraction) --m.pointShift;
                continue;
            }
            if (!fraction) ++m.pointShift;
            if (m.kept < Mantissa::kKeptDigits) {
                m.digits[m.kept++] = d;
            } else if (d != '0') {
                m.inexact = true;
            }
        }
        any = any || p != m_pos;
        m_pos = p;
        if (p != m_end) break;
    }
    return any;
}

bool NumberScanner::ScanExponentDigits(std::int64_t& exponent)
{
    bool any = false;
    for (int c = Peek(); IsDigit(c); c = Peek()) {
        any = true;
        if (exponent < kExponentSaturation) exponent = exponent * 10 + (c - '0');
        Advance();
    }
    return any;
}

// The number rewritten as kept digits (and a 1 standing for an inexact tail), an
// exponent, and a sign: at most some 830 characters, converted exactly. from_chars is
// exact and fast; it declines values that overflow or underflow, which strtod then
// rounds the usual way (to infinity, or to a denormal number or zero).
double NumberScanner::Convert(bool negative, std::int64_t exponent) const
{
    const Mantissa& m = m_mantissa;
    // Most numbers in data files have few digits and a small exponent. At most 15
    // significant digits make an integer that a double holds exactly, and so is 10^k
    // for k up to 22: one multiplication or division of two exact values is rounded
    // correctly, to the same nearest double that the exact conversion gives (Clinger).
    if (!m.inexact && m.kept > 0 && m.kept <= 15) {
        const std::int64_t scale = m.pointShift + exponent - m.kept;
        if (scale >= -22 && scale <= 22) {
            std::int64_t integer = 0;
            for (int i = 0; i < m.kept; ++i) integer = integer * 10 + (m.digits[i] - '0');
            const double whole = static_cast<double>(integer);
            const double value = scale < 0 ? whole / kExactPowersOfTen[-scale]
                                           : whole * kExactPowersOfTen[scale];
            return negative ? -value : value;
        }
    }
    char text[Mantissa::kKeptDigits + 32];
    char* out = text;
    if (negative) *out++ = '-';
    if (m.kept == 0) {
        *out++ = '0';
    } else {
        std::memcpy(out, m.digits, static_cast<std::size_t>(m.kept));
        out += m.kept;
        int count = m.kept;
        if (m.inexact) {
            *out++ = '1';
            ++count;
        }
        // 0.d1 … dn × 10^(shift + exponent) = d1 … dn × 10^(shift + exponent − n).
        std::int64_t scale = m.pointShift + exponent - count;
        if (scale > kExponentBound) scale = kExponentBound;
        if (scale < -kExponentBound) scale = -kExponentBound;
        *out++ = 'e';
        out = std::to_chars(out, text + sizeof text, scale).ptr;
    }
    double value = 0.0;
    auto result = std::from_chars(text, out, value, std::chars_format::general);
    if (result.ec == std::errc() && result.ptr == out) return value;
    *out = '\0';
    return StrtodC(text);
}

NumberScanner::Result NumberScanner::Next(double& value)
{
    SkipWhiteSpace();
    m_itemLine = m_line;
    int c = Peek();
    if (c < 0) return m_readError ? Result::ReadError : Result::End;
    if (ScanSimple(value)) return Result::Number;

    m_mantissa.kept = 0;
    m_mantissa.inexact = false;
    m_mantissa.pointShift = 0;
    const bool negative = c == '-';
    if (c == '+' || c == '-') Advance();
    bool digits = ScanMantissaDigits(false);
    if (Peek() == '.') {
        Advance();
        digits = ScanMantissaDigits(true) || digits;
    }
    if (!digits) return Result::NotANumber;

    std::int64_t exponent = 0;
    c = Peek();
    if (c == 'e' || c == 'E') {
        Advance();
        c = Peek();
        const bool negativeExponent = c == '-';
        if (c == '+' || c == '-') Advance();
        if (!ScanExponentDigits(exponent)) return Result::NotANumber;
        if (negativeExponent) exponent = -exponent;
    }

    const double converted = Convert(negative, exponent);
    if (std::isinf(converted)) return Result::TooLarge;
    value = converted;
    return Result::Number;
}
bool ParseWholeNumber(std::string_view text, double& value)
{
    NumberScanner scanner(text);
    double parsed = 0.0;
    if (scanner.Next(parsed) != NumberScanner::Result::Number) return false;
    double extra = 0.0;
    if (scanner.Next(extra) != NumberScanner::Result::End) return false;
    value = parsed;
    return true;
}
