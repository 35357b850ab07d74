// The extended unbinned maximum-likelihood fit of raw samples.
//
// The samples x₁ … xₙ, lying in [min, max] (their own smallest and largest), are taken
// as a Poisson process of intensity
//   λ(x) = s·N(x; c, b)/Z + B/(max − min),
// a Gaussian peak of centre c and width |b| cut to [min, max] (Z is its mass there)
// holding s samples on average, on a flat background holding B: their number n is
// Poisson too, so the yields' errors hold its fluctuation. The fit minimises
//   −log L = (s + B) − Σ ln λ(xᵢ)
// (the constant ln n! dropped) over (s, B, c, b) with the safeguarded Newton iteration
// of LikelihoodStep.h (the fallback matrix is the sum of the outer products of the
// per-sample gradients of ln λ) and stops by the per-cent rule on s, B, c and b. The
// domain is every λ(xᵢ) > 0: a yield may go below 0 where the other keeps λ positive.
// No bin enters the fit: s, B, c and b do not depend on the bin count.
//
// The curve drawn over the workspace's histogram of N bins of width w = (max − min)/N is
//   a = s·w/(Z·|b|·√(2π)),   d = B·w/(max − min),
// with b and c as fitted: a and d scale with w. m_param holds that a, b, c, d at the
// end of the fit; their errors are propagated from the covariance of s, B, c, b, as are
// that of the fraction s/(s + B).
//
// The start is m_initParam read as such a curve: s = a·Z·|b|·√(2π)/w (the peak's
// samples), B = d·(max − min)/w (the background's), each raised to at least 1 % of n.
// A start without a likelihood (b = 0, a value not finite) ends as Diverged without an
// iteration.
//
// The progress text of each iteration has the form of RunFit's, with the parameters
// that are iterated, in this order:
//   計算回数 n/limit
//   変数<TAB>収束判定(％)
//   s=<s><TAB><per cent>
//   B=<B><TAB><per cent>
//   c=<c><TAB><per cent>
//   b=<b><TAB><per cent>
// every number in the %le form of FormatLe.
#pragma once

#include "FitObjective.h"
#include "FitSummary.h"
#include "FitWorkspace.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

using UnbinnedParams = std::array<double, 4>;  // s, B, c, b

// The samples' range [xMin, xMax].
struct UnbinnedRange {
    double xMin = 0.0;
    double xMax = 0.0;
};

// The Gaussian's mass Z in [xMin, xMax] and its derivatives with respect to c and to the
// width σ = |b|. With α = (xMin − c)/σ, β = (xMax − c)/σ and φ the standard normal
// density: Z = Φ(β) − Φ(α) (NormalProbability: from the tail where both limits lie, so
// that a peak far outside the range keeps its digits).
struct PeakMass {
    double Z, Zc, Zs, Zcc, Zcs, Zss;
};
PeakMass PeakMassOf(double c, double s, UnbinnedRange range);

// (s + B) − Σ ln λ(xᵢ); +∞ for b = 0, a value not finite, or some λ(xᵢ) ≤ 0.
double UnbinnedNegLogLikelihood(const double* samples, int count, UnbinnedRange range,
                                const UnbinnedParams& p);

// The a, b, c, d of the curve over bins of width `width`.
GaussParams UnbinnedCurve(const UnbinnedParams& p, double width, UnbinnedRange range);

// The progress text of one iteration (the form above).
std::string UnbinnedProgressText(int iteration, int limit, const UnbinnedParams& param,
                                 const UnbinnedParams& percent);

// The fit (see RunMethodFit): SamplesOnly, SamplesAllEqual, then the iteration from
// m_initParam, writing m_param and filling `summary` (the yields, the fraction and
// their errors among it). A curve whose a or d is not finite ends as Diverged.
Status RunUnbinnedFit(FitWorkspace& ws, const FitProgress& progress, FitSummary& summary);

// −log L of the samples (UnbinnedNegLogLikelihood) as a FitObjective over s, B, c, b.
std::unique_ptr<FitObjective> MakeUnbinnedObjective(std::vector<double> samples,
                                                    UnbinnedRange range);
