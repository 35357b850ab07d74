/*
 * Builds the synthetic peaks used to test and time the start estimate. MakeEstimateCase seeds a
 * Draw from the category and index, so one pair always yields the same case. Categories of pairs
 * start from BaseShape, change some of its knobs, and sample the model through MakePairs with
 * normal or Poisson noise. "samples" and "rounded" instead draw raw values and count them with
 * CountHistogram. Each case carries its points and its truth, and LoadEstimateCase copies the
 * points into a workspace.
 */
#include "EstimateCases.h"

#include "CountHistogram.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Draws built on the raw 64-bit stream only.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : m_engine(seed) {}
    // Keeps the top 53 bits and scales them by 2^-53, giving [0, 1) with 1 never reached.
    double Uniform() { return static_cast<double>(m_engine() >> 11) * 0x1p-53; }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    // Uniform in the logarithm, so each decade between lo and hi is equally likely; both bounds
    // must be positive.
    double LogUniform(double lo, double hi)
    {
        return std::exp(Uniform(std::log(lo), std::log(hi)));
    }
    // Draws over [lo, hi + 1) and truncates: Int(20, 2000) gives 20 to 2000, and the clamp holds
    // rounding at either end inside that range.
    int Int(int lo, int hi)  // inclusive, roughly log-uniform
    {
        const double v = LogUniform(lo, hi + 1.0);
        return std::min(hi, std::max(lo, static_cast<int>(v)));
    }
    double Normal()
    {
        // Box–Muller with one output used; the log never sees zero.
        const double u = 1.0 - Uniform();  // (0, 1]
        const double v = Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * kPi * v);
    }
    double Poisson(double mean)
    {
        if (mean <= 0.0) return 0.0;
        // Above a mean of 50, a rounded normal approximation clamped at zero stands in for the
        // product loop below, which would need about mean + 1 uniforms per draw.
        if (mean > 50.0) {
            return std::max(0.0, std::round(mean + std::sqrt(mean) * Normal()));
        }
        // Multiplies uniforms until the product falls to exp(-mean); the number of factors after
        // the first is the count. For mean 2 the limit is about 0.135.
        const double limit = std::exp(-mean);
        double product = Uniform();
        double k = 0.0;
        while (product > limit) {
            product *= Uniform();
            k += 1.0;
        }
        return k;
    }
    bool Coin() { return Uniform() < 0.5; }

private:
    std::mt19937_64 m_engine;
};

// FNV-1a over the category's bytes, with the index times an odd constant xored in, so each
// category and index has its own stream.
std::uint64_t Seed(const std::string& category, int index)
{
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (char ch : category) {
        h ^= static_cast<unsigned char>(ch);
        h *= 1099511628211ull;
    }
    return h ^ (static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ull);
}

// The knobs of a case of counted pairs.
struct Shape {
    int n = 200;
    double x0 = 0.0, span = 10.0;  // x from x0 to x0 + span
    double a = 100.0, b = 1.0, c = 5.0, d = 0.0;
    double snr = 100.0;  // |a| over the noise's standard deviation
    bool poisson = false;
    int order = 0;  // 0 ascending, 1 descending, 2 uneven, 3 uneven descending
};

Shape BaseShape(Draw& r)
{
    Shape s;
    s.n = r.Int(20, 2000);
    s.x0 = r.Uniform(-50.0, 50.0);
    s.span = r.LogUniform(0.1, 1000.0);
    s.a = r.LogUniform(0.1, 1e4);
    s.b = s.span * r.LogUniform(0.03, 0.2);
    s.c = s.x0 + s.span * r.Uniform(0.25, 0.75);
    s.d = s.a * r.Uniform(-0.3, 0.5);
    s.snr = r.LogUniform(5.0, 1000.0);
    return s;
}

std::vector<DataPoint> MakePairs(const Shape& s, Draw& r)
{
    std::vector<double> xs(s.n);
    if (s.order >= 2) {
        for (double& x : xs) x = s.x0 + s.span * r.Uniform();
        std::sort(xs.begin(), xs.end());
    } else {
        // Even spacing from x0 to x0 + span: 200 points over a span of 10 step by 10/199.
        for (int i = 0; i < s.n; ++i) xs[i] = s.x0 + s.span * i / (s.n - 1);
    }
    if (s.order == 1 || s.order == 3) std::reverse(xs.begin(), xs.end());
    const GaussParams p{s.a, s.b, s.c, s.d};
    // Noise deviation from the signal-to-noise ratio: a = 100 at snr 50 gives 2.
    const double sigma = std::fabs(s.a) / s.snr;
    std::vector<DataPoint> points(s.n);
    for (int i = 0; i < s.n; ++i) {
        const double m = GaussModel(xs[i], p);
        points[i].x = xs[i];
        // Poisson counts use the model value as their mean, so where the model is not positive the
        // count is 0.
        points[i].y = s.poisson ? r.Poisson(m) : m + sigma * r.Normal();
    }
    return points;
}

// Raw samples counted into bins. With `rounded`, every sample is first rounded to a
// measurement grid of 0.05–1 of the width, as an instrument of coarse resolution
// records them: bins narrower than the grid stay empty between spikes, and wider ones
// hold one grid value or two in turn.
void CountSamples(EstimateCase& c, Draw& r, bool rounded)
{
    const int sampleCount = r.Int(100, kRawCapacity);
    const int binCount = r.Int(kMinBinCount, kMaxBinCount);
    const double centre = r.Uniform(-100.0, 100.0);
    const double width = r.LogUniform(0.01, 100.0);
    // Three cases in ten have no background; the others spread up to half the samples uniformly
    // over [lo, hi].
    const double background = r.Uniform() < 0.3 ? 0.0 : r.Uniform(0.0, 0.5);
    const double lo = centre - width * r.Uniform(3.0, 8.0);
    const double hi = centre + width * r.Uniform(3.0, 8.0);
    std::vector<double> samples(sampleCount);
    for (double& v : samples) {
        v = r.Uniform() < background ? r.Uniform(lo, hi) : centre + width * r.Normal();
    }
    double grid = 0.0;
    if (rounded) {
        grid = width * r.LogUniform(0.05, 1.0);
        for (double& v : samples) v = std::round(v / grid) * grid;
    }
    // Ascending order, the order in which the counted raw points are placed.
    std::sort(samples.begin(), samples.end());
    auto ws = std::make_unique<FitWorkspace>();
    for (int i = 0; i < sampleCount; ++i) ws->m_rawPoints[i].x = samples[i];
    ws->m_rawCount = sampleCount;
    ws->m_binCount = binCount;
    CountHistogram(*ws);
    c.points.assign(ws->m_points.begin(), ws->m_points.begin() + ws->m_pointCount);
    // A bin narrower than the grid holds the samples of one grid value or none: its
    // count is that of the grid's step, not its own width.
    const double binWidth = std::max(ws->m_xRange / binCount, grid);
    // Height is the expected count of a bin at the peak: 10000 samples, no background, bins 0.1
    // wide and width 1 give 10000 × 0.1 / 2.507 ≈ 399; the baseline is the background's share
    // spread evenly over hi − lo.
    c.truth = {sampleCount * (1.0 - background) * binWidth / (std::sqrt(2.0 * kPi) * width), width,
               centre, sampleCount * background * binWidth / (hi - lo)};
}

}  // namespace

const std::vector<std::string>& EstimateCategories()
{
    static const std::vector<std::string> kCategories = {
        "clean",  "dip",   "highbase", "wide",    "narrow",  "edge",    "lowsnr", "few",
        "offset", "order", "scale",    "poisson", "samples", "rounded", "short",  "mixed"};
    return kCategories;
}

EstimateCase MakeEstimateCase(const std::string& category, int index)
{
    EstimateCase c;
    c.name = category + "-" + std::to_string(index);
    c.category = category;
    Draw r(Seed(category, index));
    if (category == "samples" || category == "rounded") {
        CountSamples(c, r, category == "rounded");
        return c;
    }
    Shape s = BaseShape(r);
    if (category == "clean") {
        s.snr = r.LogUniform(30.0, 1000.0);
    } else if (category == "dip") {
        s.a = -s.a;
        s.d = -s.a * r.Uniform(-0.5, 3.0);
    } else if (category == "highbase") {
        s.d = s.a * r.LogUniform(3.0, 100.0) * (r.Uniform() < 0.8 ? 1.0 : -1.0);
        s.snr = r.LogUniform(10.0, 1000.0);
    } else if (category == "wide") {
        s.b = s.span * r.LogUniform(0.25, 1.0);
    } else if (category == "narrow") {
        // Width of half to twice the spacing between points.
        s.b = s.span / (s.n - 1) * r.LogUniform(0.5, 2.0);
        s.snr = r.LogUniform(20.0, 1000.0);
    } else if (category == "edge") {
        const double where = r.Uniform(-0.1, 0.1);
        s.c = s.x0 + s.span * (r.Coin() ? where : 1.0 - where);
        s.b = s.span * r.LogUniform(0.05, 0.25);
    } else if (category == "lowsnr") {
        s.snr = r.LogUniform(3.0, 8.0);
        s.n = r.Int(50, 2000);
    } else if (category == "few") {
        s.n = r.Int(12, 30);
        s.b = s.span * r.LogUniform(0.08, 0.25);
    } else if (category == "offset") {
        s.b = 1e-3 * r.LogUniform(0.5, 2.0);
        // A width near 0.001, a span of 5 to 33 widths, and x0 from 1e5 to 1e7 in size on either
        // side of zero.
        s.span = s.b / r.LogUniform(0.03, 0.2);
        s.x0 = (r.Coin() ? 1.0 : -1.0) * r.LogUniform(1e5, 1e7);
        s.c = s.x0 + s.span * r.Uniform(0.25, 0.75);
    } else if (category == "order") {
        // Uniform stays below 1, so order is 1, 2 or 3.
        s.order = 1 + static_cast<int>(r.Uniform() * 3.0);
    } else if (category == "scale") {
        s.a = (r.Coin() ? 1.0 : -1.0) * r.LogUniform(1e-9, 1e9);
        s.d = std::fabs(s.a) * r.Uniform(-1.0, 1.0) * r.LogUniform(0.01, 100.0);
    } else if (category == "mixed") {
        // Every difficulty at once, each drawn over its whole range.
        s.n = r.Int(12, 2000);
        s.b = s.span * r.LogUniform(s.n < 100 ? 0.03 : 0.003, 1.0);
        // The centre may fall up to 15 % of the span outside the points.
        s.c = s.x0 + s.span * r.Uniform(-0.15, 1.15);
        s.a = (r.Coin() ? 1.0 : -1.0) * s.a;
        s.d = std::fabs(s.a) * r.Uniform(-1.0, 1.0) * r.LogUniform(0.01, 100.0);
        s.snr = r.LogUniform(3.0, 1000.0);
        s.order = static_cast<int>(r.Uniform() * 4.0);
    } else if (category == "short") {
        // A small peak (or dip), 1–10 % of a high baseline, under noise of a fifth to a
        // fiftieth of its height.
        s.a = (r.Uniform() < 0.8 ? 1.0 : -1.0) * s.a;
        s.d = std::fabs(s.a) / r.LogUniform(0.01, 0.1);
        s.snr = r.LogUniform(5.0, 50.0);
    } else if (category == "poisson") {
        s.a = r.LogUniform(5.0, 1e4);
        s.d = s.a * r.Uniform(0.0, 1.0);
        s.poisson = true;
    } else {
        // An unknown category gives a case with no points and no name.
        return EstimateCase{};
    }
    c.truth = {s.a, s.b, s.c, s.d};
    c.points = MakePairs(s, r);
    return c;
}

void LoadEstimateCase(const EstimateCase& c, FitWorkspace& ws)
{
    const int n = static_cast<int>(std::min<std::size_t>(c.points.size(), kPointLimit));
    // Clears every slot past n, so nothing from an earlier case stays in the workspace.
    for (int i = 0; i < kPointLimit; ++i) ws.m_points[i] = i < n ? c.points[i] : DataPoint();
    ws.m_pointCount = n;
}
