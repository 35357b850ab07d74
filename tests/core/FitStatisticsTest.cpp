#include "FitStatistics.h"

#include "DataFileReader.h"
#include "GaussFit.h"
#include "Messages.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace {

using WorkspacePtr = std::unique_ptr<FitWorkspace>;

// ---- Workspaces ---------------------------------------------------------------------

// count points x0 + i·step on the model `truth`, plus normal noise of the given size.
WorkspacePtr Synthetic(int count, double x0, double step, const GaussParams& truth, double noise,
                       unsigned seed = 1)
{
    auto ws = std::make_unique<FitWorkspace>();
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    for (int i = 0; i < count; ++i) {
        const double x = x0 + i * step;
        ws->m_points[i] = {x, GaussModel(x, truth) + gauss(random)};
    }
    ws->m_pointCount = count;
    ws->m_param = truth;
    return ws;
}

// Fits the workspace from `init` to a tight convergence; the statistics are then taken
// at the fitted parameters, as after a fit in the window.
WorkspacePtr Fitted(WorkspacePtr ws, const GaussParams& init)
{
    ws->m_initParam = init;
    ws->m_convPercent = 1e-7;
    const Status status = RunFit(*ws, FitProgress());
    EXPECT_TRUE(status.ok()) << MessageText(status);
    return ws;
}

WorkspacePtr Samples500()
{
    auto ws = std::make_unique<FitWorkspace>();
    EXPECT_TRUE(ReadSampleFile(*ws, KURVALIN_EXAMPLES_DIR "/samples.txt").ok());
    EXPECT_EQ(ws->m_pointCount, 500);
    return Fitted(std::move(ws), {40.0, 1.0, 10.0, 0.0});
}

// The same samples in 2000 bins: many of them empty, so many points take no part.
WorkspacePtr Samples2000()
{
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_binCount = 2000;
    EXPECT_TRUE(ReadSampleFile(*ws, KURVALIN_EXAMPLES_DIR "/samples.txt").ok());
    return Fitted(std::move(ws), {10.0, 1.0, 10.0, 0.0});
}

WorkspacePtr Pairs()
{
    auto ws = std::make_unique<FitWorkspace>();
    EXPECT_TRUE(ReadPairFile(*ws, KURVALIN_EXAMPLES_DIR "/pairs.txt").ok());
    return Fitted(std::move(ws), {20.0, 1.0, 5.0, 4.0});
}

WorkspacePtr NoisyPeak()
{
    return Fitted(Synthetic(200, 0.0, 0.05, {100.0, 2.0, 5.0, 3.0}, 1.0), {90.0, 1.5, 4.5, 0.0});
}

// b and −b give the same model; the errors are the same, FWHM and area use |b|.
WorkspacePtr NegativeWidth()
{
    auto ws = NoisyPeak();
    ws->m_param[1] = -ws->m_param[1];
    return ws;
}

WorkspacePtr Dip()
{
    return Fitted(Synthetic(300, -3.0, 0.02, {-50.0, 0.7, 0.1, 80.0}, 0.5, 2),
                  {-40.0, 0.6, 0.0, 75.0});
}

// A narrow line far from the origin: x ≈ 1e6, width 1e-3.
WorkspacePtr FarNarrowLine()
{
    return Fitted(Synthetic(400, 1e6 - 0.01, 5e-5, {5.0, 1e-3, 1e6 + 1.234e-4, 1.0}, 0.05, 3),
                  {4.5, 1.2e-3, 1e6, 0.9});
}

// A tall peak on a tiny baseline: a ≈ 1e8, d ≈ 1e-2.
WorkspacePtr TallPeakTinyBaseline()
{
    return Fitted(Synthetic(250, -10.0, 0.08, {1.2e8, 1.5, 0.3, 1.5e-2}, 1e3, 4),
                  {1.0e8, 1.4, 0.2, 0.0});
}

// A small peak on a high baseline: the spread of y is 1e-10 of ȳ².
WorkspacePtr SmallPeakHighBaseline()
{
    return Fitted(Synthetic(300, 0.0, 0.1, {10.0, 3.0, 15.0, 1e6}, 0.5, 9),
                  {9.0, 2.5, 14.0, 1e6 - 2.0});
}

// Everything tiny: x ≈ 1e-9, a ≈ 1e-12.
WorkspacePtr TinyScales()
{
    return Fitted(Synthetic(150, 0.0, 1e-11, {3e-12, 2e-10, 7.5e-10, 1e-13}, 1e-14, 5),
                  {2.5e-12, 1.5e-10, 7e-10, 0.0});
}

// Only the top of the peak is seen: a, b and d are strongly correlated.
WorkspacePtr PeakTopOnly()
{
    return Fitted(Synthetic(120, 4.0, 1.0 / 60, {10.0, 1.0, 5.0, 2.0}, 0.01, 6),
                  {9.0, 1.1, 4.9, 2.5});
}

// Parameters that are not a least-squares solution: the values are still defined.
WorkspacePtr AwayFromTheOptimum()
{
    auto ws = NoisyPeak();
    ws->m_param = {90.0, 1.5, 4.5, 0.0};
    return ws;
}

// Five points: one degree of freedom.
WorkspacePtr FivePoints()
{
    auto ws = Synthetic(5, -2.0, 1.0, {4.0, 1.3, 0.2, 1.0}, 0.1, 7);
    ws->m_param = {4.1, 1.25, 0.18, 0.95};
    return ws;
}

// 2000 points, every other one with y = 0 (no part in the sums).
WorkspacePtr TwoThousandWithGaps()
{
    auto ws = Synthetic(2000, 0.0, 0.05, {100.0, 12.0, 50.0, 20.0}, 2.0, 8);
    for (int i = 1; i < 2000; i += 2) ws->m_points[i].y = 0.0;
    return Fitted(std::move(ws), {90.0, 10.0, 48.0, 15.0});
}

// ---- Cases where the covariance is not available ----

WorkspacePtr FourPoints() { return Synthetic(4, 0.0, 1.0, {3.0, 1.0, 1.5, 1.0}, 0.1); }

WorkspacePtr NoPoints()
{
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_param = {1.0, 1.0, 0.0, 0.0};
    return ws;
}

// Six points of which two are empty: n = 4.
WorkspacePtr SixPointsTwoEmpty()
{
    auto ws = Synthetic(6, 0.0, 1.0, {3.0, 1.0, 2.5, 1.0}, 0.1);
    ws->m_points[1].y = ws->m_points[4].y = 0.0;
    return ws;
}

// a = 0: the derivatives by b and c vanish at every point.
WorkspacePtr ZeroHeight()
{
    auto ws = NoisyPeak();
    ws->m_param[0] = 0.0;
    return ws;
}

// Twelve points on three distinct x: J has three distinct rows, so rank 3.
WorkspacePtr ThreeDistinctX()
{
    auto ws = std::make_unique<FitWorkspace>();
    const double xs[3] = {-1.0, 0.5, 2.0};
    for (int i = 0; i < 12; ++i) ws->m_points[i] = {xs[i % 3], 5.0 + 0.1 * i};
    ws->m_pointCount = 12;
    ws->m_param = {6.0, 1.2, 0.4, 1.0};
    return ws;
}

WorkspacePtr NotANumberCentre()
{
    auto ws = NoisyPeak();
    ws->m_param[2] = std::numeric_limits<double>::quiet_NaN();
    return ws;
}

WorkspacePtr InfiniteHeight()
{
    auto ws = NoisyPeak();
    ws->m_param[0] = std::numeric_limits<double>::infinity();
    return ws;
}

// b = 0: the model is 0/0 at x = c, and its derivatives are not finite.
WorkspacePtr ZeroWidth()
{
    auto ws = NoisyPeak();
    ws->m_param = {100.0, 0.0, 5.0, 3.0};
    return ws;
}

WorkspacePtr ZeroWidthOffGrid()
{
    auto ws = NoisyPeak();
    ws->m_param = {100.0, 0.0, 5.01, 3.0};
    return ws;
}

// All y equal: R² has no meaning, the errors do.
WorkspacePtr FlatData()
{
    auto ws = std::make_unique<FitWorkspace>();
    for (int i = 0; i < 50; ++i) ws->m_points[i] = {0.1 * i, 7.0};
    ws->m_pointCount = 50;
    ws->m_param = {1.0, 0.8, 2.5, 6.8};
    return ws;
}

// Equal y that no double sum of them reproduces: the mean is rounded, the spread is 0.
WorkspacePtr FlatTenths()
{
    auto ws = FlatData();
    for (int i = 0; i < 50; ++i) ws->m_points[i].y = 0.1;
    ws->m_param = {0.01, 0.8, 2.5, 0.09};
    return ws;
}

// ---- The file for the reference script ----------------------------------------------

std::string Hex(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

std::string CaseFile(const FitWorkspace& ws, const GaussParams& p, const FitStatistics& st)
{
    std::string out;
    for (int i = 0; i < ws.m_pointCount; ++i) {
        out += "point " + Hex(ws.m_points[i].x) + " " + Hex(ws.m_points[i].y) + "\n";
    }
    out += "param " + Hex(p[0]) + " " + Hex(p[1]) + " " + Hex(p[2]) + " " + Hex(p[3]) + "\n";
    out += "n " + std::to_string(st.m_pointCount) + "\n";
    out += "dof " + std::to_string(st.m_degreesOfFreedom) + "\n";
    out += "ssr " + Hex(*st.m_sumOfSquares) + "\n";
    if (st.m_residualVariance) out += "s2 " + Hex(*st.m_residualVariance) + "\n";
    if (st.m_rSquared) out += "r2 " + Hex(*st.m_rSquared) + "\n";
    out += "fwhm " + Hex(st.m_fwhm) + "\n";
    out += "area " + Hex(st.m_area) + "\n";
    if (st.m_gradient) out += "gradient " + Hex(*st.m_gradient) + "\n";
    out += "unavailable ";
    out += st.m_unavailable ? StatsUnavailableKey(*st.m_unavailable) : "none";
    out += "\n";
    if (const auto& u = st.m_uncertainty) {
        for (int j = 0; j < 4; ++j) {
            out += "se " + std::to_string(j) + " " + Hex(u->m_standardError[j]) + "\n";
            for (int k = 0; k < 4; ++k) {
                const std::string jk = std::to_string(j) + " " + std::to_string(k) + " ";
                out += "cov " + jk + Hex(u->m_covariance[j][k]) + "\n";
                out += "corr " + jk + Hex(u->m_correlation[j][k]) + "\n";
            }
        }
        out += "fwhm_error " + Hex(u->m_fwhmError) + "\n";
        out += "area_error " + Hex(u->m_areaError) + "\n";
    }
    return out;
}

// Runs the mpmath reference on one case file; returns its exit status and its output.
int RunReference(const std::string& file, std::string& output)
{
    const std::string command = std::string("/usr/bin/python3 '") + KURVALIN_STATS_REFERENCE +
                                "' 1e-9 '" + file + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    return pclose(pipe);
}

// ---- Every value against the high-precision reference -------------------------------

struct ReferenceCase {
    const char* name;
    WorkspacePtr (*make)();
    std::optional<StatsUnavailable> reason;
};

class FitStatisticsReference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(FitStatisticsReference, AgreesWithMpmathToTheBillionth)
{
    const ReferenceCase& c = GetParam();
    const WorkspacePtr ws = c.make();
    const FitStatistics st = ComputeFitStatistics(*ws, ws->m_param);
    EXPECT_EQ(st.m_unavailable, c.reason);
    EXPECT_EQ(st.m_uncertainty.has_value(), !c.reason.has_value());

    TempDir dir;
    const std::string file = dir.Write(std::string(c.name) + ".txt",
                                       CaseFile(*ws, ws->m_param, st));
    std::string output;
    const int status = RunReference(file, output);
    EXPECT_EQ(status, 0) << output;
    // The worst errors, for reading the margin in the test log.
    std::cout << output;
}

const ReferenceCase kReferenceCases[] = {
    {"Samples500Bins", Samples500, std::nullopt},
    {"Samples2000Bins", Samples2000, std::nullopt},
    {"Pairs", Pairs, std::nullopt},
    {"NoisyPeak", NoisyPeak, std::nullopt},
    {"NegativeWidth", NegativeWidth, std::nullopt},
    {"Dip", Dip, std::nullopt},
    {"FarNarrowLine", FarNarrowLine, std::nullopt},
    {"TallPeakTinyBaseline", TallPeakTinyBaseline, std::nullopt},
    {"SmallPeakHighBaseline", SmallPeakHighBaseline, std::nullopt},
    {"TinyScales", TinyScales, std::nullopt},
    {"PeakTopOnly", PeakTopOnly, std::nullopt},
    {"AwayFromTheOptimum", AwayFromTheOptimum, std::nullopt},
    {"FivePoints", FivePoints, std::nullopt},
    {"TwoThousandWithGaps", TwoThousandWithGaps, std::nullopt},
    {"FlatData", FlatData, std::nullopt},
    {"FlatTenths", FlatTenths, std::nullopt},
    {"FourPoints", FourPoints, StatsUnavailable::TooFewPoints},
    {"NoPoints", NoPoints, StatsUnavailable::TooFewPoints},
    {"SixPointsTwoEmpty", SixPointsTwoEmpty, StatsUnavailable::TooFewPoints},
    {"ZeroHeight", ZeroHeight, StatsUnavailable::Singular},
    {"ThreeDistinctX", ThreeDistinctX, StatsUnavailable::Singular},
    {"NotANumberCentre", NotANumberCentre, StatsUnavailable::NotFinite},
    {"InfiniteHeight", InfiniteHeight, StatsUnavailable::NotFinite},
    {"ZeroWidth", ZeroWidth, StatsUnavailable::NotFinite},
    {"ZeroWidthOffGrid", ZeroWidthOffGrid, StatsUnavailable::NotFinite},
};

INSTANTIATE_TEST_SUITE_P(Cases, FitStatisticsReference, testing::ValuesIn(kReferenceCases),
                         [](const testing::TestParamInfo<ReferenceCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Properties that need no reference ----------------------------------------------

TEST(FitStatistics, SignOfTheWidthChangesOnlyTheSignsOfItsCovariances)
{
    const WorkspacePtr ws = NoisyPeak();
    GaussParams negative = ws->m_param;
    negative[1] = -negative[1];
    const FitStatistics plus = ComputeFitStatistics(*ws, ws->m_param);
    const FitStatistics minus = ComputeFitStatistics(*ws, negative);
    ASSERT_TRUE(plus.m_uncertainty && minus.m_uncertainty);
    EXPECT_EQ(plus.m_sumOfSquares, minus.m_sumOfSquares);
    EXPECT_EQ(plus.m_fwhm, minus.m_fwhm);
    EXPECT_EQ(plus.m_area, minus.m_area);
    const ParamUncertainty& p = *plus.m_uncertainty;
    const ParamUncertainty& m = *minus.m_uncertainty;
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(p.m_standardError[j], m.m_standardError[j]);
        for (int k = 0; k < 4; ++k) {
            const double sign = (j == 1) != (k == 1) ? -1.0 : 1.0;
            EXPECT_EQ(p.m_covariance[j][k], sign * m.m_covariance[j][k]) << j << k;
        }
    }
    EXPECT_EQ(p.m_fwhmError, m.m_fwhmError);
    EXPECT_EQ(p.m_areaError, m.m_areaError);
}

// A successful fit leaves the exponentials at its parameters in its tables; statistics
// from them are those computed afresh, bit for bit, also with points that take no part.
TEST(FitStatistics, ExponentialsLeftByTheFitGiveTheSameStatistics)
{
    WorkspacePtr ws = Synthetic(300, 0.0, 0.05, {100.0, 2.0, 5.0, 3.0}, 1.0);
    for (int i = 0; i < 300; i += 7) ws->m_points[i].y = 0.0;
    ws->m_initParam = {90.0, 1.5, 4.5, 0.0};
    auto tables = std::make_unique<FitTables>();
    for (double& e : tables->e) e = std::nan("");
    ASSERT_TRUE(RunFit(*ws, FitProgress(), *tables).ok());
    const FitStatistics fresh = ComputeFitStatistics(*ws, ws->m_param);
    const FitStatistics kept = ComputeFitStatistics(*ws, ws->m_param, tables->e);
    EXPECT_EQ(fresh.m_sumOfSquares, kept.m_sumOfSquares);
    EXPECT_EQ(fresh.m_rSquared, kept.m_rSquared);
    ASSERT_TRUE(fresh.m_uncertainty && kept.m_uncertainty);
    EXPECT_EQ(fresh.m_uncertainty->m_covariance, kept.m_uncertainty->m_covariance);
    EXPECT_EQ(fresh.m_uncertainty->m_standardError, kept.m_uncertainty->m_standardError);
    EXPECT_EQ(fresh.m_uncertainty->m_areaError, kept.m_uncertainty->m_areaError);
}

TEST(FitStatistics, PointsWithZeroYTakeNoPart)
{
    const WorkspacePtr plain = NoisyPeak();
    auto padded = std::make_unique<FitWorkspace>(*plain);
    for (int i = 0; i < 200; ++i) {
        padded->m_points[2 * i] = plain->m_points[i];
        padded->m_points[2 * i + 1] = {1e300 * (i % 2 ? 1 : -1), 0.0};
    }
    padded->m_pointCount = 400;
    const FitStatistics a = ComputeFitStatistics(*plain, plain->m_param);
    const FitStatistics b = ComputeFitStatistics(*padded, plain->m_param);
    EXPECT_EQ(b.m_pointCount, 200);
    EXPECT_EQ(a.m_sumOfSquares, b.m_sumOfSquares);
    EXPECT_EQ(a.m_rSquared, b.m_rSquared);
    ASSERT_TRUE(a.m_uncertainty && b.m_uncertainty);
    EXPECT_EQ(a.m_uncertainty->m_covariance, b.m_uncertainty->m_covariance);
}

// The workspace holds kPointLimit points; a larger count must not read past them.
TEST(FitStatistics, ReadsNoPointPastTheLimit)
{
    auto ws = Synthetic(kPointLimit, 0.0, 0.05, {100.0, 12.0, 50.0, 20.0}, 2.0);
    const FitStatistics all = ComputeFitStatistics(*ws, ws->m_param);
    ws->m_pointCount = kPointLimit + 1;
    const FitStatistics over = ComputeFitStatistics(*ws, ws->m_param);
    EXPECT_EQ(over.m_pointCount, kPointLimit);
    EXPECT_EQ(over.m_sumOfSquares, all.m_sumOfSquares);
    ws->m_pointCount = -3;
    EXPECT_EQ(ComputeFitStatistics(*ws, ws->m_param).m_unavailable, StatsUnavailable::TooFewPoints);
}

// Scripts read the keys; they never change.
TEST(FitStatistics, ReasonsHaveStableKeysAndTheirOwnTexts)
{
    const StatsUnavailable reasons[] = {StatsUnavailable::NotFinite, StatsUnavailable::TooFewPoints,
                                        StatsUnavailable::Singular,
                                        StatsUnavailable::NotPositiveDefinite};
    const std::string keys[] = {"not_finite", "too_few_points", "singular",
                                "not_positive_definite"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(StatsUnavailableKey(reasons[i]), keys[i]);
        EXPECT_FALSE(NotAvailableText(reasons[i]).empty());
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(NotAvailableText(reasons[i]), NotAvailableText(reasons[j]));
        }
    }
    EXPECT_EQ(NotAvailableText(StatsUnavailable::TooFewPoints),
              "フィットに使った点が 4 個以下です");
}

// ---- The factorization on matrices a fit cannot produce -----------------------------

struct FactorCase {
    const char* name;
    NormalMatrix normal;
    std::optional<StatsUnavailable> reason;
};

class FactorNormalMatrixCases : public testing::TestWithParam<FactorCase> {};

TEST_P(FactorNormalMatrixCases, ReportsTheReason)
{
    ScaledCholesky factor;
    EXPECT_EQ(FactorNormalMatrix(GetParam().normal, factor), GetParam().reason);
}

constexpr long double kInf = std::numeric_limits<long double>::infinity();

const FactorCase kFactorCases[] = {
    // Entries 1e20 apart in size, correlations 0.5: factored after scaling.
    {"IllScaled",
     {{{1e20L, 0.5e10L, 0.0L, 0.0L},
       {0.5e10L, 1.0L, 0.0L, 0.0L},
       {0.0L, 0.0L, 1e-20L, 0.0L},
       {0.0L, 0.0L, 0.0L, 4.0L}}},
     std::nullopt},
    // Correlation 2 between the first two columns: an indefinite matrix.
    {"Indefinite",
     {{{1.0L, 2.0L, 0.0L, 0.0L},
       {2.0L, 1.0L, 0.0L, 0.0L},
       {0.0L, 0.0L, 1.0L, 0.0L},
       {0.0L, 0.0L, 0.0L, 1.0L}}},
     StatsUnavailable::NotPositiveDefinite},
    {"NegativeDiagonal",
     {{{1.0L, 0.0L, 0.0L, 0.0L},
       {0.0L, -1.0L, 0.0L, 0.0L},
       {0.0L, 0.0L, 1.0L, 0.0L},
       {0.0L, 0.0L, 0.0L, 1.0L}}},
     StatsUnavailable::NotPositiveDefinite},
    // Third column = first + second, exactly.
    {"DependentColumns",
     {{{2.0L, 1.0L, 3.0L, 0.0L},
       {1.0L, 2.0L, 3.0L, 0.0L},
       {3.0L, 3.0L, 6.0L, 0.0L},
       {0.0L, 0.0L, 0.0L, 1.0L}}},
     StatsUnavailable::Singular},
    {"ZeroColumn",
     {{{1.0L, 0.0L, 0.0L, 0.0L},
       {0.0L, 0.0L, 0.0L, 0.0L},
       {0.0L, 0.0L, 1.0L, 0.0L},
       {0.0L, 0.0L, 0.0L, 1.0L}}},
     StatsUnavailable::Singular},
    {"InfiniteEntry",
     {{{1.0L, 0.0L, 0.0L, 0.0L},
       {0.0L, kInf, 0.0L, 0.0L},
       {0.0L, 0.0L, 1.0L, 0.0L},
       {0.0L, 0.0L, 0.0L, 1.0L}}},
     StatsUnavailable::NotFinite},
};

INSTANTIATE_TEST_SUITE_P(Matrices, FactorNormalMatrixCases, testing::ValuesIn(kFactorCases),
                         [](const testing::TestParamInfo<FactorCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FactorNormalMatrix, FactorReproducesTheScaledMatrix)
{
    const NormalMatrix normal = kFactorCases[0].normal;
    ScaledCholesky f;
    ASSERT_FALSE(FactorNormalMatrix(normal, f));
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            long double product = 0.0L;
            for (int i = 0; i < 4; ++i) product += f.m_lower[j][i] * f.m_lower[k][i];
            const long double scaled = normal[j][k] * f.m_scale[j] * f.m_scale[k];
            EXPECT_NEAR(static_cast<double>(product), static_cast<double>(scaled), 1e-18) << j << k;
        }
    }
}

}  // namespace
