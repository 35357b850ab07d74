#include "StartEstimate.h"

#include "FitWindow.h"
#include "GaussExponentials.h"
#include "VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using Series = StartEstimator::Series;
using Model = StartEstimator::Model;
using Rival = StartEstimator::Rival;

// The search runs on consecutive points averaged into at most kCoarseSize (a grid over
// them costs little), the broad rivals then on at most kMediumSize, and every rival and
// the winner on all points.
constexpr int kCoarseSize = 64;
constexpr int kMediumSize = 256;
constexpr double kFwhm = 2.3548200450309493;       // full width at half height over b
constexpr double kHalfWidth = 1.1774100225154747;  // half of it
// Where a·e is below e⁻⁶⁰ (1e-26) of the working copy's values, within [−1, 1], the
// exponential e is taken as 0: below the exponent kNegligible − ln|a| (ln|a| taken as
// the next whole power of two's, at least 0).
constexpr double kNegligible = -60.0;
// Heights beyond this are no step to take: the exponentials left out would reach below
// e⁻⁷⁰⁰, where GaussExponentials ends.
constexpr double kHighest = 1e250;
constexpr int kBlock = 256;  // exponentials taken at a time, ahead of their sums
// The profile only ranks candidates and starts their refinement: exponentials below
// e⁻¹⁸ (1.5e-8), six widths out, change neither.
constexpr double kProfileCut = -18.0;

bool Finite(const Model& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           m.b != 0.0 && std::fabs(m.a) <= kHighest;
}

// The exponent below which the model's exponential is left out.
double Cut(const Model& m)
{
    constexpr double kLn2 = 0.6931471805599453;
    return kNegligible - kLn2 * (m.a != 0.0 ? std::max(0, std::ilogb(m.a) + 1) : 0);
}

// The points [first, last) of the ascending series whose exponent may lie above `cut`:
// those within √(−2·cut) widths of the centre, and a little more against rounding.
void Window(const Series& s, const Model& m, double cut, int& first, int& last)
{
    const double reach = 1.01 * std::sqrt(-2.0 * cut) * m.b;
    first = static_cast<int>(std::lower_bound(s.u.begin(), s.u.end(), m.c - reach) - s.u.begin());
    last = static_cast<int>(std::upper_bound(s.u.begin(), s.u.end(), m.c + reach) - s.u.begin());
}

// Four points at a time: point i adds to lane i mod 4 of each running sum, and the
// lanes are added at the end, (0 + 1) + (2 + 3), in every clone the same.
using Lanes = double __attribute__((vector_size(32)));

double AddLanes(const Lanes& sum) { return (sum[0] + sum[1]) + (sum[2] + sum[3]); }

// The normal equations N = JᵀJ, g = Jᵀr of the model at one set of parameters, with
// r the residuals model − v, and the cost Σr². With the second derivatives, also the
// moments Σ rᵢ·eᵢ·qᵢᵏ, k = 0 … 4, with e the exponential and q = (u − c)/b, from which
// those of every coordinate system follow (Curvature), and `size`, Σ((a·e)² + d² + v²),
// the squares of the values each residual comes from (0 without them).
struct Normal {
    double n[4][4];
    double g[4];
    double moment[5];
    double cost;
    double size;
};

// Points far out on the tails, whose exponential is negligible (Cut), add only to the
// baseline's share: their exponential and the products with it count as 0, and those
// beyond the Window are not even given one. The exponentials of a block of points
// are taken first, apart from the sums, so that they run as vectors and the running
// sums stay in registers. The window is widened to whole groups of four, so that
// every point keeps its lane. With kSecond, also the moments of r·e.
template <bool kSecond>
__attribute__((always_inline)) inline void AccumulateBody(const Series& s, const Model& m,
                                                          Normal& out)
{
    Lanes n00{}, n01{}, n02{}, n03{}, n11{}, n12{}, n13{}, n22{}, n23{}, n33{};
    Lanes g0{}, g1{}, g2{}, g3{}, cost{};
    Lanes m0{}, m1{}, m2{}, m3{}, m4{}, size{};
    const double invB = 1.0 / m.b;
    const double half = 0.5 * invB * invB;
    const double dd = m.d * m.d;
    const double cut = Cut(m);
    const int n = s.size();
    const int whole = n - n % 4;
    int lo = 0, hi = 0;
    Window(s, m, cut, lo, hi);
    lo -= lo % 4;
    hi = std::min(n, hi + (4 - hi % 4) % 4);
    // The tails on either side: the baseline alone.
    for (int part = 0; part < 2; ++part) {
        const int from = part == 0 ? 0 : hi, to = part == 0 ? lo : n;
        int i = from;
        for (; i < std::min(to, whole); i += 4) {
            Lanes v;
            std::memcpy(&v, s.v.data() + i, sizeof v);
            const Lanes r = m.d - v;
            cost += r * r;
            if (kSecond) size += dd + v * v;
            g3 += r;
            n33 += 1.0;
        }
        for (; i < to; ++i) {
            const double r = m.d - s.v[i];
            cost[i % 4] += r * r;
            if (kSecond) size[i % 4] += dd + s.v[i] * s.v[i];
            g3[i % 4] += r;
            n33[i % 4] += 1.0;
        }
    }
    double exps[kBlock];
    for (int first = lo; first < hi; first += kBlock) {
        const int last = std::min(hi, first + kBlock);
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
            auto counts = t > cut;
            using Mask = decltype(counts);
            const Lanes fit = m.a * e + r;
            const Lanes slope = m.a * e * du * invB * invB;
            e = reinterpret_cast<Lanes>(reinterpret_cast<Mask>(e) & counts);
            const Lanes ri = reinterpret_cast<Lanes>((reinterpret_cast<Mask>(fit) & counts) |
                                                     (reinterpret_cast<Mask>(r) & ~counts));
            const Lanes jc = reinterpret_cast<Lanes>(reinterpret_cast<Mask>(slope) & counts);
            const Lanes jb = jc * du * invB;
            const Lanes ae = m.a * e;
            cost += ri * ri;
            if (kSecond) size += ae * ae + dd + v * v;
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
            if (kSecond) {
                const Lanes q = du * invB;
                const Lanes re = ri * e;
                m0 += re;
                m1 += re * q;
                m2 += re * q * q;
                m3 += re * q * q * q;
                m4 += re * q * q * q * q;
            }
        }
        // The last points, fewer than four, one at a time into their lanes.
        for (int i = std::max(first, whole); i < last; ++i) {
            const int l = i % 4;
            const double du = s.u[i] - m.c;
            const double t = -du * du * half;
            const double r = m.d - s.v[i];
            const double v = s.v[i];
            if (!(t > cut)) {
                cost[l] += r * r;
                if (kSecond) size[l] += dd + v * v;
                g3[l] += r;
                n33[l] += 1.0;
                continue;
            }
            const double e = exps[i - first];
            const double ri = m.a * e + r;
            if (kSecond) size[l] += m.a * e * (m.a * e) + dd + v * v;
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
            if (kSecond) {
                const double q = du * invB;
                const double re = ri * e;
                m0[l] += re;
                m1[l] += re * q;
                m2[l] += re * q * q;
                m3[l] += re * q * q * q;
                m4[l] += re * q * q * q * q;
            }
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
    const double moment[5] = {AddLanes(m0), AddLanes(m1), AddLanes(m2), AddLanes(m3), AddLanes(m4)};
    std::copy(moment, moment + 5, out.moment);
    std::copy(g, g + 4, out.g);
    out.cost = AddLanes(cost);
    out.size = AddLanes(size);
}

KURVALIN_FIT_CLONES
void Accumulate(const Series& s, const Model& m, Normal& out) { AccumulateBody<false>(s, m, out); }

KURVALIN_FIT_CLONES
void AccumulateSecond(const Series& s, const Model& m, Normal& out)
{
    AccumulateBody<true>(s, m, out);
}

// Solves (h + μ·diag n)·δ = −g by elimination with partial pivoting; false if singular.
// The tiny addition to the diagonal keeps a parameter that the data do not move (a
// column of zeros, as for b and c while a = 0) at a step of 0 instead of failing.
bool DampedStep(const double h[4][4], const double n[4][4], const double g[4], double mu,
                double step[4])
{
    double m[4][5];
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) m[j][k] = h[j][k];
        m[j][j] += mu * n[j][j] + 1e-300;
        m[j][4] = -g[j];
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

// The noise that a gradient is scaled by is taken no smaller than this share of the
// values each residual comes from (CostFloor). Below it a residual is the arithmetic's
// rounding, some 1e-16 of them, whose share of a gradient component the sums over up
// to 2000 points and the near-dependence of the columns (1/sin of a column's angle to
// the others, up to some 10³ for wide peaks) magnify to this much: so noise-free data
// end stationary, and noisy data are judged by their own noise.
constexpr double kResidualRounding = 1e-10;

// The sum of squares that is rounding rather than noise.
double CostFloor(const Normal& ne) { return kResidualRounding * kResidualRounding * ne.size; }

// The scaled gradient of FitStatistics::m_gradient on the series: the largest
// |g_k|·√((N⁻¹)_kk)/s with s² = SSR/(n − 4) (at least CostFloor, and n − 4 at least 1).
// N is scaled to a unit diagonal and factored by Cholesky; where that fails (a pivot
// of at most 2⁻⁴³, as FitStatistics judges it), 1/√N_kk stands for √((N⁻¹)_kk), and a
// column of zeros adds 0, as there.
double ScaledGradient(const Normal& ne, int n)
{
    double scale[4];
    for (int k = 0; k < 4; ++k) scale[k] = ne.n[k][k] > 0.0 ? 1.0 / std::sqrt(ne.n[k][k]) : 0.0;
    double l[4][4] = {};
    bool factored = true;
    for (int j = 0; j < 4 && factored; ++j) {
        for (int i = j; i < 4; ++i) {
            double v = ne.n[i][j] * scale[i] * scale[j];
            for (int k = 0; k < j; ++k) v -= l[i][k] * l[j][k];
            if (i == j) {
                if (!(v > 0x1p-43)) {
                    factored = false;
                    break;
                }
                l[j][j] = std::sqrt(v);
            } else {
                l[i][j] = v / l[j][j];
            }
        }
    }
    const double s = std::sqrt(std::max(ne.cost, CostFloor(ne)) / std::max(n - 4, 1));
    double largest = 0.0;
    for (int k = 0; k < 4; ++k) {
        if (scale[k] == 0.0 || ne.g[k] == 0.0) continue;
        double inverse = 1.0;  // (M⁻¹)_kk of the scaled matrix M = L·Lᵀ
        if (factored) {
            // Column k of L⁻¹ by forward substitution; (M⁻¹)_kk is its squared length.
            double w[4] = {};
            w[k] = 1.0 / l[k][k];
            inverse = w[k] * w[k];
            for (int i = k + 1; i < 4; ++i) {
                double v = 0.0;
                for (int j = k; j < i; ++j) v -= l[i][j] * w[j];
                w[i] = v / l[i][i];
                inverse += w[i] * w[i];
            }
        }
        largest = std::max(largest, std::fabs(ne.g[k]) * scale[k] * std::sqrt(inverse) / s);
    }
    return std::isfinite(largest) ? largest : std::numeric_limits<double>::infinity();
}

// The damping of Levenberg–Marquardt with Nielsen's update (Madsen, Nielsen & Tingleff,
// "Methods for non-linear least squares problems", 2nd ed. 2004, §3.2, eq. 3.16): after
// a step with gain ratio ρ > 0, μ ← μ·max(1/3, 1 − (2ρ − 1)³) and ν ← 2; after a step
// that does not lower the cost, μ ← μ·ν and ν ← 2ν. μ scales diag N, as Marquardt's.
struct Damping {
    double mu = 1e-3;
    double nu = 2.0;
};
constexpr double kMinDamping = 1e-12;  // below, the step is Gauss–Newton's to rounding
constexpr double kMaxDamping = 1e12;   // above, no step the data can see lowers the cost
// A step whose predicted gain is below this share of the cost gains nothing but
// rounding: sums of squares of up to 2000 terms are good to some 1e-14 of themselves.
constexpr double kGainRounding = 1e-14;

// The model of the cost that a step is taken on, and the coordinates it is taken in.
// GaussNewton: h = N, in a, b, c, d.
// Newton: h = N + Σ rᵢ·∇²fᵢ, half the Hessian of the cost, in a, b, c, d; with
//   q = (u − c)/b the second derivatives that are not 0 are ∂²f/∂a∂b = e·q²/b,
//   ∂²f/∂a∂c = e·q/b, ∂²f/∂b² = a·e·(q⁴ − 3q²)/b², ∂²f/∂b∂c = a·e·(q³ − 2q)/b² and
//   ∂²f/∂c² = a·e·(q² − 1)/b². Exact to second order, it converges quadratically where
//   Gauss–Newton's overshoots (residuals large against the curvature of the model).
// Exponent: Newton's in the coordinates of the exponent, a·e = ±exp(p₀ + p₁q + p₂q²),
//   and d, with q centred and scaled at the current c and b (there p₀ = ln|a|, p₁ = 0,
//   p₂ = −½). The model is an exponential of a quadratic in them, ∂²f/∂pᵢ∂pⱼ = a·e·qⁱ⁺ʲ,
//   so that the valleys where a grows exponentially as c or b move (a peak narrower than
//   the spacing on one or two points, a centre beyond the ends whose tail alone is in
//   the data) are nearly straight lines in them, which damped steps follow. A step maps
//   back exactly: b′ = b/√(−2p₂), c′ = c − b·p₁/(2p₂), a′ = a·exp(δp₀ − p₁²/(4p₂)).
//   (The exponential-family, or natural, parameters of a Gaussian.)
// Valley: Newton's in P = a + d, K = a·(b₀/b)², c and σ = (b₀/b)², at the current b₀
//   (there K = a, σ = 1): a = K/σ, b = b₀/√σ, d = P − K/σ. Where a, b and −d grow
//   together, as the top of a wide peak nears a parabola of height P and curvature
//   K/b₀², only σ moves: the valley is nearly straight in them. J in them is J·T, and
//   Newton's model takes the second derivatives of the map with the gradient in a, b,
//   c, d: ∂²a/∂K∂σ = −1, ∂²a/∂σ² = 2a, ∂²b/∂σ² = ¾b, ∂²d/∂K∂σ = 1, ∂²d/∂σ² = −2a.
enum class Curvature { GaussNewton, Newton, Exponent, Valley };

// One step in the exponent's coordinates changes the height by at most e⁶⁰: more is a
// step along a valley that no quadratic model of it describes.
constexpr double kMostGrowth = 60.0;

// The damped step from m on the model `curvature` names: `next`, and the gain its model
// predicts, δᵀ(μ·diag N·δ − g) in its coordinates. False when there is none.
bool Step(const Normal& ne, const Model& m, double mu, Curvature curvature, Model& next,
          double& gain)
{
    double h[4][4], n[4][4], g[4], step[4];
    if (curvature != Curvature::Exponent) {
        std::copy(&ne.n[0][0], &ne.n[0][0] + 16, &n[0][0]);
        std::copy(ne.g, ne.g + 4, g);
        std::copy(&ne.n[0][0], &ne.n[0][0] + 16, &h[0][0]);
        if (curvature != Curvature::GaussNewton) {
            const double* q = ne.moment;
            const double invB = 1.0 / m.b;
            const double ab = m.a * invB * invB;
            h[0][1] = h[1][0] = h[0][1] + q[2] * invB;
            h[0][2] = h[2][0] = h[0][2] + q[1] * invB;
            h[1][1] += ab * (q[4] - 3.0 * q[2]);
            h[1][2] = h[2][1] = h[1][2] + ab * (q[3] - 2.0 * q[1]);
            h[2][2] += ab * (q[2] - q[0]);
        }
    }
    if (curvature == Curvature::GaussNewton || curvature == Curvature::Newton) {
        if (!DampedStep(h, n, g, mu, step)) return false;
        next = {m.a + step[0], std::fabs(m.b + step[1]), m.c + step[2], m.d + step[3]};
    } else if (curvature == Curvature::Valley) {
        // T = ∂(a, b, c, d)/∂(P, K, c, σ) at σ = 1; the products lose digits where
        // e ≈ 1 everywhere (widths thousands of times the data's), but only there.
        const double t[4][4] = {{0.0, 1.0, 0.0, -m.a},
                                {0.0, 0.0, 0.0, -0.5 * m.b},
                                {0.0, 0.0, 1.0, 0.0},
                                {1.0, -1.0, 0.0, m.a}};
        double nq[4][4], hq[4][4], gq[4];
        for (int i = 0; i < 4; ++i) {
            gq[i] = 0.0;
            for (int k = 0; k < 4; ++k) gq[i] += t[k][i] * g[k];
            for (int j = 0; j < 4; ++j) {
                nq[i][j] = hq[i][j] = 0.0;
                for (int k = 0; k < 4; ++k) {
                    for (int l = 0; l < 4; ++l) {
                        nq[i][j] += t[k][i] * n[k][l] * t[l][j];
                        hq[i][j] += t[k][i] * h[k][l] * t[l][j];
                    }
                }
            }
        }
        hq[1][3] = hq[3][1] = hq[1][3] - g[0] + g[3];
        hq[3][3] += 2.0 * m.a * g[0] + 0.75 * m.b * g[1] - 2.0 * m.a * g[3];
        std::copy(&nq[0][0], &nq[0][0] + 16, &n[0][0]);
        std::copy(&hq[0][0], &hq[0][0] + 16, &h[0][0]);
        std::copy(gq, gq + 4, g);
        if (!DampedStep(h, n, g, mu, step)) return false;
        const double sigma = 1.0 + step[3];
        if (!(sigma > 0.0)) return false;
        next.a = (m.a + step[1]) / sigma;
        next.b = m.b / std::sqrt(sigma);
        next.c = m.c + step[2];
        next.d = (m.a + m.d + step[0]) - next.a;
    } else {
        // δa = a·δp₀, δc = b·δp₁, δb = b·δp₂: the columns of J are those of a, c, b, d
        // scaled, and N and g follow without a pass of their own.
        const int from[4] = {0, 2, 1, 3};
        const double t[4] = {m.a, m.b, m.b, 1.0};
        for (int i = 0; i < 4; ++i) {
            g[i] = t[i] * ne.g[from[i]];
            for (int j = 0; j < 4; ++j) n[i][j] = h[i][j] = t[i] * t[j] * ne.n[from[i]][from[j]];
        }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) h[i][j] += m.a * ne.moment[i + j];
        }
        if (!DampedStep(h, n, g, mu, step)) return false;
        const double p1 = step[1], p2 = step[2] - 0.5;
        const double grow = step[0] - p1 * p1 / (4.0 * p2);
        // A curve that opens upwards is no peak.
        if (!(p2 < 0.0) || !(std::fabs(grow) <= kMostGrowth)) return false;
        next.a = m.a * (grow <= 0.0 ? GaussExponential(grow) : 1.0 / GaussExponential(-grow));
        next.b = m.b / std::sqrt(-2.0 * p2);
        next.c = m.c - m.b * p1 / (2.0 * p2);
        next.d = m.d + step[3];
    }
    gain = 0.0;
    for (int k = 0; k < 4; ++k) gain += step[k] * (mu * n[k][k] * step[k] - g[k]);
    return Finite(next);
}

// A step smaller than this share of every parameter's scale (Small) changes nothing.
constexpr double kNothingLeft = 1e-15;

enum class RefineEnd { Settled, Budget, Stuck };

// Levenberg–Marquardt on the series from `m`, where `here` holds the normal equations
// at m on entry (and at the parameters it ends on on return), at most `passes` more
// passes over the series. It ends Settled once a step is Small or lowers the cost by at
// most settle² of it, or promises less than its rounding; Stuck when no step lowers
// it at the largest damping. A step the model does not predict to gain (for Newton's
// models, h + μ·diag N not positive definite along it) counts as failed.
// For the Newton models `here` must hold the moments too. A step that promises less
// than the cost's rounding, which can no longer judge it, is then kept while it lowers
// the scaled gradient, and the refinement ends Settled at the first that does not.
RefineEnd Refine(const Series& s, Model& m, Normal& here, Damping& damping, int passes,
                 double settle, Curvature curvature, std::int64_t& spent)
{
    const int n = s.size();
    const bool newton = curvature != Curvature::GaussNewton;
    while (passes > 0) {
        Model next;
        double gain = 0.0;
        if (Step(here, m, damping.mu, curvature, next, gain) && gain > 0.0) {
            const double change[4] = {next.a - m.a, next.b - m.b, next.c - m.c, next.d - m.d};
            const bool rounding = gain <= kGainRounding * std::max(here.cost, CostFloor(here));
            if (rounding && !newton) return RefineEnd::Settled;
            if (Small(change, m, kNothingLeft)) return RefineEnd::Settled;
            Normal there;
            if (newton) {
                AccumulateSecond(s, next, there);
            } else {
                Accumulate(s, next, there);
            }
            ++spent;
            --passes;
            if (rounding) {
                if (!(ScaledGradient(there, n) < ScaledGradient(here, n))) {
                    return RefineEnd::Settled;
                }
                m = next;
                here = there;
                continue;
            }
            const double drop = here.cost - there.cost;
            if (drop > 0.0) {
                const bool settled = drop <= settle * settle * here.cost ||
                                     Small(change, next, settle);
                m = next;
                here = there;
                const double rho = 2.0 * drop / gain - 1.0;
                damping.mu *= std::max(1.0 / 3.0, 1.0 - rho * rho * rho);
                damping.mu = std::max(damping.mu, kMinDamping);
                damping.nu = 2.0;
                if (settled) return RefineEnd::Settled;
                continue;
            }
        }
        damping.mu *= damping.nu;
        damping.nu *= 2.0;
        if (damping.mu > kMaxDamping) return RefineEnd::Stuck;
    }
    return RefineEnd::Budget;
}

// The refinement's schedule: on each series at most so many passes, from a damping μ
// (1e-3 for a start by rule or grid, far from its minimum; less for one that was refined
// on a copy already), settled once a step lowers the cost by at most settle² of it or
// changes every parameter by at most settle of its scale.
struct Stage {
    int passes;
    double damping;
    double settle;
};
constexpr Stage kScreen{4, 1e-3, 1e-5};     // every candidate, on the averaged copy
constexpr Stage kCoarse{20, 1e-3, 1e-5};    // the best, there, to their minima
constexpr Stage kMedium{8, 1e-4, 1e-6};     // and on the copy of a few hundred points
constexpr Stage kRivals{3, 1e-3, 1e-6};     // every rival on all points
constexpr Stage kFinalists{8, 1e-3, 1e-6};  // the few lowest, there
constexpr double kSettleDamping = 1e-6;     // the winner's, at its minimum's door

// The same from scratch: one pass for the normal equations at `m` first, of the stage's.
// Returns the cost it ends on.
double Refine(const Series& s, Model& m, const Stage& stage, Curvature curvature,
              std::int64_t& spent)
{
    Normal here;
    if (curvature == Curvature::GaussNewton) {
        Accumulate(s, m, here);
    } else {
        AccumulateSecond(s, m, here);
    }
    ++spent;
    Damping damping{stage.damping, 2.0};
    Refine(s, m, here, damping, stage.passes - 1, stage.settle, curvature, spent);
    return here.cost;
}

// For fixed b and c the best a and d follow by linear least squares (the variable
// projection of Golub & Pereyra 1973); returns the cost. Only the points with exponents
// above kProfileCut need their exponential: Σv and Σv² are the series'.
double Profile(const Series& s, Model& m, std::int64_t& spent)
{
    ++spent;
    double sg = 0.0, sgg = 0.0, sgv = 0.0;
    const double half = 0.5 / (m.b * m.b);
    const int n = s.size();
    int lo = 0, hi = 0;
    Window(s, m, kProfileCut, lo, hi);
    double exps[kBlock];
    for (int first = lo; first < hi; first += kBlock) {
        const int last = std::min(hi, first + kBlock);
        GaussExponentials(s.u.data() + first, last - first, m.c, half, exps);
        for (int i = first; i < last; ++i) {
            const double du = s.u[i] - m.c;
            if (!(-du * du * half > kProfileCut)) continue;
            const double e = exps[i - first];
            sg += e;
            sgg += e * e;
            sgv += e * s.v[i];
        }
    }
    const double sv = s.sumV, svv = s.sumVV;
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
// baseline, and its width at half height.
Model ByRule(const Series& r, const std::vector<double>& s, double base, double sign)
{
    int top = 0;
    for (int i = 1; i < r.size(); ++i) {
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

// Whether two rivals are the same bump: of one sign, centres within the larger width,
// widths within kSameWidth of each other.
constexpr double kSameWidth = 3.0;

bool SameBump(const Model& p, const Model& q)
{
    const double wide = std::max(p.b, q.b), narrow = std::min(p.b, q.b);
    return (p.a < 0.0) == (q.a < 0.0) && std::fabs(p.c - q.c) <= wide && wide < kSameWidth * narrow;
}

// Keeps the `keep` lowest of the rivals [from, end) that are not the same bump as a
// lower one, lowest first, after those before `from`.
void KeepBest(std::vector<Rival>& rivals, std::size_t from, std::size_t keep)
{
    std::stable_sort(rivals.begin() + from, rivals.end(),
                     [](const Rival& l, const Rival& h) { return l.cost < h.cost; });
    std::size_t kept = from;
    for (std::size_t i = from; i < rivals.size() && kept - from < keep; ++i) {
        bool same = false;
        for (std::size_t j = from; j < kept && !same; ++j) {
            same = SameBump(rivals[i].m, rivals[j].m);
        }
        if (!same) rivals[kept++] = rivals[i];
    }
    rivals.resize(kept);
}

// Rivals kept from the averaged copy, of which the best go on to all points, and from
// the runs of points: in noise several bumps come close, and narrow ones cost little.
constexpr std::size_t kBroadRivals = 3;
constexpr std::size_t kBroadRivalsOnAll = 2;
constexpr std::size_t kNarrowRivals = 5;

// Adds `rival` to the `count` best kept, lowest first, unless a lower one kept is the
// same bump; it replaces a higher one that is.
template <int kKeep>
void Offer(Rival (&kept)[kKeep], int& count, const Rival& rival)
{
    for (int j = 0; j < count; ++j) {
        if (!SameBump(kept[j].m, rival.m)) continue;
        if (!(rival.cost < kept[j].cost)) return;
        std::copy(kept + j + 1, kept + count, kept + j);
        --count;
        break;
    }
    int at = std::min(count, kKeep - 1);
    if (count == kKeep && !(rival.cost < kept[at].cost)) return;
    for (; at > 0 && !(kept[at - 1].cost <= rival.cost); --at) kept[at] = kept[at - 1];
    kept[at] = rival;
    count = std::min(count + 1, kKeep);
}

// Candidates from a grid over width and centre, as a global search would lay it: the
// widths from kGridNarrowest spacings of the series to its whole range, each kGridRatio
// times the last, the centres kGridStep widths apart (at most kGridCoarsest) from a little before
// the first point to a little beyond the last. At each, Profile gives the lowest cost
// for that width and centre; the kGridStarts lowest of the minima along the centres,
// none the same bump as a lower one, are added to `rivals`.
constexpr double kGridRatio = 1.5;       // a bump's best width is within a quarter of one
constexpr double kGridNarrowest = 1.5;   // in spacings: narrower, the runs of points see it
constexpr double kGridStep = 0.5;        // the cost changes on the scale of a width
constexpr double kGridCoarsest = 0.125;  // for the widths beyond the data
constexpr double kGridReach = 1.1;       // centres from −1.1 to 1.1: edge peaks too
constexpr int kGridStarts = 4;           // with the rule's six, more than the copy has bumps

void GridCandidates(const Series& r, std::vector<Rival>& rivals, std::int64_t& spent)
{
    Rival kept[kGridStarts];
    int count = 0;
    const double spacing = 2.0 / std::max(1, r.size() - 1);
    for (double b = kGridNarrowest * spacing; b <= 2.0; b *= kGridRatio) {
        const double step = std::min(kGridStep * b, kGridCoarsest);
        const int centres = static_cast<int>(2.0 * kGridReach / step) + 1;
        // The last two: a minimum along the centres is no higher than either neighbour.
        Rival previous, before;
        for (int k = 0; k <= centres; ++k) {
            Rival here;
            if (k < centres) {
                here.m.b = b;
                here.m.c = -kGridReach + k * step;
                here.cost = Profile(r, here.m, spent);
            }
            const bool lower = k == centres || previous.cost <= here.cost;
            if (k >= 1 && lower && (k == 1 || previous.cost <= before.cost)) {
                Offer(kept, count, previous);
            }
            before = previous;
            previous = here;
        }
    }
    rivals.insert(rivals.end(), kept, kept + count);
}

// The rule's candidates, a peak and a dip each at three widths (and `extra`, from the
// counts, when given), and those of the grid, after a short refinement on the series;
// the kBroadRivals best, refined further, are added to `rivals`. The height and
// baseline of each candidate first come from its centre and width by linear least
// squares (Profile), which also gives a dip its negative height.
void Search(const Series& r, const Model* extra, std::vector<double>& smooth,
            std::vector<double>& scratch, std::vector<Rival>& rivals, std::int64_t& spent)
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

    const std::size_t from = rivals.size();
    Model candidates[7];
    candidates[0] = ByRule(r, smooth, std::min(left, right), +1.0);
    candidates[1] = ByRule(r, smooth, std::max(left, right), -1.0);
    for (int k = 0; k < 2; ++k) {
        candidates[2 + k] = candidates[k];
        candidates[2 + k].b *= 3.0;
        candidates[4 + k] = candidates[k];
        candidates[4 + k].b /= 3.0;
    }
    const int count = extra != nullptr ? 7 : 6;
    if (extra != nullptr) candidates[6] = *extra;
    for (int k = 0; k < count; ++k) {
        Rival rival{candidates[k], 0.0};
        Profile(r, rival.m, spent);
        rivals.push_back(rival);
    }
    GridCandidates(r, rivals, spent);
    for (std::size_t k = from; k < rivals.size(); ++k) {
        rivals[k].cost = Refine(r, rivals[k].m, kScreen, Curvature::GaussNewton, spent);
    }
    // One more than is kept: two may end on the same bump.
    KeepBest(rivals, from, kBroadRivals + 1);
    for (std::size_t k = from; k < rivals.size(); ++k) {
        rivals[k].cost = Refine(r, rivals[k].m, kCoarse, Curvature::GaussNewton, spent);
    }
    KeepBest(rivals, from, kBroadRivals);
}

// Bumps narrower than the averaged copy shows, from runs of w consecutive points, w
// from 1 to `longest`, each step half as long again: a run is scored by the sum of its
// departures from the mean, whose square over w is the drop in the sum of squares when
// it alone is lifted by its mean departure (a matched filter with a box of w points;
// with running sums, one pass for each w). At every w the kRunsPerScale runs that stand
// out most upwards, and those downwards, none overlapping a better one, are candidates,
// centred on the run, with its extent (and half a spacing on either side) as their
// width at half height; Profile gives them height and baseline, and the kNarrowRivals
// lowest are added to `rivals`.
constexpr int kRunsPerScale = 3;  // noise makes several runs stand out about as much
// Runs of up to kShortRun points may be the flanks of a spike narrower than the spacing,
// and are tried at narrower widths too, by factors of 2^(−k/2).
constexpr int kShortRun = 4;
constexpr double kNarrower[4] = {1.0, 0.7071067811865476, 0.5, 0.3535533905932738};

// The best runs of w points of one sign so far, best first.
struct Runs {
    int start[kRunsPerScale];
    double score[kRunsPerScale];

    Runs() { std::fill(start, start + kRunsPerScale, -1); }
    double Bar() const { return start[kRunsPerScale - 1] >= 0 ? score[kRunsPerScale - 1] : 0.0; }

    // A run from i with this score (its sum, of the sign looked for) replaces those it
    // overlaps, if it beats them all, and takes its place among the rest.
    void Offer(int i, double value, int w)
    {
        if (start[kRunsPerScale - 1] >= 0 && !(value > score[kRunsPerScale - 1])) return;
        int kept = 0;
        for (int k = 0; k < kRunsPerScale && start[k] >= 0; ++k) {
            const bool overlaps = std::abs(start[k] - i) < w;
            if (overlaps && !(value > score[k])) return;
            if (overlaps) continue;
            start[kept] = start[k];
            score[kept++] = score[k];
        }
        int at = std::min(kept, kRunsPerScale - 1);
        for (; at > 0 && !(score[at - 1] >= value); --at) {
            start[at] = start[at - 1];
            score[at] = score[at - 1];
        }
        start[at] = i;
        score[at] = value;
        for (int k = std::min(kept + 1, kRunsPerScale); k < kRunsPerScale; ++k) start[k] = -1;
    }
};

void RunCandidates(const Series& all, int longest, std::vector<double>& prefix,
                   std::vector<Rival>& rivals, std::int64_t& spent)
{
    const int n = all.size();
    const double mean = all.sumV / n;
    prefix.resize(n + 1);
    prefix[0] = 0.0;
    for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + (all.v[i] - mean);
    ++spent;
    const std::size_t from = rivals.size();
    for (int w = 1; w <= longest; w = std::max(w + 1, w * 3 / 2)) {
        ++spent;
        Runs up, down;
        // What a run must beat to be kept: most are turned away by this one comparison.
        double upBar = 0.0, downBar = 0.0;
        for (int i = 0; i + w <= n; ++i) {
            const double sum = prefix[i + w] - prefix[i];
            if (sum > upBar) {
                up.Offer(i, sum, w);
                upBar = up.Bar();
            } else if (-sum > downBar) {
                down.Offer(i, -sum, w);
                downBar = down.Bar();
            }
        }
        for (const Runs* runs : {&up, &down}) {
            for (int k = 0; k < kRunsPerScale && runs->start[k] >= 0; ++k) {
                const int i = runs->start[k], j = i + w - 1;
                const double before = i > 0 ? all.u[i] - all.u[i - 1] : all.u[j + 1] - all.u[j];
                const double after = j + 1 < n ? all.u[j + 1] - all.u[j] : all.u[i] - all.u[i - 1];
                const double width = (all.u[j] - all.u[i] + 0.5 * (before + after)) / kFwhm;
                if (!(width > 0.0)) continue;
                // A short run may be the flank of a spike narrower than the spacing,
                // much higher than the run, between its points: the best of a few
                // narrower widths too.
                Rival best;
                for (int narrower = 0; narrower < (w <= kShortRun ? 4 : 1); ++narrower) {
                    Rival rival;
                    rival.m.c = 0.5 * all.u[i] + 0.5 * all.u[j];
                    rival.m.b = width * kNarrower[narrower];
                    rival.cost = Profile(all, rival.m, spent);
                    if (narrower == 0 || rival.cost < best.cost) best = rival;
                }
                rivals.push_back(best);
            }
        }
    }
    KeepBest(rivals, from, kNarrowRivals);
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
    out.sumV = 0.0;
    out.sumVV = 0.0;
    for (int i = 0; i < n; i += group) {
        const int end = std::min(n, i + group);
        double su = 0.0, sv = 0.0;
        for (int k = i; k < end; ++k) {
            su += all.u[k];
            sv += all.v[k];
        }
        const double v = sv / (end - i);
        out.u.push_back(su / (end - i));
        out.v.push_back(v);
        out.sumV += v;
        out.sumVV += v * v;
    }
    return true;
}

// The finalists: the few lowest rivals after kRivals, refined further (kFinalists).
// The winner's refinement goes on until nothing is left to gain, at most kSettleWork
// point evaluations (thirty passes over 2000 points, more over fewer, within
// kSettlePasses).
// Two or three rivals often lie within a part in 10⁴ of each other before their last
// passes.
constexpr std::size_t kFinalistCount = 3;
constexpr double kSpikeWidth = 2.0;  // in spacings: narrower, a spike (see BestRival)
constexpr int kSettleWork = 60000;
constexpr int kSettlePasses[2] = {30, 200};

}  // namespace

GaussParams StartEstimator::Estimate(const DataPoint* points, int count)
{
    m_evaluations = 0;
    m_termination = FitTermination::NoPeak;
    m_gradient = 0.0;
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
    m_all.sumV = 0.0;
    m_all.sumVV = 0.0;
    for (int i = 0; i < n; ++i) {
        const double v = (0.5 * m_sorted[i].y - 0.5 * yMid) / (0.5 * yHalf);
        m_all.u[i] = (0.5 * m_sorted[i].x - 0.5 * xMid) / (0.5 * xHalf);
        m_all.v[i] = v;
        m_all.sumV += v;
        m_all.sumVV += v * v;
    }
    Model best = BestRival();
    Settle(best);

    GaussParams p{best.a * yHalf, best.b * xHalf, best.c * xHalf + xMid, best.d * yHalf + yMid};
    // Only overflow or underflow in the way back can leave the finite numbers here.
    constexpr double kMax = std::numeric_limits<double>::max();
    for (double& v : p) {
        if (!std::isfinite(v)) m_termination = FitTermination::Diverged;
        if (std::isnan(v)) v = 0.0;
        v = std::clamp(v, -kMax, kMax);
    }
    p[1] = std::fabs(p[1]);
    if (p[1] == 0.0) {
        m_termination = FitTermination::Diverged;
        p[1] = xHalf;
    }
    return p;
}

StartEstimator::Model StartEstimator::BestRival()
{
    const int n = m_all.size();
    const bool reduced = Reduce(m_all, kCoarseSize, m_coarse);
    const Series& coarse = reduced ? m_coarse : m_all;
    const bool medium = reduced && Reduce(m_all, kMediumSize, m_medium);

    // The broad rivals, from the averaged copies.
    std::vector<Rival>& rivals = m_rivals;
    rivals.clear();
    Model counted;
    const bool sparse = IsSparseCount(m_sorted, m_scratch);
    if (sparse) counted = FromCounts(m_all, m_sorted, m_pairs);
    Search(coarse, sparse ? &counted : nullptr, m_smooth, m_scratch, rivals, m_evaluations);
    if (medium) {
        for (Rival& rival : rivals) {
            rival.cost = Refine(m_medium, rival.m, kMedium, Curvature::GaussNewton, m_evaluations);
        }
    }
    // Only the best of them pay for passes over all points.
    KeepBest(rivals, 0, kBroadRivalsOnAll);
    // The narrow ones, from runs of points too short for the averaged copy to show.
    const int group = (n + kCoarseSize - 1) / kCoarseSize;
    RunCandidates(m_all, std::min(2 * group, std::max(1, n / 4)), m_prefix, rivals, m_evaluations);

    // Every rival on all points, a few passes; the lowest few further, and the lowest wins.
    for (Rival& rival : rivals) {
        rival.cost = Refine(m_all, rival.m, kRivals, Curvature::GaussNewton, m_evaluations);
    }
    KeepBest(rivals, 0, kFinalistCount);
    // A spike, narrower than a few spacings, lies in a valley that only the exponent's
    // coordinates follow in a few steps; a broader bump costs a whole pass a step.
    const double spacing = 2.0 / (n - 1);
    for (Rival& rival : rivals) {
        const bool spike = rival.m.b < kSpikeWidth * spacing;
        rival.cost = Refine(m_all, rival.m, kFinalists,
                            spike ? Curvature::Exponent : Curvature::GaussNewton, m_evaluations);
    }
    return std::min_element(rivals.begin(), rivals.end(),
                            [](const Rival& l, const Rival& h) { return l.cost < h.cost; })
        ->m;
}

void StartEstimator::Settle(Model& m)
{
    const int n = m_all.size();
    Normal here;
    AccumulateSecond(m_all, m, here);
    ++m_evaluations;
    // In the exponent's coordinates first; where that has not ended stationary within
    // half the budget (in the valley of a wide peak, which is curved in them), in the
    // valley's (Curvature).
    const int passes = std::clamp(kSettleWork / n, kSettlePasses[0], kSettlePasses[1]);
    const std::int64_t before = m_evaluations;
    Damping damping{kSettleDamping, 2.0};
    RefineEnd end = Refine(m_all, m, here, damping, passes / 2, 0.0, Curvature::Exponent,
                           m_evaluations);
    m_gradient = ScaledGradient(here, n);
    if (m_gradient > kStationaryGradient) {
        const int left = passes - static_cast<int>(m_evaluations - before);
        damping = Damping{kSettleDamping, 2.0};
        end = Refine(m_all, m, here, damping, left, 0.0, Curvature::Valley, m_evaluations);
        m_gradient = ScaledGradient(here, n);
    }
    if (m_gradient <= kStationaryGradient) {
        m_termination = FitTermination::Converged;
    } else {
        m_termination = end == RefineEnd::Budget ? FitTermination::Limit : FitTermination::Stalled;
    }
}

GaussParams EstimateStart(const FitWorkspace& ws)
{
    StartEstimator estimator;
    const FittedSpan span = FittedPoints(ws);
    return estimator.Estimate(ws.m_points.data() + span.first,
                              std::clamp(span.count, 0, kPointLimit));
}
