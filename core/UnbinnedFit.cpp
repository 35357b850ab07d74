#include "UnbinnedFit.h"

#include "LikelihoodStep.h"
#include "PoissonFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kSqrtTwoPi = 2.5066282746310002;
constexpr double kSqrtHalf = 0.70710678118654752;

// The Gaussian's mass Z in [xMin, xMax] and its derivatives with respect to c and to
// the width s = |b|. With α = (xMin − c)/s, β = (xMax − c)/s and φ the standard normal
// density: Z = Φ(β) − Φ(α), formed from the tail on the side where both limits lie so
// that a peak far outside the range keeps its digits.
struct Mass {
    double Z, Zc, Zs, Zcc, Zcs, Zss;
};

double StandardNormal(double u) { return std::exp(-0.5 * u * u) / kSqrtTwoPi; }

Mass GaussianMass(double c, double s, UnbinnedRange range)
{
    const double alpha = (range.xMin - c) / s, beta = (range.xMax - c) / s;
    Mass m{};
    if (alpha >= 0.0) {
        m.Z = 0.5 * (std::erfc(alpha * kSqrtHalf) - std::erfc(beta * kSqrtHalf));
    } else if (beta <= 0.0) {
        m.Z = 0.5 * (std::erfc(-beta * kSqrtHalf) - std::erfc(-alpha * kSqrtHalf));
    } else {
        m.Z = 0.5 * (std::erf(beta * kSqrtHalf) - std::erf(alpha * kSqrtHalf));
    }
    const double pa = StandardNormal(alpha), pb = StandardNormal(beta);
    const double ha = alpha * pa, hb = beta * pb;  // uφ(u)
    // (uφ(u))' = φ(u)(1 − u²)
    const double dha = pa * (1.0 - alpha * alpha), dhb = pb * (1.0 - beta * beta);
    const double s2 = s * s;
    m.Zc = -(pb - pa) / s;
    m.Zs = -(hb - ha) / s;
    m.Zcc = -(hb - ha) / s2;
    m.Zcs = ((pb - pa) - (beta * hb - alpha * ha)) / s2;
    m.Zss = ((hb - ha) + (beta * dhb - alpha * dha)) / s2;
    return m;
}

bool InDomain(const UnbinnedParams& p)
{
    return p[0] > 0.0 && p[0] < 1.0 && p[1] != 0.0 && std::isfinite(p[1]) && std::isfinite(p[2]);
}

class UnbinnedObjective {
public:
    UnbinnedObjective(const std::vector<double>& samples, UnbinnedRange range)
        : m_samples(samples), m_range(range)
    {
    }

    bool PeakInData(const UnbinnedParams& p) const
    {
        return PeakInsideData(p[1], p[2], m_range.xMin, m_range.xMax);
    }

    double Value(const UnbinnedParams& p) const
    {
        return UnbinnedNegLogLikelihood(m_samples.data(), static_cast<int>(m_samples.size()),
                                        m_range, p);
    }

    // In the width s = |b| first; the b row and column then take the sign of b.
    void Derivatives(const UnbinnedParams& p, UnbinnedParams& g, LikMatrix<3>& H,
                     LikMatrix<3>& F) const
    {
        if (!InDomain(p)) return;
        const double f = p[0], s = std::fabs(p[1]), c = p[2];
        const Mass m = GaussianMass(c, s, m_range);
        const double R = m_range.xMax - m_range.xMin;
        const double norm = 1.0 / (s * kSqrtTwoPi * m.Z), background = (1.0 - f) / R;
        const double zc = m.Zc / m.Z, zs = m.Zs / m.Z;
        const double zcc = m.Zcc / m.Z - zc * zc, zcs = m.Zcs / m.Z - zs * zc,
                     zss = m.Zss / m.Z - zs * zs;
        const double s2 = s * s;
        for (double x : m_samples) {
            const double z = (x - c) / s;
            const double G = norm * std::exp(-0.5 * z * z);
            const double density = f * G + background;
            const double Lc = z / s - zc, Ls = (z * z - 1.0) / s - zs;
            const double Lcc = -1.0 / s2 - zcc, Lsc = -2.0 * z / s2 - zcs,
                         Lss = (1.0 - 3.0 * z * z) / s2 - zss;
            // Gradient and Hessian of p in the order f, s, c.
            const double dp[3] = {G - 1.0 / R, f * G * Ls, f * G * Lc};
            const double d2p[3][3] = {{0.0, G * Ls, G * Lc},
                                      {G * Ls, f * G * (Ls * Ls + Lss), f * G * (Ls * Lc + Lsc)},
                                      {G * Lc, f * G * (Ls * Lc + Lsc), f * G * (Lc * Lc + Lcc)}};
            const double inverse = 1.0 / density;
            for (int j = 0; j < 3; ++j) {
                const double gj = dp[j] * inverse;
                g[j] -= gj;
                for (int k = 0; k < 3; ++k) {
                    const double outer = gj * dp[k] * inverse;
                    H[j][k] += outer - d2p[j][k] * inverse;
                    F[j][k] += outer;
                }
            }
        }
        if (std::signbit(p[1])) {
            g[1] = -g[1];
            for (int k = 0; k < 3; ++k) {
                if (k == 1) continue;
                H[1][k] = H[k][1] = -H[1][k];
                F[1][k] = F[k][1] = -F[1][k];
            }
        }
    }

private:
    const std::vector<double>& m_samples;
    UnbinnedRange m_range;
};

UnbinnedParams StartOf(const GaussParams& init, UnbinnedRange range)
{
    const double s = std::fabs(init[1]);
    const double peak = init[0] * GaussianMass(init[2], s, range).Z * s * kSqrtTwoPi;
    const double background = init[3] * (range.xMax - range.xMin);
    double f = peak / (peak + background);
    f = std::isnan(f) ? 0.5 : std::clamp(f, 0.01, 0.99);
    return {f, init[1], init[2]};
}

}  // namespace

double UnbinnedNegLogLikelihood(const double* samples, int count, UnbinnedRange range,
                                const UnbinnedParams& p)
{
    if (!InDomain(p)) return kInfinity;
    const double f = p[0], s = std::fabs(p[1]), c = p[2];
    const double Z = GaussianMass(c, s, range).Z;
    const double norm = f / (s * kSqrtTwoPi * Z);
    const double background = (1.0 - f) / (range.xMax - range.xMin);
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const double z = (samples[i] - c) / s;
        sum -= std::log(norm * std::exp(-0.5 * z * z) + background);
    }
    return std::isfinite(sum) ? sum : kInfinity;
}

GaussParams UnbinnedCurve(const UnbinnedParams& p, int count, double width, UnbinnedRange range)
{
    const double s = std::fabs(p[1]);
    const double Z = GaussianMass(p[2], s, range).Z;
    const double n = static_cast<double>(count);
    return {n * width * p[0] / (Z * s * kSqrtTwoPi), p[1], p[2],
            n * width * (1.0 - p[0]) / (range.xMax - range.xMin)};
}

std::string UnbinnedProgressText(int iteration, int limit, const UnbinnedParams& param,
                                 const UnbinnedParams& percent)
{
    static const char* const kNames[3] = {"f=", "b=", "c="};
    return ProgressLines(iteration, limit, kNames, param.data(), percent.data(), 3);
}

Status RunUnbinnedFit(FitWorkspace& ws, const FitProgress& progress, FitSummary& summary)
{
    const int count = ws.m_rawCount;
    const int bins = ws.m_pointCount;
    if (ws.m_fileFormat != kFormatSamples || count < 1 || bins < 1) {
        return Status::Error(StatusCode::SamplesOnly);
    }
    if (count > kRawCapacity) return Status::TooMuch(kRawCapacity);
    if (bins > kPointLimit) return Status::TooMuch(kPointLimit);
    const UnbinnedRange range{ws.m_rawPoints[0].x, ws.m_rawPoints[count - 1].x};
    if (range.xMax == range.xMin) return Status::Error(StatusCode::SamplesAllEqual);

    std::vector<double> samples(count);
    for (int i = 0; i < count; ++i) samples[i] = ws.m_rawPoints[i].x;
    // Rounded once, as counting rounds it.
    const double width = (range.xMax - range.xMin) / bins;

    UnbinnedParams theta = StartOf(ws.m_initParam, range);
    const UnbinnedObjective objective(samples, range);
    LikelihoodEnd<3> end = IterateLikelihood<3>(objective, theta, ws.m_iterLimit, ws.m_convPercent,
                                                progress, UnbinnedProgressText);
    const GaussParams curve = UnbinnedCurve(theta, count, width, range);
    ws.m_param = curve;
    for (double v : curve) {
        if (!std::isfinite(v)) end.termination = FitTermination::Diverged;
    }
    summary.m_termination = end.termination;
    summary.m_iterations = end.iterations;
    summary.m_evaluations = end.evaluations;

    summary.m_logLikelihood = -objective.Value(theta);
    summary.m_fraction = theta[0];
    std::vector<DataPoint> histogram;
    if (CollectCountedBins(ws, histogram).ok()) {
        summary.m_deviance = PoissonDeviance(histogram, curve);
    }
    FitStatistics& st = summary.m_statistics;
    st = ComputeFitStatistics(ws, curve);
    // The samples enter the objective, not the bins.
    st.m_pointCount = count;
    st.m_degreesOfFreedom = count - 3;
    st.m_sumOfSquares.reset();
    st.m_residualVariance.reset();
    st.m_rSquared.reset();
    st.m_uncertainty.reset();
    st.m_unavailable.reset();
    st.m_gradient.reset();

    std::optional<StatsUnavailable> reason;
    for (double v : curve) {
        if (!std::isfinite(v)) reason = StatsUnavailable::NotFinite;
    }
    if (!reason && !std::isfinite(objective.Value(theta))) reason = StatsUnavailable::NotFinite;
    LikMatrix<3> covariance{};
    if (!reason) {
        if (!end.derived) {
            objective.Derivatives(theta, end.g, end.H, end.F);
            end.gradient = ScaledGradient<3>(end.g, end.F);
        }
        if (std::isfinite(end.gradient)) st.m_gradient = end.gradient;
        reason = InvertInformation<3>(end.H, covariance);
    }
    if (!reason) {
        // The Jacobian of a, b, c, d with respect to f, b, c.
        const double s = std::fabs(theta[1]);
        const Mass m = GaussianMass(theta[2], s, range);
        const double sign = std::signbit(theta[1]) ? -1.0 : 1.0;
        const double nw = static_cast<double>(count) * width;
        const double J[4][3] = {{nw / (m.Z * s * kSqrtTwoPi),
                                 sign * curve[0] * (-1.0 / s - m.Zs / m.Z), -curve[0] * m.Zc / m.Z},
                                {0.0, 1.0, 0.0},
                                {0.0, 0.0, 1.0},
                                {-nw / (range.xMax - range.xMin), 0.0, 0.0}};
        ParamMatrix propagated{};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                double v = 0.0;
                for (int k = 0; k < 3; ++k) {
                    for (int l = 0; l < 3; ++l) v += J[i][k] * covariance[k][l] * J[j][l];
                }
                propagated[i][j] = v;
            }
        }
        st.m_uncertainty = UncertaintyOfCovariance(propagated, curve);
        if (!st.m_uncertainty)
            reason = StatsUnavailable::NotFinite;
        else
            summary.m_fractionError = std::sqrt(covariance[0][0]);
    }
    st.m_unavailable = reason;
    return StatusOfTermination(end.termination);
}
