#include "UnbinnedFit.h"

#include "MethodTestData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(UnbinnedProgressText, HasTheHouseLayout)
{
    EXPECT_EQ(UnbinnedProgressText(3, 200, {120.5, 80.0, -5.0, 1.25}, {12.0, 0.5, 1e-5, 0.0}),
              "計算回数 3/200\n変数\t収束判定(％)\n"
              "s=1.205000e+002\t1.200000e+001\n"
              "B=8.000000e+001\t5.000000e-001\n"
              "c=-5.000000e+000\t1.000000e-005\n"
              "b=1.250000e+000\t0.000000e+000\n");
}

// Nothing depends on the bins but a and d, which scale with the width.
TEST(UnbinnedFit, HeightAndBaselineScaleWithTheBinWidth)
{
    auto coarse = DrawnSamples(2000, 50, 3);
    coarse->m_initParam = {60.0, 1.2, 4.8, 20.0};
    auto fine = std::make_unique<FitWorkspace>(*coarse);
    fine->m_binCount = 200;
    ASSERT_EQ(CountHistogram(*fine), 1);
    fine->m_initParam = {15.0, 1.2, 4.8, 5.0};  // the same curve over bins 4 times narrower
    FitSummary r1, r2;
    Status s1, s2;
    std::vector<std::string> t1 = Fit(*coarse, FitMethod::Unbinned, s1, r1);
    std::vector<std::string> t2 = Fit(*fine, FitMethod::Unbinned, s2, r2);
    ASSERT_TRUE(s1.ok() && s2.ok());
    EXPECT_EQ(t1, t2);  // s, B, c, b and their changes, digit for digit
    EXPECT_EQ(Bits(*r1.m_signal), Bits(*r2.m_signal));
    EXPECT_EQ(Bits(*r1.m_background), Bits(*r2.m_background));
    EXPECT_EQ(Bits(coarse->m_param[1]), Bits(fine->m_param[1]));
    EXPECT_EQ(Bits(coarse->m_param[2]), Bits(fine->m_param[2]));
    for (int k : {0, 3}) {
        EXPECT_NEAR(fine->m_param[k], coarse->m_param[k] / 4.0, 1e-12 * coarse->m_param[k]);
        EXPECT_NEAR(r2.m_statistics.m_uncertainty->m_standardError[k],
                    r1.m_statistics.m_uncertainty->m_standardError[k] / 4.0,
                    1e-12 * r1.m_statistics.m_uncertainty->m_standardError[k]);
    }
    // The curve holds all the samples: Σ over the bins of the curve is about n.
    double total = 0.0;
    for (int k = 0; k < 200; ++k) {
        total += GaussModel((k + 0.5) * fine->m_xRange / 200 + fine->m_xMin, fine->m_param);
    }
    EXPECT_NEAR(total, 2000.0, 1.0);
}

}  // namespace
