#include "FitStatistics.h"

#include "FitWindow.h"
#include "VectorClones.h"

#include <algorithm>
#include <cmath>

namespace {

// 2·√(2 ln 2) and √(2π), to more digits than a long double holds.
constexpr long double kFwhmPerWidth = 2.354820045030949382023138652919399275L;
constexpr long double kSqrtTwoPi = 2.506628274631000502415765284811045253L;

// A scaled pivot is the squared distance of a unit column of J from the span of the
// columns before it. J's entries carry the rounding of double arithmetic (about 1e-16
// relative, mostly from exp), which the inverse magnifies by about 1/pivot: below this
// bound fewer than three digits of the covariance would be right, and a pivot this
// small is indistinguishable from an exact dependency.
constexpr long double kPivotTolerance = 0x1p-43L;

// Points are taken a block at a time: the exponents of kBlock points of the workspace in
// one loop that the compiler runs as vectors, the exponentials one scalar call each for
// the points that take part, packed into a block, then the sums over that block as
// kLanes interleaved lanes of double sums, again vectors. Each block's lanes are added
// into long double totals, so no double sum runs over more than kBlock / kLanes terms.
constexpr int kBlock = 64;
constexpr int kLanes = 4;

// The sums' order in the lane arrays.
// kAR … kDR are the gradient Jᵀr, one column of J each.
enum Sum {
    kAA,
    kAB,
    kAC,
    kAD,
    kBB,
    kBC,
    kBD,
    kCC,
    kCD,
    kSquares,
    kY,
    kAR,
    kBR,
    kCR,
    kDR,
    kSumCount
};

// One block of the points that take part, in their order; entries after the last point
// are 0, which adds nothing to any sum. Where the exponential is 0, x − c is set to 0 as
// well: the derivatives are then exactly 0, their limit (the exponential decays faster
// than any power grows), even where (x − c)/b would overflow. Packing the points that
// take part makes every sum independent of where the points with y = 0 lie.
struct Block {
    double e[kBlock];
    double dx[kBlock];  // x − c
    double r[kBlock];
    double y[kBlock];
};

// The exponents and x − c of a run of points in the workspace's order.
struct Exponent {
    double t[kBlock];  // −(x − c)(x − c)/2/b/b
    double dx[kBlock];
};

// The exponents as GaussModel forms them, and x − c.
KURVALIN_FIT_CLONES
void Exponents(const DataPoint* points, int m, double b, double c, Exponent& ex)
{
    for (int i = 0; i < m; ++i) {
        const double dx = points[i].x - c;
        double t = -dx;
        t = t * dx;
        t = t / 2.0;
        t = t / b;
        t = t / b;
        ex.t[i] = t;
        ex.dx[i] = dx;
    }
}

// Σ p·q and Σ p over a block, in kLanes interleaved lanes: one loop per sum, so that the
// lanes become the elements of one vector.
inline void AddProducts(const double* p, const double* q, long double& total)
{
    double lane[kLanes] = {};
    for (int i = 0; i < kBlock; i += kLanes) {
        for (int l = 0; l < kLanes; ++l) lane[l] += p[i + l] * q[i + l];
    }
    for (int l = 0; l < kLanes; ++l) total += lane[l];
}

inline void AddValues(const double* p, long double& total)
{
    double lane[kLanes] = {};
    for (int i = 0; i < kBlock; i += kLanes) {
        for (int l = 0; l < kLanes; ++l) lane[l] += p[i + l];
    }
    for (int l = 0; l < kLanes; ++l) total += lane[l];
}

// The sums of one pass over the points that take part.
struct PointSums {
    int count = 0;
    long double total[kSumCount] = {};
    // Σ(y − ȳ)², merged block by block from each block's own mean and spread (Chan,
    // Golub and LeVeque), so that no second pass over the points is needed.
    long double spread = 0.0L;
    // Whether every y equals the first: then Σ(y − ȳ)² = 0, decided exactly rather than
    // left to the rounding of the means.
    double firstY = 0.0;
    bool allEqual = true;
};

// The block's share of JᵀJ, Jᵀr, SSR and Σy, with J = (e, jc·u, jc, 1), u = (x − c)/b and
// jc = a·e·u/b (written with u rather than a/b², which overflows for tiny b while the
// derivatives themselves stay finite), and its spread of y merged into s. k is the
// number of points in the block.
KURVALIN_FIT_CLONES
void SumBlock(const Block& bl, int k, double a, double invB, PointSums& s)
{
    double jb[kBlock], jc[kBlock];
    for (int i = 0; i < kBlock; ++i) {
        const double u = bl.dx[i] * invB;
        jc[i] = a * bl.e[i] * u * invB;
        jb[i] = jc[i] * u;
    }
    long double* total = s.total;
    AddProducts(bl.e, bl.e, total[kAA]);
    AddProducts(bl.e, jb, total[kAB]);
    AddProducts(bl.e, jc, total[kAC]);
    AddValues(bl.e, total[kAD]);
    AddProducts(jb, jb, total[kBB]);
    AddProducts(jb, jc, total[kBC]);
    AddValues(jb, total[kBD]);
    AddProducts(jc, jc, total[kCC]);
    AddValues(jc, total[kCD]);
    AddProducts(bl.r, bl.r, total[kSquares]);
    AddProducts(bl.e, bl.r, total[kAR]);
    AddProducts(jb, bl.r, total[kBR]);
    AddProducts(jc, bl.r, total[kCR]);
    AddValues(bl.r, total[kDR]);

    long double sumY = 0.0L;
    AddValues(bl.y, sumY);
    if (s.count == 0) s.firstY = bl.y[0];
    int differs = 0;
    for (int i = 0; i < k; ++i) differs |= bl.y[i] != s.firstY;
    if (differs) s.allEqual = false;
    // The block's spread about its own mean, the mean's rounding corrected by the sum of
    // the deviations.
    const double meanY = static_cast<double>(sumY / k);
    double dev[kBlock];
    for (int i = 0; i < k; ++i) dev[i] = bl.y[i] - meanY;
    for (int i = k; i < kBlock; ++i) dev[i] = 0.0;
    long double squares = 0.0L, sum = 0.0L;
    AddProducts(dev, dev, squares);
    AddValues(dev, sum);
    const long double spread = squares - sum * sum / k;
    if (s.count == 0) {
        s.spread = spread;
    } else {
        const long double n = s.count;
        const long double delta = sumY / k - total[kY] / n;
        s.spread += spread + delta * delta * (n * k / (n + k));
    }
    total[kY] += sumY;
    s.count += k;
}

// Residuals as the fit forms them (GaussModel's order of operations), so that SSR is
// the fit's own; the derivatives from the same exponential.
PointSums SumPoints(const DataPoint* points, int count, const GaussParams& p, const double* exps)
{
    const double a = p[0], b = p[1], c = p[2], d = p[3];
    const double invB = 1.0 / b;
    PointSums s;
    Exponent ex;
    Block bl;
    int k = 0;  // points in bl
    for (int first = 0; first < count; first += kBlock) {
        const int m = std::min(kBlock, count - first);
        Exponents(points + first, m, b, c, ex);
        for (int i = 0; i < m; ++i) {
            const double y = points[first + i].y;
            if (y == 0.0) continue;
            const double e = exps != nullptr ? exps[first + i] : std::exp(ex.t[i]);
            bl.e[k] = e;
            bl.dx[k] = e == 0.0 ? 0.0 : ex.dx[i];
            bl.r[k] = e * a + d - y;
            bl.y[k] = y;
            if (++k == kBlock) {
                SumBlock(bl, k, a, invB, s);
                k = 0;
            }
        }
    }
    if (k > 0) {
        for (int i = k; i < kBlock; ++i) bl.e[i] = bl.dx[i] = bl.r[i] = bl.y[i] = 0.0;
        SumBlock(bl, k, a, invB, s);
    }
    return s;
}

// M = L⁻¹, lower triangular, so that (D·N·D)⁻¹ = MᵀM.
NormalMatrix InverseLower(const NormalMatrix& L)
{
    NormalMatrix M{};
    for (int j = 0; j < 4; ++j) {
        M[j][j] = 1.0L / L[j][j];
        for (int i = j + 1; i < 4; ++i) {
            long double v = 0.0L;
            for (int k = j; k < i; ++k) v += L[i][k] * M[k][j];
            M[i][j] = -v / L[i][i];
        }
    }
    return M;
}

// ‖M·v‖², which is vᵀ(D·N·D)⁻¹v and never negative.
long double QuadraticForm(const NormalMatrix& M, const std::array<long double, 4>& v)
{
    long double sum = 0.0L;
    for (int i = 0; i < 4; ++i) {
        long double w = 0.0L;
        for (int k = 0; k <= i; ++k) w += M[i][k] * v[k];
        sum += w * w;
    }
    return sum;
}

ParamUncertainty Uncertainty(const ScaledCholesky& f, long double variance, const GaussParams& p)
{
    const NormalMatrix M = InverseLower(f.m_lower);
    NormalMatrix inverse{};  // (D·N·D)⁻¹ = MᵀM
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            long double v = 0.0L;
            for (int i = std::max(j, k); i < 4; ++i) v += M[i][j] * M[i][k];
            inverse[j][k] = v;
        }
    }
    const std::array<long double, 4>& D = f.m_scale;
    const long double s = std::sqrt(variance);
    ParamUncertainty u;
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            u.m_covariance[j][k] = static_cast<double>(variance * D[j] * D[k] * inverse[j][k]);
            u.m_correlation[j][k] = static_cast<double>(inverse[j][k] /
                                                        std::sqrt(inverse[j][j] * inverse[k][k]));
        }
        u.m_standardError[j] = static_cast<double>(s * D[j] * std::sqrt(inverse[j][j]));
    }
    u.m_fwhmError = static_cast<double>(kFwhmPerWidth * s * D[1] * std::sqrt(inverse[1][1]));
    // The area's gradient is √(2π)·sgn(b)·(b, a, 0, 0); the sign drops out of the form.
    const std::array<long double, 4> gradient = {D[0] * p[1], D[1] * p[0], 0.0L, 0.0L};
    u.m_areaError = static_cast<double>(kSqrtTwoPi * s * std::sqrt(QuadraticForm(M, gradient)));
    return u;
}

// The least-squares scaled gradient (FitStatistics::m_gradient) from the sums, with
// the factor of JᵀJ when there is one.
std::optional<double> ScaledGradient(const long double* t, const NormalMatrix& N,
                                     const ScaledCholesky* factor, long double variance)
{
    const long double gradient[4] = {t[kAR], t[kBR], t[kCR], t[kDR]};
    std::array<long double, 4> inverseDiagonal{};  // of (D·N·D)⁻¹ = MᵀM
    if (factor != nullptr) {
        const NormalMatrix M = InverseLower(factor->m_lower);
        for (int k = 0; k < 4; ++k) {
            for (int i = k; i < 4; ++i) inverseDiagonal[k] += M[i][k] * M[i][k];
        }
    }
    const long double s = std::sqrt(variance);
    long double largest = 0.0L;
    for (int k = 0; k < 4; ++k) {
        if (gradient[k] == 0.0L) continue;
        long double z;
        if (factor != nullptr) {
            z = std::fabs(gradient[k]) * factor->m_scale[k] * std::sqrt(inverseDiagonal[k]) / s;
        } else {
            z = std::fabs(gradient[k]) / std::sqrt(N[k][k]) / s;
        }
        if (!(z <= largest)) largest = z;
    }
    const double value = static_cast<double>(largest);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

const char* StatsUnavailableKey(StatsUnavailable reason)
{
    switch (reason) {
    case StatsUnavailable::NotFinite:
        return "not_finite";
    case StatsUnavailable::TooFewPoints:
        return "too_few_points";
    case StatsUnavailable::Singular:
        return "singular";
    case StatsUnavailable::NotPositiveDefinite:
        return "not_positive_definite";
    }
    return "";
}

std::optional<StatsUnavailable> FactorNormalMatrix(const NormalMatrix& normal,
                                                   ScaledCholesky& factor)
{
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            if (!std::isfinite(normal[j][k])) return StatsUnavailable::NotFinite;
        }
    }
    // Scaling first: the parameters' sizes can differ by many orders of magnitude, and
    // the factorization then works on correlations of columns, all between −1 and 1.
    for (int k = 0; k < 4; ++k) {
        if (normal[k][k] == 0.0L) return StatsUnavailable::Singular;
        if (normal[k][k] < 0.0L) return StatsUnavailable::NotPositiveDefinite;
        factor.m_scale[k] = 1.0L / std::sqrt(normal[k][k]);
    }
    NormalMatrix& L = factor.m_lower;
    L = NormalMatrix{};
    for (int j = 0; j < 4; ++j) {
        long double pivot = normal[j][j] * factor.m_scale[j] * factor.m_scale[j];
        for (int k = 0; k < j; ++k) pivot -= L[j][k] * L[j][k];
        if (pivot < -kPivotTolerance) return StatsUnavailable::NotPositiveDefinite;
        if (pivot <= kPivotTolerance) return StatsUnavailable::Singular;
        L[j][j] = std::sqrt(pivot);
        for (int i = j + 1; i < 4; ++i) {
            long double v = normal[i][j] * factor.m_scale[i] * factor.m_scale[j];
            for (int k = 0; k < j; ++k) v -= L[i][k] * L[j][k];
            L[i][j] = v / L[j][j];
        }
    }
    return std::nullopt;
}

FitStatistics ComputeFitStatistics(const FitWorkspace& ws, const GaussParams& param,
                                   const double* exps)
{
    const FittedSpan span = FittedPoints(ws);
    const int count = std::clamp(span.count, 0, kPointLimit);
    const DataPoint* points = ws.m_points.data() + span.first;
    PointSums sums = SumPoints(points, count, param, exps);

    FitStatistics st;
    const int n = sums.count;
    st.m_pointCount = n;
    st.m_degreesOfFreedom = n - 4;
    const long double squares = sums.total[kSquares];
    st.m_sumOfSquares = static_cast<double>(squares);
    long double variance = 0.0L;
    if (n > 4) {
        variance = squares / (n - 4);
        st.m_residualVariance = static_cast<double>(variance);
    }
    if (n > 0 && !sums.allEqual && sums.spread > 0.0L) {
        st.m_rSquared = static_cast<double>(1.0L - squares / sums.spread);
    }
    const long double absB = std::fabs(static_cast<long double>(param[1]));
    st.m_fwhm = static_cast<double>(kFwhmPerWidth * absB);
    st.m_area = static_cast<double>(param[0] * absB * kSqrtTwoPi);

    for (double v : param) {
        if (!std::isfinite(v)) {
            st.m_unavailable = StatsUnavailable::NotFinite;
            return st;
        }
    }
    if (n <= 4) {
        st.m_unavailable = StatsUnavailable::TooFewPoints;
        return st;
    }
    if (!std::isfinite(squares)) {
        st.m_unavailable = StatsUnavailable::NotFinite;
        return st;
    }
    const long double* t = sums.total;
    const NormalMatrix N = {{{t[kAA], t[kAB], t[kAC], t[kAD]},
                             {t[kAB], t[kBB], t[kBC], t[kBD]},
                             {t[kAC], t[kBC], t[kCC], t[kCD]},
                             {t[kAD], t[kBD], t[kCD], static_cast<long double>(n)}}};
    ScaledCholesky factor;
    if (auto reason = FactorNormalMatrix(N, factor)) {
        // Without SSR there is no residual to be orthogonal to anything.
        if (*reason != StatsUnavailable::NotFinite) {
            st.m_gradient = squares == 0.0L ? std::optional<double>(0.0)
                                            : ScaledGradient(t, N, nullptr, variance);
        }
        st.m_unavailable = *reason;
        return st;
    }
    st.m_gradient = squares == 0.0L ? std::optional<double>(0.0)
                                    : ScaledGradient(t, N, &factor, variance);
    // Finite sums can still give a variance beyond the range of a double.
    const ParamUncertainty u = Uncertainty(factor, variance, param);
    bool finite = std::isfinite(u.m_fwhmError) && std::isfinite(u.m_areaError);
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) finite = finite && std::isfinite(u.m_covariance[j][k]);
    }
    if (!finite) {
        st.m_unavailable = StatsUnavailable::NotFinite;
        return st;
    }
    st.m_uncertainty = u;
    return st;
}

std::optional<ParamUncertainty> UncertaintyOfCovariance(const ParamMatrix& covariance,
                                                        const GaussParams& param)
{
    ParamUncertainty u;
    u.m_covariance = covariance;
    for (int k = 0; k < 4; ++k) {
        if (!(covariance[k][k] >= 0.0)) return std::nullopt;
        u.m_standardError[k] = std::sqrt(covariance[k][k]);
    }
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            u.m_correlation[j][k] = j == k ? 1.0
                                           : covariance[j][k] /
                                                 (u.m_standardError[j] * u.m_standardError[k]);
        }
    }
    // In double, as the likelihood fits' errors have always been formed.
    constexpr double fwhmPerWidth = 2.3548200450309493;
    constexpr double sqrtTwoPi = 2.5066282746310002;
    u.m_fwhmError = fwhmPerWidth * u.m_standardError[1];
    // The area's gradient is √(2π)·(|b|, a·sgn b, 0, 0).
    const double absB = std::fabs(param[1]);
    const double aSign = std::signbit(param[1]) ? -param[0] : param[0];
    const double variance = absB * absB * covariance[0][0] + aSign * aSign * covariance[1][1] +
                            2.0 * absB * aSign * covariance[0][1];
    u.m_areaError = sqrtTwoPi * std::sqrt(std::fmax(variance, 0.0));
    bool finite = std::isfinite(u.m_fwhmError) && std::isfinite(u.m_areaError);
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) finite = finite && std::isfinite(u.m_covariance[j][k]);
    }
    if (!finite) return std::nullopt;
    return u;
}
