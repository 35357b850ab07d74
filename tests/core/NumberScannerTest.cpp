#include "NumberScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A stream over text in memory, read through the file interface in chunks as a file is.
FilePtr MemoryFile(std::string& text) { return FilePtr(fmemopen(text.data(), text.size(), "rb")); }

// A small generator of pseudo-random numbers, the same on every machine.
struct XorShift {
    std::uint64_t state;
    std::uint64_t operator()()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// Lines are counted in 64 bits: a file of more than 2^31 line ends names the true line.
// The counter starts just below 2^31, as if that many lines had gone before.
TEST(NumberScanner, LineNumbersGoBeyond32Bits)
{
    const std::int64_t start = (std::int64_t(1) << 31) - 10;
    std::string text = "1\n\r\n\r" + std::string(12, '\n') + "2.5\n\nx";
    FilePtr file = MemoryFile(text);
    NumberScanner scanner(file.get(), start);
    double value = 0;
    ASSERT_EQ(scanner.Next(value), NumberScanner::Result::Number);
    EXPECT_EQ(scanner.line(), start);
    ASSERT_EQ(scanner.Next(value), NumberScanner::Result::Number);
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(scanner.line(), start + 14);  // the CR before the twelve LFs pairs with one
    ASSERT_EQ(scanner.Next(value), NumberScanner::Result::NotANumber);
    EXPECT_EQ(scanner.line(), (std::int64_t(1) << 31) + 6);
}

const std::string kMillionZeros(1000000, '0');

// The exact decimal expansion of 2^-n: the digits of 5^n, n places after the point.
std::string PowerOfHalf(int n)
{
    std::vector<int> digits{1};  // least significant first
    for (int k = 0; k < n; ++k) {
        int carry = 0;
        for (int& d : digits) {
            const int v = d * 5 + carry;
            d = v % 10;
            carry = v / 10;
        }
        if (carry > 0) digits.push_back(carry);
    }
    std::string text = "0." + std::string(n - digits.size(), '0');
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) text += char('0' + *it);
    return text;
}

// 1 + 2^-53, halfway between 1 and the next double, written out exactly.
const std::string kHalfwayAboveOne = "1.00000000000000011102230246251565404236316680908203125";

struct LongCase {
    const char* name;
    std::string text;
    NumberScanner::Result result;
    double value;
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

class LongNumber : public testing::TestWithParam<LongCase> {};

// Numbers of a million digits and more read as the nearest double of their exact value,
// through a file, whose pieces they span.
TEST_P(LongNumber, ConvertsToTheNearestDouble)
{
    const LongCase& c = GetParam();
    std::string text = "  " + c.text + "\n7";
    FilePtr file = MemoryFile(text);
    NumberScanner scanner(file.get());
    double value = -12345.0;
    ASSERT_EQ(scanner.Next(value), c.result);
    if (c.result != NumberScanner::Result::Number) return;
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(std::signbit(value), std::signbit(c.value));
    ASSERT_EQ(scanner.Next(value), NumberScanner::Result::Number);
    EXPECT_EQ(value, 7.0);
    EXPECT_EQ(scanner.line(), 2);
}

constexpr auto kNumber = NumberScanner::Result::Number;
constexpr auto kTooLarge = NumberScanner::Result::TooLarge;
const double kDenormMin = std::numeric_limits<double>::denorm_min();

INSTANTIATE_TEST_SUITE_P(
    Cases, LongNumber,
    testing::Values(
        LongCase{"LeadingZeros", kMillionZeros + kMillionZeros + "12.5", kNumber, 12.5},
        LongCase{"LeadingZerosAfterThePoint", "-00." + kMillionZeros + "25e1000002", kNumber,
                 -25.0},
        LongCase{"LongIntegerScaledDown", "1" + kMillionZeros + "e-1000000", kNumber, 1.0},
        LongCase{"LongIntegerWithFraction",
                 "3" + kMillionZeros + ".5" + kMillionZeros + "e-1000000", kNumber, 3.0},
        LongCase{"TinyFractionScaledUp", "0." + kMillionZeros + "1e+1000001", kNumber, 1.0},
        LongCase{"TinyFractionScaledUpLittle", "0." + kMillionZeros + "1e+10000", kNumber, 0.0},
        LongCase{"LongIntegerTooLarge", "1" + kMillionZeros, kTooLarge, 0.0},
        LongCase{"TinyFractionIsZero", "0." + kMillionZeros + "1", kNumber, 0.0},
        LongCase{"NegativeTinyFractionIsNegativeZero", "-." + kMillionZeros + "1", kNumber, -0.0},
        LongCase{"HalfwayTiesToEven", kHalfwayAboveOne + kMillionZeros, kNumber, 1.0},
        LongCase{"JustAboveHalfwayRoundsUp", kHalfwayAboveOne + kMillionZeros + "1", kNumber,
                 1.0000000000000002},
        LongCase{
            "JustBelowHalfwayRoundsDown",
            "1.00000000000000011102230246251565404236316680908203124" + std::string(1000000, '9'),
            kNumber, 1.0},
        // Half the smallest denormal number, 751 significant digits: exactly it ties to
        // 0, the least bit more rounds up to the smallest denormal number.
        LongCase{"HalfTheSmallestDenormalTiesToZero", PowerOfHalf(1075) + kMillionZeros, kNumber,
                 0.0},
        LongCase{"JustAboveHalfTheSmallestDenormal", PowerOfHalf(1075) + kMillionZeros + "1",
                 kNumber, kDenormMin},
        LongCase{"SmallestDenormalExactly", PowerOfHalf(1074), kNumber, kDenormMin},
        LongCase{"ZeroWithAHugeExponent", "0.000e+99999999999999999999999999999", kNumber, 0.0},
        LongCase{"HugeNegativeExponent", "5e-" + kMillionZeros + "99999999999999", kNumber, 0.0},
        LongCase{"HugeExponent", "5e" + kMillionZeros + "99999999999999", kTooLarge, 0.0},
        LongCase{"HugeNegativeNumber", "-9" + kMillionZeros + "." + kMillionZeros, kTooLarge, 0.0}),
    [](const testing::TestParamInfo<LongCase>& info) { return info.param.name; });

// Short numbers, most of a data file's, convert without building text when a double can
// hold their digits and power of ten exactly. At the edges of that shortcut (15 and 16
// digits, powers of ten up to 22 and beyond) and over many random ones, every value is
// the nearest double, as the C library's conversion gives it.
TEST(NumberScanner, ShortNumbersMatchTheCLibrary)
{
    std::vector<std::string> texts = {"0.1",
                                      "-0.3",
                                      "1e22",
                                      "1e23",
                                      "1e-22",
                                      "1e-23",
                                      "123456789012345e22",
                                      "123456789012345e23",
                                      "-123456789012345e-22",
                                      "123456789012345e-23",
                                      "1234567890123456e-22",
                                      "9007199254740993",
                                      "9007199254740992.0",
                                      "999999999999999",
                                      "0.000000000000000000000123",
                                      "000123.4500e-2",
                                      "-0.0",
                                      "0e5",
                                      "4.9e-324",
                                      "8.98846567431158e307",
                                      "140.480494",
                                      "0.0500",
                                      "-.5e+1",
                                      "3.",
                                      "7e0022"};
    XorShift next{0x9E3779B97F4A7C15ull};
    for (int i = 0; i < 20000; ++i) {
        std::string text = next() % 2 ? "-" : "";
        const int digits = 1 + static_cast<int>(next() % 18);
        const int point = static_cast<int>(next() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + next() % 10);
        }
        if (next() % 2) text += "e" + std::to_string(static_cast<int>(next() % 61) - 30);
        texts.push_back(text);
    }
    std::string all;
    for (const std::string& text : texts) all += text + "\n";
    NumberScanner scanner{std::string_view(all)};
    for (const std::string& text : texts) {
        double value = 0.0;
        ASSERT_EQ(scanner.Next(value), NumberScanner::Result::Number) << text;
        const double expected = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
            << text << ": " << value << ", not " << expected;
    }
    // The same numbers read in runs, as the reader reads them: the runs stop at every
    // number with an exponent, which Next then reads.
    NumberScanner byRuns{std::string_view(all)};
    std::vector<double> values;
    double run[100];
    for (;;) {
        const std::size_t got = byRuns.NextRun(run, 100);
        values.insert(values.end(), run, run + got);
        if (got > 0) continue;
        double value = 0.0;
        if (byRuns.Next(value) != NumberScanner::Result::Number) break;
        values.push_back(value);
    }
    ASSERT_EQ(values.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const double expected = std::strtod(texts[i].c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&values[i], &expected, sizeof expected), 0)
            << texts[i] << ": " << values[i] << ", not " << expected;
    }
}

// Every item of a text as Next reads it: each number with its line, and how it ends.
struct Items {
    std::vector<double> values;
    std::vector<std::int64_t> lines;
    NumberScanner::Result last = NumberScanner::Result::End;
    std::int64_t lastLine = 0;
};

// One item by Next into `items`; false once it is no number.
bool TakeNext(NumberScanner& scanner, Items& items)
{
    double value = 0.0;
    items.last = scanner.Next(value);
    items.lastLine = scanner.line();
    if (items.last != NumberScanner::Result::Number) return false;
    items.values.push_back(value);
    items.lines.push_back(scanner.line());
    return true;
}

Items ReadByNext(NumberScanner& scanner)
{
    Items items;
    while (TakeNext(scanner, items)) {
    }
    return items;
}

// As the reader reads: runs, and Next where a run stops. Only the last number of a run
// has its line (-1 for the others).
Items ReadByRuns(NumberScanner& scanner)
{
    Items items;
    std::vector<double> run(4096);
    for (;;) {
        const std::size_t got = scanner.NextRun(run.data(), run.size());
        for (std::size_t k = 0; k < got; ++k) {
            items.values.push_back(run[k]);
            items.lines.push_back(k + 1 == got ? scanner.line() : -1);
        }
        if (got == 0 && !TakeNext(scanner, items)) return items;
    }
}

// Files of one number a line in one format are read a line at a time without the
// general steps; whatever breaks the shape (a blank line, a sign, an exponent, more
// digits than a word holds, another line end) must read as Next reads it, at the same
// line, through the file's chunks too.
TEST(NumberScanner, LinesOfOneShapeReadAsNextReadsThem)
{
    XorShift next{0x2545F4914F6CDD1Dull};
    const char* const breaks[] = {"\n",          "1.5e3",
                                  "+2.5",        "7",
                                  "3.",          ".5",
                                  "1.5 ",        "12345678.5",
                                  "1.12345678",  "1.5.5",
                                  "-.5",         "-12345678.5",
                                  "0.0000001",   "9999999.999999",
                                  "123456789.5", "1.1234567\r21.1234567"};
    struct Case {
        const char* name;
        const char* format;
        const char* ending;
        bool broken;  // a line that breaks the shape now and then
    };
    const Case cases[] = {
        {"six decimals", "%.6f", "\n", false},
        {"six decimals, CR LF", "%.6f", "\r\n", false},
        {"seven decimals", "%.7f", "\n", false},
        {"seven decimals, CR LF (too long for a word)", "%.7f", "\r\n", false},
        {"one decimal", "%.1f", "\n", false},
        {"six decimals, broken", "%.6f", "\n", true},
        {"six decimals, CR LF, broken", "%.6f", "\r\n", true},
        {"two decimals, broken", "%.2f", "\n", true},
        {"seven decimals, CR LF, broken", "%.7f", "\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (int i = 0; i < 12000; ++i) {
            // Signs and one to seven integer digits, in runs and mixed.
            const int digits = i % 500 < 250 ? 3 : 1 + static_cast<int>(next() % 7);
            double value = static_cast<double>(next() % 10000000) / 1e7 * std::pow(10.0, digits);
            if (next() % 8 == 0) value = -value;
            char number[64];
            std::snprintf(number, sizeof number, c.format, value);
            text += number;
            text += c.ending;
            if (c.broken && next() % 50 == 0) {
                text += breaks[next() % (sizeof breaks / sizeof *breaks)];
                text += c.ending;
            }
        }
        // A last number, then an item that is none: refused at its line.
        text += "42.5";
        text += c.ending;
        text += "-0.5e";
        NumberScanner fromMemory{std::string_view(text)};
        const Items expected = ReadByNext(fromMemory);
        ASSERT_EQ(expected.last, NumberScanner::Result::NotANumber);
        ASSERT_GT(expected.values.size(), 12000u);
        FilePtr file = MemoryFile(text);
        NumberScanner fromFile(file.get());
        const Items got = ReadByRuns(fromFile);
        ASSERT_EQ(got.values.size(), expected.values.size());
        for (std::size_t k = 0; k < got.values.size(); ++k) {
            ASSERT_EQ(std::memcmp(&got.values[k], &expected.values[k], sizeof(double)), 0)
                << "number " << k << ": " << got.values[k] << ", not " << expected.values[k];
            if (got.lines[k] >= 0) {
                ASSERT_EQ(got.lines[k], expected.lines[k]) << "number " << k;
            }
        }
        EXPECT_EQ(got.last, expected.last);
        EXPECT_EQ(got.lastLine, expected.lastLine);
    }
}

// A stream of `count` copies of one character between a head and a tail, made as it is
// read: a number of any length without its bytes in memory.
struct GeneratedStream {
    std::string head;
    char fill;
    std::uint64_t count;
    std::string tail;
    std::uint64_t at = 0;
};

ssize_t ReadGenerated(void* cookie, char* out, size_t size)
{
    auto& s = *static_cast<GeneratedStream*>(cookie);
    size_t n = 0;
    while (n < size) {
        const std::uint64_t total = s.head.size() + s.count + s.tail.size();
        if (s.at == total) break;
        if (s.at < s.head.size()) {
            out[n++] = s.head[s.at++];
        } else if (s.at < s.head.size() + s.count) {
            const std::uint64_t left = s.head.size() + s.count - s.at;
            const size_t run = static_cast<size_t>(std::min<std::uint64_t>(left, size - n));
            std::memset(out + n, s.fill, run);
            n += run;
            s.at += run;
        } else {
            out[n++] = s.tail[s.at++ - s.head.size() - s.count];
        }
    }
    return static_cast<ssize_t>(n);
}

// Memory does not grow with a number's length: a number of 512 MiB of digits reads in a
// process whose address space may grow by 64 MiB only.
TEST(NumberScanner, MemoryStaysBoundedWhateverANumbersLength)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space beyond any small limit";
#endif
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(60);
        try {
            GeneratedStream stream{"1.", '0', std::uint64_t(512) << 20, "1e3 8", 0};
            cookie_io_functions_t io{ReadGenerated, nullptr, nullptr, nullptr};
            FilePtr file(fopencookie(&stream, "r", io));
            NumberScanner scanner(file.get());
            double first = 0, second = 0;
            // The address space now in use, plus 64 MiB.
            long pages = 0;
            if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
                std::fclose(statm);
            }
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) +
                                              (rlim_t(64) << 20);
            if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
            if (scanner.Next(first) != NumberScanner::Result::Number || first != 1000.0) _exit(1);
            if (scanner.Next(second) != NumberScanner::Result::Number || second != 8.0) _exit(2);
        } catch (...) {
            _exit(4);  // out of memory
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
