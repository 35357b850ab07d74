/*
 * Checks FormatLe and FormatG against exact expected texts, one parameterised suite each, where
 * every Case row gives a name, an input double and the whole string it must print. FormatLe always
 * writes seven significant digits with a three-digit signed exponent, and prints infinities and
 * NaNs as a sign and "1.#" marker padded into that same shape. FormatG with 15 digits drops
 * trailing zeros and switches to exponent form for small and very large magnitudes. Both functions
 * print negative zero without its sign.
 */
#include "NumberFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Builds a double from an exact bit pattern by memcpy, so NaN payloads and the smallest denormal
// can be written as rows without arithmetic that could change them.
double FromBits(std::uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// One row: name labels the test and its printout, value is the input, printed is the full text
// expected, compared as a whole string.
struct Case {
    const char* name;
    double value;
    const char* printed;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// GoogleTest requires generated parameter names to be unique and made only of letters, digits and
// underscores; each row's name is a plain word, so it serves directly.
std::string CaseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

class FormatLeTest : public testing::TestWithParam<Case> {};

// Comparing the whole string checks mantissa and exponent together: 9.9999999 rounds its mantissa
// to 10.000000, so the expected text carries the raised exponent, 1.000000e+001.
TEST_P(FormatLeTest, PrintsTheFixedForm)
{
    EXPECT_EQ(FormatLe(GetParam().value), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatLeTest,
    testing::Values(Case{"One", 1.0, "1.000000e+000"}, Case{"Half", 0.5, "5.000000e-001"},
                    Case{"Negative", -250.0, "-2.500000e+002"},
                    Case{"TwoThirds", 2.0 / 3.0, "6.666667e-001"},
                    Case{"Pi", 3.14159265358979323846, "3.141593e+000"},
                    Case{"CarryRaisesExponent", 9.9999999, "1.000000e+001"},
                    Case{"Huge", 1e300, "1.000000e+300"}, Case{"Largest", DBL_MAX, "1.797693e+308"},
                    Case{"SmallestDenormal", FromBits(1), "4.940656e-324"},
                    Case{"Zero", 0.0, "0.000000e+000"}, Case{"MinusZero", -0.0, "0.000000e+000"},
                    // 1.0000015 is stored as 1.00000149999999998762...: rounded straight to seven
                    // digits it would print 1.000001; its 17 digits are 1.0000015000000000, which
                    // round half-up to 1.000002.
                    Case{"DoubleRoundingUp", 1.0000015, "1.000002e+000"},
                    Case{"DoubleRoundingUpNegative", -1.0000015e-7, "-1.000002e-007"},
                    // 17 digits 1.0000024999999999: stays down.
                    Case{"SeventeenDigitsBelowHalf", 1.0000025, "1.000002e+000"},
                    Case{"PlusInfinity", INFINITY, "1.#INF00e+000"},
                    Case{"MinusInfinity", -INFINITY, "-1.#INF00e+000"},
                    Case{"Indefinite", FromBits(0xFFF8000000000000u), "-1.#IND00e+000"},
                    Case{"QuietNaN", FromBits(0x7FF8000000000000u), "1.#QNAN0e+000"},
                    Case{"NegativeQuietNaNWithPayload", FromBits(0xFFF8000000000001u),
                         "-1.#QNAN0e+000"},
                    Case{"SignallingNaN", FromBits(0x7FF0000000000001u), "1.#SNAN0e+000"},
                    Case{"NegativeSignallingNaN", FromBits(0xFFF4000000000000u), "-1.#SNAN0e+000"}),
    CaseName);

// volatile keeps the division at run time, so the NaN that 0/0 actually yields is formatted rather
// than a constant the compiler folded; it must print as the Indefinite row does.
TEST(FormatLe, ZeroDividedByZeroIsTheIndefinite)
{
    volatile double zero = 0.0;
    EXPECT_EQ(FormatLe(zero / zero), "-1.#IND00e+000");
}

class FormatGTest : public testing::TestWithParam<Case> {};

// Fifteen significant digits hide storage error: 0.1 + 0.2 differs from 0.3 only beyond the 15th
// digit, so it prints "0.3".
TEST_P(FormatGTest, PrintsFifteenSignificantDigits)
{
    EXPECT_EQ(FormatG(GetParam().value, 15), GetParam().printed);
}

// 999999999999999.9 rounds to sixteen digits' worth, 1e15, which then takes the exponent form like
// 1e15 itself; 0.0001 is the smallest magnitude still printed fixed.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatGTest,
    testing::Values(Case{"One", 1.0, "1"}, Case{"Zero", 0.0, "0"}, Case{"MinusZero", -0.0, "0"},
                    Case{"Fraction", -2.5, "-2.5"}, Case{"TenthPlusTwoTenths", 0.1 + 0.2, "0.3"},
                    Case{"Third", 1.0 / 3.0, "0.333333333333333"},
                    Case{"SmallestFixed", 0.0001, "0.0001"},
                    Case{"BelowFixed", 0.00001234, "1.234e-005"},
                    Case{"LargestFixed", 123456789012345.0, "123456789012345"},
                    Case{"FromTenToTheFifteenth", 1e15, "1e+015"},
                    Case{"RoundedIntoExponent", 999999999999999.9, "1e+015"},
                    Case{"SixteenDigits", 1234567890123456.0, "1.23456789012346e+015"},
                    Case{"Infinity", INFINITY, "1.#INF"},
                    Case{"Indefinite", FromBits(0xFFF8000000000000u), "-1.#IND"}),
    CaseName);

}  // namespace
