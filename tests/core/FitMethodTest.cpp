/*
 * Tests the fit-method entry points on both likelihood methods and least squares, covering the
 * Poisson and unbinned fits and the point and bin-integrated models. Reference cases compare
 * optima, standard errors, likelihood and yields against pinned values read line by line from a
 * text file, after loading the data from files named by the case. Other suites check that the
 * least-squares route reproduces RunFit exactly, that refused inputs leave the workspace and
 * progress untouched, and that the iteration limit and per-cent rule end a fit. They also check
 * that a likelihood success is a true maximum, that the integrated model recovers a binned curve,
 * and that awkward data still ends within the limit. Each test builds its own workspace, sets the
 * start and stopping settings, and only then calls the fit.
 */
#include "FitMethod.h"

#include "BinModel.h"
#include "DataFileReader.h"
#include "PoissonFit.h"
#include "Messages.h"
#include "MethodTestData.h"
#include "StartEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The per-cent figures of a progress text: the number after the tab on each line.
std::vector<double> Percentages(const std::string& text)
{
    // Collects one number per line after the first two lines of the text. StoppingRule below
    // expects the first line to carry the iteration count and then four lines of figures.
    std::vector<double> out;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        // strtod reads from the character just after the tab and ignores anything that follows the
        // number, such as a per-cent sign or spaces.
        out.push_back(std::strtod(line.c_str() + line.find('\t') + 1, nullptr));
    }
    return out;
}

// A bin count of zero means a file of counted (x, y) pairs. Any other count reads raw samples into
// that many bins. A failed read is only an EXPECT, so the workspace is returned either way and the
// caller's checks report what follows.
std::unique_ptr<FitWorkspace> LoadMethodData(const std::string& name, int bins)
{
    auto ws = std::make_unique<FitWorkspace>();
    // The bin count is stored before either reader runs, and stays zero for pair files.
    ws->m_binCount = bins;
    const std::string path = std::string(KURVALIN_METHOD_DATA) + "/" + name + ".txt";
    if (bins == 0) {
        ws->m_fileFormat = kFormatPairs;
        EXPECT_TRUE(ReadPairFile(*ws, path).ok()) << path;
    } else {
        ws->m_fileFormat = kFormatSamples;
        EXPECT_TRUE(ReadSampleFile(*ws, path).ok()) << path;
    }
    return ws;
}

// ---- Exactness against SciPy (method_reference.py, pinned values) ----

struct ReferenceCase {
    // Data-set name: the file stem under the method data directory and the first field of the
    // reference key.
    const char* name;  // data set
    FitMethod method;
    // Bin count passed to LoadMethodData, and also the last field of the reference key.
    int bins;  // 0: counted pairs
    // Only the two integral cases in the instantiation below override the point model.
    BinModel binModel = BinModel::Point;
};

// The reference's name of a case: the method, "poisson_integral" for Poisson over bins.
std::string MethodName(const ReferenceCase& c)
{
    // The integral suffix keeps the reference entries for the two models of the same method apart.
    return std::string(FitMethodKey(c.method)) +
           (c.binModel == BinModel::Integral ? "_integral" : "");
}

// Lets gtest print a failing case in the same "name/method/bins" form the reference file uses as
// its key.
void PrintTo(const ReferenceCase& c, std::ostream* os)
{
    *os << c.name << "/" << MethodName(c) << "/" << c.bins;
}

// Scans the whole reference file on every call. Each line holds a case key, a quantity and a value
// separated by whitespace, and only lines whose key matches this case are kept. For example,
// "peak300/<key>/50 a_error 0.12" stores 0.12 under "a_error". A later line with the same key and
// quantity overwrites an earlier one. A missing file yields an empty map.
std::map<std::string, double> ReferenceValues(const ReferenceCase& c)
{
    std::map<std::string, double> values;
    std::ifstream file(KURVALIN_METHOD_REFERENCE_VALUES);
    std::ostringstream key;
    key << c.name << "/" << MethodName(c) << "/" << c.bins;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string caseName, quantity, value;
        fields >> caseName >> quantity >> value;
        if (caseName == key.str()) values[quantity] = std::strtod(value.c_str(), nullptr);
    }
    return values;
}

class MethodReference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(MethodReference, OptimumAndErrorsMatchAnIndependentMinimisation)
{
    const ReferenceCase& c = GetParam();
    std::map<std::string, double> want = ReferenceValues(c);
    // Ten is the four parameters, their four errors, the log-likelihood and the deviance. Anything
    // absent later makes at() throw, so an empty map from a missing file stops here instead.
    ASSERT_GE(want.size(), 10u);
    auto ws = LoadMethodData(c.name, c.bins);
    // A near-zero per-cent rule means the fit ends only at stationarity, so its optimum can be
    // compared to six or more digits.
    ws->m_initParam = EstimateStart(*ws);
    ws->m_convPercent = 1e-9;
    FitSummary result;
    // No progress callback is passed, and the default fifth argument is given as null.
    const Status status = RunMethodFit(*ws, c.method, nullptr, result, nullptr, c.binModel);
    ASSERT_TRUE(status.ok()) << MessageText(status);
    ASSERT_TRUE(result.m_statistics.m_uncertainty.has_value());
    const ParamUncertainty& u = *result.m_statistics.m_uncertainty;
    // The unbinned fit's errors within a millionth of the inverse of the exact Hessian.
    const double errorTolerance = c.method == FitMethod::Unbinned ? 1e-6 : 1e-4;
    const char* names[4] = {"a", "b", "c", "d"};
    for (int k = 0; k < 4; ++k) {
        const double p = want.at(names[k]), e = want.at(std::string(names[k]) + "_error");
        // Relative tolerance: a reference parameter of 300 allows a miss of 3e-4.
        EXPECT_NEAR(ws->m_param[k], p, 1e-6 * std::fabs(p)) << names[k];
        EXPECT_NEAR(u.m_standardError[k], e, errorTolerance * e) << names[k] << "_error";
    }
    // The log-likelihood is held to a relative 1e-9; the deviance, next, to 1e-6.
    EXPECT_NEAR(*result.m_logLikelihood, want.at("log_likelihood"),
                1e-9 * std::fabs(want.at("log_likelihood")));
    EXPECT_NEAR(*result.m_deviance, want.at("deviance"), 1e-6 * want.at("deviance"));
    // Only the unbinned fit reports signal and background yields and the signal fraction, each
    // with an error.
    if (c.method == FitMethod::Unbinned) {
        const std::pair<const char*, std::optional<double>> yields[] = {
            {"signal", result.m_signal},         {"signal_error", result.m_signalError},
            {"background", result.m_background}, {"background_error", result.m_backgroundError},
            {"fraction", result.m_fraction},     {"fraction_error", result.m_fractionError}};
        for (const auto& [key, value] : yields) {
            ASSERT_TRUE(value.has_value()) << key;
            EXPECT_NEAR(*value, want.at(key), 1e-6 * want.at(key)) << key;
        }
        // The samples enter the objective; four parameters are fitted.
        EXPECT_EQ(result.m_statistics.m_pointCount, ws->m_rawCount);
        EXPECT_EQ(result.m_statistics.m_degreesOfFreedom, ws->m_rawCount - 4);
    } else {
        // Poisson fits count the bins or pairs held in m_pointCount instead, and give no fraction.
        EXPECT_FALSE(result.m_fraction.has_value());
        EXPECT_EQ(result.m_statistics.m_pointCount, ws->m_pointCount);
        EXPECT_EQ(result.m_statistics.m_degreesOfFreedom, ws->m_pointCount - 4);
    }
    EXPECT_EQ(result.m_termination, FitTermination::Converged);
    // A converged reference fit must also meet the stationary-gradient bound that defines a
    // maximum.
    EXPECT_LE(*result.m_statistics.m_gradient, kStationaryGradient);
    // Least squares' own figures are not the likelihood fit's.
    EXPECT_FALSE(result.m_statistics.m_sumOfSquares.has_value());
    EXPECT_FALSE(result.m_statistics.m_residualVariance.has_value());
    EXPECT_FALSE(result.m_statistics.m_rSquared.has_value());
    // No point may be dropped from any reference fit.
    EXPECT_EQ(result.m_pointsLeftOut, 0);
}

// Builds the test name, e.g. "peak300_<key>_50bins". The counted-pairs case, with zero bins, gets
// no suffix.
std::string ReferenceName(const testing::TestParamInfo<ReferenceCase>& info)
{
    const ReferenceCase& c = info.param;
    return std::string(c.name) + "_" + MethodName(c) +
           (c.bins ? "_" + std::to_string(c.bins) + "bins" : std::string());
}

// Seven cases: Poisson and unbinned on two sample sets, Poisson on counted pairs, and Poisson with
// the integrated model on both sample sets.
INSTANTIATE_TEST_SUITE_P(
    Cases, MethodReference,
    testing::Values(ReferenceCase{"peak300", FitMethod::Poisson, 50},
                    ReferenceCase{"peak300", FitMethod::Unbinned, 50},
                    ReferenceCase{"peak3000", FitMethod::Poisson, 500},
                    ReferenceCase{"peak3000", FitMethod::Unbinned, 500},
                    ReferenceCase{"counts", FitMethod::Poisson, 0},
                    ReferenceCase{"peak300", FitMethod::Poisson, 20, BinModel::Integral},
                    ReferenceCase{"peak3000", FitMethod::Poisson, 50, BinModel::Integral}),
    ReferenceName);

// ---- Least squares through the entry point ----

TEST(RunMethodFit, LeastSquaresIsRunFitBitForBit)
{
    // Runs the check for a coarse histogram and a fine one drawn from the same 3000 samples.
    for (int bins : {50, 500}) {
        auto ws = DrawnSamples(3000, bins, 7);
        ws->m_initParam = EstimateStart(*ws);
        // The twin is copied before either fit runs, so RunFit and the method entry point start
        // from identical workspaces.
        auto twin = std::make_unique<FitWorkspace>(*ws);
        std::vector<std::string> expected;
        const Status plain = RunFit(*twin, [&](const std::string& t) { expected.push_back(t); });
        Status status;
        FitSummary result;
        // Status, progress texts and the bit patterns of all four parameters must equal those of
        // the plain RunFit call.
        std::vector<std::string> texts = Fit(*ws, FitMethod::LeastSquares, status, result);
        EXPECT_EQ(status, plain);
        EXPECT_EQ(texts, expected);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(Bits(ws->m_param[k]), Bits(twin->m_param[k]));
        // Least squares fills no likelihood figures.
        EXPECT_FALSE(result.m_logLikelihood.has_value());
        EXPECT_FALSE(result.m_deviance.has_value());
        // The statistics are recomputed on the twin's parameters to check the summary's sum of
        // squares bit for bit.
        const FitStatistics st = ComputeFitStatistics(*twin, twin->m_param);
        EXPECT_EQ(result.m_statistics.m_pointCount, st.m_pointCount);
        EXPECT_EQ(Bits(*result.m_statistics.m_sumOfSquares), Bits(*st.m_sumOfSquares));
    }
}

TEST(FitCurveByMethod, MarksTheCurveDoneOnSuccessOnly)
{
    auto ws = DrawnSamples(1000, 100, 11);
    ws->m_initParam = {30.0, 2.0, 4.0, 1.0};
    FitSummary result;
    // A single iteration cannot converge from this start, so the fit reports the limit and the
    // done flag stays zero.
    ws->m_iterLimit = 1;
    EXPECT_EQ(FitCurveByMethod(*ws, FitMethod::Poisson, FitProgress(), result).code(),
              StatusCode::LimitReached);
    EXPECT_EQ(ws->m_fitDone, 0);
    ws->m_iterLimit = 200;
    // The same workspace with 200 iterations, this time fitted unbinned, succeeds and sets the
    // flag.
    EXPECT_TRUE(FitCurveByMethod(*ws, FitMethod::Unbinned, FitProgress(), result).ok());
    EXPECT_EQ(ws->m_fitDone, 1);
}

TEST(RunMethodFit, PoissonWithoutPointsDiverges)
{
    // An empty workspace in pair format has no points, so a Poisson fit gives no progress text and
    // ends as diverged.
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_fileFormat = kFormatPairs;
    Status status;
    FitSummary result;
    EXPECT_TRUE(Fit(*ws, FitMethod::Poisson, status, result).empty());
    EXPECT_EQ(status.code(), StatusCode::Diverged);
}

TEST(FitMethod, KeysReadBack)
{
    // Each method's key must parse back to that method.
    for (FitMethod m : {FitMethod::LeastSquares, FitMethod::Poisson, FitMethod::Unbinned}) {
        FitMethod read = FitMethod::LeastSquares;
        EXPECT_TRUE(FitMethodFromKey(FitMethodKey(m), read));
        EXPECT_EQ(read, m);
    }
    FitMethod read = FitMethod::Unbinned;
    // Unknown and empty keys are rejected, and the output argument keeps its prior value.
    EXPECT_FALSE(FitMethodFromKey("LS", read));
    EXPECT_FALSE(FitMethodFromKey("", read));
    EXPECT_EQ(read, FitMethod::Unbinned);
}

// ---- Refusals ----

struct RefusalCase {
    const char* name;
    FitMethod method;
    // The test body puts 40 samples, all at 2.5, in place of an empty list.
    std::vector<DataPoint> pairs;  // empty: samples that are all equal
    // Expected refusal code for the case.
    StatusCode code;
    BinModel binModel = BinModel::Point;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, FitsNothing)
{
    const RefusalCase& c = GetParam();
    auto ws = std::make_unique<FitWorkspace>();
    if (c.pairs.empty()) {
        // With one value only, counting must still yield a histogram (return value 1), so that the
        // refusal comes from the fit and not from counting.
        for (int i = 0; i < 40; ++i) ws->m_rawPoints[i] = {2.5, 0.0};
        ws->m_rawCount = 40;
        ASSERT_EQ(CountHistogram(*ws), 1);
    } else {
        ws->m_fileFormat = kFormatPairs;
        for (std::size_t i = 0; i < c.pairs.size(); ++i) {
            // Pairs fill both the raw and the working arrays, with matching counts.
            ws->m_points[i] = ws->m_rawPoints[i] = c.pairs[i];
        }
        ws->m_rawCount = ws->m_pointCount = static_cast<int>(c.pairs.size());
    }
    // Sentinel values distinct from the start, so any write to the parameters by a refused fit
    // would show.
    ws->m_param = {7.0, 7.0, 7.0, 7.0};
    ws->m_initParam = {5.0, 1.0, 2.0, 1.0};
    Status status;
    FitSummary result;
    std::vector<std::string> texts;
    status = RunMethodFit(
        *ws, c.method, [&](const std::string& t) { texts.push_back(t); }, result, nullptr,
        c.binModel);
    // A refusal ends before any iteration: no termination is recorded, no progress text is sent
    // and the parameters keep the sentinel.
    EXPECT_EQ(status.code(), c.code);
    EXPECT_FALSE(result.m_termination.has_value());
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(ws->m_param, (GaussParams{7.0, 7.0, 7.0, 7.0}));
}

// Thirty pairs at x = 0.2·i with whole counts 3 to 6, then pair 17 (x = 3.4, count 4) is replaced
// by y. With y = 2.0 the counts stay whole, so only the method or bin model can cause the refusal.
std::vector<DataPoint> CountsWith(double y)
{
    std::vector<DataPoint> pairs;
    for (int i = 0; i < 30; ++i) pairs.push_back({0.2 * i, 3.0 + (i % 4)});
    pairs[17].y = y;
    return pairs;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    testing::Values(
        RefusalCase{"PoissonFraction", FitMethod::Poisson, CountsWith(1.5),
                    StatusCode::CountsNotWhole},
        RefusalCase{"PoissonNegative", FitMethod::Poisson, CountsWith(-1.0),
                    StatusCode::CountsNotWhole},
        RefusalCase{"PoissonNotANumber", FitMethod::Poisson, CountsWith(std::nan("")),
                    StatusCode::CountsNotWhole},
        RefusalCase{"PoissonInfinite", FitMethod::Poisson, CountsWith(HUGE_VAL),
                    StatusCode::CountsNotWhole},
        RefusalCase{"UnbinnedOnPairs", FitMethod::Unbinned, CountsWith(2.0),
                    StatusCode::SamplesOnly},
        RefusalCase{"UnbinnedOnEqualSamples", FitMethod::Unbinned, {}, StatusCode::SamplesAllEqual},
        // Pairs have no bins whose edges the integral could take.
        RefusalCase{"PoissonIntegralOnPairs", FitMethod::Poisson, CountsWith(2.0),
                    StatusCode::BinsWithoutEdges, BinModel::Integral},
        RefusalCase{"LeastSquaresIntegralOnPairs", FitMethod::LeastSquares, CountsWith(2.0),
                    StatusCode::BinsWithoutEdges, BinModel::Integral}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(RunMethodFit, RefusalsHaveTheirTexts)
{
    // The user-facing texts of the three refusals are pinned exactly.
    EXPECT_EQ(MessageText(Status::Error(StatusCode::CountsNotWhole)),
              "ポアソン最尤法でフィットできるのは、y がすべて 0 以上の整数のデータだけです。");
    EXPECT_EQ(MessageText(Status::Error(StatusCode::SamplesOnly)),
              "ビンに分けない最尤法は、y データ（まだカウントしていないもの）にしか使えません。");
    EXPECT_EQ(MessageText(Status::Error(StatusCode::SamplesAllEqual)),
              "値がすべて同じなので、ビンに分けない最尤法ではフィットできません。");
}

class StoppingRule : public testing::TestWithParam<FitMethod> {};

// With a 0.5 per-cent rule, only the last progress text may show all four figures below 0.5. Any
// earlier text meeting the rule would mean the fit ran on past it.
TEST_P(StoppingRule, StopsAtTheFirstIterationBelowThePercentage)
{
    auto ws = DrawnSamples(1000, 100, 11);
    ws->m_initParam = {30.0, 2.0, 4.0, 1.0};
    ws->m_convPercent = 0.5;
    Status status;
    FitSummary result;
    std::vector<std::string> texts = Fit(*ws, GetParam(), status, result);
    ASSERT_TRUE(status.ok()) << MessageText(status);
    ASSERT_GE(texts.size(), 2u);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::vector<double> q = Percentages(texts[i]);
        ASSERT_EQ(q.size(), 4u);
        bool below = true;
        for (double v : q) below = below && v < 0.5;
        EXPECT_EQ(below, i + 1 == texts.size()) << texts[i];
    }
    // The last text's header must show its own iteration number out of the limit of 200.
    const std::string count = "計算回数 " + std::to_string(texts.size()) + "/200\n";
    EXPECT_EQ(texts.back().substr(0, count.size()), count);
}

TEST_P(StoppingRule, LimitEndsTheFit)
{
    auto ws = DrawnSamples(1000, 100, 11);
    ws->m_initParam = {30.0, 2.0, 4.0, 1.0};
    // A limit of one gives one progress text. A limit of zero, set on the same workspace next,
    // gives none, and both report the limit.
    ws->m_iterLimit = 1;
    Status status;
    FitSummary result;
    EXPECT_EQ(Fit(*ws, GetParam(), status, result).size(), 1u);
    EXPECT_EQ(status.code(), StatusCode::LimitReached);
    ws->m_iterLimit = 0;
    EXPECT_EQ(Fit(*ws, GetParam(), status, result).size(), 0u);
    EXPECT_EQ(status.code(), StatusCode::LimitReached);
}

TEST_P(StoppingRule, StartWithoutLikelihoodDiverges)
{
    auto ws = DrawnSamples(1000, 100, 11);
    // A zero second parameter, the peak width as the integral test below reads it, gives a start
    // whose likelihood cannot be evaluated. The fit diverges before any text, with statistics
    // marked not finite.
    ws->m_initParam = {30.0, 0.0, 4.0, 1.0};
    Status status;
    FitSummary result;
    EXPECT_EQ(Fit(*ws, GetParam(), status, result).size(), 0u);
    EXPECT_EQ(status.code(), StatusCode::Diverged);
    EXPECT_EQ(result.m_statistics.m_unavailable, StatsUnavailable::NotFinite);
}

INSTANTIATE_TEST_SUITE_P(Methods, StoppingRule,
                         testing::Values(FitMethod::Poisson, FitMethod::Unbinned),
                         [](const testing::TestParamInfo<FitMethod>& info) {
                             return std::string(FitMethodKey(info.param));
                         });

// ---- A likelihood fit succeeds only at a maximum ----

// From the default start the Newton steps of the likelihood fits are cut down by halving
// until a per-cent rule holds anywhere; such points are not optima, and the fit must not
// call them converged. Every success here is a maximum: a small scaled gradient and a
// Hessian that gives standard errors.
TEST(LikelihoodFit, SucceedsOnlyAtAMaximum)
{
    // Twelve seeds times two methods, each from whatever start DrawnSamples leaves in the
    // workspace. The status must always be the one its termination maps to, and failures are only
    // counted.
    int successes = 0, failures = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        for (FitMethod method : {FitMethod::Poisson, FitMethod::Unbinned}) {
            auto ws = DrawnSamples(1000, 100, seed);
            Status status;
            FitSummary result;
            Fit(*ws, method, status, result);
            ASSERT_TRUE(result.m_termination.has_value());
            EXPECT_EQ(status, StatusOfTermination(*result.m_termination));
            if (!status.ok()) {
                ++failures;
                continue;
            }
            ++successes;
            // A success needs both a scaled gradient within the stationary bound and standard
            // errors from the Hessian.
            EXPECT_LE(*result.m_statistics.m_gradient, kStationaryGradient) << seed;
            EXPECT_TRUE(result.m_statistics.m_uncertainty.has_value()) << seed;
        }
    }
    // Both kinds occur, so the test sees both sides of the rule.
    EXPECT_GT(successes, 0);
    // Without a failure among the 24 fits the rejecting side of the rule would go untested.
    EXPECT_GT(failures, 0);
}

// ---- The bin-integrated model ----

// A histogram whose bins hold exactly the model's mean over them: least squares on the
// integrated model gives back the curve, to the last digits; at a point of each bin it
// cannot, and takes a wider peak for a narrow one.
TEST(IntegralLeastSquares, GivesBackTheCurveWhoseBinMeansItFits)
{
    // Parameter order as used here: amplitude, width, centre, background.
    const GaussParams truth{40.0, 0.35, 4.1, 2.0};
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_fileFormat = kFormatSamples;
    // Two raw points fix the histogram range at 0 to 10, and m_pointCount sets 40 bins, so
    // HistogramEdges yields 41 edges.
    ws->m_rawPoints[0] = {0.0, 0.0};
    ws->m_rawPoints[1] = {10.0, 0.0};
    ws->m_rawCount = 2;
    ws->m_pointCount = 40;
    std::vector<double> edges;
    ASSERT_TRUE(HistogramEdges(*ws, edges));
    for (int k = 0; k < 40; ++k) {
        // Each bin's value is the truth curve's exact mean over that bin, placed at the bin
        // centre.
        ws->m_points[k] = {0.5 * (edges[k] + edges[k + 1]), BinMean(edges[k], edges[k + 1], truth)};
    }
    ws->m_initParam = {30.0, 0.5, 4.0, 1.0};
    ws->m_convPercent = 1e-9;
    FitSummary integral;
    ASSERT_TRUE(
        RunMethodFit(*ws, FitMethod::LeastSquares, nullptr, integral, nullptr, BinModel::Integral)
            .ok());
    // The integrated model must recover every parameter to a relative 1e-9, with a sum of squares
    // below 1e-20.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(ws->m_param[k], truth[k], 1e-9 * std::fabs(truth[k]));
    EXPECT_EQ(integral.m_binModel, BinModel::Integral);
    EXPECT_LT(*integral.m_statistics.m_sumOfSquares, 1e-20);
    EXPECT_EQ(integral.m_statistics.m_pointCount, 40);

    // A Gaussian averaged over bins of width w is nearly one of width √(b² + w²/12):
    // what the model at one point of each bin takes for the peak.
    FitSummary point;
    // The same data fitted with the point model, the default when no bin model is passed.
    ASSERT_TRUE(RunMethodFit(*ws, FitMethod::LeastSquares, nullptr, point).ok());
    const double w = edges[1] - edges[0];
    // For bins of 0.25, say, √(0.35² + 0.25²/12) ≈ 0.3574. The tolerance is 3.5e-4, and the width
    // is compared as a magnitude because its sign is not fixed.
    EXPECT_NEAR(std::fabs(ws->m_param[1]), std::sqrt(truth[1] * truth[1] + w * w / 12.0),
                1e-3 * truth[1]);
}

// ---- Awkward data ends as any fit ends, within the limit ----

struct AwkwardCase {
    const char* name;
    FitMethod method;
    std::vector<double> samples;  // raw samples, counted into 20 bins
    GaussParams init;
};

class Awkward : public testing::TestWithParam<AwkwardCase> {};

TEST_P(Awkward, EndsWithinTheLimit)
{
    const AwkwardCase& c = GetParam();
    auto ws = std::make_unique<FitWorkspace>();
    std::vector<double> xs = c.samples;
    // The samples are stored in ascending order before counting into 20 bins.
    std::sort(xs.begin(), xs.end());
    for (std::size_t i = 0; i < xs.size(); ++i) ws->m_rawPoints[i] = {xs[i], 0.0};
    ws->m_rawCount = static_cast<int>(xs.size());
    ws->m_binCount = 20;
    ASSERT_EQ(CountHistogram(*ws), 1);
    ws->m_initParam = c.init;
    // Each awkward case gets 50 iterations, so at most 50 progress texts.
    ws->m_iterLimit = 50;
    Status status;
    FitSummary result;
    std::vector<std::string> texts = Fit(*ws, c.method, status, result);
    EXPECT_LE(texts.size(), 50u);
    ASSERT_TRUE(result.m_termination.has_value());
    // Whatever the outcome, the status must agree with the recorded termination.
    EXPECT_EQ(status, StatusOfTermination(*result.m_termination)) << MessageText(status);
    // A success is an optimum with a peak inside the data, nothing less.
    if (status.ok()) {
        for (double v : ws->m_param) EXPECT_TRUE(std::isfinite(v));
        EXPECT_LE(*result.m_statistics.m_gradient, kStationaryGradient);
        // A success's width may not exceed the x range of the data.
        EXPECT_LE(std::fabs(ws->m_param[1]), ws->m_xRange);
    }
}

// Concatenates the values the given number of times: Repeat({1.0, 2.0}, 10) gives 20 samples
// alternating 1 and 2.
std::vector<double> Repeat(std::vector<double> values, int times)
{
    std::vector<double> out;
    for (int t = 0; t < times; ++t) out.insert(out.end(), values.begin(), values.end());
    return out;
}

// Each data set runs under both likelihood methods, except the huge-range and tiny-width sets,
// which run unbinned only.
INSTANTIATE_TEST_SUITE_P(
    Cases, Awkward,
    testing::Values(
        AwkwardCase{
            "TwoValuesPoisson", FitMethod::Poisson, Repeat({1.0, 2.0}, 10), {5.0, 0.5, 1.5, 1.0}},
        AwkwardCase{
            "TwoValuesUnbinned", FitMethod::Unbinned, Repeat({1.0, 2.0}, 10), {5.0, 0.5, 1.5, 1.0}},
        AwkwardCase{"FlatPoisson",
                    FitMethod::Poisson,
                    Repeat({0.1, 0.3, 0.5, 0.7, 0.9}, 8),
                    {1.0, 1.0, 0.0, 0.0}},
        AwkwardCase{"FlatUnbinned",
                    FitMethod::Unbinned,
                    Repeat({0.1, 0.3, 0.5, 0.7, 0.9}, 8),
                    {1.0, 1.0, 0.0, 0.0}},
        AwkwardCase{"FarStartPoisson",
                    FitMethod::Poisson,
                    Repeat({4.9, 5.0, 5.1, 3.0, 7.0}, 6),
                    {1e6, 1e-3, -1e4, 1e6}},
        AwkwardCase{"FarStartUnbinned",
                    FitMethod::Unbinned,
                    Repeat({4.9, 5.0, 5.1, 3.0, 7.0}, 6),
                    {1e6, 1e-3, -1e4, 1e6}},
        AwkwardCase{"HugeRangeUnbinned",
                    FitMethod::Unbinned,
                    {-1e300, 0.0, 1.0, 1e300},
                    {1.0, 1.0, 0.0, 1.0}},
        AwkwardCase{"TinyWidthUnbinned",
                    FitMethod::Unbinned,
                    Repeat({1.0, 1.0 + 1e-12}, 5),
                    {1.0, 1e-13, 1.0, 1.0}},
        // Samples over the whole range of the doubles, and an outlier near the largest:
        // neither may come back converged with the start unchanged or a parameter that
        // is not finite.
        AwkwardCase{"SpanOfTheDoublesPoisson",
                    FitMethod::Poisson,
                    {1e-300, 1e-200, 1e-100, 1e-10, 1.0, 1e10, 1e100, 1e200, 1e300},
                    {1.0, 1.0, 0.0, 0.0}},
        AwkwardCase{"SpanOfTheDoublesUnbinned",
                    FitMethod::Unbinned,
                    {1e-300, 1e-200, 1e-100, 1e-10, 1.0, 1e10, 1e100, 1e200, 1e300},
                    {1.0, 1.0, 0.0, 0.0}},
        AwkwardCase{"OutlierNearTheLargestDoublePoisson",
                    FitMethod::Poisson,
                    {4.0, 4.5, 5.0, 5.0, 5.5, 6.0, 1.7e308},
                    {3.0, 1.0, 5.0, 0.0}},
        AwkwardCase{"OutlierNearTheLargestDoubleUnbinned",
                    FitMethod::Unbinned,
                    {4.0, 4.5, 5.0, 5.0, 5.5, 6.0, 1.7e308},
                    {3.0, 1.0, 5.0, 0.0}}),
    [](const testing::TestParamInfo<AwkwardCase>& info) { return info.param.name; });

}  // namespace
