// NumberScanner: reads the numbers of a data file one at a time, as "%le" reads them.
//
// A number is: optional white space (space, tab, LF, CR, VT, FF), an optional sign,
// decimal digits with at most one "." among them (at least one digit), and after them
// optionally "e" or "E", an optional sign and at least one digit. It converts to the
// nearest double, independent of the C locale. Numbers need no separator beyond what
// the grammar gives: "1-2" is two numbers, "1.5.5" is 1.5 and .5.
//
// The scanner reports what the reader must refuse instead of stopping silently: text
// that is not a number (a word, a comma, "1e" without exponent digits) and a number
// whose magnitude is beyond the largest double. A Ctrl-Z ends the input; a UTF-8
// byte-order mark at the very start is skipped. Lines are counted from 1, in 64 bits,
// with LF, CR LF and CR each ending one line, so a refusal can name the line where the
// item starts.
//
// Memory is bounded whatever the file holds: the file is read in fixed chunks, and a
// number is kept as its first significant digits, a count of where its point lies and
// whether any later digit is not zero, however many digits it has. That decides the
// nearest double exactly (see Mantissa).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class NumberScanner {
public:
    enum class Result { Number, End, NotANumber, TooLarge, ReadError };

    // Scans the open file from its current position; the caller keeps and closes it.
    // Its first line counts as `firstLine` (tests start high to reach large counts).
    explicit NumberScanner(std::FILE* file, std::int64_t firstLine = 1);
    // Scans text already in memory (used for option values).
    explicit NumberScanner(std::string_view text);

    NumberScanner(const NumberScanner&) = delete;
    NumberScanner& operator=(const NumberScanner&) = delete;

    // The next number into value, or why there is none. After NotANumber and
    // TooLarge the scanner stays where it stopped; scanning on is not meaningful.
    Result Next(double& value);

    // The numbers that follow, as Next would return them, into out[0 .. room): only the
    // common ones (ScanSimple) whole in the buffer, so it stops early, at the first
    // other item, at a number or white space cut by the end of what has been read, and
    // at the end of the input, with nothing of that item read. Returns how many; 0 says
    // only that Next is to read the next item. Numbers on their own take most of the
    // time of a long file, and this reads them without a call each.
    std::size_t NextRun(double* out, std::size_t room);

    // The line on which the last item returned by Next (or the last number of NextRun)
    // started (1 for the first line).
    std::int64_t line() const { return m_itemLine; }

    // A file is read this many bytes at a time (a whole file of 10000 samples in two
    // reads).
    static constexpr std::size_t kChunk = 1 << 16;

private:
    // A number's digits in bounded space: value = 0.d1 d2 … × 10^pointShift, d1 the
    // first digit that is not zero. Of the digits only the first kKeptDigits are kept;
    // `inexact` says that a later one is not zero. A midpoint between two neighbouring
    // doubles has at most 767 significant decimal digits, so no midpoint lies strictly
    // between the kept digits and the kept digits followed by any nonzero tail: the
    // kept digits and a single 1 after them round as the whole number does.
    struct Mantissa {
        static constexpr int kKeptDigits = 800;
        char digits[kKeptDigits];
        int kept = 0;
        bool inexact = false;
        std::int64_t pointShift = 0;  // bounded by the count of digits read
    };

    // The current character, or -1 at the end of the input.
    int Peek()
    {
        if (m_pos == m_end && !Refill()) return -1;
        return static_cast<unsigned char>(*m_pos);
    }
    void Advance() { ++m_pos; }
    bool Refill();
    void SkipWhiteSpace();
    // The common number of a data file, read straight from the buffer; false, with
    // nothing read, for any other, which the general path reads.
    bool ScanSimple(double& value);
    // A run of digits of the integer part (fraction false) or after the point; false
    // when there was none.
    bool ScanMantissaDigits(bool fraction);
    // The exponent's digits, saturating far beyond any exponent that matters.
    bool ScanExponentDigits(std::int64_t& exponent);
    double Convert(bool negative, std::int64_t exponent) const;

    std::FILE* m_file = nullptr;
    std::string m_buffer;
    const char* m_pos = nullptr;
    const char* m_end = nullptr;
    bool m_atEnd = false;  // no more input: end of file or a Ctrl-Z
    bool m_readError = false;
    bool m_first = true;      // the byte-order mark is looked for only once
    bool m_afterCR = false;   // a LF right after a CR ends no further line
    std::int64_t m_line = 1;  // 64 bits: a file may hold more than 2^31 line ends
    std::int64_t m_itemLine = 1;
    Mantissa m_mantissa;
};

// Reads text that must be exactly one number in the data files' grammar, nothing
// before or after it but white space, and finite. Used for option values.
bool ParseWholeNumber(std::string_view text, double& value);
