// The start estimate against the fit it prepares, on the same points.
//
// BM_EstimateStart/<kind>_<n>: StartEstimator::Estimate on one synthetic case of n
//   points: its search, its rivals' refinement and the winner's to a stationary point.
// BM_Fit10Iterations/<kind>_<n>: RunFit limited to 10 iterations on the same points
//   (convergence 0, so all 10 run), no progress callback.
// Target: at 2000 points each estimate takes at most three times its 10 fit iterations
// (compare the medians of interleaved repetitions, or on a busy machine the fastest,
// reported as "min"). Kinds: a peak with noise, a wide peak (every point needs its
// exponential), a narrow one, raw samples counted into 2000 bins, and raw samples
// rounded to a grid first (spikes and empty bins).
#include "EstimateCases.h"
#include "FitWorkspace.h"
#include "GaussFit.h"
#include "StartEstimate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The first case of the category with exactly `size` points, loaded into a workspace.
std::unique_ptr<FitWorkspace> LoadCase(const std::string& category, std::size_t size)
{
    auto ws = std::make_unique<FitWorkspace>();
    for (int i = 0; i < 100000; ++i) {
        EstimateCase c = MakeEstimateCase(category, i);
        if (c.points.size() != size) continue;
        LoadEstimateCase(c, *ws);
        return ws;
    }
    return nullptr;
}

void BM_EstimateStart(benchmark::State& state, const char* category, std::size_t size)
{
    const auto ws = LoadCase(category, size);
    if (!ws) {
        state.SkipWithError("no case of that size");
        return;
    }
    StartEstimator estimator;
    for (auto _ : state) {
        GaussParams p = estimator.Estimate(ws->m_points.data(), ws->m_pointCount);
        benchmark::DoNotOptimize(p);
    }
}

void BM_Fit10Iterations(benchmark::State& state, const char* category, std::size_t size)
{
    const auto ws = LoadCase(category, size);
    if (!ws) {
        state.SkipWithError("no case of that size");
        return;
    }
    ws->m_initParam = EstimateStart(*ws);
    ws->m_iterLimit = 10;
    ws->m_convPercent = 0.0;
    for (auto _ : state) {
        const Status status = RunFit(*ws, FitProgress());
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(ws->m_param);
    }
}

}  // namespace

// On a shared machine the fastest repetition is the least disturbed one.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define KURVALIN_ESTIMATE_PAIR(kind, size)                            \
    BENCHMARK_CAPTURE(BM_EstimateStart, kind##_##size, #kind, size)   \
        ->ComputeStatistics("min", Fastest);                          \
    BENCHMARK_CAPTURE(BM_Fit10Iterations, kind##_##size, #kind, size) \
        ->ComputeStatistics("min", Fastest)

KURVALIN_ESTIMATE_PAIR(clean, 2000);
KURVALIN_ESTIMATE_PAIR(wide, 2000);
KURVALIN_ESTIMATE_PAIR(narrow, 2000);
KURVALIN_ESTIMATE_PAIR(samples, 2000);
KURVALIN_ESTIMATE_PAIR(rounded, 2000);
// Fewer points: the search over the averaged copy costs the same, the fit less.
KURVALIN_ESTIMATE_PAIR(clean, 200);
