// Profile-likelihood intervals against an independent profile (interval_reference.py:
// SciPy's brentq over Nelder-Mead minimisations, pinned in interval_reference_values.txt),
// and the F quantile that least squares' rise is made of against closed forms.
#include "ProfileIntervals.h"

#include "Messages.h"
#include "SolveFit.h"
#include "WorkspaceOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(FQuantileOneDegree, AgreesWithClosedForms)
{
    const double p = std::erf(1.0 / std::sqrt(2.0));
    const double upper = 0.5 * (1.0 + p);  // Student's t quantile at this level
    // One degree of freedom: Cauchy, t = tan(π(q − ½)).
    const double t1 = std::tan(kPi * (upper - 0.5));
    EXPECT_NEAR(FQuantileOneDegree(p, 1.0), t1 * t1, 1e-12 * t1 * t1);
    // Two: F(t) = ½ + t/(2√(2 + t²)), so t = 2u√(2/(1 − 4u²)) with u = q − ½.
    const double u = upper - 0.5;
    const double t2 = 2.0 * u * std::sqrt(2.0 / (1.0 - 4.0 * u * u));
    EXPECT_NEAR(FQuantileOneDegree(p, 2.0), t2 * t2, 1e-12 * t2 * t2);
    // Many: the normal's, 1.
    EXPECT_NEAR(FQuantileOneDegree(p, 1e7), 1.0, 1e-6);
}

// The pinned bounds of one case: quantity → (lower, upper).
std::map<std::string, std::pair<double, double>> Pinned(const std::string& name)
{
    std::map<std::string, std::pair<double, double>> out;
    std::ifstream file(KURVALIN_INTERVAL_REFERENCE_VALUES);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string caseName, key, lower, upper;
        fields >> caseName >> key >> lower >> upper;
        if (caseName == name) {
            out[key] = {std::strtod(lower.c_str(), nullptr), std::strtod(upper.c_str(), nullptr)};
        }
    }
    return out;
}

struct IntervalCase {
    const char* name;
    const char* file;  // under the source folder
    int layout;
    int bins;
    FitMethod method;
};

void PrintTo(const IntervalCase& c, std::ostream* os) { *os << c.name; }

class ProfileIntervalReference : public testing::TestWithParam<IntervalCase> {};

TEST_P(ProfileIntervalReference, AgreesWithAnIndependentProfile)
{
    const IntervalCase& c = GetParam();
    const auto want = Pinned(c.name);
    ASSERT_GE(want.size(), 4u);
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_fileFormat = c.layout;
    ws->m_binCount = c.bins;
    ASSERT_TRUE(LoadDataFile(*ws, std::string(KURVALIN_SOURCE_DIR) + "/" + c.file).ok());
    ws->m_convPercent = 1e-9;
    FitScratch scratch;
    const FitSummary summary = SolveFit(*ws, FitRequest{c.method, true, BinModel::Point, true},
                                        nullptr, scratch);
    ASSERT_TRUE(summary.m_status.ok()) << MessageText(summary.m_status);
    ASSERT_TRUE(summary.m_intervals.has_value());
    for (int q = 0; q < kIntervalQuantityCount; ++q) {
        const auto& interval = summary.m_intervals->intervals[q];
        const auto expected = want.find(IntervalQuantityKey(q));
        if (expected == want.end()) {
            EXPECT_FALSE(interval.has_value()) << IntervalQuantityKey(q);
            continue;
        }
        ASSERT_TRUE(interval.has_value()) << IntervalQuantityKey(q);
        ASSERT_TRUE(interval->lower && interval->upper) << IntervalQuantityKey(q);
        const auto [lower, upper] = expected->second;
        const double width = upper - lower;
        EXPECT_NEAR(*interval->lower, lower, 1e-5 * std::max(std::fabs(lower), width))
            << IntervalQuantityKey(q);
        EXPECT_NEAR(*interval->upper, upper, 1e-5 * std::max(std::fabs(upper), width))
            << IntervalQuantityKey(q);
        EXPECT_FALSE(interval->problem.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileIntervalReference,
    testing::Values(IntervalCase{"pairs_ls", "examples/pairs.txt", kFormatPairs, 500,
                                 FitMethod::LeastSquares},
                    IntervalCase{"counts_poisson", "tests/data/methods/counts.txt", kFormatPairs,
                                 500, FitMethod::Poisson},
                    IntervalCase{"peak300_poisson_50", "tests/data/methods/peak300.txt",
                                 kFormatSamples, 50, FitMethod::Poisson},
                    IntervalCase{"peak300_unbinned_50", "tests/data/methods/peak300.txt",
                                 kFormatSamples, 50, FitMethod::Unbinned}),
    [](const testing::TestParamInfo<IntervalCase>& info) { return info.param.name; });

// A profile that never rises enough on one side: the bound is absent, with its reason.
// Flat counts with a faint bump: the width may grow past ten spans of the data and the
// likelihood hardly changes.
TEST(ProfileIntervals, ABoundThatDoesNotExistIsAbsentWithItsReason)
{
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_fileFormat = kFormatPairs;
    for (int i = 0; i < 40; ++i) {
        const double x = 0.25 * i;
        ws->m_points[i] = ws->m_rawPoints[i] = {
            x, std::round(20.0 + 3.0 * std::exp(-(x - 5.0) * (x - 5.0) / 8.0))};
    }
    ws->m_pointCount = ws->m_rawCount = 40;
    ws->m_initParam = {3.0, 2.0, 5.0, 20.0};
    FitScratch scratch;
    const FitSummary summary = SolveFit(
        *ws, FitRequest{FitMethod::Poisson, false, BinModel::Point, true}, nullptr, scratch);
    ASSERT_TRUE(summary.m_status.ok()) << MessageText(summary.m_status);
    const ProfileInterval& b = *summary.m_intervals->intervals[kIntervalB];
    EXPECT_TRUE(b.lower.has_value());
    EXPECT_FALSE(b.upper.has_value());
    EXPECT_EQ(b.problem, IntervalProblem::NoUpperBound);
}

// Intervals are for optima: a fit that did not converge gets none.
TEST(ProfileIntervals, NotForAFitThatDidNotConverge)
{
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_fileFormat = kFormatPairs;
    ASSERT_TRUE(LoadDataFile(*ws, KURVALIN_SOURCE_DIR "/examples/pairs.txt").ok());
    ws->m_initParam = {40.0, 1.0, 4.0, 5.0};
    ws->m_iterLimit = 1;
    FitScratch scratch;
    const FitSummary summary = SolveFit(
        *ws, FitRequest{FitMethod::LeastSquares, false, BinModel::Point, true}, nullptr, scratch);
    ASSERT_EQ(summary.m_status.code(), StatusCode::LimitReached);
    for (int q = 0; q < kIntervalSignal; ++q) {
        EXPECT_EQ(summary.m_intervals->intervals[q]->problem, IntervalProblem::NotAnOptimum);
    }
    EXPECT_FALSE(summary.m_intervals->intervals[kIntervalSignal].has_value());
}

}  // namespace
