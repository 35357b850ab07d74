/*
 * Fits raw samples by extended unbinned likelihood. RunUnbinnedFit checks the workspace, keeps the
 * samples inside the fit window, wraps an UnbinnedObjective over them in HeldObjective and runs
 * IterateLikelihood from StartOf's guess. ShapeOf computes what is shared by every sample at one
 * parameter set (the normalisation and the derivatives of ln Z from PeakMassOf), and PeakAtSample
 * adds each sample's own part, so Value and Derivatives evaluate the same intensity. Afterwards
 * UnbinnedCurve turns s, B, c, b into the drawn a, b, c, d, and the covariance from inverting H is
 * carried over to them through a Jacobian.
 */
#include "UnbinnedFit.h"

#include "BinModel.h"
#include "LikelihoodStep.h"
#include "PoissonFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kSqrtTwoPi = 2.5066282746310002;

double StandardNormal(double u) { return std::exp(-0.5 * u * u) / kSqrtTwoPi; }

bool Finite(const UnbinnedParams& p)
{
    for (double v : p) {
        if (!std::isfinite(v)) return false;
    }
    // A zero width is rejected along with any non-finite value, so ShapeOf and PeakAtSample never
    // divide by σ = 0.
    return p[3] != 0.0;
}

// The intensity's parts at one sample: the peak's normalised density u = N(x; c, σ)/Z and
// the derivatives of ln u with respect to c and σ = |b|.
struct PeakAt {
    // Lcc, Lsc and Lss are the second derivatives of ln u in c, in c and σ, and in σ.
    double u, Lc, Ls, Lcc, Lsc, Lss;
};

// What is the same for every sample at one parameter set.
struct PeakShape {
    double norm;           // 1/(σ·√(2π)·Z)
    double zc, zs;         // Zc/Z, Zs/Z
    double zcc, zcs, zss;  // second derivatives of ln Z
    double c, s;           // centre and width σ
};

// Turns the mass derivatives into derivatives of ln Z: first Zc/Z, second Zcc/Z − (Zc/Z)². For
// example Z = 0.5, Zc = 0.1, Zcc = 0.2 give zc = 0.2 and zcc = 0.4 − 0.04 = 0.36.
PeakShape ShapeOf(const UnbinnedParams& p, UnbinnedRange range)
{
    const double c = p[2], s = std::fabs(p[3]);
    const PeakMass m = PeakMassOf(c, s, range);
    PeakShape shape{};
    shape.norm = 1.0 / (s * kSqrtTwoPi * m.Z);
    shape.zc = m.Zc / m.Z;
    shape.zs = m.Zs / m.Z;
    shape.zcc = m.Zcc / m.Z - shape.zc * shape.zc;
    shape.zcs = m.Zcs / m.Z - shape.zs * shape.zc;
    shape.zss = m.Zss / m.Z - shape.zs * shape.zs;
    shape.c = c;
    shape.s = s;
    return shape;
}

// With z = (x − c)/σ, ln u = −ln σ − ln Z − z²/2 + const, so ∂/∂c = z/σ − zc and ∂/∂σ = (z² − 1)/σ
// − zs, the −1/σ coming from the 1/σ in norm.
PeakAt PeakAtSample(const PeakShape& shape, double x)
{
    const double s = shape.s, s2 = s * s;
    const double z = (x - shape.c) / s;
    PeakAt at{};
    at.u = shape.norm * std::exp(-0.5 * z * z);
    at.Lc = z / s - shape.zc;
    at.Ls = (z * z - 1.0) / s - shape.zs;
    at.Lcc = -1.0 / s2 - shape.zcc;
    at.Lsc = -2.0 * z / s2 - shape.zcs;
    at.Lss = (1.0 - 3.0 * z * z) / s2 - shape.zss;
    return at;
}

class UnbinnedObjective : public FitObjective {
public:
    UnbinnedObjective(std::vector<double> samples, UnbinnedRange range)
        : m_samples(std::move(samples)), m_range(range)
    {
    }

    bool PeakInData(const UnbinnedParams& p) const override
    {
        return PeakInsideData(p[3], p[2], m_range.xMin, m_range.xMax);
    }

    double Value(const UnbinnedParams& p) const override
    {
        return UnbinnedNegLogLikelihood(m_samples.data(), static_cast<int>(m_samples.size()),
                                        m_range, p);
    }

    // In the width σ = |b| first; the b row and column then take the sign of b.
    void Derivatives(const UnbinnedParams& p, UnbinnedParams& g, LikMatrix<4>& H,
                     LikMatrix<4>& F) const override
    {
        // Outside the domain g, H and F are left exactly as they were passed in.
        if (!Finite(p)) return;
        const double sig = p[0], back = p[1];
        const PeakShape shape = ShapeOf(p, m_range);
        const double v = 1.0 / (m_range.xMax - m_range.xMin);
        // g, H and F are added to rather than set; the linear term s + B adds to g alone, nothing
        // to H or F.
        g[0] = 1.0;  // the extended term s + B
        g[1] = 1.0;
        for (double x : m_samples) {
            const PeakAt at = PeakAtSample(shape, x);
            const double lambda = sig * at.u + back * v;
            // The intensity's gradient and Hessian in the order s, B, c, σ.
            const double dl[4] = {at.u, v, sig * at.u * at.Lc, sig * at.u * at.Ls};
            // Since u = exp(ln u), ∂²u/∂c∂σ = u·(Lc·Ls + Lsc); the other entries of d2l follow the
            // same rule.
            const double ucs = at.u * (at.Lc * at.Ls + at.Lsc);
            const double d2l[4][4] = {
                {0.0, 0.0, at.u * at.Lc, at.u * at.Ls},
                {0.0, 0.0, 0.0, 0.0},
                {at.u * at.Lc, 0.0, sig * at.u * (at.Lc * at.Lc + at.Lcc), sig * ucs},
                {at.u * at.Ls, 0.0, sig * ucs, sig * at.u * (at.Ls * at.Ls + at.Lss)}};
            const double inverse = 1.0 / lambda;
            // For −ln λ the gradient is −∂λ/λ and the Hessian is ∂λ∂λᵀ/λ² − ∂²λ/λ; F keeps only
            // the outer-product part, which is never negative definite.
            for (int j = 0; j < 4; ++j) {
                const double gj = dl[j] * inverse;
                g[j] -= gj;
                for (int k = 0; k < 4; ++k) {
                    const double outer = gj * dl[k] * inverse;
                    H[j][k] += outer - d2l[j][k] * inverse;
                    F[j][k] += outer;
                }
            }
        }
        // For b < 0, dσ/db = −1, so the fourth entry of g and the off-diagonal entries of the
        // fourth row and column change sign; the diagonal H[3][3] is flipped twice and stays.
        if (std::signbit(p[3])) {
            g[3] = -g[3];
            for (int k = 0; k < 3; ++k) {
                H[3][k] = H[k][3] = -H[3][k];
                F[3][k] = F[k][3] = -F[3][k];
            }
        }
    }

private:
    std::vector<double> m_samples;
    UnbinnedRange m_range;
};

// The start: m_initParam read as a curve over bins of width `width`, each yield at least
// 1 % of the n samples so that every λ(xᵢ) > 0.
UnbinnedParams StartOf(const GaussParams& init, double width, int count, UnbinnedRange range,
                       bool backgroundHeld)
{
    const double s = std::fabs(init[1]);
    const double floor = 0.01 * static_cast<double>(count);
    // The inverse of UnbinnedCurve's a: a = 10, σ = 1, Z = 1, width 0.5 give s = 10·2.5066/0.5 ≈
    // 50.1.
    double sig = init[0] * PeakMassOf(init[2], s, range).Z * s * kSqrtTwoPi / width;
    double back = init[3] * (range.xMax - range.xMin) / width;
    // The negated comparison also replaces a NaN start, not only one below the floor.
    if (!(sig >= floor)) sig = floor;
    // A held background is the user's, even where it leaves no likelihood.
    if (!(back >= floor) && !backgroundHeld) back = floor;
    return {sig, back, init[2], init[1]};
}

}  // namespace

PeakMass PeakMassOf(double c, double s, UnbinnedRange range)
{
    // Zc = −(φ(β) − φ(α))/σ because ∂α/∂c = ∂β/∂c = −1/σ; the σ derivatives use ∂α/∂σ = −α/σ and
    // ∂β/∂σ = −β/σ.
    const double alpha = (range.xMin - c) / s, beta = (range.xMax - c) / s;
    PeakMass m{};
    m.Z = NormalProbability(alpha, beta);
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

double UnbinnedNegLogLikelihood(const double* samples, int count, UnbinnedRange range,
                                const UnbinnedParams& p)
{
    // +∞ marks a point outside the domain, which the iteration treats as a step to refuse.
    if (!Finite(p)) return kInfinity;
    const PeakShape shape = ShapeOf(p, range);
    const double v = p[1] / (range.xMax - range.xMin);
    double sum = p[0] + p[1];
    for (int i = 0; i < count; ++i) {
        const double z = (samples[i] - shape.c) / shape.s;
        const double lambda = p[0] * shape.norm * std::exp(-0.5 * z * z) + v;
        // The negated test also catches a NaN intensity.
        if (!(lambda > 0.0)) return kInfinity;
        sum -= std::log(lambda);
    }
    // Any non-finite total, of either sign, is reported as +∞.
    return std::isfinite(sum) ? sum : kInfinity;
}

GaussParams UnbinnedCurve(const UnbinnedParams& p, double width, UnbinnedRange range)
{
    const double s = std::fabs(p[3]);
    const double Z = PeakMassOf(p[2], s, range).Z;
    // With s = 50.13, σ = 1, Z = 1 and width 0.5 this gives a ≈ 10, the inverse of StartOf.
    return {p[0] * width / (Z * s * kSqrtTwoPi), p[3], p[2],
            p[1] * width / (range.xMax - range.xMin)};
}

std::string UnbinnedProgressText(int iteration, int limit, const UnbinnedParams& param,
                                 const UnbinnedParams& percent)
{
    static const char* const kNames[4] = {"s=", "B=", "c=", "b="};
    return ProgressLines(iteration, limit, kNames, param.data(), percent.data(), 4);
}

Status RunUnbinnedFit(FitWorkspace& ws, const FitProgress& progress, FitSummary& summary)
{
    // m_rawCount is the number of samples, m_pointCount the number of histogram bins.
    const int count = ws.m_rawCount;
    const int bins = ws.m_pointCount;
    if (ws.m_fileFormat != kFormatSamples || count < 1 || bins < 1) {
        return Status::Error(StatusCode::SamplesOnly);
    }
    if (count > kRawCapacity) return Status::TooMuch(kRawCapacity);
    if (bins > kPointLimit) return Status::TooMuch(kPointLimit);
    // a is not a parameter of this likelihood (s is), so it cannot be held.
    if (ws.m_fixed[0]) return Status::Error(StatusCode::HeightNotHeld);
    // The first and last raw samples are taken as the smallest and largest, so m_rawPoints must be
    // in ascending order.
    const UnbinnedRange whole{ws.m_rawPoints[0].x, ws.m_rawPoints[count - 1].x};
    if (whole.xMax == whole.xMin) return Status::Error(StatusCode::SamplesAllEqual);
    // The histogram's bin width, rounded once as counting rounds it, for a and d.
    const double width = (whole.xMax - whole.xMin) / bins;

    // The samples of the fit window (all without one), which then spans them alone.
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double x = ws.m_rawPoints[i].x;
        // The fit window includes both its ends.
        if (!ws.m_fitWindow || (x >= ws.m_fitRange[0] && x <= ws.m_fitRange[1])) {
            samples.push_back(x);
        }
    }
    // Fewer than two samples, or all of them equal, leave no range for Z; this is reported as
    // Diverged with TooFewPoints.
    if (samples.size() < 2 || samples.front() == samples.back()) {
        summary.m_statistics.m_unavailable = StatsUnavailable::TooFewPoints;
        summary.m_termination = FitTermination::Diverged;
        return Status::Error(StatusCode::Diverged);
    }
    const UnbinnedRange range{samples.front(), samples.back()};
    const int fitted = static_cast<int>(samples.size());

    // s, B, c, b: d is held by B, which it fixes; b and c by themselves.
    const std::array<bool, 4> held{false, ws.m_fixed[3], ws.m_fixed[2], ws.m_fixed[1]};
    UnbinnedParams theta = StartOf(ws.m_initParam, width, fitted, range, held[1]);
    const UnbinnedObjective samplesObjective(samples, range);
    const HeldObjective<4, UnbinnedObjective> objective(samplesObjective, held);
    LikelihoodEnd<4> end = IterateLikelihood<4>(objective, theta, ws.m_iterLimit, ws.m_convPercent,
                                                progress, UnbinnedProgressText);
    GaussParams curve = UnbinnedCurve(theta, width, range);
    // A held d stays the value it was given, not its round trip through B.
    if (held[1]) curve[3] = ws.m_initParam[3];
    ws.m_param = curve;
    for (double v : curve) {
        if (!std::isfinite(v)) end.termination = FitTermination::Diverged;
    }
    summary.m_termination = end.termination;
    summary.m_iterations = end.iterations;
    summary.m_evaluations = end.evaluations;

    // The log-likelihood without the constant ln n!, through the held objective as the iteration
    // saw it.
    summary.m_logLikelihood = -objective.Value(theta);
    summary.m_signal = theta[0];
    summary.m_background = theta[1];
    summary.m_fraction = theta[0] / (theta[0] + theta[1]);
    CountedBins histogram;
    if (CollectCountedBins(ws, histogram).ok()) {
        // m_deviance is only written when the samples can be counted into bins; otherwise it keeps
        // its earlier value.
        summary.m_deviance = PoissonDeviance(histogram, BinModel::Point, curve);
    }
    FitStatistics& st = summary.m_statistics;
    st = ComputeFitStatistics(ws, curve);
    // The samples enter the objective, not the bins.
    st.m_pointCount = fitted;
    st.m_degreesOfFreedom = fitted - FreeCount<4>(held);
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
    LikMatrix<4> covariance{};
    if (!reason) {
        // When the iteration did not leave derivatives for the final theta, they are computed here
        // before the gradient and H are used.
        if (!end.derived) {
            objective.Derivatives(theta, end.g, end.H, end.F);
            end.gradient = ScaledGradient<4>(end.g, end.F);
        }
        if (std::isfinite(end.gradient)) st.m_gradient = end.gradient;
        // A reason from InvertInformation (an H that cannot be inverted) leaves every uncertainty
        // unset.
        reason = InvertInformation<4>(end.H, covariance);
        ClearHeld<4>(held, covariance);
    }
    if (!reason) {
        // The Jacobian of a, b, c, d with respect to s, B, c, b.
        const double s = std::fabs(theta[3]);
        const PeakMass m = PeakMassOf(theta[2], s, range);
        const double sign = std::signbit(theta[3]) ? -1.0 : 1.0;
        // a = s·w/(Z·σ·√(2π)), so ∂a/∂c = −a·Zc/Z and ∂a/∂σ = a·(−1/σ − Zs/Z), times the sign of
        // b; b and c map to themselves, d = B·w/(max − min).
        const double J[4][4] = {{width / (m.Z * s * kSqrtTwoPi), 0.0, -curve[0] * m.Zc / m.Z,
                                 sign * curve[0] * (-1.0 / s - m.Zs / m.Z)},
                                {0.0, 0.0, 0.0, 1.0},
                                {0.0, 0.0, 1.0, 0.0},
                                {0.0, width / (range.xMax - range.xMin), 0.0, 0.0}};
        ParamMatrix propagated{};
        // propagated = J·C·Jᵀ, the first-order covariance of a, b, c, d.
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                double v = 0.0;
                for (int k = 0; k < 4; ++k) {
                    for (int l = 0; l < 4; ++l) v += J[i][k] * covariance[k][l] * J[j][l];
                }
                propagated[i][j] = v;
            }
        }
        st.m_uncertainty = UncertaintyOfCovariance(propagated, curve);
        if (!st.m_uncertainty) {
            reason = StatsUnavailable::NotFinite;
        } else {
            // f = s/(s + B): its gradient is (B, −s)/(s + B)².
            const double total = theta[0] + theta[1];
            const double fs = theta[1] / (total * total), fb = -theta[0] / (total * total);
            // s and B are parameters themselves, so their errors come straight from the covariance
            // diagonal.
            summary.m_signalError = std::sqrt(covariance[0][0]);
            summary.m_backgroundError = std::sqrt(covariance[1][1]);
            // First-order propagation: s = 30, B = 70 give f = 0.3, fs = 70/10000 = 0.007 and fb =
            // −0.003.
            summary.m_fractionError = std::sqrt(fs * fs * covariance[0][0] +
                                                2.0 * fs * fb * covariance[0][1] +
                                                fb * fb * covariance[1][1]);
        }
    }
    st.m_unavailable = reason;
    // The status follows the termination alone; statistics that could not be computed do not turn
    // a converged fit into an error.
    return StatusOfTermination(end.termination);
}

std::unique_ptr<FitObjective> MakeUnbinnedObjective(std::vector<double> samples,
                                                    UnbinnedRange range)
{
    // The same objective that RunUnbinnedFit iterates, taking ownership of the samples.
    return std::make_unique<UnbinnedObjective>(std::move(samples), range);
}
