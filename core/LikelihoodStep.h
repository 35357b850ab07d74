// The safeguarded Newton iteration that the likelihood fits share, and the small
// symmetric matrices it works with.
//
// A likelihood is not a sum of squares, so the plain Gauss–Newton step of the least-
// squares fit has no guarantee here. Each iteration takes the Newton step of the
// negative log-likelihood when its Hessian (the observed information) is positive
// definite, else the step of a fallback matrix that always is (the expected information,
// or the outer products of the per-observation gradients), damped as Levenberg and
// Marquardt do until it can be solved; the step is then halved until the negative log-
// likelihood does not increase. A step that no halving makes acceptable is no step at
// all: the iterate is at the optimum to within rounding, and its changes are 0.
// The stopping rule is the least-squares fit's: every parameter's change is below
// convPercent per cent of its new value (a not-a-number percentage passes, an infinite
// one fails), and the iteration limit ends the loop as there.
#pragma once

#include "FitStatistics.h"
#include "GaussFit.h"
#include "Status.h"

#include <array>
#include <cmath>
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

// The iteration. Objective provides, for a parameter vector p:
//   double Value(const LikVector<K>& p) const: the negative log-likelihood up to a
//     constant, +∞ where p lies outside the model's domain;
//   void Derivatives(const LikVector<K>& p, LikVector<K>& gradient, LikMatrix<K>& hessian,
//     LikMatrix<K>& fallback) const: its gradient, its Hessian and the fallback matrix.
// TextOf(iteration, limit, param, percent) makes the progress text of an iteration.
// Starts from `param` and leaves the last iterate there; `iterations` counts the
// progress texts. Ok: converged before the limit; LimitReached: not, or a limit ≤ 0;
// Diverged: the start or the end is not finite (a start outside the domain runs no
// iteration).
template <int K, class Objective, class TextOf>
Status IterateLikelihood(const Objective& objective, LikVector<K>& param, int limit,
                         double convPercent, const FitProgress& progress, const TextOf& textOf,
                         int& iterations)
{
    iterations = 0;
    double value = objective.Value(param);
    if (limit > 0 && !std::isfinite(value)) return Status::Error(StatusCode::Diverged);
    bool converged = false;
    while (iterations < limit && !converged) {
        LikVector<K> g{};
        LikMatrix<K> H{}, F{};
        objective.Derivatives(param, g, H, F);
        const LikVector<K> full = NewtonStep<K>(g, H, F);

        LikVector<K> step{};
        LikVector<K> trial = param;
        double factor = 1.0;
        for (int h = 0; h <= kMaxStepHalvings; ++h, factor *= 0.5) {
            LikVector<K> candidate;
            for (int k = 0; k < K; ++k) candidate[k] = param[k] + factor * full[k];
            const double v = objective.Value(candidate);
            if (v <= value) {
                trial = candidate;
                value = v;
                break;
            }
        }
        LikVector<K> percent;
        for (int k = 0; k < K; ++k) {
            step[k] = trial[k] - param[k];
            param[k] = trial[k];
            percent[k] = std::fabs(step[k] / param[k] * 100.0);
        }
        converged = true;
        for (int k = 0; k < K; ++k) {
            if (percent[k] >= convPercent) converged = false;
        }
        if (progress) progress(textOf(iterations + 1, limit, param, percent));
        ++iterations;
    }
    for (double v : param) {
        if (!std::isfinite(v)) return Status::Error(StatusCode::Diverged);
    }
    if (iterations >= limit) return Status::Error(StatusCode::LimitReached);
    if (!std::isfinite(value)) return Status::Error(StatusCode::Diverged);
    return Status::Ok();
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
