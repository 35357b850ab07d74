// The likelihood fits, whole, from the start estimate to the statistics of the result.
//
// BM_Unbinned10000: RunMethodFit(Unbinned) on 10000 raw samples (a peak on a flat
//   background), histogram of 500 bins. Target: at most 20 ms.
// BM_Poisson2000Bins: RunMethodFit(Poisson) on the same samples counted into 2000 bins
//   (a few counts each, many empty). Target: at most 5 ms.
// Each iteration is one whole fit with the default limit, its progress texts made and
// handed to a callback that keeps the last; the start is EstimateStart's, computed once
// outside the timing. The argument is the convergence percentage's exponent: /0 is the
// default 1 %, which the estimate often meets after one Newton step; /-6 runs on to
// 1e-6 %, the last digits.
// BM_SingleFit/M and BM_Intervals/M: for method M (0 ls, 1 poisson, 2 unbinned, 3 poisson
//   with the bin-integrated model) on the 10000 samples in 500 bins, one fit from the
//   estimate at the default 1 %, and ComputeProfileIntervals of its result. Target: the
//   intervals at most 60 times the fit.
//   build/bench/kurvalin_methods_bench --benchmark_repetitions=20
//     --benchmark_report_aggregates_only=true
#include "CountHistogram.h"
#include "FitMethod.h"
#include "ProfileIntervals.h"
#include "StartEstimate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::unique_ptr<FitWorkspace> Samples(int count, int bins)
{
    auto ws = std::make_unique<FitWorkspace>();
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> peak(5.0, 1.0);
    std::vector<double> xs;
    while (static_cast<int>(xs.size()) < count) {
        const double x = uniform(random) < 0.6 ? peak(random) : 10.0 * uniform(random);
        if (x >= 0.0 && x <= 10.0) xs.push_back(x);
    }
    std::sort(xs.begin(), xs.end());
    for (int i = 0; i < count; ++i) ws->m_rawPoints[i] = {xs[i], 0.0};
    ws->m_rawCount = count;
    ws->m_binCount = bins;
    CountHistogram(*ws);
    ws->m_initParam = EstimateStart(*ws);
    return ws;
}

void FitRepeatedly(benchmark::State& state, FitWorkspace& ws, FitMethod method)
{
    ws.m_convPercent = std::pow(10.0, static_cast<double>(state.range(0)));
    std::string last;
    int iterations = 0;
    for (auto _ : state) {
        FitSummary result;
        iterations = 0;
        const Status status = RunMethodFit(
            ws, method,
            [&](const std::string& text) {
                last = text;
                ++iterations;
            },
            result);
        benchmark::DoNotOptimize(ws.m_param.data());
        if (!status.ok() || !result.m_statistics.m_uncertainty) {
            state.SkipWithError("the fit did not converge with standard errors");
            break;
        }
    }
    state.counters["iterations"] = iterations;
}

void BM_Unbinned10000(benchmark::State& state)
{
    auto ws = Samples(10000, 500);
    FitRepeatedly(state, *ws, FitMethod::Unbinned);
}
BENCHMARK(BM_Unbinned10000)->Arg(0)->Arg(-6)->Unit(benchmark::kMillisecond);

void BM_Poisson2000Bins(benchmark::State& state)
{
    auto ws = Samples(10000, 2000);
    FitRepeatedly(state, *ws, FitMethod::Poisson);
}
BENCHMARK(BM_Poisson2000Bins)->Arg(0)->Arg(-6)->Unit(benchmark::kMillisecond);

FitMethod MethodOf(int m)
{
    return m == 0 ? FitMethod::LeastSquares : m == 2 ? FitMethod::Unbinned : FitMethod::Poisson;
}
BinModel ModelOf(int m) { return m == 3 ? BinModel::Integral : BinModel::Point; }

void BM_SingleFit(benchmark::State& state)
{
    auto ws = Samples(10000, 500);
    const int m = static_cast<int>(state.range(0));
    for (auto _ : state) {
        FitSummary result;
        const Status status = RunMethodFit(*ws, MethodOf(m), nullptr, result, nullptr, ModelOf(m));
        benchmark::DoNotOptimize(ws->m_param.data());
        if (!status.ok()) {
            state.SkipWithError("the fit did not converge");
            break;
        }
    }
}
BENCHMARK(BM_SingleFit)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_Intervals(benchmark::State& state)
{
    auto ws = Samples(10000, 500);
    const int m = static_cast<int>(state.range(0));
    FitSummary result;
    if (!RunMethodFit(*ws, MethodOf(m), nullptr, result, nullptr, ModelOf(m)).ok()) {
        state.SkipWithError("the fit did not converge");
        return;
    }
    std::int64_t evaluations = 0;
    for (auto _ : state) {
        const ProfileIntervals intervals = ComputeProfileIntervals(*ws, result);
        evaluations = intervals.evaluations;
        benchmark::DoNotOptimize(&intervals);
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
}
BENCHMARK(BM_Intervals)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
