// The start estimate's exponentials: close to the C library's, and the same bits in
// every lane.
#include "GaussExponentials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// u from 0 to beyond √60 with c = 0 and half = 1: exponents from 0 to below −60.
std::vector<double> Points(int count, double last)
{
    std::vector<double> u(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) u[static_cast<std::size_t>(i)] = last * i / (count - 1);
    return u;
}

// Within four units in the last place of std::exp over the exponents the estimate uses,
// and 1 exactly at the centre. Far points, whose values are not read, are computed
// without anything undefined (the sanitizer build would report it).
TEST(GaussExponentials, AgreeWithTheLibraryOverTheExponentsInUse)
{
    const std::vector<double> u = Points(200001, std::sqrt(60.0));
    std::vector<double> e(u.size());
    GaussExponentials(u.data(), static_cast<int>(u.size()), 0.0, 1.0, e.data());
    EXPECT_EQ(e[0], 1.0);
    double worst = 0.0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        const double t = -u[i] * u[i] * 1.0;
        const double expected = std::exp(t);
        const double ulp = std::nextafter(expected, 1.0) - expected;
        worst = std::fmax(worst, std::fabs(e[i] - expected) / ulp);
    }
    EXPECT_LE(worst, 4.0);
    RecordProperty("worst_ulp", std::to_string(worst));

    const std::vector<double> far = {1e3, 1e150, -1e300, 1e308};
    std::vector<double> beyond(far.size());
    GaussExponentials(far.data(), static_cast<int>(far.size()), 0.0, 1.0, beyond.data());
}

// A run of points gives each the bits it gets alone: the vector lanes compute what the
// scalar code does, so every processor (and either clone) gives the same start.
TEST(GaussExponentials, ARunGivesWhatEachPointGivesAlone)
{
    const std::vector<double> u = Points(1003, 9.0);
    const double c = 1.2345, half = 0.731;
    std::vector<double> run(u.size());
    GaussExponentials(u.data(), static_cast<int>(u.size()), c, half, run.data());
    for (std::size_t i = 0; i < u.size(); ++i) {
        double alone = 0.0;
        GaussExponentials(&u[i], 1, c, half, &alone);
        ASSERT_EQ(std::memcmp(&alone, &run[i], sizeof alone), 0) << i << ": " << alone;
    }
}

}  // namespace
