/*
 * Checks how text is accepted or refused by ParseExchangeInt, ParseExchangeDouble and
 * ParseWholeInt, and what ExchangeText writes. Each parse test starts its output at -99, so a
 * refused text must leave the output untouched while an accepted one stores the value. The
 * exchange parsers take blanks around a number but refuse signed zeros, read only the first 31
 * bytes, and accept overflow only as far as the largest double rounded to 15 digits. ParseWholeInt
 * takes only the whole token, signed zero included. Round trips tie ExchangeText's output back to
 * ParseExchangeDouble.
 */
#include "NumberText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace {

// "1", 30 blanks, then "x" as the 32nd character.
const std::string kThirtyOneThenX = "1" + std::string(30, ' ') + "x";

// value is read only when accepted; the integer suite casts it to int, so -2147483648 is written
// as a double literal.
struct TextCase {
    const char* text;
    bool accepted;
    double value;  // when accepted
};

// Quotes the text so empty and all-blank cases are told apart in failure output.
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class IntegerText : public testing::TestWithParam<TextCase> {};

TEST_P(IntegerText, IsJudgedAsTheFrameworkDoes)
{
    const TextCase& c = GetParam();
    // Sentinel: a refused text must leave it at -99, which the next check demands.
    int value = -99;
    EXPECT_EQ(ParseExchangeInt(c.text, value), c.accepted);
    EXPECT_EQ(value, c.accepted ? static_cast<int>(c.value) : -99);
}

// "00" and " 0" are accepted while "-0" and "+0" are refused: the sign on a zero is what is
// refused. 2147483648 is refused as one past the int range.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerText,
    testing::Values(TextCase{"12", true, 12}, TextCase{" 12 ", true, 12},
                    TextCase{"\t-7\t", true, -7}, TextCase{"+5", true, 5}, TextCase{"0", true, 0},
                    TextCase{"00", true, 0}, TextCase{" 0", true, 0}, TextCase{"-0", false, 0},
                    TextCase{"+0", false, 0}, TextCase{"", false, 0}, TextCase{"   ", false, 0},
                    TextCase{"12a", false, 0}, TextCase{"1 2", false, 0},
                    TextCase{"1,000", false, 0}, TextCase{"1.0", false, 0},
                    TextCase{"2147483647", true, 2147483647},
                    TextCase{"-2147483648", true, -2147483648.0}, TextCase{"2147483648", false, 0},
                    // Only the first 31 characters are read: the x is the 32nd.
                    TextCase{kThirtyOneThenX.c_str(), true, 1},
                    TextCase{"11111111111111111111111111111111", false, 0}));

class DoubleText : public testing::TestWithParam<TextCase> {};

TEST_P(DoubleText, IsJudgedAsTheFrameworkDoes)
{
    const TextCase& c = GetParam();
    // Same sentinel rule as for integers, checked with the expected double when accepted.
    double value = -99.0;
    EXPECT_EQ(ParseExchangeDouble(c.text, value), c.accepted);
    EXPECT_EQ(value, c.accepted ? c.value : -99.0);
}

// Refused here: an exponent without digits ("1e"), overflow ("1e999"), a comma, "inf", hexadecimal
// and a second point. Leading-point and trailing-point forms are accepted unless the value is a
// signed or point-led zero.
INSTANTIATE_TEST_SUITE_P(Cases, DoubleText,
                         testing::Values(TextCase{"1.5", true, 1.5}, TextCase{" 2 ", true, 2.0},
                                         TextCase{"1e5", true, 1e5},
                                         TextCase{"-2.5E-3", true, -2.5e-3},
                                         TextCase{".5", true, 0.5}, TextCase{"5.", true, 5.0},
                                         TextCase{"0.0", true, 0.0}, TextCase{"0e5", true, 0.0},
                                         TextCase{"-0", false, 0}, TextCase{".0", false, 0},
                                         TextCase{"+0", false, 0}, TextCase{"-0.0", false, 0},
                                         TextCase{"12a", false, 0}, TextCase{"", false, 0},
                                         TextCase{"1e", false, 0}, TextCase{"1e999", false, 0},
                                         TextCase{"1,5", false, 0}, TextCase{"inf", false, 0},
                                         TextCase{"0x1p3", false, 0}, TextCase{"1.5.5", false, 0}));

// The largest double is written rounded to 15 digits, beyond the double range; the
// exchange takes that text back as the largest double, and only that much overflow.
INSTANTIATE_TEST_SUITE_P(
    LargestDouble, DoubleText,
    testing::Values(TextCase{"1.79769313486232e+308", true, DBL_MAX},
                    TextCase{"-1.79769313486232e+308", true, -DBL_MAX},
                    TextCase{" 1.797693134862320000e308 ", true, DBL_MAX},
                    TextCase{"179.769313486232e306", true, DBL_MAX},
                    TextCase{"0.00179769313486232e311", true, DBL_MAX},
                    TextCase{"1.7976931348623157e308", true, DBL_MAX},
                    TextCase{"1.797693134862315e308", true, 1.797693134862315e308},
                    TextCase{"1.797693134862321e308", false, 0},
                    TextCase{"1.79769313486233e308", false, 0}, TextCase{"-1.8e308", false, 0},
                    TextCase{"1e309", false, 0}, TextCase{"-1e999", false, 0},
                    TextCase{"1.79769313486232e308+1", false, 0},
                    TextCase{"1.79769313486232e308.5", false, 0},
                    TextCase{"1.79769313486232e+", false, 0}));

// Every text the exchange writes for a double reads back, the extremes included.
TEST(ExchangeText, EveryWrittenDoubleReadsBack)
{
    // Compares texts, not doubles: a 15-digit text need not give back the exact double, but
    // parsing it and writing again must yield the same text, for DBL_MAX and the smallest denormal
    // too.
    for (double v : {DBL_MAX, -DBL_MAX, 1.0, -0.1, 1e300, DBL_MIN, 4.9e-324}) {
        double back = 0.0;
        ASSERT_TRUE(ParseExchangeDouble(ExchangeText(v), back)) << ExchangeText(v);
        EXPECT_EQ(ExchangeText(back), ExchangeText(v));
    }
}

TEST(ExchangeText, LoadDirectionForms)
{
    // The integer and double overloads write whole values alike; exponents take three digits, the
    // same shapes as FormatG's 15-digit cases.
    EXPECT_EQ(ExchangeText(1), "1");
    EXPECT_EQ(ExchangeText(-250), "-250");
    EXPECT_EQ(ExchangeText(1.0), "1");
    EXPECT_EQ(ExchangeText(0.0), "0");
    EXPECT_EQ(ExchangeText(1e-5), "1e-005");
    EXPECT_EQ(ExchangeText(1e15), "1e+015");
    EXPECT_EQ(ExchangeText(0.1), "0.1");
}

TEST(WholeInt, TakesTheWholeTokenWithin32Bits)
{
    int value = -99;
    // Unlike ParseExchangeInt, "-0" is accepted here, and the range edges are checked exactly.
    EXPECT_TRUE(ParseWholeInt("-0", value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(ParseWholeInt("+2147483647", value));
    EXPECT_EQ(value, 2147483647);
    // Reset so the loop proves every refusal, blanks at either end included, leaves the output
    // unchanged.
    value = -99;
    for (const char* text :
         {"", "-", " 1", "1 ", "1.0", "2147483648", "-2147483649", "99999999999999999999"}) {
        EXPECT_FALSE(ParseWholeInt(text, value)) << text;
    }
    EXPECT_EQ(value, -99);
}

// Counting the first 31 in bytes cuts where counting characters would: a multi-byte
// character inside them is refused, one after them is never read.
TEST(ExchangeText, NonAsciiFieldsAreCutAsCharacters)
{
    double value = -99.0;
    // The non-ASCII character sits inside the first 31 bytes, so it is read and refused.
    EXPECT_FALSE(ParseExchangeDouble("1ã", value));
    // Here it starts at byte 32, after "1" and thirty blanks, so it is never read and 1 is taken.
    EXPECT_TRUE(ParseExchangeDouble("1" + std::string(30, ' ') + "ã", value));
    EXPECT_EQ(value, 1.0);
}

}  // namespace
