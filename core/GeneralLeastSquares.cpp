/*
 * Fits a Gaussian with a constant or sloped baseline by Gauss–Newton steps, with optional
 * per-point weights and parameters held at their start. MakeProblem builds a Problem that points
 * into the workspace's fitted span. Each iteration, NormalEquations forms N and g from Model's
 * residuals and derivatives, Solve turns them into a step, and RunGeneralLeastSquares adds the
 * step to the free parameters and applies the per-cent rule. After the loop the results go back to
 * the workspace, and Statistics recomputes the sums in long double for the covariance, R² and χ².
 * ChiSquareSurvival supplies the χ² tail probability.
 */
#include "GeneralLeastSquares.h"

#include "FitWindow.h"
#include "LikelihoodStep.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// All five parameters are carried in every vector. When the baseline is constant, e stays 0 and is
// never free, so its row of the normal equations is the identity.
constexpr int K = 5;  // a, b, c, d, e
using Vector = std::array<double, K>;
using Matrix = std::array<std::array<double, K>, K>;

const char* const kNames[K] = {"a=", "b=", "c=", "d=", "e="};

// The fit's data and what it may change.
struct Problem {
    // Points into ws.m_points, so the Problem is only usable while the workspace's vectors are
    // left as they are.
    const DataPoint* points = nullptr;  // the first fitted point
    // Null means unweighted; otherwise it is indexed like points, from the same span.first offset.
    const double* sigma = nullptr;      // its σ, or none
    int count = 0;
    bool linear = false;
    // The mean x of the points with y ≠ 0; 0 for a constant baseline or when no point has a count.
    double centre = 0.0;  // m
    std::array<bool, K> free{};
    int freeCount = 0;
};

Problem MakeProblem(const FitWorkspace& ws, FittedSpan span)
{
    Problem pr;
    pr.points = ws.m_points.data() + span.first;
    pr.count = span.count;
    if (!ws.m_sigma.empty()) pr.sigma = ws.m_sigma.data() + span.first;
    pr.linear = ws.m_linearBaseline;
    for (int k = 0; k < K; ++k) {
        // e is free only with a linear baseline, even if it is not marked fixed. For example, a
        // constant baseline with nothing fixed gives freeCount 4.
        pr.free[k] = !ws.m_fixed[k] && (k < 4 || pr.linear);
        if (pr.free[k]) ++pr.freeCount;
    }
    if (pr.linear) {
        double sum = 0.0;
        int n = 0;
        for (int i = 0; i < pr.count; ++i) {
            // Points with y == 0 take no part anywhere in this file, so the centre is the mean of
            // the same points the fit uses.
            if (pr.points[i].y == 0.0) continue;
            sum = sum + pr.points[i].x;
            ++n;
        }
        pr.centre = n > 0 ? sum / n : 0.0;
    }
    return pr;
}

double Weight(const Problem& pr, int i)
{
    if (pr.sigma == nullptr) return 1.0;
    const double s = pr.sigma[i];
    // Weighting is 1/σ², so a σ of 0 gives an infinite weight.
    return 1.0 / (s * s);
}

// The model's value at point i and its derivatives with respect to a, b, c, d, e.
double Model(const Problem& pr, const Vector& q, double x, Vector& J)
{
    const double a = q[0], b = q[1], c = q[2], d = q[3];
    const double E = std::exp(GaussExponent(x, b, c));
    const double dx = x - c;
    double f = E * a + d;
    // The slope term is added after the Gaussian and d, in the order the header gives.
    if (pr.linear) f = f + q[4] * (x - pr.centre);
    // With E = exp(exponent), ∂f/∂b = a·(x−c)²/b³·E and ∂f/∂c = a·(x−c)/b²·E. e's entry x − m is
    // filled even for a constant baseline; there NormalEquations replaces e's row with the
    // identity.
    J = {E, dx * a * dx / b / b / b * E, dx * a / b / b * E, 1.0, x - pr.centre};
    return f;
}

// The weighted sum of squared residuals, and the normal equations N·s = g of the free
// parameters (a fixed parameter's row and column those of the identity, its right-hand
// side 0, so its step is 0).
double NormalEquations(const Problem& pr, const Vector& q, Matrix& N, Vector& g)
{
    // Both outputs are cleared first because the loop only accumulates into them.
    N = Matrix{};
    g = Vector{};
    double sum = 0.0;
    for (int i = 0; i < pr.count; ++i) {
        const DataPoint& p = pr.points[i];
        if (p.y == 0.0) continue;
        Vector J;
        const double r = Model(pr, q, p.x, J) - p.y;
        const double w = Weight(pr, i);
        const double wr = w * r;
        sum = sum + wr * r;
        for (int j = 0; j < K; ++j) {
            // Since r = f − y, g accumulates −JᵀWr, so N·s = g gives the Gauss–Newton step toward
            // lower Σwr².
            g[j] = g[j] - J[j] * wr;
            const double wj = w * J[j];
            // Only the upper triangle is summed; the loop below mirrors it into the lower one.
            for (int k = j; k < K; ++k) N[j][k] = wj * J[k] + N[j][k];
        }
    }
    for (int j = 0; j < K; ++j) {
        for (int k = 0; k < j; ++k) N[j][k] = N[k][j];
    }
    for (int j = 0; j < K; ++j) {
        if (pr.free[j]) continue;
        // Row and column are both cleared, so the fixed parameter's step cannot couple into the
        // free ones through N.
        for (int k = 0; k < K; ++k) N[j][k] = N[k][j] = 0.0;
        N[j][j] = 1.0;
        g[j] = 0.0;
    }
    // The sum is taken at q before the step. The first call's value becomes the run's startSum.
    return sum;
}

// The same objective as NormalEquations without derivatives, used for the end-against-start check.
double WeightedSum(const Problem& pr, const Vector& q)
{
    double sum = 0.0;
    for (int i = 0; i < pr.count; ++i) {
        const DataPoint& p = pr.points[i];
        if (p.y == 0.0) continue;
        Vector J;
        const double r = Model(pr, q, p.x, J) - p.y;
        sum = sum + Weight(pr, i) * r * r;
    }
    return sum;
}

// Elimination in the natural row order without pivot search, as the plain fit solves:
// a zero pivot gives values that are not finite, which the end's check catches.
void Solve(Matrix N, Vector g, Vector& s)
{
    for (int k = 0; k < K - 1; ++k) {
        const double p = N[k][k];
        // Each pivot row is divided by its pivot, so back substitution below needs no division
        // except for the last unknown.
        for (int j = k + 1; j < K; ++j) N[k][j] = N[k][j] / p;
        g[k] = g[k] / p;
        for (int i = k + 1; i < K; ++i) {
            const double f = N[i][k];
            for (int j = k + 1; j < K; ++j) N[i][j] = N[i][j] - f * N[k][j];
            g[i] = g[i] - f * g[k];
        }
    }
    s[K - 1] = g[K - 1] / N[K - 1][K - 1];
    for (int k = K - 2; k >= 0; --k) {
        double v = g[k];
        for (int j = k + 1; j < K; ++j) v = v - N[k][j] * s[j];
        s[k] = v;
    }
}

// The statistics at q, as the header describes them.
void Statistics(const Problem& pr, const Vector& q, FitSummary& summary)
{
    FitStatistics& st = summary.m_statistics;
    st = FitStatistics();
    const bool weighted = pr.sigma != nullptr;
    // Sums in long double, from each point's double residual and derivatives.
    using LongMatrix = std::array<std::array<long double, K>, K>;
    LongMatrix M{};
    std::array<long double, K> G{};
    // ssr is unweighted and chi is weighted; the two are equal when there are no weights.
    long double ssr = 0.0L, chi = 0.0L, sw = 0.0L, swy = 0.0L, swyy = 0.0L;
    int n = 0;
    bool finite = true;
    for (int i = 0; i < pr.count; ++i) {
        const DataPoint& p = pr.points[i];
        if (p.y == 0.0) continue;
        ++n;
        Vector J;
        const double r = Model(pr, q, p.x, J) - p.y;
        const double w = Weight(pr, i);
        // Finiteness of every derivative and residual is gathered here, so a non-finite point
        // makes the statistics unavailable rather than wrong.
        for (double v : J) finite = finite && std::isfinite(v);
        finite = finite && std::isfinite(r);
        ssr += static_cast<long double>(r) * r;
        chi += static_cast<long double>(w) * r * r;
        sw += w;
        swy += static_cast<long double>(w) * p.y;
        swyy += static_cast<long double>(w) * p.y * p.y;
        for (int j = 0; j < K; ++j) {
            G[j] += static_cast<long double>(w) * J[j] * r;
            for (int k = j; k < K; ++k) M[j][k] += static_cast<long double>(w) * J[j] * J[k];
        }
    }
    st.m_pointCount = n;
    st.m_degreesOfFreedom = n - pr.freeCount;
    st.m_sumOfSquares = static_cast<double>(ssr);
    const double a = q[0], absB = std::fabs(q[1]);
    // FWHM = 2√(2 ln 2)·|b| and area = a·|b|·√(2π), the Gaussian's width at half maximum and its
    // integral.
    st.m_fwhm = 2.3548200450309493 * absB;
    st.m_area = a * absB * 2.5066282746310002;
    const double weightedSum = static_cast<double>(chi);
    // χ² is reported only with weights; unweighted, chi is just the SSR already stored above.
    if (weighted) summary.m_chiSquare = weightedSum;
    // Σ w(y − ȳ)² = Σwy² − (Σwy)²/Σw.
    const long double spread = sw > 0.0L ? swyy - swy * swy / sw : 0.0L;
    // R² is set only for a positive spread. Without weights w = 1, so this is 1 − SSR/Σ(y − ȳ)².
    if (spread > 0.0L) st.m_rSquared = static_cast<double>(1.0L - chi / spread);

    for (double v : q) finite = finite && std::isfinite(v);
    if (!finite || !std::isfinite(weightedSum)) {
        st.m_unavailable = StatsUnavailable::NotFinite;
        return;
    }
    // After this check dof ≥ 1, so the division below is defined. For example, n = 10, 4 free and
    // a sum of 12 give a variance of 2.
    if (n <= pr.freeCount) {
        st.m_unavailable = StatsUnavailable::TooFewPoints;
        return;
    }
    const double dof = st.m_degreesOfFreedom;
    const double variance = weightedSum / dof;
    st.m_residualVariance = variance;
    if (weighted) summary.m_chiSquareProbability = ChiSquareSurvival(weightedSum, dof);

    // The information matrix of the free parameters (the identity in a fixed one's row
    // and column): JᵀWJ/s² without weights, JᵀWJ with them; and the objective's gradient
    // (SSR/(2s²) or χ²/2).
    const double scale = weighted ? 1.0 : variance;
    LikMatrix<K> F{};
    LikVector<K> g{};
    for (int j = 0; j < K; ++j) {
        for (int k = j; k < K; ++k) {
            F[j][k] = F[k][j] = pr.free[j] && pr.free[k] ? static_cast<double>(M[j][k]) / scale
                                                         : (j == k ? 1.0 : 0.0);
        }
        g[j] = pr.free[j] ? static_cast<double>(G[j]) / scale : 0.0;
    }
    // An unweighted perfect fit has scale 0, which would make g and F 0/0. The gradient is
    // therefore set to 0 directly, and F is rebuilt unscaled below.
    if (weightedSum == 0.0) {
        st.m_gradient = 0.0;
    } else {
        const double gradient = ScaledGradient<K>(g, F);
        if (std::isfinite(gradient)) st.m_gradient = gradient;
    }
    if (!(variance > 0.0) && !weighted) {
        // A perfect fit: the covariance is 0, but JᵀJ must still determine the parameters.
        for (int j = 0; j < K; ++j) {
            for (int k = j; k < K; ++k) {
                F[j][k] = F[k][j] = pr.free[j] && pr.free[k] ? static_cast<double>(M[j][k])
                                                             : (j == k ? 1.0 : 0.0);
            }
        }
    }
    LikMatrix<K> C{};
    if (const auto reason = InvertInformation<K>(F, C)) {
        st.m_unavailable = *reason;
        return;
    }
    if (!(variance > 0.0) && !weighted) {
        // A zero residual variance gives a zero covariance, but the inversion above still reports
        // a singular JᵀJ as unavailable.
        for (auto& row : C) row.fill(0.0);
    }
    for (int j = 0; j < K; ++j) {
        for (int k = 0; k < K; ++k) {
            if (!pr.free[j] || !pr.free[k]) C[j][k] = 0.0;
        }
    }
    ParamMatrix covariance{};
    // Only a, b, c and d go into the Gaussian's uncertainty; e's entries are reported through the
    // slope summary.
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) covariance[j][k] = C[j][k];
    }
    GaussParams param{q[0], q[1], q[2], q[3]};
    std::optional<ParamUncertainty> u = UncertaintyOfCovariance(covariance, param);
    if (!u) {
        st.m_unavailable = StatsUnavailable::NotFinite;
        return;
    }
    // A fixed parameter has no correlation with anything.
    const double none = std::numeric_limits<double>::quiet_NaN();
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            // Diagonal entries are kept, so a fixed parameter's self-correlation is left as
            // UncertaintyOfCovariance gives it.
            if (j != k && (!pr.free[j] || !pr.free[k])) u->m_correlation[j][k] = none;
        }
    }
    st.m_uncertainty = u;
    // m_slope is set by RunGeneralLeastSquares only for a linear baseline, so slope statistics
    // exist only then.
    if (summary.m_slope) {
        SlopeSummary& slope = *summary.m_slope;
        slope.error = std::sqrt(C[4][4]);
        for (int k = 0; k < K; ++k) {
            slope.covariance[k] = C[4][k];
            const double other = std::sqrt(C[k][k]);
            slope.correlation[k] = k == 4 ? 1.0 : C[4][k] / (*slope.error * other);
            // A fixed partner has C[k][k] = 0, which makes the ratio above undefined; it is
            // overwritten with not-a-number here.
            if (k != 4 && (!pr.free[4] || !pr.free[k])) slope.correlation[k] = none;
        }
        slope.hasCovariance = true;
    }
}

}  // namespace

bool NeedsGeneralLeastSquares(const FitWorkspace& ws)
{
    const bool fixed = std::any_of(ws.m_fixed.begin(), ws.m_fixed.end(), [](bool f) { return f; });
    // Any one of weights, a fixed parameter or a linear baseline is enough.
    return !ws.m_sigma.empty() || fixed || ws.m_linearBaseline;
}

double CurveValue(const FitWorkspace& ws, double x)
{
    const double y = GaussModel(x, ws.m_param);
    if (!ws.m_linearBaseline) return y;
    // m_slope and m_slopeCentre are written by RunGeneralLeastSquares, and both are 0 after a
    // constant-baseline fit.
    return y + ws.m_slope * (x - ws.m_slopeCentre);
}

Status RunGeneralLeastSquares(FitWorkspace& ws, const FitProgress& progress, FitSummary& summary)
{
    const FittedSpan span = FittedPoints(ws);
    if (span.count > kPointLimit) return Status::TooMuch(kPointLimit);
    const Problem pr = MakeProblem(ws, span);

    Vector q{ws.m_initParam[0], ws.m_initParam[1], ws.m_initParam[2], ws.m_initParam[3],
             pr.linear ? ws.m_initSlope : 0.0};
    const int limit = ws.m_iterLimit;
    // The progress text shows e's line only when e is fitted.
    const int shown = pr.linear ? 5 : 4;
    int n = 0;
    bool converged = false;
    double startSum = 0.0;
    std::int64_t evaluations = 0;
    while (n < limit && !converged) {
        Matrix N;
        Vector g, s{};
        const double sum = NormalEquations(pr, q, N, g);
        ++evaluations;
        Solve(N, g, s);
        // startSum is the weighted sum at the initial parameters, before any step is applied.
        if (n == 0) startSum = sum;
        Vector percent{};
        for (int k = 0; k < K; ++k) {
            if (!pr.free[k]) continue;
            q[k] = s[k] + q[k];
            // The change is taken relative to the new value. For example, a step of 0.05 on a
            // value of 100 is 0.05 %.
            percent[k] = std::fabs(s[k] / q[k] * 100.0);
        }
        converged = true;
        for (int k = 0; k < K; ++k) {
            // Every free parameter must change by less than m_convPercent; a fixed one keeps 0 and
            // never blocks convergence.
            if (percent[k] >= ws.m_convPercent) converged = false;
        }
        if (progress)
            progress(ProgressLines(n + 1, limit, kNames, q.data(), percent.data(), shown));
        // n counts the converging iteration too, so it equals the number of progress texts.
        ++n;
    }

    for (int k = 0; k < 4; ++k) ws.m_param[k] = q[k];
    ws.m_slope = pr.linear ? q[4] : 0.0;
    ws.m_slopeCentre = pr.linear ? pr.centre : 0.0;
    summary.m_iterations = n;
    summary.m_weighted = pr.sigma != nullptr;
    if (pr.linear) {
        SlopeSummary slope;
        slope.value = q[4];
        slope.start = ws.m_initSlope;
        slope.centre = pr.centre;
        summary.m_slope = slope;
    }

    Status status = Status::Ok();
    bool finite = true;
    for (double v : q) finite = finite && std::isfinite(v);
    if (!finite) {
        status = Status::Error(StatusCode::Diverged);
    } else if (n >= limit) {
        status = Status::Error(StatusCode::LimitReached);
    } else {
        double dataSum = 0.0;
        for (int i = 0; i < pr.count; ++i) {
            const double y = pr.points[i].y;
            if (y != 0.0) dataSum = dataSum + Weight(pr, i) * y * y;
        }
        // WeightedSum is a further evaluation of the model over all points, so it is counted.
        ++evaluations;
        if (FitEndsWorse(startSum, WeightedSum(pr, q), dataSum)) {
            status = Status::Error(StatusCode::Diverged);
        }
    }
    summary.m_evaluations = evaluations;
    // Statistics runs after m_slope is set, so it can fill the slope's error and covariance.
    Statistics(pr, q, summary);
    summary.m_termination = TerminationOfStatus(status);
    // The difference is the span's points with y == 0, since Statistics counts only the others.
    summary.m_pointsLeftOut = span.count - summary.m_statistics.m_pointCount;
    return status;
}

double ChiSquareSurvival(double chiSquare, double dof)
{
    // Written as negated comparisons, so a not-a-number argument also returns not-a-number.
    if (!(dof > 0.0) || !(chiSquare >= 0.0)) return std::nan("");
    if (std::isinf(chiSquare)) return 0.0;
    const double a = dof / 2.0, x = chiSquare / 2.0;
    // Also avoids log(0) below.
    if (x == 0.0) return 1.0;
    // log(xᵃ·e⁻ˣ/Γ(a)) is the prefix shared by both branches; forming it in logs avoids overflow
    // for large dof.
    const double logPrefix = a * std::log(x) - x - std::lgamma(a);
    if (x < a + 1.0) {
        // P(a, x) by its series; Q = 1 − P.
        double term = 1.0 / a, sum = term;
        for (int k = 1; k < 100000; ++k) {
            term *= x / (a + k);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * 1e-17) break;
        }
        // For example, dof = 2 and χ² = 2 give a = 1 and x = 1 < 2. The series sum is e − 1 and
        // the prefix is e⁻¹, so Q = 1 − (1 − e⁻¹) = e⁻¹ ≈ 0.368.
        return 1.0 - sum * std::exp(logPrefix);
    }
    // Q(a, x) by its continued fraction (modified Lentz).
    constexpr double tiny = 1e-300;
    double b = x + 1.0 - a, c = 1.0 / tiny, d = 1.0 / b, h = d;
    for (int i = 1; i < 100000; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        // The tiny floor keeps d and c away from 0, so the reciprocals and divisions stay finite.
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < 1e-16) break;
    }
    return std::exp(logPrefix) * h;
}
