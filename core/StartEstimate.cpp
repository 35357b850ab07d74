#include "StartEstimate.h"

#include "GaussExponentials.h"
#include "VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using Series = StartEstimator::Series;

// a, b, c, d of the working copy's units.
struct Model {
    double a = 0.0, b = 1.0, c = 0.0, d = 0.0;
};

// The search runs on consecutive points averaged into at most kCoarseSize, the
// refinement then on at most kMediumSize, and only its last steps on all points.
constexpr int kCoarseSize = 64;
constexpr int kMediumSize = 256;
constexpr double kFwhm = 2.3548200450309493;       // full width at half height over b
constexpr double kHalfWidth = 1.1774100225154747;  // half of it
// Below this exponent the exponential is taken as 0: it is under 1e-26.
constexpr double kNegligible = -60.0;

bool Finite(const Model& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           m.b != 0.0;
}

// Four points at a time: point i adds to lane i mod 4 of each running sum, and the
// lanes are added at the end, (0 + 1) + (2 + 3), in every clone the same.
using Lanes = double __attribute__((vector_size(32)));

double AddLanes(const Lanes& sum) { return (sum[0] + sum[1]) + (sum[2] + sum[3]); }

// The normal equations of the model at one set of parameters, and its cost.
struct Normal {
    double n[4][4];
    double g[4];
    double cost;
};

// Points far out on the tails, whose exponential is negligible, add only to the
// baseline's share: their exponential and the products with it count as 0. The
// exponentials of a block of points are taken first, apart from the sums, so that they
// run as vectors and the fifteen running sums stay in registers.
KURVALIN_FIT_CLONES
void Accumulate(const Series& s, const Model& m, Normal& out)
{
    constexpr int kBlock = 256;
    Lanes n00{}, n01{}, n02{}, n03{}, n11{}, n12{}, n13{}, n22{}, n23{}, n33{};
    Lanes g0{}, g1{}, g2{}, g3{}, cost{};
    const double invB = 1.0 / m.b;
    const double half = 0.5 * invB * invB;
    const int n = s.size();
    const int whole = n - n % 4;
    double exps[kBlock];
    for (int first = 0; first < n; first += kBlock) {
        const int last = std::min(n, first + kBlock);
        GaussExponentials(s.u.data() + first, last - first, m.c, half, exps);
        for (int i = first; i < std::min(last, whole); i += 4) {
            Lanes u, v, e;
            std::memcpy(&u, s.u.data() + i, sizeof u);
            std::memcpy(&v, s.v.data() + i, sizeof v);
            std::memcpy(&e, exps + (i - first), sizeof e);
            const Lanes du = u - m.c;
            const Lanes t = -du * du * half;
            const Lanes r = m.d - v;
            // All bits set in the lanes whose exponential counts, none elsewhere.
            auto counts = t > kNegligible;
            using Mask = decltype(counts);
            const Lanes fit = m.a * e + r;
            const Lanes slope = m.a * e * du * invB * invB;
            e = reinterpret_cast<Lanes>(reinterpret_cast<Mask>(e) & counts);
            const Lanes ri = reinterpret_cast<Lanes>((reinterpret_cast<Mask>(fit) & counts) |
                                                     (reinterpret_cast<Mask>(r) & ~counts));
            const Lanes jc = reinterpret_cast<Lanes>(reinterpret_cast<Mask>(slope) & counts);
            const Lanes jb = jc * du * invB;
            cost += ri * ri;
            g0 += e * ri;
            g1 += jb * ri;
            g2 += jc * ri;
            g3 += ri;
            n00 += e * e;
            n01 += e * jb;
            n02 += e * jc;
            n03 += e;
            n11 += jb * jb;
            n12 += jb * jc;
            n13 += jb;
            n22 += jc * jc;
            n23 += jc;
            n33 += 1.0;
        }
        // The last points, fewer than four, one at a time into their lanes.
        for (int i = std::max(first, whole); i < last; ++i) {
            const int l = i % 4;
            const double du = s.u[i] - m.c;
            const double t = -du * du * half;
            const double r = m.d - s.v[i];
            if (!(t > kNegligible)) {
                cost[l] += r * r;
                g3[l] += r;
                n33[l] += 1.0;
                continue;
            }
            const double e = exps[i - first];
            const double ri = m.a * e + r;
            const double jc = m.a * e * du * invB * invB;
            const double jb = jc * du * invB;
            cost[l] += ri * ri;
            g0[l] += e * ri;
            g1[l] += jb * ri;
            g2[l] += jc * ri;
            g3[l] += ri;
            n00[l] += e * e;
            n01[l] += e * jb;
            n02[l] += e * jc;
            n03[l] += e;
            n11[l] += jb * jb;
            n12[l] += jb * jc;
            n13[l] += jb;
            n22[l] += jc * jc;
            n23[l] += jc;
            n33[l] += 1.0;
        }
    }
    const double s00 = AddLanes(n00), s01 = AddLanes(n01), s02 = AddLanes(n02);
    const double s03 = AddLanes(n03), s11 = AddLanes(n11), s12 = AddLanes(n12);
    const double s13 = AddLanes(n13), s22 = AddLanes(n22), s23 = AddLanes(n23);
    const double s33 = AddLanes(n33);
    const double normal[4][4] = {
        {s00, s01, s02, s03}, {s01, s11, s12, s13}, {s02, s12, s22, s23}, {s03, s13, s23, s33}};
    const double g[4] = {AddLanes(g0), AddLanes(g1), AddLanes(g2), AddLanes(g3)};
    std::copy(&normal[0][0], &normal[0][0] + 16, &out.n[0][0]);
    std::copy(g, g + 4, out.g);
    out.cost = AddLanes(cost);
}

// Solves (N + λ·diag N)·δ = −g by elimination with partial pivoting; false if singular.
// The tiny addition to the diagonal keeps a parameter that the data do not move (a
// column of zeros, as for b and c while a = 0) at a step of 0 instead of failing.
bool DampedStep(const Normal& ne, double lambda, double step[4])
{
    double m[4][5];
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) m[j][k] = ne.n[j][k];
        m[j][j] += lambda * ne.n[j][j] + 1e-300;
        m[j][4] = -ne.g[j];
    }
    for (int k = 0; k < 4; ++k) {
        int p = k;
        for (int i = k + 1; i < 4; ++i) {
            if (std::fabs(m[i][k]) > std::fabs(m[p][k])) p = i;
        }
        if (!(std::fabs(m[p][k]) > 0.0)) return false;
        for (int j = 0; j < 5; ++j) std::swap(m[k][j], m[p][j]);
        for (int i = k + 1; i < 4; ++i) {
            const double f = m[i][k] / m[k][k];
            for (int j = k; j < 5; ++j) m[i][j] -= f * m[k][j];
        }
    }
    for (int k = 3; k >= 0; --k) {
        double v = m[k][4];
        for (int j = k + 1; j < 4; ++j) v -= m[k][j] * step[j];
        step[k] = v / m[k][k];
        if (!std::isfinite(step[k])) return false;
    }
    return true;
}

// Whether every change of a step is within `settle` of its parameter's scale: a and b
// their own, c that of the width, d the larger of a and d.
bool Small(const double step[4], const Model& m, double settle)
{
    return std::fabs(step[0]) <= settle * std::fabs(m.a) && std::fabs(step[1]) <= settle * m.b &&
           std::fabs(step[2]) <= settle * m.b &&
           std::fabs(step[3]) <= settle * std::max(std::fabs(m.a), std::fabs(m.d));
}

// Levenberg–Marquardt on the series from `m`, at most `evaluations` passes over it;
// it stops early once a step is Small, or lowers the cost by at most settle² of it.
// Returns the cost at the parameters it ends on.
double Refine(const Series& s, Model& m, int evaluations, double lambda, double settle,
              std::int64_t& spent)
{
    Normal here, there;
    Accumulate(s, m, here);
    ++spent;
    while (--evaluations > 0) {
        double step[4];
        if (!DampedStep(here, lambda, step)) {
            lambda *= 10.0;
            if (lambda > 1e12) break;
            continue;
        }
        Model next{m.a + step[0], std::fabs(m.b + step[1]), m.c + step[2], m.d + step[3]};
        if (!Finite(next)) {
            lambda *= 10.0;
            continue;
        }
        Accumulate(s, next, there);
        ++spent;
        if (there.cost <= here.cost) {
            const bool settled = here.cost - there.cost <= settle * settle * here.cost ||
                                 Small(step, next, settle);
            m = next;
            here = there;
            lambda = std::max(lambda * 0.2, 1e-9);
            if (settled) break;
        } else {
            lambda *= 8.0;
            if (lambda > 1e12) break;
        }
    }
    return here.cost;
}

// For fixed b and c the best a and d follow by linear least squares; returns the cost.
double Profile(const Series& s, Model& m, std::int64_t& spent)
{
    ++spent;
    double sg = 0.0, sgg = 0.0, sgv = 0.0, sv = 0.0, svv = 0.0;
    const double half = 0.5 / (m.b * m.b);
    const int n = s.size();
    for (int i = 0; i < n; ++i) {
        const double du = s.u[i] - m.c;
        const double t = -du * du * half;
        const double v = s.v[i];
        sv += v;
        svv += v * v;
        if (!(t > kNegligible)) continue;
        const double e = std::exp(t);
        sg += e;
        sgg += e * e;
        sgv += e * v;
    }
    const double det = n * sgg - sg * sg;
    if (!(det > 1e-12 * n * sgg)) {
        m.a = 0.0;
        m.d = sv / n;
        return svv - m.d * sv;
    }
    m.a = (n * sgv - sg * sv) / det;
    m.d = (sv - m.a * sg) / n;
    return svv - m.a * sgv - m.d * sv;
}

// The median of count values from `first`, which must not lie in `scratch`.
double Median(std::vector<double>& scratch, const double* first, int count)
{
    scratch.assign(first, first + count);
    const auto mid = scratch.begin() + count / 2;
    std::nth_element(scratch.begin(), mid, scratch.end());
    return *mid;
}

// Where the smoothed values, walking away from the extreme at i, first pass `level`;
// linear interpolation between the two points around the crossing. `sign` is +1 for
// a peak, −1 for a dip. False when the data end first.
bool Crossing(const Series& r, const std::vector<double>& s, int i, int dir, double level,
              double sign, double& at)
{
    for (int j = i + dir; j >= 0 && j < r.size(); j += dir) {
        if (sign * (s[j] - level) <= 0.0) {
            const int k = j - dir;
            const double f = (level - s[k]) / (s[j] - s[k]);
            at = r.u[k] + f * (r.u[j] - r.u[k]);
            return std::isfinite(at);
        }
    }
    return false;
}

// The rule: the extreme of the smoothed series above (peak) or below (dip) the
// baseline, among the points first .. last - 1, and its width at half height.
Model ByRule(const Series& r, const std::vector<double>& s, double base, double sign, int first,
             int last)
{
    int top = first;
    for (int i = first + 1; i < last; ++i) {
        if (sign * s[i] > sign * s[top]) top = i;
    }
    Model m;
    m.c = r.u[top];
    m.d = base;
    m.a = s[top] - base;
    const double level = base + 0.5 * m.a;
    double left = 0.0, right = 0.0;
    const bool hasLeft = Crossing(r, s, top, -1, level, sign, left);
    const bool hasRight = Crossing(r, s, top, +1, level, sign, right);
    if (hasLeft && hasRight) {
        m.b = (right - left) / kFwhm;
    } else if (hasLeft || hasRight) {
        m.b = std::fabs((hasLeft ? left : right) - m.c) / kHalfWidth;
    } else {
        m.b = 1.0;
    }
    // The working x spans [−1, 1]; a width far below a point's spacing says nothing.
    m.b = std::max(m.b, 1e-3 / r.size());
    return m;
}

// The best of the rule's candidates, a peak and a dip each at three widths, after a
// short refinement on the series: the two best go on to convergence, and the lower
// cost wins, so a dip is not taken for a peak, nor a wide peak for a narrow one. The
// height and baseline of each candidate first come from its centre and width by
// linear least squares (Profile), which also gives a dip its negative height.
Model Search(const Series& r, std::vector<double>& smooth, std::vector<double>& scratch,
             std::int64_t& spent)
{
    const int m = r.size();
    // A moving average against noise, and the baseline from each end.
    const int reach = m >= 40 ? std::max(1, m / 40) : (m >= 10 ? 1 : 0);
    smooth.assign(m, 0.0);
    for (int i = 0; i < m; ++i) {
        const int lo = std::max(0, i - reach), hi = std::min(m - 1, i + reach);
        double sum = 0.0;
        for (int k = lo; k <= hi; ++k) sum += r.v[k];
        smooth[i] = sum / (hi - lo + 1);
    }
    const int endCount = std::max(1, m / 10);
    const double left = Median(scratch, r.v.data(), endCount);
    const double right = Median(scratch, r.v.data() + m - endCount, endCount);

    constexpr int kCount = 6;
    Model candidates[kCount];
    candidates[0] = ByRule(r, smooth, std::min(left, right), +1.0, 0, m);
    candidates[1] = ByRule(r, smooth, std::max(left, right), -1.0, 0, m);
    for (int k = 0; k < 2; ++k) {
        candidates[2 + k] = candidates[k];
        candidates[2 + k].b *= 3.0;
        candidates[4 + k] = candidates[k];
        candidates[4 + k].b /= 3.0;
    }
    double costs[kCount];
    int order[kCount];
    for (int k = 0; k < kCount; ++k) {
        Profile(r, candidates[k], spent);
        costs[k] = Refine(r, candidates[k], 4, 1e-3, 1e-5, spent);
        order[k] = k;
    }
    std::stable_sort(order, order + kCount, [&](int l, int h) { return costs[l] < costs[h]; });
    Model best = candidates[order[0]];
    const double bestCost = Refine(r, best, 20, 1e-3, 1e-5, spent);
    Model second = candidates[order[1]];
    return Refine(r, second, 20, 1e-3, 1e-5, spent) < bestCost ? second : best;
}

// Counts of raw samples, each y a small whole number: the reduced copy and the rule see
// little but noise there, while the samples themselves still show the peak. Its centre
// and width from the weighted median and median absolute deviation of x.
bool IsSparseCount(const std::vector<DataPoint>& points, std::vector<double>& scratch)
{
    scratch.clear();
    for (const DataPoint& p : points) {
        if (!(p.y >= 1.0 && p.y <= 1e15 && p.y == std::floor(p.y))) return false;
        scratch.push_back(p.y);
    }
    const auto mid = scratch.begin() + scratch.size() / 2;
    std::nth_element(scratch.begin(), mid, scratch.end());
    return *mid <= 4.0;
}

double WeightedMedian(const std::vector<DataPoint>& sorted)
{
    double total = 0.0;
    for (const DataPoint& p : sorted) total += p.y;
    double sum = 0.0;
    for (const DataPoint& p : sorted) {
        sum += p.y;
        if (sum >= 0.5 * total) return p.x;
    }
    return sorted.back().x;
}

Model FromCounts(const Series& all, const std::vector<DataPoint>& points,
                 std::vector<DataPoint>& pairs)
{
    pairs.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) pairs[i] = {all.u[i], points[i].y};
    Model m;
    m.c = WeightedMedian(pairs);
    for (DataPoint& p : pairs) p.x = std::fabs(p.x - m.c);
    std::sort(pairs.begin(), pairs.end(),
              [](const DataPoint& l, const DataPoint& r) { return l.x < r.x; });
    m.b = std::max(1.4826 * WeightedMedian(pairs), 1e-3 / all.size());
    return m;
}

// Consecutive points averaged into at most `size`; false, leaving `out` alone, when
// there are no more points than that.
bool Reduce(const Series& all, int size, Series& out)
{
    const int n = all.size();
    const int group = (n + size - 1) / size;
    if (group <= 1) return false;
    out.u.clear();
    out.v.clear();
    for (int i = 0; i < n; i += group) {
        const int end = std::min(n, i + group);
        double su = 0.0, sv = 0.0;
        for (int k = i; k < end; ++k) {
            su += all.u[k];
            sv += all.v[k];
        }
        out.u.push_back(su / (end - i));
        out.v.push_back(sv / (end - i));
    }
    return true;
}

// The last steps on all points, until the steps are negligible: an undamped fit can
// fail even close to its optimum when the data lie far from the model, so the start
// is taken as close as the time allows (a few passes over 2000 points, more over
// fewer). Narrow peaks lose their shape in the averaged copies: for them (`spacing`,
// the averaged copy's, is not 0) the rule is tried again on all points, near the
// centre found there.
Model Polish(const Series& all, const Model& coarse, double spacing, std::int64_t& spent)
{
    Model m = coarse;
    const int passes = std::clamp(6000 / all.size(), 3, 30);
    const double cost = Refine(all, m, passes, 1e-6, 1e-10, spent);
    if (coarse.b > 3.0 * spacing) return m;
    const double reach = 3.0 * std::max(coarse.b, spacing);
    const auto lo = std::lower_bound(all.u.begin(), all.u.end(), coarse.c - reach);
    const auto hi = std::upper_bound(all.u.begin(), all.u.end(), coarse.c + reach);
    if (hi - lo < 1) return m;
    Model narrow = ByRule(all, all.v, coarse.d, coarse.a < 0.0 ? -1.0 : 1.0,
                          static_cast<int>(lo - all.u.begin()),
                          static_cast<int>(hi - all.u.begin()));
    Profile(all, narrow, spent);
    return Refine(all, narrow, 10, 1e-3, 1e-10, spent) < cost ? narrow : m;
}

}  // namespace

GaussParams StartEstimator::Estimate(const DataPoint* points, int count)
{
    m_evaluations = 0;
    m_sorted.clear();
    for (int i = 0; i < count; ++i) {
        const DataPoint& p = points[i];
        if (p.y != 0.0 && std::isfinite(p.x) && std::isfinite(p.y)) m_sorted.push_back(p);
    }
    const int n = static_cast<int>(m_sorted.size());
    if (n == 0) return {1.0, 1.0, 0.0, 0.0};
    auto byX = [](const DataPoint& l, const DataPoint& r) { return l.x < r.x; };
    if (!std::is_sorted(m_sorted.begin(), m_sorted.end(), byX)) {
        auto descending = [](const DataPoint& l, const DataPoint& r) { return l.x > r.x; };
        if (std::is_sorted(m_sorted.begin(), m_sorted.end(), descending)) {
            std::reverse(m_sorted.begin(), m_sorted.end());
        } else {
            std::stable_sort(m_sorted.begin(), m_sorted.end(), byX);
        }
    }

    // Halves first, so that neither the middle nor the half range can overflow.
    const double xMid = 0.5 * m_sorted.front().x + 0.5 * m_sorted.back().x;
    const double xHalf = 0.5 * m_sorted.back().x - 0.5 * m_sorted.front().x;
    double yMin = m_sorted[0].y, yMax = m_sorted[0].y;
    for (const DataPoint& p : m_sorted) {
        yMin = std::min(yMin, p.y);
        yMax = std::max(yMax, p.y);
    }
    const double yMid = 0.5 * yMin + 0.5 * yMax;
    const double yHalf = 0.5 * yMax - 0.5 * yMin;
    if (!(xHalf > 0.0) || !(yHalf > 0.0)) {
        // One x, or one y: nothing to tell a peak by. A flat line through the mean.
        double mean = 0.0;
        for (const DataPoint& p : m_sorted) mean += p.y / n;
        const double width = xHalf > 0.0 ? xHalf : (xMid != 0.0 ? std::fabs(xMid) : 1.0);
        return {0.0, width, xMid, std::isfinite(mean) ? mean : yMid};
    }

    // The working copy: u and v in [−1, 1], so that offsets (x near 10⁶ with a width of
    // 10⁻³: the halved differences are exact) and scales of either axis do not matter.
    m_all.u.resize(n);
    m_all.v.resize(n);
    for (int i = 0; i < n; ++i) {
        m_all.u[i] = (0.5 * m_sorted[i].x - 0.5 * xMid) / (0.5 * xHalf);
        m_all.v[i] = (0.5 * m_sorted[i].y - 0.5 * yMid) / (0.5 * yHalf);
    }
    const bool reduced = Reduce(m_all, kCoarseSize, m_coarse);
    const Series& coarse = reduced ? m_coarse : m_all;
    Model best;
    if (IsSparseCount(m_sorted, m_scratch)) {
        best = FromCounts(m_all, m_sorted, m_pairs);
        Profile(coarse, best, m_evaluations);
        Refine(coarse, best, 30, 1e-3, 1e-5, m_evaluations);
    } else {
        best = Search(coarse, m_smooth, m_scratch, m_evaluations);
    }
    if (reduced && Reduce(m_all, kMediumSize, m_medium)) {
        Refine(m_medium, best, 8, 1e-4, 1e-6, m_evaluations);
    }
    best = Polish(m_all, best, reduced ? 2.0 / kMediumSize : 0.0, m_evaluations);

    GaussParams p{best.a * yHalf, best.b * xHalf, best.c * xHalf + xMid, best.d * yHalf + yMid};
    // Only overflow or underflow in the way back can leave the finite numbers here.
    constexpr double kMax = std::numeric_limits<double>::max();
    for (double& v : p) {
        if (std::isnan(v)) v = 0.0;
        v = std::clamp(v, -kMax, kMax);
    }
    p[1] = std::fabs(p[1]);
    if (p[1] == 0.0) p[1] = xHalf;
    return p;
}

GaussParams EstimateStart(const FitWorkspace& ws)
{
    StartEstimator estimator;
    const int count = std::clamp(ws.m_pointCount, 0, kPointLimit);
    return estimator.Estimate(ws.m_points.data(), count);
}
