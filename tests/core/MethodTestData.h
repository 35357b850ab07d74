// Helpers shared by the tests of the fitting methods: the bits of a double, a fit that
// collects its progress texts, and counted samples of a peak on a flat background.
#pragma once

#include "CountHistogram.h"
#include "FitMethod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

inline std::uint64_t Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline std::vector<std::string> Fit(FitWorkspace& ws, FitMethod method, Status& status,
                                    FitSummary& result)
{
    std::vector<std::string> texts;
    status = RunMethodFit(
        ws, method, [&](const std::string& t) { texts.push_back(t); }, result);
    return texts;
}

// Samples of a peak (c = 5, σ = 1) on a flat background over [0, 10], counted.
inline std::unique_ptr<FitWorkspace> DrawnSamples(int count, int bins, unsigned seed)
{
    auto ws = std::make_unique<FitWorkspace>();
    std::mt19937_64 random(seed);
    std::normal_distribution<double> peak(5.0, 1.0);
    std::uniform_real_distribution<double> flat(0.0, 10.0);
    std::vector<double> xs;
    while (static_cast<int>(xs.size()) < count) {
        double x = flat(random) < 6.0 ? peak(random) : flat(random);
        if (x >= 0.0 && x <= 10.0) xs.push_back(x);
    }
    std::sort(xs.begin(), xs.end());
    for (int i = 0; i < count; ++i) ws->m_rawPoints[i] = {xs[i], 0.0};
    ws->m_rawCount = count;
    ws->m_binCount = bins;
    EXPECT_EQ(CountHistogram(*ws), 1);
    return ws;
}
