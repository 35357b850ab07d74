// The safeguarded Newton iteration that the likelihood fits share, and the small
// symmetric matrices it works with.
//
// A likelihood is not a sum of squares, so the plain Gauss–Newton step of the least-
// squares fit has no guarantee here. Each iteration takes the Newton step of the
// negative log-likelihood when its Hessian (the observed information) is positive
// definite, else the step of a fallback matrix that always is (the expected information,
// or the outer products of the per-observation gradients), damped as Levenberg and
// Marquardt do until it can be solved; the step is then halved until the negative log-
// likelihood does not increase (a backtracking line search).
//
// A small step is not yet an optimum: a step halved forty times passes any per-cent
// rule. So the fit is converged only where the least-squares fit's per-cent rule holds
// (every change below convPercent per cent of its new value) and the point is a
// maximum of the likelihood: its scaled gradient (ScaledGradient) at most
// kStationaryGradient and its Hessian positive definite. While the per-cent rule holds
// elsewhere the iteration goes on. It stops without success where no step lowers
// −log L any more (Stalled), where the curve has no peak inside the data (NoPeak), or at
// the limit.
#pragma once

#include "FitStatistics.h"
#include "FitSummary.h"
#include "GaussFit.h"
#include "Status.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

template <int K>
using LikVector = std::array<double, K>;
template <int K>
using LikMatrix = std::array<std::array<double, K>, K>;

// Halvings of one step before it counts as no step: 2⁻⁶⁰ is below the rounding of any
// parameter.
constexpr int kMaxStepHalvings = 60;

// Solves M·s = r for a symmetric M (both triangles filled) by Cholesky factorization;
// false, leaving s unspecified, when M is not positive definite or not finite.
template <int K>
bool SolveSymmetric(const LikMatrix<K>& M, const LikVector<K>& r, LikVector<K>& s)
{
    LikMatrix<K> L{};
    for (int j = 0; j < K; ++j) {
        double pivot = M[j][j];
        for (int k = 0; k < j; ++k) pivot -= L[j][k] * L[j][k];
        if (!(pivot > 0.0) || !std::isfinite(pivot)) return false;
        L[j][j] = std::sqrt(pivot);
        for (int i = j + 1; i < K; ++i) {
            double v = M[i][j];
            for (int k = 0; k < j; ++k) v -= L[i][k] * L[j][k];
            L[i][j] = v / L[j][j];
        }
    }
    LikVector<K> y{};
    for (int i = 0; i < K; ++i) {
        double v = r[i];
        for (int k = 0; k < i; ++k) v -= L[i][k] * y[k];
        y[i] = v / L[i][i];
    }
    for (int i = K - 1; i >= 0; --i) {
        double v = y[i];
        for (int k = i + 1; k < K; ++k) v -= L[k][i] * s[k];
        s[i] = v / L[i][i];
    }
    for (double v : s) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// The step −H⁻¹·g, or, where H is not positive definite, −(F + λ·diag F)⁻¹·g for the
// smallest λ in 0, 10⁻⁸, 10⁻⁶, … 10⁸ that can be solved (a zero diagonal entry of F,
// a parameter that changes nothing, is taken as 1). Steepest descent when none can.
template <int K>
LikVector<K> NewtonStep(const LikVector<K>& g, const LikMatrix<K>& H, const LikMatrix<K>& F)
{
    LikVector<K> minusG;
    for (int k = 0; k < K; ++k) minusG[k] = -g[k];
    LikVector<K> s{};
    if (SolveSymmetric<K>(H, minusG, s)) return s;
    for (double lambda = 0.0; lambda <= 1e8; lambda = lambda == 0.0 ? 1e-8 : lambda * 100.0) {
        LikMatrix<K> M = F;
        for (int k = 0; k < K; ++k) {
            const double diagonal = F[k][k] > 0.0 ? F[k][k] : 1.0;
            M[k][k] = diagonal + lambda * diagonal;
        }
        if (SolveSymmetric<K>(M, minusG, s)) return s;
    }
    return minusG;
}

// The inverse of a symmetric matrix that should be positive definite (the observed
// information at an optimum), in long double after scaling to a unit diagonal. The
// reasons are those of FactorNormalMatrix: NotFinite, Singular (a pivot of the scaled
// matrix at most 2⁻⁴³), NotPositiveDefinite.
template <int K>
std::optional<StatsUnavailable> InvertInformation(const LikMatrix<K>& M, LikMatrix<K>& inverse)
{
    using Long = std::array<std::array<long double, K>, K>;
    constexpr long double kTolerance = 0x1p-43L;
    std::array<long double, K> D{};
    for (int j = 0; j < K; ++j) {
        for (int k = 0; k < K; ++k) {
            if (!std::isfinite(M[j][k])) return StatsUnavailable::NotFinite;
        }
        if (M[j][j] == 0.0) return StatsUnavailable::Singular;
        if (M[j][j] < 0.0) return StatsUnavailable::NotPositiveDefinite;
        D[j] = 1.0L / std::sqrt(static_cast<long double>(M[j][j]));
    }
    Long L{};
    for (int j = 0; j < K; ++j) {
        long double pivot = M[j][j] * D[j] * D[j];
        for (int k = 0; k < j; ++k) pivot -= L[j][k] * L[j][k];
        if (pivot < -kTolerance) return StatsUnavailable::NotPositiveDefinite;
        if (pivot <= kTolerance) return StatsUnavailable::Singular;
        L[j][j] = std::sqrt(pivot);
        for (int i = j + 1; i < K; ++i) {
            long double v = M[i][j] * D[i] * D[j];
            for (int k = 0; k < j; ++k) v -= L[i][k] * L[j][k];
            L[i][j] = v / L[j][j];
        }
    }
    // W = L⁻¹, lower triangular; (D·M·D)⁻¹ = WᵀW.
    Long W{};
    for (int j = 0; j < K; ++j) {
        W[j][j] = 1.0L / L[j][j];
        for (int i = j + 1; i < K; ++i) {
            long double v = 0.0L;
            for (int k = j; k < i; ++k) v -= L[i][k] * W[k][j];
            W[i][j] = v / L[i][i];
        }
    }
    for (int j = 0; j < K; ++j) {
        for (int k = 0; k < K; ++k) {
            long double v = 0.0L;
            for (int i = j > k ? j : k; i < K; ++i) v += W[i][j] * W[i][k];
            inverse[j][k] = static_cast<double>(v * D[j] * D[k]);
            if (!std::isfinite(inverse[j][k])) return StatsUnavailable::NotFinite;
        }
    }
    return std::nullopt;
}

// The largest |g_k|·√((F⁻¹)_kk): by how much the objective changes, to first order, when
// parameter k moves by its standard error. Near 0 at an optimum whatever the units of
// the data, and at least the distance to the optimum of the local quadratic model, in
// standard errors, divided by K. Where F cannot be inverted, each component is scaled by
// 1/√F_kk instead (its standard error were the others fixed), and a parameter that
// changes nothing (F_kk = 0, and then g_k = 0) adds 0. Not a number or +∞ when g is not
// finite.
template <int K>
double ScaledGradient(const LikVector<K>& g, const LikMatrix<K>& F)
{
    LikMatrix<K> inverse{};
    const bool inverted = !InvertInformation<K>(F, inverse).has_value();
    double largest = 0.0;
    for (int k = 0; k < K; ++k) {
        if (g[k] == 0.0) continue;
        double scale = std::numeric_limits<double>::infinity();
        if (inverted) {
            scale = std::sqrt(inverse[k][k]);
        } else if (F[k][k] > 0.0) {
            scale = 1.0 / std::sqrt(F[k][k]);
        }
        const double z = std::fabs(g[k]) * scale;
        if (!(z <= largest)) largest = z;  // a not-a-number z is kept
    }
    return largest;
}

// Whether a curve of width |b| centred at c has its peak inside data spanning
// [xMin, xMax]: no wider than the span, centred no further than one width beyond either
// end. A wider curve is only the top of a bump the data cannot tell from a parabola,
// whose width the likelihood lets run off along a ridge.
inline bool PeakInsideData(double b, double c, double xMin, double xMax)
{
    const double width = std::fabs(b);
    return width <= xMax - xMin && c >= xMin - width && c <= xMax + width;
}

// An objective with some of its parameters held where they are: their gradient is 0
// and their rows and columns of the Hessian and of the fallback matrix are those of the
// identity, so the Newton step leaves them, the scaled gradient passes over them, and
// the Hessian is positive definite exactly when the free parameters' part of it is.
template <int K, class Objective>
class HeldObjective {
public:
    HeldObjective(const Objective& objective, const std::array<bool, K>& held)
        : m_objective(objective), m_held(held)
    {
    }
    double Value(const LikVector<K>& p) const { return m_objective.Value(p); }
    void Derivatives(const LikVector<K>& p, LikVector<K>& g, LikMatrix<K>& H, LikMatrix<K>& F) const
    {
        m_objective.Derivatives(p, g, H, F);
        for (int j = 0; j < K; ++j) {
            if (!m_held[j]) continue;
            g[j] = 0.0;
            for (int k = 0; k < K; ++k) H[j][k] = H[k][j] = F[j][k] = F[k][j] = 0.0;
            H[j][j] = F[j][j] = 1.0;
        }
    }
    bool PeakInData(const LikVector<K>& p) const { return m_objective.PeakInData(p); }

private:
    const Objective& m_objective;
    std::array<bool, K> m_held;
};

// The covariance of the free parameters from the inverse of a held objective's matrix:
// a held parameter has no variance and no covariance.
template <int K>
void ClearHeld(const std::array<bool, K>& held, LikMatrix<K>& covariance)
{
    for (int j = 0; j < K; ++j) {
        for (int k = 0; k < K; ++k) {
            if (held[j] || held[k]) covariance[j][k] = 0.0;
        }
    }
}

template <int K>
int FreeCount(const std::array<bool, K>& held)
{
    int free = 0;
    for (bool h : held) free += h ? 0 : 1;
    return free;
}

// How a likelihood iteration ended: the reason, what it cost, and the derivatives at the
// last iterate (for its covariance), with the scaled gradient formed from them.
template <int K>
struct LikelihoodEnd {
    FitTermination termination = FitTermination::Limit;
    int iterations = 0;
    std::int64_t evaluations = 0;
    double gradient = 0.0;
    bool derived = false;  // whether g, H and F below hold the last iterate's
    LikVector<K> g{};
    LikMatrix<K> H{};
    LikMatrix<K> F{};
};

// The iteration. Objective provides, for a parameter vector p:
//   double Value(const LikVector<K>& p) const: the negative log-likelihood up to a
//     constant, +∞ where p lies outside the model's domain;
//   void Derivatives(const LikVector<K>& p, LikVector<K>& gradient, LikMatrix<K>& hessian,
//     LikMatrix<K>& fallback) const: its gradient, its Hessian and the fallback matrix
//     (the information matrix, positive semidefinite), added to zeros;
//   bool PeakInData(const LikVector<K>& p) const: whether p's curve has a peak inside
//     the data (PeakInsideData).
// TextOf(iteration, limit, param, percent) makes the progress text of an iteration.
// Starts from `param` and leaves the last iterate there; `iterations` counts the
// progress texts. Converged only as the header says (at a maximum where no step lowers
// −log L any more, the per-cent rule is taken as met: the point is the optimum to within
// rounding), and only before the limit (a fit
// that converges in the iteration whose number equals the limit ends at the limit, as
// the least-squares fit does). Diverged: the start or the end is not finite (a start
// outside the domain runs no iteration). NoPeak wins over Stalled and Limit: it says
// what the last curve is, whatever stopped the iteration.
template <int K, class Objective, class TextOf>
LikelihoodEnd<K> IterateLikelihood(const Objective& objective, LikVector<K>& param, int limit,
                                   double convPercent, const FitProgress& progress,
                                   const TextOf& textOf)
{
    LikelihoodEnd<K> end;
    auto derive = [&] {
        end.g = LikVector<K>{};
        end.H = LikMatrix<K>{};
        end.F = LikMatrix<K>{};
        objective.Derivatives(param, end.g, end.H, end.F);
        ++end.evaluations;
        end.derived = true;
    };
    // A maximum: a small scaled gradient and a Hessian that can be inverted. A singular
    // Hessian there is a flat direction, a peak that the data do not determine.
    auto stationary = [&] { return ScaledGradient<K>(end.g, end.F) <= kStationaryGradient; };
    auto hessianReason = [&] {
        LikMatrix<K> inverse{};
        return InvertInformation<K>(end.H, inverse);
    };

    double value = objective.Value(param);
    ++end.evaluations;
    if (limit > 0 && !std::isfinite(value)) {
        end.termination = FitTermination::Diverged;
        return end;
    }
    if (limit > 0) derive();
    bool percentMet = false;
    bool progressed = true;
    while (end.iterations < limit) {
        const LikVector<K> full = NewtonStep<K>(end.g, end.H, end.F);

        LikVector<K> trial = param;
        bool accepted = false;
        double factor = 1.0;
        for (int h = 0; h <= kMaxStepHalvings; ++h, factor *= 0.5) {
            LikVector<K> candidate;
            for (int k = 0; k < K; ++k) candidate[k] = param[k] + factor * full[k];
            const double v = objective.Value(candidate);
            ++end.evaluations;
            if (v <= value) {
                progressed = v < value;
                trial = candidate;
                value = v;
                accepted = true;
                break;
            }
        }
        if (!accepted) progressed = false;
        LikVector<K> percent;
        bool moved = false;
        for (int k = 0; k < K; ++k) {
            const double step = trial[k] - param[k];
            moved = moved || step != 0.0;
            param[k] = trial[k];
            // A parameter that did not move (a held one) changed by 0 %, even at 0.
            percent[k] = step == 0.0 ? 0.0 : std::fabs(step / param[k] * 100.0);
        }
        percentMet = true;
        for (int k = 0; k < K; ++k) {
            if (percent[k] >= convPercent) percentMet = false;
        }
        if (progress) progress(textOf(end.iterations + 1, limit, param, percent));
        ++end.iterations;
        if (moved) derive();
        // No step lowers −log L: nothing more can be had here, optimum or not.
        if (!progressed) break;
        if (percentMet && stationary()) {
            const auto reason = hessianReason();
            if (!reason || *reason == StatsUnavailable::Singular) break;
        }
        if (percentMet && !objective.PeakInData(param)) break;
    }

    end.gradient = ScaledGradient<K>(end.g, end.F);
    bool finite = std::isfinite(value);
    for (double v : param) finite = finite && std::isfinite(v);
    if (!finite) {
        end.termination = FitTermination::Diverged;
        return end;
    }
    if (end.iterations == 0) {
        end.termination = FitTermination::Limit;
        return end;
    }
    const auto reason = hessianReason();
    if (!objective.PeakInData(param) ||
        (stationary() && reason && *reason == StatsUnavailable::Singular)) {
        end.termination = FitTermination::NoPeak;
    } else if ((percentMet || !progressed) && stationary() && !reason) {
        // Where no step lowers −log L at a maximum, the point is the optimum to within
        // rounding, however small a per-cent change was asked for.
        end.termination = end.iterations < limit ? FitTermination::Converged
                                                 : FitTermination::Limit;
    } else if (!progressed) {
        end.termination = FitTermination::Stalled;
    } else {
        end.termination = FitTermination::Limit;
    }
    return end;
}
