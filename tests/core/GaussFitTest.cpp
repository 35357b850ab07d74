#include "GaussFit.h"

#include "NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::uint64_t Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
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
    EXPECT_EQ(Bits(ws->m_param[0]), Bits(0x1.8ffffffc983c8p+6));
    EXPECT_EQ(Bits(ws->m_param[1]), Bits(0x1.fffffffef9ec2p+0));
    EXPECT_EQ(Bits(ws->m_param[2]), Bits(0x1.4000000024f2cp+2));
    EXPECT_EQ(Bits(ws->m_param[3]), Bits(0x1.80000050590cfp+1));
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
    EXPECT_EQ(Bits(ws->m_param[0]), Bits(0x1.61fa4e1e1bfcep+6));
    EXPECT_EQ(Bits(ws->m_param[1]), Bits(0x1.e71e66a41cae3p+0));
    EXPECT_EQ(Bits(ws->m_param[2]), Bits(0x1.3c521320f8048p+2));
    EXPECT_EQ(Bits(ws->m_param[3]), Bits(0x1.49bc6972d59c6p+3));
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
    GaussParams init;     // the points lie on {5, 1, 2, 0.5}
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

std::string OutcomeName(const testing::TestParamInfo<OutcomeCase>& info)
{
    return info.param.name;
}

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
        OutcomeCase{"NothingBelowZeroPercent", kExact, 5, 0.0, 60, StatusCode::LimitReached,
                    5},
        // b = 0 turns every parameter into not-a-number; all percentages pass the
        // test, and the fit is refused as diverged instead of reported as a success.
        OutcomeCase{"WidthZero", {5.0, 0.0, 2.0, 0.5}, 200, 1.0, 60, StatusCode::Diverged, 1},
        OutcomeCase{"WidthZeroAtTheLimit", {5.0, 0.0, 2.0, 0.5}, 1, 1.0, 60,
                    StatusCode::Diverged, 1},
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
    EXPECT_NE(texts[0].find("d=0.000000e+000\t1.#QNAN0e+000\n"), std::string::npos)
        << texts[0];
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

}  // namespace
