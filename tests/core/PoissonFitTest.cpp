/*
 * Checks the Poisson fitting method and its helpers through MethodTestData's Fit, which runs a fit
 * and returns its status and summary. The first test reads pair files and requires whole counts,
 * the second counts seven samples into 30 bins and checks the bins CollectCountedBins hands the
 * fit, and the last starts the fit from a negative baseline on drawn samples.
 */
#include "PoissonFit.h"

#include "../TestFiles.h"
#include "DataFileReader.h"
#include "Messages.h"
#include "MethodTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(PoissonFit, TakesWholeCountsHoweverWritten)
{
    TempDir dir;
    std::string text;
    // Thirty points of a peak at x = 3 on a baseline of 2, rounded to whole counts: x = 3 gives 10
    // + 2 = 12, x = 0 gives about 0.0012 rounded to 0, plus 2.
    for (int i = 0; i < 30; ++i) {
        const double x = 0.2 * i;
        const int y = static_cast<int>(std::lround(10.0 * std::exp(-(x - 3.0) * (x - 3.0)))) + 2;
        text += std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    // The files differ only in their tails: "whole" writes 12 three ways, 12, 12.0 and 1.2e1, all
    // whole; "part" holds 12.5.
    const std::string whole = dir.Write("whole.txt", text + "6.0 12\n6.2 12.0\n6.4 1.2e1\n");
    const std::string part = dir.Write("part.txt", text + "6.0 12\n6.2 12.5\n");
    for (const std::string& path : {whole, part}) {
        auto ws = std::make_unique<FitWorkspace>();
        ws->m_fileFormat = kFormatPairs;
        ASSERT_TRUE(ReadPairFile(*ws, path).ok());
        ws->m_initParam = {8.0, 0.8, 3.0, 2.0};
        Status status;
        FitSummary result;
        Fit(*ws, FitMethod::Poisson, status, result);
        if (path == whole) {
            EXPECT_TRUE(status.ok()) << MessageText(status);
        } else {
            // A single count that is not whole fails the whole fit with this code.
            EXPECT_EQ(status.code(), StatusCode::CountsNotWhole);
        }
    }
}

TEST(CollectCountedBins, EmptyBinsSitAtTheirCentres)
{
    auto ws = std::make_unique<FitWorkspace>();
    // Seven samples from 0 to 3 in 30 bins of width 0.1, so most bins stay empty.
    const double xs[] = {0.0, 0.1, 0.15, 2.0, 2.05, 2.1, 3.0};
    for (int i = 0; i < 7; ++i) ws->m_rawPoints[i] = {xs[i], 0.0};
    ws->m_rawCount = 7;
    ws->m_binCount = 30;
    ASSERT_EQ(CountHistogram(*ws), 1);
    CountedBins bins;
    ASSERT_TRUE(CollectCountedBins(*ws, bins).ok());
    ASSERT_EQ(bins.points.size(), 30u);
    ASSERT_EQ(bins.edges.size(), 31u);
    const double width = 3.0 / 30;
    for (int k = 0; k < 30; ++k) {
        // Occupied bins keep the x that counting gave them; empty ones sit at their centre, e.g. k
        // = 10 at 1.05. Bits compares exactly, not within a tolerance.
        if (ws->m_points[k].y != 0.0) {
            EXPECT_EQ(Bits(bins.points[k].x), Bits(ws->m_points[k].x));
        } else {
            EXPECT_EQ(Bits(bins.points[k].x), Bits((k + 0.5) * width + 0.0)) << k;
        }
        EXPECT_EQ(bins.points[k].y, ws->m_points[k].y);
        // The edges counting used.
        EXPECT_EQ(Bits(bins.edges[k]), Bits(k * width + 0.0)) << k;
    }
}

TEST(PoissonFit, LiftsAStartBelowZero)
{
    // A baseline below zero makes μ negative far from the peak: no likelihood there.
    auto ws = DrawnSamples(1000, 100, 5);
    // The baseline of -3 is the one the comment above means; the fit must still succeed from it.
    ws->m_initParam = {30.0, 1.0, 5.0, -3.0};
    Status status;
    FitSummary result;
    Fit(*ws, FitMethod::Poisson, status, result);
    EXPECT_TRUE(status.ok()) << MessageText(status);
    // DrawnSamples draws its peak at 5, so the fitted centre must land within 0.2 of it.
    EXPECT_NEAR(ws->m_param[2], 5.0, 0.2);
}

}  // namespace
