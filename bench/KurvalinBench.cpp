// Benchmarks of the core's hot paths.
//
// BM_ReadSortCount10000: ReadSampleFile on 10000 raw samples ("%.6f", one per line),
//   which reads, sorts and counts them into 500 bins. Target: median <= 1 ms.
// BM_Scan10000 / BM_SortSamples10000 / BM_Count10000: its three parts on their own, on
//   32 sets of such samples in turn, so that the branch predictor cannot learn one: the
//   numbers scanned from memory, sorted, and counted.
// BM_FitIteration2000 / BM_Exp2000: one Gauss-Newton iteration over 2000 points against
//   the 2000 std::exp calls that iteration cannot avoid, on the same arguments.
//   Target: the iteration takes at most twice the exp loop.
#include "CountHistogram.h"
#include "DataFileReader.h"
#include "FitWorkspace.h"
#include "GaussFit.h"
#include "NumberScanner.h"
#include "SortSamples.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSampleCount = 10000;
constexpr int kBins = 500;
constexpr int kFitPoints = 2000;

// A temporary folder holding the sample file, removed when the program ends.
class SampleFile {
public:
    SampleFile()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kurvalin-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        m_dir = pattern;
        const std::string path = m_dir + "/samples.txt";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return;
        std::mt19937_64 random(12345);
        std::normal_distribution<double> gauss(100.0, 15.0);
        bool good = true;
        for (int i = 0; i < kSampleCount; ++i) {
            if (std::fprintf(f, "%.6f\n", gauss(random)) < 0) good = false;
        }
        if (std::fclose(f) == 0 && good) m_path = path;
    }
    ~SampleFile()
    {
        std::error_code ignored;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
    }
    const std::string& path() const { return m_path; }  // empty when it could not be written

private:
    std::string m_dir;
    std::string m_path;
};

const std::string& SamplePath()
{
    static const SampleFile file;
    return file.path();
}

void BM_ReadSortCount10000(benchmark::State& state)
{
    const std::string& path = SamplePath();
    if (path.empty()) {
        state.SkipWithError("cannot write the sample file");
        return;
    }
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_binCount = kBins;
    for (auto _ : state) {
        const Status status = ReadSampleFile(*ws, path);
        if (!status.ok()) {
            state.SkipWithError("ReadSampleFile failed");
            break;
        }
        benchmark::DoNotOptimize(ws->m_points.data());
        benchmark::ClobberMemory();
    }
    if (ws->m_rawCount != kSampleCount || ws->m_pointCount != kBins)
        state.SkipWithError("unexpected sample or bin count");
}
BENCHMARK(BM_ReadSortCount10000)->Unit(benchmark::kMicrosecond);

// Texts of 10000 samples like the sample file's, each from its own seed: a loop over
// one text would let the branch predictor learn it, and time what no real file gets.
constexpr int kTextCount = 32;

const std::vector<std::string>& SampleTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all;
        for (int k = 0; k < kTextCount; ++k) {
            std::mt19937_64 random(1000 + k);
            std::normal_distribution<double> gauss(100.0, 15.0);
            std::string text;
            char line[64];
            for (int i = 0; i < kSampleCount; ++i) {
                text.append(line, static_cast<std::size_t>(
                                      std::snprintf(line, sizeof line, "%.6f\n", gauss(random))));
            }
            all.push_back(std::move(text));
        }
        return all;
    }();
    return texts;
}

std::vector<double> ReadAll(const std::string& text)
{
    std::vector<double> values;
    NumberScanner scanner(text);
    for (double v; scanner.Next(v) == NumberScanner::Result::Number;) values.push_back(v);
    return values;
}

void BM_Scan10000(benchmark::State& state)
{
    const std::vector<std::string>& texts = SampleTexts();
    std::vector<double> values;
    values.reserve(kSampleCount);
    // As the reader reads: runs of numbers, and Next between them.
    double run[4096];
    std::size_t next = 0;
    for (auto _ : state) {
        values.clear();
        NumberScanner scanner(texts[next++ % texts.size()]);
        for (;;) {
            const std::size_t got = scanner.NextRun(run, 4096);
            values.insert(values.end(), run, run + got);
            if (got > 0) continue;
            double v = 0.0;
            if (scanner.Next(v) != NumberScanner::Result::Number) break;
            values.push_back(v);
        }
        benchmark::DoNotOptimize(values.data());
    }
    if (values.size() != kSampleCount) state.SkipWithError("unexpected sample count");
}
BENCHMARK(BM_Scan10000)->Unit(benchmark::kMicrosecond);

void BM_SortSamples10000(benchmark::State& state)
{
    std::vector<std::vector<double>> sets;
    for (const std::string& text : SampleTexts()) sets.push_back(ReadAll(text));
    std::vector<double> copy;
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copy = sets[next++ % sets.size()];
        state.ResumeTiming();
        SortSamples(copy);
        benchmark::DoNotOptimize(copy.data());
    }
    if (copy.size() != kSampleCount) state.SkipWithError("unexpected sample count");
}
BENCHMARK(BM_SortSamples10000)->Unit(benchmark::kMicrosecond);

void BM_Count10000(benchmark::State& state)
{
    std::vector<std::vector<DataPoint>> sets;
    for (const std::string& text : SampleTexts()) {
        std::vector<double> values = ReadAll(text);
        SortSamples(values);
        std::vector<DataPoint> points;
        for (double v : values) points.push_back(DataPoint{v, 0.0});
        sets.push_back(std::move(points));
    }
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_binCount = kBins;
    ws->m_rawCount = kSampleCount;
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<DataPoint>& points = sets[next++ % sets.size()];
        std::copy(points.begin(), points.end(), ws->m_rawPoints.begin());
        state.ResumeTiming();
        benchmark::DoNotOptimize(CountHistogram(*ws));
        benchmark::ClobberMemory();
    }
    if (ws->m_pointCount != kBins) state.SkipWithError("unexpected bin count");
}
BENCHMARK(BM_Count10000)->Unit(benchmark::kMicrosecond);

// 2000 points of a noisy Gaussian on a baseline, every y well above zero so that every
// point takes part in the fit; the initial values are near, not at, the truth.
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
    ws->m_iterLimit = 1;
    ws->m_convPercent = 1e300;
    return ws;
}

void BM_FitIteration2000(benchmark::State& state)
{
    auto ws = FitData();
    const FitProgress noProgress;  // empty: no progress text is made
    // The caller's working memory, as a batch of fits would keep it: no allocation per fit.
    auto tables = std::make_unique<FitTables>();
    for (auto _ : state) {
        const Status status = RunFit(*ws, noProgress, *tables);
        benchmark::DoNotOptimize(ws->m_param.data());
        benchmark::ClobberMemory();
        // One iteration with four finite parameters ends at the limit.
        if (status.code() != StatusCode::LimitReached) {
            state.SkipWithError("the iteration did not end at the limit");
            break;
        }
    }
}
BENCHMARK(BM_FitIteration2000)->Unit(benchmark::kMicrosecond);

// The exponentials of the fit's first iteration: t = -(x-c)*(x-c)/2/b/b from the
// initial b and c, in the fit's order of operations, for the same 2000 x (read from
// the heap, not constants). The results are summed as their bit patterns: an integer
// sum stays in a register across the calls, while a double sum would be stored and
// reloaded around every call (no xmm register survives a call), and that chain, not
// exp, would set the pace and make this baseline two to three times slower.
void BM_Exp2000(benchmark::State& state)
{
    auto ws = FitData();
    std::vector<double> xs(kFitPoints);
    for (int i = 0; i < kFitPoints; ++i) xs[i] = ws->m_points[i].x;
    const double b = ws->m_initParam[1], c = ws->m_initParam[2];
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (int i = 0; i < kFitPoints; ++i) {
            const double x = xs[i];
            double t = -(x - c);
            t = t * (x - c);
            t = t / 2.0;
            t = t / b;
            t = t / b;
            const double e = std::exp(t);
            std::uint64_t bits;
            std::memcpy(&bits, &e, sizeof bits);
            sum += bits;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Exp2000)->Unit(benchmark::kMicrosecond);

}  // namespace
