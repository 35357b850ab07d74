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

// Converts a token that matches the grammar. from_chars is exact and fast; it takes
// no leading "+", and it declines values that overflow or underflow, which strtod
// then rounds the usual way (to infinity, or to a denormal number or zero).
double Convert(const char* first, const char* last)
{
    const char* digits = *first == '+' ? first + 1 : first;
    double value = 0.0;
    auto result = std::from_chars(digits, last, value, std::chars_format::general);
    if (result.ec == std::errc() && result.ptr == last) return value;
    return StrtodC(std::string(first, last).c_str());
}

}  // namespace

NumberScanner::NumberScanner(std::FILE* file, std::int64_t firstLine)
    : m_file(file), m_line(firstLine), m_itemLine(firstLine)
{
    m_buffer.resize(kChunk);
    m_keep = m_pos = m_end = m_buffer.data();
}

NumberScanner::NumberScanner(std::string_view text) : m_buffer(text)
{
    m_keep = m_pos = m_buffer.data();
    m_end = m_pos + m_buffer.size();
    if (const void* z = std::memchr(m_pos, kCtrlZ, m_buffer.size())) {
        m_end = static_cast<const char*>(z);
    }
    m_atEnd = true;  // nothing to refill from
    if (m_end - m_pos >= 3 && std::memcmp(m_pos, "\xEF\xBB\xBF", 3) == 0) m_pos += 3;
    m_keep = m_pos;
    m_first = false;
}

bool NumberScanner::Refill()
{
    if (m_atEnd || m_file == nullptr) return false;
    const std::size_t keep = static_cast<std::size_t>(m_end - m_keep);
    const std::size_t offset = static_cast<std::size_t>(m_pos - m_keep);
    std::memmove(m_buffer.data(), m_keep, keep);
    if (keep == m_buffer.size()) m_buffer.resize(2 * m_buffer.size());  // a long number
    char* base = m_buffer.data();
    char* fresh = base + keep;
    const std::size_t room = m_buffer.size() - keep;
    std::size_t got = std::fread(fresh, 1, room, m_file);
    if (got < room) {
        m_atEnd = true;
        if (std::ferror(m_file)) m_readError = true;
    }
    if (const void* z = std::memchr(fresh, kCtrlZ, got)) {
        got = static_cast<std::size_t>(static_cast<const char*>(z) - fresh);
        m_atEnd = true;
    }
    m_keep = base;
    m_pos = base + offset;
    m_end = fresh + got;
    if (m_first) {
        m_first = false;
        if (m_end - m_pos >= 3 && std::memcmp(m_pos, "\xEF\xBB\xBF", 3) == 0) m_pos += 3;
    }
    return m_pos != m_end;
}

void NumberScanner::SkipWhiteSpace()
{
    m_keep = m_pos;  // white space is not kept across a read
    for (int c = Peek(); IsWhiteSpace(c); c = Peek()) {
        if (c == '\n') {
            if (!m_afterCR) ++m_line;
            m_afterCR = false;
        } else if (c == '\r') {
            ++m_line;
            m_afterCR = true;
        } else {
            m_afterCR = false;
        }
        Advance();
        m_keep = m_pos;
    }
    m_keep = m_pos;  // also past a byte-order mark that the first read skipped
    m_afterCR = false;
}

bool NumberScanner::ScanDigits()
{
    const char* start = m_pos;
    bool any = false;
    for (;;) {
        const char* p = m_pos;
        while (p != m_end && IsDigit(static_cast<unsigned char>(*p))) ++p;
        any = any || p != start;
        m_pos = p;
        if (p != m_end) return any;
        const std::size_t scanned = static_cast<std::size_t>(p - start);
        if (!Refill()) return any;
        start = m_pos - scanned;  // the buffer moved
    }
}

NumberScanner::Result NumberScanner::Next(double& value)
{
    SkipWhiteSpace();
    m_itemLine = m_line;
    int c = Peek();
    if (c < 0) return m_readError ? Result::ReadError : Result::End;

    // From here m_keep marks the number's first character.
    if (c == '+' || c == '-') Advance();
    bool digits = ScanDigits();
    if (Peek() == '.') {
        Advance();
        digits = ScanDigits() || digits;
    }
    if (!digits) return Result::NotANumber;

    c = Peek();
    if (c == 'e' || c == 'E') {
        Advance();
        c = Peek();
        if (c == '+' || c == '-') Advance();
        if (!ScanDigits()) return Result::NotANumber;
    }

    const double converted = Convert(m_keep, m_pos);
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
