// Weighted, held-parameter and sloped-baseline least squares, and the fit window, through
// RunMethodFit as both front ends reach them.
//
// The parameters and errors are held against general_reference.py (SciPy's least_squares
// polished in mpmath, the errors from J^T W J inverted in mpmath), pinned in
// general_reference_values.txt for the data of tests/data/general.
#include "CountHistogram.h"
#include "FitMethod.h"
#include "FitWindow.h"
#include "GeneralLeastSquares.h"
#include "ResultFileWriter.h"
#include "SolveFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
    double x, y, sigma;
};

std::vector<Row> ReadRows(const std::string& name)
{
    std::ifstream file(std::string(KURVALIN_GENERAL_DATA) + "/" + name);
    std::vector<Row> rows;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        Row r{0.0, 0.0, 1.0};
        if (in >> r.x >> r.y) {
            in >> r.sigma;
            rows.push_back(r);
        }
    }
    return rows;
}

std::unique_ptr<FitWorkspace> Workspace(const std::vector<Row>& rows, bool weighted)
{
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_fileFormat = kFormatPairs;
    ws->m_pointCount = static_cast<int>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ws->m_points[i] = {rows[i].x, rows[i].y};
    if (weighted) {
        for (const Row& r : rows) ws->m_sigma.push_back(r.sigma);
    }
    ws->m_iterLimit = 500;
    ws->m_convPercent = 1e-7;
    return ws;
}

std::map<std::string, double> Reference(const std::string& name)
{
    std::ifstream file(KURVALIN_GENERAL_REFERENCE_VALUES);
    std::map<std::string, double> values;
    std::string c, key;
    double value = 0.0;
    while (file >> c >> key >> value) {
        if (c == name) values[key] = value;
    }
    return values;
}

struct ReferenceCase {
    const char* name;
    const char* data;
    bool linear;
    bool weighted;
    const char* held;  // names held at the start below
    double start[5];
};

class GeneralReference : public testing::TestWithParam<ReferenceCase> {};

// Each case as the reference fits it; the start's held values are the reference's.
TEST_P(GeneralReference, MatchesTheIndependentFit)
{
    const ReferenceCase& c = GetParam();
    std::unique_ptr<FitWorkspace> ws = Workspace(ReadRows(c.data), c.weighted);
    ws->m_linearBaseline = c.linear;
    for (const char* h = c.held; *h != '\0'; ++h) ws->m_fixed[std::string("abcde").find(*h)] = true;
    ws->m_initParam = {c.start[0], c.start[1], c.start[2], c.start[3]};
    ws->m_initSlope = c.start[4];
    FitSummary summary;
    const Status status = RunMethodFit(*ws, FitMethod::LeastSquares, nullptr, summary);
    ASSERT_TRUE(status.ok()) << static_cast<int>(status.code());
    ASSERT_EQ(summary.m_termination, FitTermination::Converged);

    const std::map<std::string, double> want = Reference(c.name);
    ASSERT_FALSE(want.empty()) << c.name;
    const FitStatistics& st = summary.m_statistics;
    ASSERT_TRUE(st.m_uncertainty) << (st.m_unavailable ? StatsUnavailableKey(*st.m_unavailable)
                                                       : "");
    EXPECT_EQ(st.m_pointCount, static_cast<int>(want.at("points")));
    const int parameters = c.linear ? 5 : 4;
    int free = 0;
    for (int k = 0; k < parameters; ++k) {
        const std::string name(1, "abcde"[k]);
        const double got = k < 4 ? ws->m_param[k] : ws->m_slope;
        // A held parameter is its start, to the bit.
        if (ws->m_fixed[k]) {
            EXPECT_EQ(got, c.start[k]) << name;
            EXPECT_EQ(want.count(name + "_error"), 0u);
            if (k < 4) {
                EXPECT_EQ(st.m_uncertainty->m_standardError[k], 0.0) << name;
                EXPECT_TRUE(std::isnan(st.m_uncertainty->m_correlation[k][(k + 1) % 4])) << name;
            }
            continue;
        }
        ++free;
        EXPECT_NEAR(got, want.at(name), 1e-7 * std::fabs(want.at(name))) << name;
        const double error = k < 4 ? st.m_uncertainty->m_standardError[k] : *summary.m_slope->error;
        const double wantError = want.at(name + "_error");
        EXPECT_NEAR(error, wantError, 1e-8 * wantError) << name;
    }
    EXPECT_EQ(st.m_degreesOfFreedom, st.m_pointCount - free);
    EXPECT_EQ(summary.m_weighted, c.weighted);
    EXPECT_EQ(summary.m_slope.has_value(), c.linear);
    if (c.weighted) {
        ASSERT_TRUE(summary.m_chiSquare && summary.m_chiSquareProbability);
        EXPECT_NEAR(*summary.m_chiSquare, want.at("chi_square"), 1e-9 * want.at("chi_square"));
        EXPECT_NEAR(*summary.m_chiSquareProbability, want.at("chi_square_p"),
                    1e-6 * want.at("chi_square_p"));
        // The reduced χ² is χ²/dof.
        EXPECT_DOUBLE_EQ(*st.m_residualVariance, *summary.m_chiSquare / st.m_degreesOfFreedom);
    } else {
        EXPECT_FALSE(summary.m_chiSquare);
    }
    // At the optimum the scaled gradient is far below the stationary bound.
    ASSERT_TRUE(st.m_gradient);
    EXPECT_LT(*st.m_gradient, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralReference,
    testing::Values(
        ReferenceCase{"diffraction_linear_weighted",
                      "diffraction.txt",
                      true,
                      true,
                      "",
                      {900.0, 0.05, 28.4, 100.0, 0.0}},
        ReferenceCase{"diffraction_linear",
                      "diffraction.txt",
                      true,
                      false,
                      "",
                      {900.0, 0.05, 28.4, 100.0, 0.0}},
        ReferenceCase{"diffraction_constant_weighted",
                      "diffraction.txt",
                      false,
                      true,
                      "",
                      {900.0, 0.05, 28.4, 100.0, 0.0}},
        ReferenceCase{"peak_held_d", "peak.txt", false, false, "d", {35.0, 1.0, 4.8, 6.0, 0.0}},
        ReferenceCase{"peak_held_bc", "peak.txt", false, false, "bc", {35.0, 0.8, 5.0, 5.0, 0.0}},
        ReferenceCase{
            "peak_linear_held_e", "peak.txt", true, false, "e", {35.0, 1.0, 4.8, 5.0, 0.0}},
        ReferenceCase{"weighted", "weighted.txt", false, true, "", {20.0, 1.5, 0.5, 2.0, 0.0}},
        ReferenceCase{
            "weighted_held_a", "weighted.txt", false, true, "a", {25.0, 1.5, 0.5, 2.0, 0.0}}),
    [](const testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.name); });

// The progress text of a sloped baseline has a line for e after d, in the same form; a
// held parameter keeps its value and shows a change of 0, even where it is 0.
TEST(GeneralLeastSquares, ProgressShowsEAndHeldParametersWithoutChange)
{
    std::unique_ptr<FitWorkspace> ws = Workspace(ReadRows("peak.txt"), false);
    ws->m_linearBaseline = true;
    ws->m_fixed[3] = true;
    ws->m_initParam = {35.0, 1.0, 4.8, 0.0};
    ws->m_iterLimit = 3;
    std::vector<std::string> texts;
    FitSummary summary;
    RunMethodFit(
        *ws, FitMethod::LeastSquares, [&](const std::string& text) { texts.push_back(text); },
        summary);
    ASSERT_EQ(texts.size(), 3u);
    for (const std::string& text : texts) {
        EXPECT_NE(text.find("\nd=0.000000e+000\t0.000000e+000\ne="), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 5) << text;
    }
    EXPECT_EQ(texts[0].rfind("計算回数 1/3\n変数\t収束判定(％)\na=", 0), 0u);
    EXPECT_EQ(ws->m_param[3], 0.0);
}

// A window fits exactly what a file of the window's points alone fits: the same
// progress texts, parameters, statistics and result file, bit for bit, and its bounds
// are inclusive. For each method that takes pairs, and for the window of a histogram
// against its bins written as pairs.
TEST(FitWindow, FitsAsAFileOfTheWindowsPointsAlone)
{
    const std::vector<Row> rows = ReadRows("peak.txt");
    for (FitMethod method : {FitMethod::LeastSquares, FitMethod::Poisson}) {
        std::vector<Row> data = rows;
        if (method == FitMethod::Poisson) {
            for (Row& r : data) r.y = std::round(std::fabs(r.y));
        }
        std::unique_ptr<FitWorkspace> whole = Workspace(data, false);
        whole->m_fitWindow = true;
        // Bounds on points' own x: both are fitted.
        whole->m_fitRange = {data[40].x, data[160].x};
        std::vector<Row> inside(data.begin() + 40, data.begin() + 161);
        std::unique_ptr<FitWorkspace> part = Workspace(inside, false);
        for (FitWorkspace* ws : {whole.get(), part.get()}) {
            ws->m_initParam = {35.0, 1.0, 4.8, 5.0};
            ws->m_convPercent = 1.0;
        }
        const FittedSpan span = FittedPoints(*whole);
        EXPECT_EQ(span.first, 40);
        EXPECT_EQ(span.count, 121);

        std::vector<std::string> wholeTexts, partTexts;
        FitSummary wholeSummary, partSummary;
        const Status a = RunMethodFit(
            *whole, method, [&](const std::string& t) { wholeTexts.push_back(t); }, wholeSummary);
        const Status b = RunMethodFit(
            *part, method, [&](const std::string& t) { partTexts.push_back(t); }, partSummary);
        ASSERT_TRUE(a.ok() && b.ok()) << FitMethodKey(method);
        EXPECT_EQ(wholeTexts, partTexts) << FitMethodKey(method);
        EXPECT_EQ(whole->m_param, part->m_param);
        EXPECT_EQ(wholeSummary.m_statistics.m_pointCount, 121);
        EXPECT_EQ(wholeSummary.m_statistics.m_uncertainty->m_covariance,
                  partSummary.m_statistics.m_uncertainty->m_covariance);
        EXPECT_EQ(ResultFileText(*whole), ResultFileText(*part));
        ASSERT_TRUE(wholeSummary.m_fitRange);
        EXPECT_FALSE(partSummary.m_fitRange);
    }
}

// A window without a point fits nothing and says so; the estimate reads only the window.
TEST(FitWindow, EmptyWindowDivergesAndTheEstimateReadsTheWindow)
{
    const std::vector<Row> rows = ReadRows("peak.txt");
    std::unique_ptr<FitWorkspace> ws = Workspace(rows, false);
    ws->m_fitWindow = true;
    ws->m_fitRange = {20.0, 30.0};
    FitSummary summary;
    EXPECT_EQ(RunMethodFit(*ws, FitMethod::LeastSquares, nullptr, summary).code(),
              StatusCode::Diverged);
    EXPECT_EQ(FittedPoints(*ws).count, 0);

    // The window of the peak's left flank only: its estimate is that of those points.
    ws->m_fitRange = {0.0, 4.0};
    std::unique_ptr<FitWorkspace> flank = Workspace(
        std::vector<Row>(rows.begin(), rows.begin() + FittedPoints(*ws).count), false);
    FitScratch one, two;
    const FitRequest request{FitMethod::LeastSquares, true};
    SolveFit(*ws, request, nullptr, one);
    SolveFit(*flank, request, nullptr, two);
    EXPECT_EQ(ws->m_initParam, flank->m_initParam);
    EXPECT_EQ(ws->m_param, flank->m_param);
}

// A sloped baseline's estimate finds the slope from the points away from the peak, and
// the fit from it reaches the reference's optimum; held values given to the request
// replace the estimate's.
TEST(GeneralLeastSquares, EstimateFindsTheSlopeAndHeldValuesWin)
{
    std::unique_ptr<FitWorkspace> ws = Workspace(ReadRows("diffraction.txt"), true);
    ws->m_linearBaseline = true;
    ws->m_convPercent = 1e-7;
    FitScratch scratch;
    FitRequest request{FitMethod::LeastSquares, true};
    FitSummary summary = SolveFit(*ws, request, nullptr, scratch);
    ASSERT_TRUE(summary.m_status.ok());
    EXPECT_LT(ws->m_initSlope, 0.0);  // the background falls
    const std::map<std::string, double> want = Reference("diffraction_linear_weighted");
    EXPECT_NEAR(ws->m_param[2], want.at("c"), 1e-7 * want.at("c"));
    EXPECT_NEAR(ws->m_slope, want.at("e"), 1e-7 * std::fabs(want.at("e")));

    ws->m_fixed[4] = true;
    request.heldValues[4] = -20.0;
    summary = SolveFit(*ws, request, nullptr, scratch);
    EXPECT_EQ(ws->m_initSlope, -20.0);
    EXPECT_EQ(ws->m_slope, -20.0);
    EXPECT_TRUE(summary.m_fixed[4]);
}

// What the likelihood fits and the bin-integrated model cannot take is refused before
// anything is fitted; the likelihood fits hold parameters as least squares does.
TEST(GeneralLeastSquares, RefusalsAndHeldLikelihoodParameters)
{
    std::vector<Row> rows = ReadRows("peak.txt");
    for (Row& r : rows) r.y = std::round(std::fabs(r.y));
    std::unique_ptr<FitWorkspace> ws = Workspace(rows, false);
    ws->m_initParam = {35.0, 1.0, 4.8, 6.0};
    ws->m_linearBaseline = true;
    FitSummary summary;
    EXPECT_EQ(RunMethodFit(*ws, FitMethod::Poisson, nullptr, summary).code(),
              StatusCode::LeastSquaresOnly);
    EXPECT_FALSE(summary.m_termination);
    ws->m_linearBaseline = false;
    ws->m_sigma.assign(rows.size(), 1.0);
    EXPECT_EQ(RunMethodFit(*ws, FitMethod::Poisson, nullptr, summary).code(),
              StatusCode::LeastSquaresOnly);
    ws->m_sigma.clear();

    ws->m_fixed[3] = true;
    ws->m_convPercent = 1e-6;
    ASSERT_TRUE(RunMethodFit(*ws, FitMethod::Poisson, nullptr, summary).ok());
    EXPECT_EQ(ws->m_param[3], 6.0);
    EXPECT_EQ(summary.m_statistics.m_degreesOfFreedom, 200 - 3);
    EXPECT_EQ(summary.m_statistics.m_uncertainty->m_standardError[3], 0.0);
    EXPECT_GT(summary.m_statistics.m_uncertainty->m_standardError[0], 0.0);
    // Held, d's gradient is no part of the optimum's test.
    EXPECT_LE(*summary.m_statistics.m_gradient, kStationaryGradient);
}

// The unbinned fit with a window takes the window's samples alone: the extended
// likelihood's yields then add up to their number, and a held c stays where it was put.
TEST(FitWindow, UnbinnedFitTakesTheWindowsSamples)
{
    auto ws = std::make_unique<FitWorkspace>();
    // 400 samples: a peak at 5 (width 0.7) over a flat spread from 0 to 10, sorted.
    std::vector<double> samples;
    for (int i = 0; i < 250; ++i) {
        const double u = (i + 0.5) / 250.0;
        samples.push_back(5.0 + 0.7 * std::sqrt(2.0) * std::erf(2.0 * u - 1.0) * 1.6);
    }
    for (int i = 0; i < 150; ++i) samples.push_back(10.0 * (i + 0.5) / 150.0);
    std::sort(samples.begin(), samples.end());
    ws->m_fileFormat = kFormatSamples;
    ws->m_rawCount = static_cast<int>(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) ws->m_rawPoints[i] = {samples[i], 0.0};
    ws->m_binCount = 50;
    ASSERT_EQ(CountHistogram(*ws), 1);
    ws->m_fitWindow = true;
    ws->m_fitRange = {2.0, 8.0};
    ws->m_initParam = {20.0, 1.0, 5.0, 1.0};
    ws->m_iterLimit = 200;
    ws->m_convPercent = 1e-6;
    const int inside = static_cast<int>(std::count_if(
        samples.begin(), samples.end(), [](double x) { return x >= 2.0 && x <= 8.0; }));
    FitSummary summary;
    ASSERT_TRUE(RunMethodFit(*ws, FitMethod::Unbinned, nullptr, summary).ok());
    EXPECT_EQ(summary.m_statistics.m_pointCount, inside);
    EXPECT_NEAR(*summary.m_signal + *summary.m_background, inside, 1e-6 * inside);

    ws->m_fixed[2] = true;
    ws->m_initParam[2] = 5.25;
    ASSERT_TRUE(RunMethodFit(*ws, FitMethod::Unbinned, nullptr, summary).ok());
    EXPECT_EQ(ws->m_param[2], 5.25);
    EXPECT_EQ(summary.m_statistics.m_degreesOfFreedom, inside - 3);
    ws->m_fixed[0] = true;
    EXPECT_EQ(RunMethodFit(*ws, FitMethod::Unbinned, nullptr, summary).code(),
              StatusCode::HeightNotHeld);
}

TEST(ChiSquareSurvival, MatchesScipy)
{
    // scipy.stats.chi2.sf(x, k)
    const struct {
        double x, k, p;
    } cases[] = {{0.5, 1, 0.47950012218695337},       {3.0, 1, 0.08326451666355042},
                 {10.0, 4, 0.04042768199451279},      {96.0, 96, 0.48080376268034347},
                 {150.0, 100, 0.0009039320423540184}, {1000.0, 900, 0.010994608942135844},
                 {1e-08, 3, 0.999999999999734},       {400.0, 100, 1.6927979958857254e-37},
                 {7.5, 12, 0.822882827017686}};
    for (const auto& c : cases) {
        EXPECT_NEAR(ChiSquareSurvival(c.x, c.k), c.p, 1e-12 * c.p + 1e-16) << c.x << " " << c.k;
    }
    EXPECT_TRUE(std::isnan(ChiSquareSurvival(1.0, 0.0)));
    EXPECT_TRUE(std::isnan(ChiSquareSurvival(-1.0, 3.0)));
    EXPECT_EQ(ChiSquareSurvival(0.0, 3.0), 1.0);
}

}  // namespace
