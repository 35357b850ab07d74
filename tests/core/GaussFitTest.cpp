#include "GaussFit.h"

#include "DataFileReader.h"

#include "NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::uint64_t Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The parameters after each iteration of the worked example, in order, from the file that
// fit_reference.py reproduces independently (a ctest): the pinned values live there only.
std::vector<GaussParams> ReferenceIterations()
{
    std::vector<GaussParams> iterations;
    std::ifstream file(KURVALIN_FIT_REFERENCE_VALUES);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int number = 0;
        fields >> number;
        if (number != static_cast<int>(iterations.size()) + 1) return {};  // out of order
        GaussParams p;
        for (double& v : p) {
            std::string hex;
            fields >> hex;
            char* end = nullptr;
            v = std::strtod(hex.c_str(), &end);
            if (hex.empty() || *end != '\0') return {};
        }
        iterations.push_back(p);
    }
    return iterations;
}

// The 200 points x = 0.05·i, y = 100·exp(−(x − 5)²/8) + 3.
std::unique_ptr<FitWorkspace> ExamplePeak()
{
    auto ws = std::make_unique<FitWorkspace>();
    for (int i = 0; i < 200; ++i) {
        double x = 0.05 * i;
        ws->m_points[i] = {x, 100.0 * std::exp(-(x - 5.0) * (x - 5.0) / 8.0) + 3.0};
    }
    ws->m_pointCount = 200;
    ws->m_initParam = {90.0, 1.5, 4.5, 0.0};
    return ws;
}

// Points lying exactly on the model with parameters p.
std::unique_ptr<FitWorkspace> OnModel(const GaussParams& p, int count)
{
    auto ws = std::make_unique<FitWorkspace>();
    for (int i = 0; i < count; ++i) {
        double x = -3.0 + 0.1 * i;
        ws->m_points[i] = {x, GaussModel(x, p)};
    }
    ws->m_pointCount = count;
    ws->m_initParam = p;
    return ws;
}

std::vector<std::string> Fit(FitWorkspace& ws, Status& status)
{
    std::vector<std::string> texts;
    status = RunFit(ws, [&](const std::string& text) { texts.push_back(text); });
    return texts;
}

TEST(GaussModel, MatchesTheWorkedValues)
{
    const GaussParams p{2.0, 1.0, 0.0, 0.5};
    EXPECT_EQ(FormatLe(GaussModel(0.0, p)), "2.500000e+000");
    EXPECT_EQ(FormatLe(GaussModel(1.0, p)), "1.713061e+000");
    EXPECT_EQ(FormatLe(GaussModel(2.0, p)), "7.706706e-001");
}

TEST(GaussModel, DividesByBTwice)
{
    // (t / b) / b and t / (b·b) round differently here; the model takes the first.
    const double x = 0.7, b = 1.1;
    const double t = -(x - 0.0) * (x - 0.0) / 2.0;
    ASSERT_NE(t / b / b, t / (b * b));
    EXPECT_EQ(GaussModel(x, {1.0, b, 0.0, 0.0}), std::exp(t / b / b));
}

TEST(ProgressText, HasTheExactLayout)
{
    volatile double zero = 0.0;
    const std::string text = ProgressText(3, 200, {1.0, 0.5, -250.0, 2.0 / 3.0},
                                          {0.0, zero / zero, INFINITY, 9.9999999});
    EXPECT_EQ(text,
              "計算回数 3/200\n"
              "変数\t収束判定(％)\n"
              "a=1.000000e+000\t0.000000e+000\n"
              "b=5.000000e-001\t-1.#IND00e+000\n"
              "c=-2.500000e+002\t1.#INF00e+000\n"
              "d=6.666667e-001\t1.000000e+001\n");
}

TEST(RunFit, WorkedExampleConvergesAtIterationFour)
{
    auto ws = ExamplePeak();
    Status status;
    std::vector<std::string> texts = Fit(*ws, status);
    const std::vector<GaussParams> reference = ReferenceIterations();
    ASSERT_EQ(reference.size(), 4u) << KURVALIN_FIT_REFERENCE_VALUES;
    ASSERT_TRUE(status.ok());
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts.back(),
              "計算回数 4/200\n"
              "変数\t収束判定(％)\n"
              "a=1.000000e+002\t1.455281e-003\n"
              "b=2.000000e+000\t1.824932e-003\n"
              "c=5.000000e+000\t5.577486e-004\n"
              "d=3.000000e+000\t3.198950e-002\n");
    // Bit for bit as tests/core/fit_reference.py computes them in the required order
    // (one division by b·b instead of two already changes a and d).
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Bits(ws->m_param[k]), Bits(reference[3][k])) << k;
}

TEST(RunFit, FirstIterationMatchesTheReference)
{
    auto ws = ExamplePeak();
    ws->m_iterLimit = 1;
    Status status;
    std::vector<std::string> texts = Fit(*ws, status);
    EXPECT_EQ(status, Status::Error(StatusCode::LimitReached));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].substr(0, texts[0].find('\n')), "計算回数 1/1");
    const std::vector<GaussParams> reference = ReferenceIterations();
    ASSERT_FALSE(reference.empty()) << KURVALIN_FIT_REFERENCE_VALUES;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Bits(ws->m_param[k]), Bits(reference[0][k])) << k;
}

TEST(RunFit, EveryIterationMatchesTheReference)
{
    const std::vector<GaussParams> reference = ReferenceIterations();
    ASSERT_FALSE(reference.empty()) << KURVALIN_FIT_REFERENCE_VALUES;
    for (std::size_t n = 1; n <= reference.size(); ++n) {
        auto ws = ExamplePeak();
        ws->m_iterLimit = static_cast<int>(n);  // stops after iteration n
        Status status;
        EXPECT_EQ(Fit(*ws, status).size(), n);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(Bits(ws->m_param[k]), Bits(reference[n - 1][k]))
                << "iteration " << n << ", parameter " << k;
        }
    }
}

TEST(RunFit, TablesOfTheCallerGiveTheSameFit)
{
    // Tables full of not-a-number values, then reused from a fit of 2000 other points:
    // the fit reads no entry it has not written, and nothing carries over.
    auto tables = std::make_unique<FitTables>();
    for (double* column : {tables->t, tables->e, tables->p1, tables->p2}) {
        for (int i = 0; i < kPointLimit; ++i) column[i] = std::nan("");
    }
    auto wide = OnModel({40.0, 20.0, 100.0, 2.0}, kPointLimit);
    wide->m_initParam = {35.0, 18.0, 95.0, 1.0};
    EXPECT_TRUE(RunFit(*wide, nullptr, *tables).ok());

    auto given = ExamplePeak();
    std::vector<std::string> givenTexts;
    const Status givenStatus = RunFit(
        *given, [&](const std::string& text) { givenTexts.push_back(text); }, *tables);
    auto own = ExamplePeak();
    Status ownStatus;
    const std::vector<std::string> ownTexts = Fit(*own, ownStatus);
    EXPECT_EQ(givenStatus, ownStatus);
    EXPECT_EQ(givenTexts, ownTexts);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Bits(given->m_param[k]), Bits(own->m_param[k])) << k;
}

TEST(RunFit, FitsOnSeveralThreadsAtOnceKeepApart)
{
    // Two different fits, each repeated on its own thread with its own tables, at the
    // same time: any working memory shared between threads would mix their points.
    auto peak = ExamplePeak();
    auto wide = OnModel({40.0, 20.0, 100.0, 2.0}, kPointLimit);
    wide->m_initParam = {35.0, 18.0, 95.0, 1.0};
    std::vector<FitWorkspace*> alone{peak.get(), wide.get()};
    std::vector<GaussParams> expected;
    for (FitWorkspace* ws : alone) {
        EXPECT_TRUE(RunFit(*ws, nullptr).ok());
        expected.push_back(ws->m_param);
    }

    std::vector<int> mismatches(alone.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t j = 0; j < alone.size(); ++j) {
        threads.emplace_back([&, j] {
            auto tables = std::make_unique<FitTables>();
            auto ws = std::make_unique<FitWorkspace>(*alone[j]);
            for (int round = 0; round < 200; ++round) {
                ws->m_param = {};
                RunFit(*ws, nullptr, *tables);
                if (ws->m_param != expected[j]) ++mismatches[j];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches, std::vector<int>(alone.size(), 0));
}

TEST(RunFit, PointsWithZeroYTakeNoPart)
{
    auto plain = ExamplePeak();
    auto padded = std::make_unique<FitWorkspace>(*plain);
    // Interleave 200 empty points; with 400 in all the tables are still within 2000.
    for (int i = 0; i < 200; ++i) {
        padded->m_points[2 * i] = plain->m_points[i];
        padded->m_points[2 * i + 1] = {7.0 * i, 0.0};
    }
    padded->m_pointCount = 400;
    Status a, b;
    EXPECT_EQ(Fit(*plain, a), Fit(*padded, b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(Bits(plain->m_param[3]), Bits(padded->m_param[3]));
}

TEST(RunFit, TwoThousandPointsAreFitted)
{
    auto ws = OnModel({40.0, 20.0, 100.0, 2.0}, kPointLimit);
    ws->m_initParam = {35.0, 18.0, 95.0, 1.0};
    Status status;
    Fit(*ws, status);
    EXPECT_TRUE(status.ok());
    EXPECT_NEAR(ws->m_param[2], 100.0, 1e-3);
}

TEST(RunFit, MorePointsThanTheTablesAreRefused)
{
    auto ws = ExamplePeak();
    ws->m_pointCount = kPointLimit + 1;
    ws->m_param = {7, 7, 7, 7};
    Status status;
    EXPECT_TRUE(Fit(*ws, status).empty());
    EXPECT_EQ(status, Status::TooMuch(kPointLimit));
    EXPECT_EQ(ws->m_param, (GaussParams{7, 7, 7, 7}));
}

// How a fit ends: the outcome, the iterations it ran, and whether m_param is finite.
struct OutcomeCase {
    const char* name;
    GaussParams init;  // the points lie on {5, 1, 2, 0.5}
    int limit;
    double convPercent;
    int pointCount;
    StatusCode outcome;
    std::size_t iterations;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class FitOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(FitOutcome, EndsAsExpected)
{
    const OutcomeCase& c = GetParam();
    auto ws = OnModel({5.0, 1.0, 2.0, 0.5}, c.pointCount);
    ws->m_initParam = c.init;
    ws->m_iterLimit = c.limit;
    ws->m_convPercent = c.convPercent;
    ws->m_fitDone = 1;
    Status status;
    std::vector<std::string> texts = Fit(*ws, status);

    EXPECT_EQ(status.code(), c.outcome);
    EXPECT_EQ(texts.size(), c.iterations);
    if (c.iterations == 0) {
        EXPECT_EQ(ws->m_param, c.init);
    }
    if (!texts.empty()) {
        std::string count = "計算回数 " + std::to_string(c.iterations) + "/" +
                            std::to_string(c.limit) + "\n";
        EXPECT_EQ(texts.back().substr(0, count.size()), count);
    }
    EXPECT_EQ(ws->m_fitDone, 1);  // the fit never touches it
}

std::string OutcomeName(const testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; }

constexpr GaussParams kExact{5.0, 1.0, 2.0, 0.5};
constexpr GaussParams kExactZeroD{5.0, 1.0, 2.0, 0.0};

INSTANTIATE_TEST_SUITE_P(
    Cases, FitOutcome,
    testing::Values(
        // Every step is 0: q = 0 passes, so the first iteration converges.
        OutcomeCase{"ExactStartConverges", kExact, 2, 1.0, 60, StatusCode::Ok, 1},
        // ...but converging in the iteration whose number is the limit is not success.
        OutcomeCase{"ConvergedAtTheLimit", kExact, 1, 1.0, 60, StatusCode::LimitReached, 1},
        OutcomeCase{"LimitZero", kExact, 0, 1.0, 60, StatusCode::LimitReached, 0},
        OutcomeCase{"NegativeLimit", kExact, -3, 1.0, 60, StatusCode::LimitReached, 0},
        // No finite percentage is below 0: runs to the limit.
        OutcomeCase{"NothingBelowZeroPercent", kExact, 5, 0.0, 60, StatusCode::LimitReached, 5},
        // b = 0 turns every parameter into not-a-number; all percentages pass the
        // test, and the fit is refused as diverged instead of reported as a success.
        OutcomeCase{"WidthZero", {5.0, 0.0, 2.0, 0.5}, 200, 1.0, 60, StatusCode::Diverged, 1},
        OutcomeCase{
            "WidthZeroAtTheLimit", {5.0, 0.0, 2.0, 0.5}, 1, 1.0, 60, StatusCode::Diverged, 1},
        OutcomeCase{"NoPoints", kExact, 200, 1.0, 0, StatusCode::Diverged, 1}),
    OutcomeName);

TEST(RunFit, ZeroParameterHasANotANumberPercentageThatPasses)
{
    // A zero step over a zero value: 0/0, made non-negative, prints as a quiet NaN.
    auto ws = OnModel(kExactZeroD, 60);
    ws->m_iterLimit = 2;
    Status status;
    std::vector<std::string> texts = Fit(*ws, status);
    EXPECT_TRUE(status.ok());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("d=0.000000e+000\t1.#QNAN0e+000\n"), std::string::npos) << texts[0];
}

TEST(RunFit, DivergedFitKeepsItsLastIterate)
{
    auto ws = OnModel(kExact, 60);
    ws->m_initParam = {5.0, 0.0, 2.0, 0.5};
    Status status;
    std::vector<std::string> texts = Fit(*ws, status);
    ASSERT_EQ(status, Status::Error(StatusCode::Diverged));
    for (double v : ws->m_param) EXPECT_TRUE(std::isnan(v));
    EXPECT_NE(texts[0].find("a=-1.#IND00e+000\t"), std::string::npos) << texts[0];
}

TEST(SumOfSquaredResiduals, SumsOverThePointsTheFitUses)
{
    // A model of height 0 is the constant d exactly, so every residual is d − y.
    auto ws = std::make_unique<FitWorkspace>();
    const double ys[] = {1.0, 0.0, 4.0, -3.0, 0.0, 2.5};
    for (int i = 0; i < 6; ++i) ws->m_points[i] = {0.5 * i, ys[i]};
    ws->m_points[6] = {9.0, 100.0};  // beyond m_pointCount
    ws->m_pointCount = 6;
    // (2 − 1)² + (2 − 4)² + (2 + 3)² + (2 − 2.5)², the y = 0 points left out.
    EXPECT_EQ(SumOfSquaredResiduals(*ws, {0.0, 1.0, 0.0, 2.0}), 30.25);
    EXPECT_EQ(SumOfSquaredResiduals(*OnModel(kExact, 60), kExact), 0.0);
    ws->m_pointCount = kPointLimit + 1;
    EXPECT_TRUE(std::isnan(SumOfSquaredResiduals(*ws, {0.0, 1.0, 0.0, 2.0})));
}

// The margin of FitEndsWorse on the roots of the sums: √end against
// √start·(1 + kEndWorseRelative) + √data·kEndWorseOfData.
struct WorseCase {
    const char* name;
    double startRoot;
    double endRoot;
    double dataRoot;
    bool worse;
};

void PrintTo(const WorseCase& c, std::ostream* os) { *os << c.name; }

class EndsWorse : public testing::TestWithParam<WorseCase> {};

TEST_P(EndsWorse, JudgesTheEndAgainstTheStart)
{
    const WorseCase& c = GetParam();
    EXPECT_EQ(
        FitEndsWorse(c.startRoot * c.startRoot, c.endRoot * c.endRoot, c.dataRoot * c.dataRoot),
        c.worse);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndsWorse,
    testing::Values(WorseCase{"Better", 10.0, 3.0, 100.0, false},
                    WorseCase{"Equal", 10.0, 10.0, 100.0, false},
                    WorseCase{"WithinTheRelativeMargin", 1e3, 1e3 * (1 + 0.9e-6), 0.0, false},
                    WorseCase{"BeyondTheRelativeMargin", 1e3, 1e3 * (1 + 1.1e-6), 0.0, true},
                    // A start whose residuals are rounding only: the data's size sets the margin.
                    WorseCase{"ZeroStartWithinTheDataMargin", 0.0, 0.9e-12 * 1e4, 1e4, false},
                    WorseCase{"ZeroStartBeyondTheDataMargin", 0.0, 1.1e-12 * 1e4, 1e4, true},
                    WorseCase{"RunOff", 285.0, 1.5e51, 2e3, true},
                    WorseCase{"EndInfinite", 285.0, INFINITY, 2e3, true},
                    WorseCase{"EndNotANumber", 285.0, NAN, 2e3, true},
                    WorseCase{"StartInfinite", INFINITY, 1e150, 2e3, false},
                    WorseCase{"StartNotANumber", NAN, 1.0, 2e3, false}),
    [](const testing::TestParamInfo<WorseCase>& info) { return std::string(info.param.name); });

std::unique_ptr<FitWorkspace> ExampleSamples()
{
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_binCount = 500;
    if (!ReadSampleFile(*ws, KURVALIN_EXAMPLES_DIR "/samples.txt").ok()) return nullptr;
    return ws;
}

TEST(RunFit, ParametersRunningOffTogetherAreNotASuccess)
{
    // From 1, 1, 0, 0 every parameter grows at nearly the same rate, so the relative
    // changes fall below 1 % with a ≈ 2.4·10^77: the iterations stay as they are, but
    // the fit ends worse than it began.
    auto ws = ExampleSamples();
    ASSERT_TRUE(ws);
    ws->m_initParam = {1.0, 1.0, 0.0, 0.0};
    ws->m_fitDone = 0;
    Status status;
    const std::vector<std::string> texts = Fit(*ws, status);
    EXPECT_EQ(status, Status::Error(StatusCode::Diverged));
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts.back().substr(0, texts.back().find("\nb=")),
              "計算回数 9/200\n変数\t収束判定(％)\na=2.402362e+077\t9.573472e-003");
    EXPECT_GT(ws->m_param[0], 1e77);  // the last iterate is kept
    EXPECT_EQ(ws->m_fitDone, 0);
}

TEST(RunFit, StartAtTheOptimumStillSucceeds)
{
    // Noisy data: the histogram of the example samples, fitted to the last digits first.
    auto ws = ExampleSamples();
    ASSERT_TRUE(ws);
    ws->m_initParam = {40.0, 1.0, 10.0, 0.0};
    ws->m_convPercent = 1e-9;
    ASSERT_TRUE(RunFit(*ws, nullptr).ok());
    ws->m_initParam = ws->m_param;
    ws->m_convPercent = 1.0;
    Status status;
    EXPECT_EQ(Fit(*ws, status).size(), 1u);
    EXPECT_TRUE(status.ok());
}

TEST(RunFit, StartAtTheOptimumWithRoundingResidualsStillSucceeds)
{
    // Points on the model as another order of operations rounds it: residuals of a unit
    // in the last place, and a first step that moves them by as much, so that the end's
    // sum is several times the start's, yet no worse than rounding.
    const GaussParams p{54.831843255140612, 1.9120177957376026, 1.6309316505796347,
                        984.35008727753632};
    auto ws = std::make_unique<FitWorkspace>();
    for (int i = 0; i < 60; ++i) {
        const double x = -3.0 + 0.1 * i;
        ws->m_points[i] = {x, p[0] * std::exp(-(x - p[2]) * (x - p[2]) / (2 * p[1] * p[1])) + p[3]};
    }
    ws->m_pointCount = 60;
    ws->m_initParam = p;
    Status status;
    EXPECT_EQ(Fit(*ws, status).size(), 1u);
    EXPECT_TRUE(status.ok());
    const double start = SumOfSquaredResiduals(*ws, p);
    const double end = SumOfSquaredResiduals(*ws, ws->m_param);
    EXPECT_GT(start, 0.0);
    EXPECT_GT(end, 2.0 * start);  // a margin relative to the start alone would refuse it
}

}  // namespace
