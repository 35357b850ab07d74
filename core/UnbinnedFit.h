// The unbinned maximum-likelihood fit of raw samples.
//
// The samples x₁ … xₙ, lying in [min, max] (their own smallest and largest), are taken
// as drawn from the density
//   p(x) = f·N(x; c, b)/Z + (1 − f)/(max − min),   0 < f < 1,
// a Gaussian peak of centre c and width |b| cut to [min, max] (Z is its mass there) on a
// flat background. The fit maximises log L = Σ ln p(xᵢ) over (f, b, c) with the
// safeguarded Newton iteration of LikelihoodStep.h (the fallback matrix is the sum of
// the outer products of the per-sample gradients) and stops by the per-cent rule on
// f, b and c. No bin enters the fit: f, b and c do not depend on the bin count.
//
// The curve drawn over the workspace's histogram of N bins of width w = (max − min)/N is
//   a = n·w·f/(Z·|b|·√(2π)),   d = n·w·(1 − f)/(max − min),
// with b and c as fitted: a and d scale with w. m_param holds that a, b, c, d at the
// end of the fit; the errors of a and d are propagated from the covariance of f, b, c.
//
// The start is m_initParam read as such a curve: f = A/(A + D) with A = a·Z·|b|·√(2π)
// (the peak's area) and D = d·(max − min) (the background's), kept within [0.01, 0.99]
// (0.5 when A/(A + D) is not a number). A start without a likelihood (b = 0, a value
// not finite) ends as Diverged without an iteration.
//
// The progress text of each iteration has the form of RunFit's, with the parameters
// that are iterated, in this order:
//   計算回数 n/limit
//   変数<TAB>収束判定(％)
//   f=<f><TAB><per cent>
//   b=<b><TAB><per cent>
//   c=<c><TAB><per cent>
// every number in the %le form of FormatLe.
#pragma once

#include "FitSummary.h"
#include "FitWorkspace.h"

#include <array>
#include <string>

using UnbinnedParams = std::array<double, 3>;  // f, b, c

// The samples' density model on [xMin, xMax]; the Gaussian's mass there, Z, is computed
// once per parameter set.
struct UnbinnedRange {
    double xMin = 0.0;
    double xMax = 0.0;
};

// −Σ ln p(xᵢ); +∞ outside 0 < f < 1, for b = 0, or where a value is not finite.
double UnbinnedNegLogLikelihood(const double* samples, int count, UnbinnedRange range,
                                const UnbinnedParams& p);

// The a, b, c, d of the curve over bins of width `width` for n samples.
GaussParams UnbinnedCurve(const UnbinnedParams& p, int count, double width, UnbinnedRange range);

// The progress text of one iteration (the form above).
std::string UnbinnedProgressText(int iteration, int limit, const UnbinnedParams& param,
                                 const UnbinnedParams& percent);

// The fit (see RunMethodFit): SamplesOnly, SamplesAllEqual, then the iteration from
// m_initParam, writing m_param and filling `summary`. A curve whose a or d is not finite
// (the bins far wider than the peak can be told apart in a double) ends as Diverged.
Status RunUnbinnedFit(FitWorkspace& ws, const FitProgress& progress, FitSummary& summary);
