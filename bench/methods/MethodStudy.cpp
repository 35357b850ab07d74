// method_study: how the fitting methods and bin models behave on many simulated data sets.
//
// Each toy is n samples drawn (fixed seed) from a known peak on a flat background: with
// probability 0.6 a Gaussian of centre 5 and width 1 cut to [0, 10], else uniform on
// [0, 10]. The samples are counted into the given number of bins as loading counts
// them, the start is EstimateStart's, and the toy is fitted by ls and poisson with each
// bin model (the model at a point of the bin, or its mean over the bin) and by unbinned,
// with the program's iteration limit and the given convergence percentage. For each
// method and each of c and b it reports the mean and the standard deviation of the
// pulls (estimate − truth)/(reported standard error), the spread of the estimates
// against the mean reported error, and the mean bias; toys that end otherwise than
// converged, or without standard errors, are counted and left out.
//
// The reference for the pull of b is the exact maximum of the unbinned likelihood on
// the same toys: the unbinned fit is that maximum (FitMethodTest checks it against
// SciPy's minimisation to 1e-6), so "Δb" is each method's mean pull of b minus the
// unbinned fit's.
//
//   method_study [--toys N] [--seed S] [--conv PERCENT] [--check]
// Sizes: 300 samples in 20 and in 50 bins, 3000 in 500, 10000 in 50.
// --check runs the given toys (default 50) of 300 samples in 20 bins only and exits 1
// unless the likelihood fits stay within loose bounds (mean pull of c within ±0.35,
// standard deviations of the pulls of c and b within 0.7–1.35, |Δb| of poisson at most
// 0.25 with the integral and 0.5 at a point, at most 2 % of the toys lost).
#include "CountHistogram.h"
#include "FitMethod.h"
#include "StartEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kTrueCentre = 5.0;
constexpr double kTrueWidth = 1.0;
constexpr double kPeakFraction = 0.6;

struct Size {
    int samples;
    int bins;
};

// Running sums of one figure.
struct Moments {
    double n = 0, sum = 0, squares = 0;
    void Add(double v)
    {
        n += 1;
        sum += v;
        squares += v * v;
    }
    double Mean() const { return sum / n; }
    double Sd() const { return std::sqrt(std::max(0.0, (squares - sum * sum / n) / (n - 1))); }
};

struct Tally {
    int lost = 0;
    Moments pull[2], estimate[2], error[2];  // [0] c, [1] b
};

void Draw(std::mt19937_64& random, int count, FitWorkspace& ws)
{
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> peak(kTrueCentre, kTrueWidth);
    std::vector<double> xs;
    xs.reserve(count);
    while (static_cast<int>(xs.size()) < count) {
        double x = uniform(random) < kPeakFraction ? peak(random) : 10.0 * uniform(random);
        if (x >= 0.0 && x <= 10.0) xs.push_back(x);
    }
    std::sort(xs.begin(), xs.end());
    for (int i = 0; i < count; ++i) ws.m_rawPoints[i] = {xs[i], 0.0};
    ws.m_rawCount = count;
    ws.m_fileFormat = kFormatSamples;
    CountHistogram(ws);
}

void Record(const FitWorkspace& ws, const Status& status, const FitSummary& result, Tally& tally)
{
    const auto& u = result.m_statistics.m_uncertainty;
    if (!status.ok() || !u) {
        ++tally.lost;
        return;
    }
    const double values[2] = {ws.m_param[2], std::fabs(ws.m_param[1])};
    const double truth[2] = {kTrueCentre, kTrueWidth};
    const double errors[2] = {u->m_standardError[2], u->m_standardError[1]};
    for (int k = 0; k < 2; ++k) {
        tally.pull[k].Add((values[k] - truth[k]) / errors[k]);
        tally.estimate[k].Add(values[k]);
        tally.error[k].Add(errors[k]);
    }
}

struct Variant {
    const char* name;
    FitMethod method;
    BinModel binModel;
    double looseDeltaB;  // the --check bound on |Δb|; 0: not checked
};

const Variant kVariants[] = {
    {"ls point", FitMethod::LeastSquares, BinModel::Point, 0.0},
    {"ls integral", FitMethod::LeastSquares, BinModel::Integral, 0.0},
    {"poisson point", FitMethod::Poisson, BinModel::Point, 0.5},
    {"poisson integral", FitMethod::Poisson, BinModel::Integral, 0.25},
    {"unbinned", FitMethod::Unbinned, BinModel::Point, 0.25},
};
constexpr int kVariantCount = sizeof kVariants / sizeof kVariants[0];
constexpr int kUnbinned = kVariantCount - 1;  // the exact maximum, the reference for Δb

void Study(Size size, int toys, unsigned long long seed, double conv,
           Tally (&tallies)[kVariantCount])
{
    std::mt19937_64 random(seed);
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_binCount = size.bins;
    ws->m_convPercent = conv;
    StartEstimator estimator;
    for (int t = 0; t < toys; ++t) {
        Draw(random, size.samples, *ws);
        ws->m_initParam = estimator.Estimate(ws->m_points.data(), ws->m_pointCount);
        for (int m = 0; m < kVariantCount; ++m) {
            FitSummary result;
            const Status status = RunMethodFit(*ws, kVariants[m].method, FitProgress(), result,
                                               nullptr, kVariants[m].binModel);
            Record(*ws, status, result, tallies[m]);
        }
    }
}

void PrintTable(Size size, int toys, const Tally (&tallies)[kVariantCount])
{
    std::printf("\n%d samples, %d bins, %d toys\n\n", size.samples, size.bins, toys);
    std::printf(
        "| method | lost | pull c: mean | sd | pull b: mean | sd | Δb | "
        "sd(ĉ)/σc | sd(b̂)/σb | bias c | bias b |\n");
    std::printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
    const double reference = tallies[kUnbinned].pull[1].Mean();
    for (int m = 0; m < kVariantCount; ++m) {
        const Tally& t = tallies[m];
        std::printf(
            "| %s | %d | %+.3f | %.3f | %+.3f | %.3f | %+.3f | %.3f | %.3f | %+.4f | %+.4f |\n",
            kVariants[m].name, t.lost, t.pull[0].Mean(), t.pull[0].Sd(), t.pull[1].Mean(),
            t.pull[1].Sd(), t.pull[1].Mean() - reference, t.estimate[0].Sd() / t.error[0].Mean(),
            t.estimate[1].Sd() / t.error[1].Mean(), t.estimate[0].Mean() - kTrueCentre,
            t.estimate[1].Mean() - kTrueWidth);
    }
}

bool WithinLooseBounds(int toys, const Tally (&tallies)[kVariantCount])
{
    bool ok = true;
    const double reference = tallies[kUnbinned].pull[1].Mean();
    for (int m = 0; m < kVariantCount; ++m) {
        if (kVariants[m].looseDeltaB == 0.0) continue;
        const Tally& t = tallies[m];
        const char* name = kVariants[m].name;
        auto fail = [&](const char* what, double v) {
            std::printf("%s: %s = %g is out of bounds\n", name, what, v);
            ok = false;
        };
        if (t.lost > toys / 50) fail("lost toys", t.lost);
        if (std::fabs(t.pull[0].Mean()) > 0.35) fail("mean pull of c", t.pull[0].Mean());
        for (int k = 0; k < 2; ++k) {
            const double sd = t.pull[k].Sd();
            if (!(sd >= 0.7 && sd <= 1.35)) fail(k == 0 ? "sd pull of c" : "sd pull of b", sd);
        }
        if (std::fabs(t.pull[1].Mean() - reference) > kVariants[m].looseDeltaB) {
            fail("mean pull of b against the exact maximum", t.pull[1].Mean() - reference);
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    int toys = -1;
    unsigned long long seed = 20261216;
    double conv = 1e-6;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--check") {
            check = true;
        } else if (i + 1 < argc && arg == "--toys") {
            toys = std::atoi(argv[++i]);
        } else if (i + 1 < argc && arg == "--seed") {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (i + 1 < argc && arg == "--conv") {
            conv = std::strtod(argv[++i], nullptr);
        } else {
            std::fprintf(stderr,
                         "usage: method_study [--toys N] [--seed S] [--conv PERCENT] "
                         "[--check]\n");
            return 2;
        }
    }
    if (toys < 0) toys = check ? 50 : 1000;
    if (toys < 2) return 2;
    std::printf("seed %llu, convergence %g %%, truth c = %g, b = %g, peak fraction %g\n", seed,
                conv, kTrueCentre, kTrueWidth, kPeakFraction);
    const std::vector<Size> sizes = check ? std::vector<Size>{{300, 20}}
                                          : std::vector<Size>{
                                                {300, 20}, {300, 50}, {3000, 500}, {10000, 50}};
    bool ok = true;
    for (Size size : sizes) {
        Tally tallies[kVariantCount];
        Study(size, toys, seed, conv, tallies);
        PrintTable(size, toys, tallies);
        if (check) ok = WithinLooseBounds(toys, tallies) && ok;
    }
    return ok ? 0 : 1;
}
