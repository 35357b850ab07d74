// The statistics of a finished fit against one iteration of the fit, on the same points.
//
// BM_Statistics2000: ComputeFitStatistics over 2000 points at the fitted parameters.
// BM_FitIteration2000: RunFit limited to one iteration over the same 2000 points.
// Target: the statistics take at most the time of the one iteration.
//   build/bench/kurvalin_statistics_bench --benchmark_repetitions=20
//     --benchmark_report_aggregates_only=true
#include "FitStatistics.h"
#include "FitWorkspace.h"
#include "GaussFit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr int kFitPoints = 2000;

// 2000 points of a noisy Gaussian on a baseline, every y well above zero so that every
// point takes part; the initial values are near, not at, the truth.
std::unique_ptr<FitWorkspace> FitData()
{
    auto ws = std::make_unique<FitWorkspace>();
    std::mt19937_64 random(2024);
    std::normal_distribution<double> noise(0.0, 2.0);
    const double a = 100.0, b = 12.0, c = 50.0, d = 20.0;
    for (int i = 0; i < kFitPoints; ++i) {
        const double x = i * 0.05;
        const double y = a * std::exp(-(x - c) * (x - c) / 2.0 / b / b) + d + noise(random);
        ws->m_points[i] = DataPoint{x, y == 0.0 ? 1.0 : y};
    }
    ws->m_pointCount = kFitPoints;
    ws->m_initParam = {90.0, 10.0, 48.0, 15.0};
    return ws;
}

void BM_Statistics2000(benchmark::State& state)
{
    auto ws = FitData();
    if (!RunFit(*ws, FitProgress()).ok()) {
        state.SkipWithError("the fit did not converge");
        return;
    }
    for (auto _ : state) {
        const FitStatistics st = ComputeFitStatistics(*ws, ws->m_param);
        benchmark::DoNotOptimize(&st);
        if (!st.m_uncertainty) {
            state.SkipWithError("no standard errors");
            break;
        }
    }
}
BENCHMARK(BM_Statistics2000)->Unit(benchmark::kMicrosecond);

void BM_FitIteration2000(benchmark::State& state)
{
    auto ws = FitData();
    ws->m_iterLimit = 1;
    ws->m_convPercent = 1e300;
    for (auto _ : state) {
        const Status status = RunFit(*ws, FitProgress());
        benchmark::DoNotOptimize(ws->m_param.data());
        benchmark::ClobberMemory();
        if (status.code() != StatusCode::LimitReached) {
            state.SkipWithError("the iteration did not end at the limit");
            break;
        }
    }
}
BENCHMARK(BM_FitIteration2000)->Unit(benchmark::kMicrosecond);

}  // namespace
