/*
 * Tests the start values a Gaussian fit begins from, given as the four numbers (a, b, c, d) with b
 * the width. Pinned cases come from a data file, and each must still lead the fit to its recorded
 * optimum. Noise-free peaks must be estimated almost exactly. Each way the estimator's own
 * refinement can stop is tied to evidence: the gradient, a clamped value or a flat line. Other
 * tests require the result to be the same regardless of point order, empty bins, non-finite points
 * and reuse of the estimator. Awkward and random inputs must always give four finite numbers with
 * b != 0.
 */
#include "StartEstimate.h"

#include "DataFileReader.h"
#include "EstimateCases.h"
#include "EstimateJudge.h"
#include "FitStatistics.h"
#include "FitSummary.h"
#include "GaussExponentials.h"
#include "GaussFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The clamp value that a Diverged estimate must contain.
constexpr double kMax = std::numeric_limits<double>::max();

// Places n points evenly from x0 to x0 + span, both ends included, so n must be at least 2. For
// example, n = 200 over span 10 gives steps of 10/199.
std::vector<DataPoint> Peak(const GaussParams& p, int n, double x0, double span)
{
    std::vector<DataPoint> points(n);
    for (int i = 0; i < n; ++i) {
        points[i].x = x0 + span * i / (n - 1);
        points[i].y = GaussModel(points[i].x, p);
    }
    return points;
}

// A fresh estimator per call, so no result depends on an earlier estimate.
GaussParams Estimate(const std::vector<DataPoint>& points)
{
    StartEstimator estimator;
    return estimator.Estimate(points.data(), static_cast<int>(points.size()));
}

// The width is compared by its absolute value elsewhere, so only b = 0 is rejected here, along
// with any non-finite value.
void ExpectUsable(const GaussParams& p)
{
    for (double v : p) EXPECT_TRUE(std::isfinite(v)) << v;
    EXPECT_NE(p[1], 0.0);
}

// --- The pinned sample: every case must lead the unchanged fit to its optimum. ---

struct Pinned {
    std::string name;  // category-index, or an example file (samples with @bins)
    GaussParams optimum{};
    // Only points with y != 0 count, matching how the fit ignores empty bins.
    int points = 0;  // points taking part, as the optimum was computed on
};

// Each line holds a name, a verdict, four optimum values and a point count. Blank lines, '#' lines
// and verdicts other than "ok" are skipped. An unreadable file yields an empty list, which the
// coverage test below then fails.
std::vector<Pinned> LoadPinned()
{
    std::vector<Pinned> pinned;
    std::ifstream file(KURVALIN_SOURCE_DIR "/tests/data/estimate_optima.txt");
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        Pinned p;
        std::string verdict;
        in >> p.name >> verdict;
        if (verdict != "ok") continue;
        in >> p.optimum[0] >> p.optimum[1] >> p.optimum[2] >> p.optimum[3] >> p.points;
        pinned.push_back(p);
    }
    return pinned;
}

// Test names allow only letters, digits and underscores, so "samples.txt@500" becomes
// "samples_txt_500" and "clean-3" becomes "clean_3".
std::string PinnedName(const testing::TestParamInfo<Pinned>& info)
{
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

// Loads the case or example file into the workspace as the fit would see it.
void LoadPinnedCase(const std::string& name, FitWorkspace& ws)
{
    const std::string examples = KURVALIN_SOURCE_DIR "/examples/";
    // A name holds at most one kind of marker: "pairs.txt", a sample file with its bin count after
    // '@', or a category and an index.
    const auto at = name.find('@');
    if (name == "pairs.txt") {
        ASSERT_TRUE(ReadPairFile(ws, examples + name).ok());
    } else if (at != std::string::npos) {
        // The bin count is set before the read, so the read sees it.
        ws.m_binCount = std::stoi(name.substr(at + 1));
        ASSERT_TRUE(ReadSampleFile(ws, examples + name.substr(0, at)).ok());
    } else {
        // Splitting at the last dash keeps a category name whole even if it contains one;
        // "lowsnr-4" gives category "lowsnr" and index 4.
        const auto dash = name.rfind('-');
        const EstimateCase c = MakeEstimateCase(name.substr(0, dash),
                                                std::stoi(name.substr(dash + 1)));
        // Unknown categories or indices come back with no points.
        ASSERT_FALSE(c.points.empty()) << "unknown case " << name;
        LoadEstimateCase(c, ws);
    }
}

class StartEstimatePinned : public testing::TestWithParam<Pinned> {};

TEST_P(StartEstimatePinned, LeadsTheFitToItsOptimum)
{
    const Pinned& p = GetParam();
    auto ws = std::make_unique<FitWorkspace>();
    LoadPinnedCase(p.name, *ws);
    int taking = 0;
    // A changed generator would silently test other data against an old optimum, so the count of y
    // != 0 points must match the file.
    for (int i = 0; i < ws->m_pointCount; ++i) taking += ws->m_points[i].y != 0.0;
    ASSERT_EQ(taking, p.points) << "the generator no longer makes the pinned points";
    const GaussParams start = EstimateStart(*ws);
    ExpectUsable(start);
    EXPECT_TRUE(ReachesOptimum(*ws, start, p.optimum))
        << "start " << start[0] << " " << start[1] << " " << start[2] << " " << start[3];
}

// One test per "ok" line of the file.
INSTANTIATE_TEST_SUITE_P(Sample, StartEstimatePinned, testing::ValuesIn(LoadPinned()), PinnedName);

TEST(StartEstimate, PinnedSampleCoversEveryCategoryAndExample)
{
    const std::vector<Pinned> pinned = LoadPinned();
    for (const std::string& category : EstimateCategories()) {
        const auto count = std::count_if(pinned.begin(), pinned.end(), [&](const Pinned& p) {
            // Starts-with test; the trailing dash stops one category name from matching a longer
            // one that begins with it.
            return p.name.rfind(category + "-", 0) == 0;
        });
        // At least five pinned cases per category.
        EXPECT_GE(count, 5) << category;
    }
    for (const char* file : {"pairs.txt", "samples.txt@500"}) {
        EXPECT_TRUE(std::any_of(pinned.begin(), pinned.end(), [&](const Pinned& p) {
            return p.name == file;
        })) << file;
    }
}

// --- Noise-free peaks: the estimate itself is the generating model. ---

struct Clean {
    const char* name;
    GaussParams truth;
    int n;
    double x0, span;
};

class StartEstimateClean : public testing::TestWithParam<Clean> {};

// Tolerances are relative to the curve's own scales. For NegativeHugeBaseline, d = -1e9 and a =
// 1e3, so d must land within 1e-5·1e9 = 1e4.
TEST_P(StartEstimateClean, ComesCloseAndTheFitEndsOnTheModel)
{
    const Clean& c = GetParam();
    std::vector<DataPoint> points = Peak(c.truth, c.n, c.x0, c.span);
    const GaussParams p = Estimate(points);
    // Close already; the fit then takes it the rest of the way.
    const double a = std::fabs(c.truth[0]), b = c.truth[1];
    EXPECT_NEAR(p[0], c.truth[0], 1e-5 * a);
    EXPECT_NEAR(std::fabs(p[1]), b, 1e-5 * b);
    EXPECT_NEAR(p[2], c.truth[2], 1e-5 * b);
    EXPECT_NEAR(p[3], c.truth[3], 1e-5 * std::max(a, std::fabs(c.truth[3])));

    auto ws = std::make_unique<FitWorkspace>();
    // The points are wrapped in an unnamed case so they load into the workspace the same way as
    // generated cases.
    LoadEstimateCase(EstimateCase{"", "", {}, points}, *ws);
    EXPECT_TRUE(ReachesOptimum(*ws, p, c.truth));
}

// TwoPointsAcross has points 1/99 ≈ 0.0101 apart and a width of 0.01, so the peak rises over about
// two points. FarFromZero puts a width of 1e-3 at x near 1e6.
INSTANTIATE_TEST_SUITE_P(
    Shapes, StartEstimateClean,
    testing::Values(Clean{"Peak", {100.0, 2.0, 5.0, 3.0}, 200, 0.0, 10.0},
                    Clean{"Dip", {-40.0, 0.7, 3.0, 100.0}, 300, 0.0, 10.0},
                    Clean{"HighBaseline", {2.0, 1.5, 4.0, 2000.0}, 150, 0.0, 10.0},
                    Clean{"NegativeHugeBaseline", {1e3, 1.5, 4.0, -1e9}, 150, 0.0, 10.0},
                    Clean{"AtTheLeftEdge", {50.0, 1.0, 0.0, 5.0}, 100, 0.0, 10.0},
                    Clean{"BeyondTheRightEdge", {50.0, 2.0, 11.0, 5.0}, 100, 0.0, 10.0},
                    Clean{"TwoPointsAcross", {10.0, 0.01, 0.503, 1.0}, 100, 0.0, 1.0},
                    Clean{"WiderThanTheData", {10.0, 8.0, 6.0, -4.0}, 80, 0.0, 10.0},
                    Clean{"FarFromZero", {7.0, 1e-3, 1e6 + 5e-3, 2.0}, 400, 1e6, 1e-2},
                    Clean{"FarBelowZero", {-7.0, 1e-3, -3e6 + 4e-3, 2.0}, 400, -3e6, 1e-2},
                    Clean{"Tiny", {3e-12, 2e-9, 5e-9, 1e-13}, 120, 0.0, 1e-8},
                    Clean{"Huge", {3e150, 2e9, 5e9, -1e151}, 120, 0.0, 1e10},
                    Clean{"FewPoints", {9.0, 1.2, 2.5, 1.0}, 12, 0.0, 6.0},
                    Clean{"ManyPoints", {9.0, 1.2, 2.5, 1.0}, 2000, 0.0, 6.0}),
    [](const testing::TestParamInfo<Clean>& info) { return std::string(info.param.name); });

// --- Why the estimate's own refinement stopped. ---

std::vector<DataPoint> CasePoints(const char* category, int index)
{
    return MakeEstimateCase(category, index).points;
}

// y = f(x) at n points evenly over [x0, x0 + span].
template <typename F>
std::vector<DataPoint> Curve(F f, int n, double x0, double span)
{
    // Same spacing as Peak, for any function.
    std::vector<DataPoint> points(n);
    for (int i = 0; i < n; ++i) {
        points[i].x = x0 + span * i / (n - 1);
        points[i].y = f(points[i].x);
    }
    return points;
}

struct Stop {
    const char* name;
    std::vector<DataPoint> points;
    FitTermination expected;
};

class StartEstimateStop : public testing::TestWithParam<Stop> {};

// Converged means stationary: the estimate's own scaled gradient is small, and so is
// FitStatistics' m_gradient at the estimate, computed apart from it on the data's units
// (where the residuals are noise, not rounding, which the statistics do not tell
// apart). Limit and Stalled are not stationary; Diverged leaves a clamped number; NoPeak
// a flat line.
TEST_P(StartEstimateStop, SaysWhyItsRefinementStopped)
{
    // Each reason for stopping is checked against its own evidence.
    const Stop& c = GetParam();
    StartEstimator estimator;
    const GaussParams p = estimator.Estimate(c.points.data(), static_cast<int>(c.points.size()));
    ExpectUsable(p);
    ASSERT_EQ(std::string(FitTerminationKey(estimator.Termination())),
              FitTerminationKey(c.expected));
    switch (c.expected) {
    case FitTermination::Converged: {
        EXPECT_LE(estimator.Gradient(), kStationaryGradient);
        auto ws = std::make_unique<FitWorkspace>();
        LoadEstimateCase(EstimateCase{"", "", {}, c.points}, *ws);
        const FitStatistics st = ComputeFitStatistics(*ws, p);
        // When there is no sum of squares, value_or(0) gives an rms of 0 and the second check is
        // skipped.
        const double rms = std::sqrt(st.m_sumOfSquares.value_or(0.0) / st.m_pointCount);
        // The statistics' gradient is checked only when the residuals exceed rounding. For
        // NoiseFreePeak, a = 100 and d = 3, so an rms at or below 1e-7 is treated as an exact fit
        // and skipped.
        if (st.m_gradient && rms > 1e-9 * std::max(std::fabs(p[0]), std::fabs(p[3]))) {
            EXPECT_LE(*st.m_gradient, kStationaryGradient);
        }
        break;
    }
    case FitTermination::Limit:
    case FitTermination::Stalled:
        EXPECT_GT(estimator.Gradient(), kStationaryGradient);
        break;
    case FitTermination::Diverged:
        EXPECT_TRUE(
            std::any_of(p.begin(), p.end(), [&](double v) { return std::fabs(v) == kMax; }));
        break;
    case FitTermination::NoPeak:
        // A flat line has height 0, except with no points, where the fixed start's height of 1 is
        // used; zero evaluations show that no refinement ran.
        EXPECT_EQ(p[0], c.points.empty() ? 1.0 : 0.0);
        EXPECT_EQ(estimator.Evaluations(), 0);
        break;
    }
}

// ThreePointsFitExactly has fewer points than parameters, so a curve passes through all three and
// the gradient can reach zero.
INSTANTIATE_TEST_SUITE_P(
    Inputs, StartEstimateStop,
    testing::Values(
        Stop{"NoiseFreePeak", Peak({100.0, 2.0, 5.0, 3.0}, 200, 0.0, 10.0),
             FitTermination::Converged},
        Stop{"NoiseFreeWidePeak", Peak({10.0, 8.0, 6.0, -4.0}, 80, 0.0, 10.0),
             FitTermination::Converged},
        Stop{"NoisyPeak", CasePoints("clean", 0), FitTermination::Converged},
        Stop{"NoisyDip", CasePoints("dip", 1), FitTermination::Converged},
        Stop{"NarrowPeak", CasePoints("narrow", 0), FitTermination::Converged},
        Stop{"LowSignal", CasePoints("lowsnr", 0), FitTermination::Converged},
        Stop{"CountedSamples", CasePoints("samples", 0), FitTermination::Converged},
        Stop{"RoundedSamples", CasePoints("rounded", 0), FitTermination::Converged},
        Stop{"ShortPeak", CasePoints("short", 0), FitTermination::Converged},
        Stop{"FewPoints", CasePoints("few", 0), FitTermination::Converged},
        Stop{"ThreePointsFitExactly",
             {{1.0, 2.0}, {2.0, 9.0}, {3.0, 5.0}},
             FitTermination::Converged},
        // No minimum: the Gaussians that come ever closer to an odd cubic run off along
        // a valley, and the budget ends first.
        Stop{"Cubic", Curve([](double x) { return x * x * x; }, 200, -1.0, 2.0),
             FitTermination::Limit},
        // An exponential is the tail of a Gaussian whose centre recedes without end: the
        // height that asks for passes the largest a step may reach, and no step is left.
        Stop{"Exponential", Curve([](double x) { return std::exp(x / 50.0); }, 200, 0.0, 199.0),
             FitTermination::Stalled},
        // The estimate of the working copy is a height beyond the largest double.
        Stop{"BeyondTheLargestDouble",
             {{1.0, -kMax}, {2.0, kMax}, {3.0, kMax}, {4.0, -1e300}},
             FitTermination::Diverged},
        Stop{"NoPoint", {}, FitTermination::NoPeak},
        Stop{"OneY", {{1.0, 4.0}, {2.0, 4.0}, {3.0, 4.0}}, FitTermination::NoPeak}),
    [](const testing::TestParamInfo<Stop>& info) { return std::string(info.param.name); });

// --- Order, empty bins and reuse change nothing. ---

TEST(StartEstimate, OrderOfThePointsDoesNotMatter)
{
    // Equality is exact, so sorted, reversed and shuffled input must give the same bits.
    const EstimateCase c = MakeEstimateCase("clean", 3);
    std::vector<DataPoint> points = c.points;
    std::sort(points.begin(), points.end(),
              [](const DataPoint& l, const DataPoint& r) { return l.x < r.x; });
    const GaussParams ascending = Estimate(points);
    std::reverse(points.begin(), points.end());
    EXPECT_EQ(Estimate(points), ascending);
    std::shuffle(points.begin(), points.end(), std::mt19937(7));
    EXPECT_EQ(Estimate(points), ascending);
}

// The x values are random and uneven, then sorted in descending order.
TEST(StartEstimate, UnevenDescendingPointsGiveTheModel)
{
    const GaussParams truth{25.0, 0.4, 1.3, -2.0};
    std::mt19937_64 random(11);
    std::vector<DataPoint> points(300);
    for (DataPoint& p : points) {
        p.x = std::uniform_real_distribution<double>(-1.0, 4.0)(random);
        p.y = GaussModel(p.x, truth);
    }
    std::sort(points.begin(), points.end(),
              [](const DataPoint& l, const DataPoint& r) { return l.x > r.x; });
    const GaussParams p = Estimate(points);
    EXPECT_NEAR(p[0], truth[0], 1e-6);
    EXPECT_NEAR(std::fabs(p[1]), truth[1], 1e-8);
    EXPECT_NEAR(p[2], truth[2], 1e-8);
    EXPECT_NEAR(p[3], truth[3], 1e-6);
}

// Adding a y = 0 point after each real one, plus NaN and infinite points at both ends, must not
// change a single bit.
TEST(StartEstimate, PointsWithoutYAndNotFiniteOnesTakeNoPart)
{
    const EstimateCase c = MakeEstimateCase("poisson", 2);
    const GaussParams plain = Estimate(c.points);
    std::vector<DataPoint> padded;
    for (const DataPoint& p : c.points) {
        padded.push_back(p);
        padded.push_back({p.x + 0.25, 0.0});
    }
    padded.push_back({kNaN, 5.0});
    padded.push_back({3.0, kInf});
    padded.push_back({-kInf, 1.0});
    padded.insert(padded.begin(), DataPoint{1.0, kNaN});
    EXPECT_EQ(Estimate(padded), plain);
}

// Everything an estimate reports comes from that estimate alone, whatever came before.
TEST(StartEstimate, ReusedEstimatorGivesTheSameAsAFreshOne)
{
    // One estimator runs every case twice (indices 1 and 2) and must match a fresh one in values,
    // reason, gradient and evaluation count.
    StartEstimator reused;
    for (const std::string& category : EstimateCategories()) {
        for (int index : {1, 2}) {
            const EstimateCase c = MakeEstimateCase(category, index);
            const int n = static_cast<int>(c.points.size());
            StartEstimator fresh;
            EXPECT_EQ(reused.Estimate(c.points.data(), n), fresh.Estimate(c.points.data(), n))
                << c.name;
            EXPECT_EQ(reused.Termination(), fresh.Termination()) << c.name;
            EXPECT_EQ(reused.Gradient(), fresh.Gradient()) << c.name;
            EXPECT_EQ(reused.Evaluations(), fresh.Evaluations()) << c.name;
        }
        // An empty call between categories must also be accepted, with a null pointer and count 0,
        // and must report NoPeak.
        reused.Estimate(nullptr, 0);
        EXPECT_EQ(reused.Termination(), FitTermination::NoPeak);
    }
}

TEST(StartEstimate, WorkspaceEntryTakesTheFirstPointCountPoints)
{
    // Through the workspace, only the first m_pointCount points are read, giving the same result
    // as the plain point list.
    auto ws = std::make_unique<FitWorkspace>();
    const EstimateCase c = MakeEstimateCase("dip", 0);
    LoadEstimateCase(c, *ws);
    const GaussParams p = EstimateStart(*ws);
    EXPECT_EQ(p, Estimate(c.points));
    EXPECT_LT(p[0], 0.0);
    // A count past kPointLimit must stop at the array's end and still give usable values.
    ws->m_pointCount = kPointLimit + 5;  // never beyond the array
    ExpectUsable(EstimateStart(*ws));
    // A negative count gives the same fixed start as no points.
    ws->m_pointCount = -3;
    EXPECT_EQ(EstimateStart(*ws), (GaussParams{1.0, 1.0, 0.0, 0.0}));
}

// --- Awkward inputs: always four finite numbers with b != 0. ---

struct Awkward {
    const char* name;
    std::vector<DataPoint> points;
};

class StartEstimateAwkward : public testing::TestWithParam<Awkward> {};

TEST_P(StartEstimateAwkward, GivesUsableValues)
{
    const GaussParams p = Estimate(GetParam().points);
    ExpectUsable(p);
    // A second run with the same input must give the same result.
    EXPECT_EQ(Estimate(GetParam().points), p);  // the same again, to the bit
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, StartEstimateAwkward,
    testing::Values(
        Awkward{"NoPoint", {}}, Awkward{"OnlyEmptyBins", {{1.0, 0.0}, {2.0, 0.0}, {3.0, 0.0}}},
        Awkward{"OnePoint", {{4.0, 7.0}}}, Awkward{"OnePointAtZero", {{0.0, -7.0}}},
        Awkward{"TwoPoints", {{1.0, 2.0}, {3.0, 5.0}}},
        Awkward{"ThreePoints", {{1.0, 2.0}, {2.0, 9.0}, {3.0, 5.0}}},
        Awkward{"AllYEqual", {{1.0, 4.0}, {2.0, 4.0}, {3.0, 4.0}, {4.0, 4.0}}},
        Awkward{"AllXEqual", {{2.0, 1.0}, {2.0, 4.0}, {2.0, 3.0}, {2.0, 8.0}}},
        Awkward{"HugeX", {{-kMax, 1.0}, {0.0, 5.0}, {kMax, 2.0}, {1e300, 3.0}}},
        Awkward{"HugeY", {{1.0, -kMax}, {2.0, kMax}, {3.0, kMax}, {4.0, -1e300}}},
        Awkward{"Subnormal", {{1e-320, 4e-321}, {2e-320, 9e-321}, {3e-320, 5e-321}}},
        Awkward{"NotFiniteOnly", {{kNaN, 1.0}, {kInf, 2.0}, {1.0, -kInf}, {2.0, kNaN}}},
        Awkward{"Duplicates", {{1.0, 1.0}, {1.0, 9.0}, {2.0, 9.0}, {2.0, 1.0}, {3.0, 4.0}}},
        Awkward{"Spike", {{0.0, 1.0}, {1.0, 1.0}, {2.0, 1e12}, {3.0, 1.0}, {4.0, 1.0}}}),
    [](const testing::TestParamInfo<Awkward>& info) { return std::string(info.param.name); });

TEST(StartEstimate, NoPointGivesTheFixedStart)
{
    EXPECT_EQ(Estimate({}), (GaussParams{1.0, 1.0, 0.0, 0.0}));
}

// With one point there is no peak, so the height is 0 and the line passes through the point's x
// and y.
TEST(StartEstimate, OnePointGivesAFlatLineThroughIt)
{
    const GaussParams p = Estimate({{4.0, 7.0}});
    EXPECT_EQ(p[0], 0.0);
    EXPECT_EQ(p[2], 4.0);
    EXPECT_EQ(p[3], 7.0);
}

// Random inputs of every kind of number, as a fuzzer would try them.
TEST(StartEstimate, RandomInputsGiveUsableValues)
{
    std::mt19937_64 random(2026);
    const double specials[] = {0.0,  -0.0,  1.0,  -1.0,  1e-300, 5e-324, 1e300,     -1e300,
                               kMax, -kMax, kInf, -kInf, kNaN,   1e6,    1e6 + 1e-9};
    for (int round = 0; round < 3000; ++round) {
        // Between 0 and 39 points per round.
        std::vector<DataPoint> points(random() % 40);
        for (DataPoint& p : points) {
            for (double* v : {&p.x, &p.y}) {
                // For each of x and y, one draw in four is a special value. The rest have a random
                // mantissa in (-1, 1) and a binary exponent from -1070 to 1029, so some become
                // subnormal, zero or infinite. Kind 1 is also rounded to quarters, to make
                // repeats.
                const unsigned kind = random() % 4;
                if (kind == 0) {
                    *v = specials[random() % (sizeof specials / sizeof specials[0])];
                } else {
                    const double mantissa = std::uniform_real_distribution<double>(-1, 1)(random);
                    *v = std::ldexp(mantissa, static_cast<int>(random() % 2100) - 1070);
                    if (kind == 1) *v = std::round(*v * 4.0) / 4.0;  // repeats
                }
            }
        }
        const GaussParams p = Estimate(points);
        ExpectUsable(p);
        // Stops at the first failing round and names it, rather than repeating failures for the
        // remaining rounds.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
}

// The estimate's scalar exponential, which maps its steps in the exponent's coordinates
// back, is the vector form's to the bit, and as close to the library's.
TEST(GaussExponential, IsTheVectorFormForOneValue)
{
    std::vector<double> u(20001);
    // The u values run from 0 to √700, so t runs from 0 to -700. exp(-700) is about 1e-304, still
    // a normal double, so the relative bound keeps its meaning.
    for (std::size_t i = 0; i < u.size(); ++i) u[i] = std::sqrt(700.0) * i / (u.size() - 1);
    std::vector<double> e(u.size());
    GaussExponentials(u.data(), static_cast<int>(u.size()), 0.0, 1.0, e.data());
    for (std::size_t i = 0; i < u.size(); ++i) {
        const double t = -u[i] * u[i] * 1.0;
        ASSERT_EQ(GaussExponential(t), e[i]) << t;
        // Within four units of 2^-52, relative to the library's exp.
        ASSERT_NEAR(GaussExponential(t), std::exp(t), 4.0 * 0x1p-52 * std::exp(t)) << t;
    }
}

}  // namespace
