/*
 * Checks how CountHistogram turns the sorted samples in m_rawPoints into m_binCount equal bins in
 * m_points. Each bin's y is its sample count and its x the mean of its samples, while an empty bin
 * stays at (0, 0). Ranges and axes are set from the samples and the counts. A sample on an edge
 * goes to the lower bin, the largest may fall above a rounded last edge, and without samples the
 * workspace is left as it was and the result is 0.
 */
#include "CountHistogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The samples must be given in ascending order; each gets y = 0, and binCount is the number of
// bins to count into.
std::unique_ptr<FitWorkspace> WithSamples(const std::vector<double>& sorted, int binCount)
{
    auto ws = std::make_unique<FitWorkspace>();
    for (std::size_t i = 0; i < sorted.size(); ++i) ws->m_rawPoints[i] = {sorted[i], 0.0};
    ws->m_rawCount = static_cast<int>(sorted.size());
    ws->m_binCount = binCount;
    return ws;
}

double TotalCount(const FitWorkspace& ws)
{
    double total = 0.0;
    for (int k = 0; k < ws.m_pointCount; ++k) total += ws.m_points[k].y;
    return total;
}

TEST(CountHistogram, SamplesOnEdgesGoToTheLowerBin)
{
    auto ws = WithSamples({0, 1, 2, 3, 4}, 20);
    ASSERT_EQ(CountHistogram(*ws), 1);
    // w = 0.2: 1, 2, 3 and 4 each lie exactly on the upper edge of bins 4, 9, 14, 19.
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        bool filled = k == 0 || k == 4 || k == 9 || k == 14 || k == 19;
        EXPECT_EQ(ws->m_points[k].y, filled ? 1.0 : 0.0);
        // (k + 1) / 5 is integer division, giving 0, 1, 2, 3 and 4 for bins 0, 4, 9, 14 and 19:
        // the one sample each of these bins holds.
        EXPECT_EQ(ws->m_points[k].x, filled ? (k + 1) / 5 : 0.0);
    }
    EXPECT_EQ(ws->m_pointCount, 20);
    EXPECT_EQ(ws->m_xMin, 0.0);
    EXPECT_EQ(ws->m_xMax, 4.0);
    EXPECT_EQ(ws->m_xRange, 4.0);
    EXPECT_EQ(ws->m_yMin, 0.0);
    EXPECT_EQ(ws->m_yMax, 1.0);
    EXPECT_EQ(ws->m_yRange, 1.0);
    EXPECT_EQ(ws->m_axisXMin, 0.0);
    EXPECT_EQ(ws->m_axisXMax, 4.0);
    EXPECT_EQ(ws->m_axisYMin, 0.0);
    EXPECT_EQ(ws->m_axisYMax, 1.0);
}

TEST(CountHistogram, SampleAboveTheRoundedLastEdgeIsCountedNowhere)
{
    // 0.9 / 20 rounds so that 20·w + 0 lies just below 0.9.
    ASSERT_LT(20.0 * (0.9 / 20) + 0.0, 0.9);
    // Here 20·w falls short of 0.9, so 0.9 lies in no bin and the total is 1, though m_xMax is
    // still 0.9.
    auto ws = WithSamples({0.0, 0.9}, 20);
    ASSERT_EQ(CountHistogram(*ws), 1);
    EXPECT_EQ(ws->m_points[0].y, 1.0);
    EXPECT_EQ(TotalCount(*ws), 1.0);
    EXPECT_EQ(ws->m_xMax, 0.9);
    EXPECT_EQ(ws->m_pointCount, 20);
    EXPECT_EQ(ws->m_yMax, 1.0);
}

TEST(CountHistogram, EqualSamplesAllLandInTheFirstBin)
{
    for (const std::vector<double>& samples :
         {std::vector<double>{2.5, 2.5, 2.5}, std::vector<double>{-7.0}}) {
        auto ws = WithSamples(samples, 50);
        ASSERT_EQ(CountHistogram(*ws), 1);
        EXPECT_EQ(ws->m_points[0].x, samples[0]);
        EXPECT_EQ(ws->m_points[0].y, static_cast<double>(samples.size()));
        EXPECT_EQ(TotalCount(*ws), static_cast<double>(samples.size()));
        // With a range of zero every sample lands in bin 0, whose x is the common value; a single
        // sample behaves the same.
        EXPECT_EQ(ws->m_xRange, 0.0);
        EXPECT_EQ(ws->m_yMin, 0.0);
        EXPECT_EQ(ws->m_yMax, static_cast<double>(samples.size()));
    }
}

TEST(CountHistogram, BinXIsTheMeanOfItsSamples)
{
    // w = 0.5: bin 4 is [2.0, 2.5] and holds 2.1 and 2.3.
    auto ws = WithSamples({0.0, 2.1, 2.3, 10.0}, 20);
    ASSERT_EQ(CountHistogram(*ws), 1);
    EXPECT_EQ(ws->m_points[4].y, 2.0);
    // Compared bit for bit, so x must be the sum of the bin's samples divided by their count.
    EXPECT_EQ(ws->m_points[4].x, (0.0 + 2.1 + 2.3) / 2.0);
    EXPECT_EQ(ws->m_points[3].x, 0.0);
    EXPECT_EQ(ws->m_points[5].x, 0.0);
}

TEST(CountHistogram, RecountReplacesTheWholeHistogram)
{
    std::vector<double> samples;
    for (int i = 0; i < 4000; ++i) samples.push_back(i * 0.001);
    auto ws = WithSamples(samples, 2000);
    ASSERT_EQ(CountHistogram(*ws), 1);
    EXPECT_EQ(ws->m_pointCount, 2000);
    EXPECT_GE(TotalCount(*ws), 3999.0);  // at most the largest lies above the last edge

    // Recounting into fewer bins must clear every entry past the new count up to kPointLimit, not
    // only the bins still in use.
    ws->m_binCount = 20;
    ASSERT_EQ(CountHistogram(*ws), 1);
    EXPECT_EQ(ws->m_pointCount, 20);
    EXPECT_GE(TotalCount(*ws), 3999.0);
    for (int k = 20; k < kPointLimit; ++k) {
        ASSERT_EQ(ws->m_points[k].x, 0.0) << k;
        ASSERT_EQ(ws->m_points[k].y, 0.0) << k;
    }
}

TEST(CountHistogram, WithoutSamplesItFailsAndChangesNothing)
{
    auto ws = WithSamples({}, 500);
    ws->m_points[0] = {3.0, 4.0};
    ws->m_pointCount = 1;
    // The result 0 reports the failure, and the bin already in the workspace stays.
    EXPECT_EQ(CountHistogram(*ws), 0);
    EXPECT_EQ(ws->m_pointCount, 1);
    EXPECT_EQ(ws->m_points[0].y, 4.0);
}

TEST(CountHistogram, SamplesThatAreNotFiniteEndTheSearch)
{
    auto ws = WithSamples({-INFINITY, 1.0, NAN}, 20);
    // Only that the call succeeds and yields 20 bins is checked here; no counts are asserted.
    EXPECT_EQ(CountHistogram(*ws), 1);
    EXPECT_EQ(ws->m_pointCount, 20);
}

}  // namespace
