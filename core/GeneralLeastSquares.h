// Least squares beyond the plain fit: weights, parameters held fixed, a sloped baseline.
//
// The fit minimises Σ wᵢ·(f(xᵢ) − yᵢ)² over the fitted points with y ≠ 0 (FitWindow.h),
// with wᵢ = 1/σᵢ² when the workspace holds each point's σ (m_sigma) and 1 otherwise, and
//   f(x) = a·exp(−(x − c)²/(2b²)) + d             (constant baseline), or
//   f(x) = a·exp(−(x − c)²/(2b²)) + d + e·(x − m) (linear baseline),
// m the mean x of the fitted points, so that d is the baseline at the data's middle and
// does not move with their offset. The Gaussian part is GaussModel's, in its order; the
// slope's term is added last.
//
// The iteration is the plain fit's: Gauss–Newton steps of the normal equations of the
// free parameters (a fixed one keeps its start, its change shown as 0), the same
// per-cent rule, limit, and checks of the end against the start (FitEndsWorse, on the
// weighted sums), and one progress text an iteration in the same form, with a line for
// e after d when the baseline is linear.
//
// Its statistics count the free parameters only: dof = n − free, the covariance over
// the free parameters (a fixed one has none: its error 0, its correlations not a
// number), from s²·(JᵀJ)⁻¹ with s² = SSR/dof without weights, and from (JᵀWJ)⁻¹ with
// them, the σ taken as the points' true standard deviations (the convention of
// curve_fit's absolute_sigma). With weights the fit also has its χ² = Σ wᵢ·rᵢ², the
// reduced χ² in m_residualVariance, R² = 1 − χ²/Σ wᵢ·(yᵢ − ȳ)² with ȳ the weighted
// mean, and the probability of a χ² at least as large for dof degrees of freedom.
#pragma once

#include "FitSummary.h"
#include "FitWorkspace.h"
#include "GaussFit.h"
#include "Status.h"

// Whether the workspace asks for more than the plain fit: weights, a fixed parameter or
// a linear baseline.
bool NeedsGeneralLeastSquares(const FitWorkspace& ws);

// The model at x with the workspace's parameters: GaussModel, plus e·(x − m) when the
// baseline is linear.
double CurveValue(const FitWorkspace& ws, double x);

// Fits as above from m_initParam (and m_initSlope), writing m_param, m_slope and
// m_slopeCentre, and filling `summary`'s iterations, evaluations, termination,
// statistics, slope and χ² as RunMethodFit does for the plain fit. Outcomes as RunFit's:
// Ok, LimitReached, Diverged, TooMuchData.
Status RunGeneralLeastSquares(FitWorkspace& ws, const FitProgress& progress, FitSummary& summary);

// Q(dof/2, χ²/2): the probability of a χ² at least `chiSquare` for `dof` degrees of
// freedom, from the regularized incomplete gamma function (its series below a + 1, its
// continued fraction above, by Lentz's method). Not a number for dof ≤ 0 or a χ² that is
// negative or not a number.
double ChiSquareSurvival(double chiSquare, double dof);
