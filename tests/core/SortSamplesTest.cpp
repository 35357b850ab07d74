#include "SortSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The value's bits, so that a comparison tells minus zero from zero.
std::uint64_t Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Ascending as < orders them, and minus zero before zero, compared bit for bit.
void ExpectSortedAsComparisonsDo(std::vector<double> values, const char* what)
{
    std::vector<double> expected = values;
    std::sort(expected.begin(), expected.end(), [](double a, double b) {
        return a < b || (a == b && std::signbit(a) && !std::signbit(b));
    });
    SortSamples(values);
    ASSERT_EQ(values.size(), expected.size()) << what;
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(values[i], expected[i]) << what << " " << i;
        ASSERT_EQ(Bits(values[i]), Bits(expected[i])) << what << " " << i << ": " << values[i];
    }
}

// The shapes data takes: a peak (dense in the middle), a peak with far outliers, values
// across every magnitude, many repeats, neighbouring doubles, and every short length.
TEST(SortSamples, OrdersEveryShapeOfData)
{
    std::mt19937_64 random(11);
    std::normal_distribution<double> peak(140.0, 8.0);
    std::vector<double> values;
    for (int i = 0; i < 10000; ++i) values.push_back(peak(random));
    ExpectSortedAsComparisonsDo(values, "peak");

    std::vector<double> aroundZero;  // both zeros among values spread on either side
    std::normal_distribution<double> centred(0.0, 1.0);
    for (int i = 0; i < 2000; ++i)
        aroundZero.push_back(i % 50 == 0 ? (i % 100 ? 0.0 : -0.0) : centred(random));
    ExpectSortedAsComparisonsDo(aroundZero, "around zero");

    // One far outlier crowds the rest onto a few places in the range: their order is
    // left to the bits.
    std::uniform_real_distribution<double> narrow(1.0, 1.001);
    std::vector<double> crowded;
    for (int i = 0; i < 5000; ++i) crowded.push_back(narrow(random));
    crowded.push_back(1e12);
    ExpectSortedAsComparisonsDo(crowded, "crowded by an outlier");

    values.insert(values.end(), {1e300, -1e300, DBL_MAX, -DBL_MAX, 4.9e-324, -0.0, 0.0});
    ExpectSortedAsComparisonsDo(values, "peak with outliers");

    std::uniform_int_distribution<int> exponent(-300, 300);
    std::vector<double> magnitudes;
    for (int i = 0; i < 5000; ++i) {
        magnitudes.push_back((i % 2 ? -1.0 : 1.0) *
                             std::ldexp(1.0 + peak(random) / 1000.0, exponent(random)));
    }
    ExpectSortedAsComparisonsDo(magnitudes, "magnitudes");

    std::uniform_int_distribution<int> few(0, 5);
    std::vector<double> repeats;
    for (int i = 0; i < 3000; ++i) repeats.push_back(few(random) * 0.5 - 1.0);
    ExpectSortedAsComparisonsDo(repeats, "repeats");

    std::vector<double> adjacent;  // keys one apart: the last levels of bits
    for (int i = 0; i < 3000; ++i) adjacent.push_back(std::nextafter(1.0, 2.0 + (i % 97)));
    for (int i = 0; i < 3000; ++i) adjacent.push_back(1.0 + (i % 61) * DBL_EPSILON);
    ExpectSortedAsComparisonsDo(adjacent, "adjacent");

    for (std::size_t n = 0; n < 200; ++n) {
        std::vector<double> shortRun;
        for (std::size_t i = 0; i < n; ++i) shortRun.push_back(peak(random));
        ExpectSortedAsComparisonsDo(shortRun, "short");
    }
}

TEST(SortSamples, OrdersAsComparisonsDo)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    std::vector<double> values{0.0,      -0.0,      DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN,
                               4.9e-324, -4.9e-324, 1.0,     1.0,      -1.0,    3.5};
    for (int i = 0; i < 5000; ++i) values.push_back(spread(random));
    for (int i = 0; i < 100; ++i) values.push_back(values[i * 7]);  // repeats

    ExpectSortedAsComparisonsDo(values, "spread");
}

TEST(SortSamples, ShortAndUniformInputs)
{
    std::vector<double> none;
    SortSamples(none);
    EXPECT_TRUE(none.empty());
    std::vector<double> same(50, 2.5);
    SortSamples(same);
    EXPECT_EQ(same, std::vector<double>(50, 2.5));
    std::vector<double> two{3.0, -3.0};
    SortSamples(two);
    EXPECT_EQ(two, (std::vector<double>{-3.0, 3.0}));
}

}  // namespace
