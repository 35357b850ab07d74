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

TEST(SortSamples, OrdersAsComparisonsDo)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    std::vector<double> values{0.0,      -0.0,      DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN,
                               4.9e-324, -4.9e-324, 1.0,     1.0,      -1.0,    3.5};
    for (int i = 0; i < 5000; ++i) values.push_back(spread(random));
    for (int i = 0; i < 100; ++i) values.push_back(values[i * 7]);  // repeats

    // Ascending as < orders them, and minus zero before zero.
    std::vector<double> expected = values;
    std::sort(expected.begin(), expected.end(), [](double a, double b) {
        return a < b || (a == b && std::signbit(a) && !std::signbit(b));
    });
    SortSamples(values);
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(values[i], expected[i]) << i;
        ASSERT_EQ(Bits(values[i]), Bits(expected[i])) << i << ": " << values[i];
    }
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
