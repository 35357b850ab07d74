#include "SortSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <random>
#include <vector>

namespace {

TEST(SortSamples, OrdersAsComparisonsDo)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    std::vector<double> values{0.0,     -0.0,     DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN,
                               4.9e-324, -4.9e-324, 1.0,   1.0,      -1.0,    3.5};
    for (int i = 0; i < 5000; ++i) values.push_back(spread(random));
    for (int i = 0; i < 100; ++i) values.push_back(values[i * 7]);  // repeats

    std::vector<double> expected = values;
    std::sort(expected.begin(), expected.end());
    SortSamples(values);
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], expected[i]) << i;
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
