// Profile-likelihood intervals: for each fitted quantity, the range where the profile
// of the objective (its minimum over the other parameters with that quantity held) stays
// within the standard rise of its minimum.
//
// The rise: 0.5 of −log L for the likelihood fits (68.27 %, one standard error for a
// parabolic likelihood); for least squares the F-test's, SSR rising by the factor
// 1 + F⁻¹(0.6827; 1, n − 4)/(n − 4), which is what scientists get from their usual
// least-squares library's confidence intervals. The probability is erf(1/√2), one
// standard error's.
//
// Each bound is found by bracketing outward from the optimum in steps of 1, 2, 4, … up to
// 64 standard errors and then by Brent's method (Brent 1973, "Algorithms for Minimization
// without Derivatives", ch. 4) on the profile, each profile point minimised by the
// safeguarded Newton iteration over the three other parameters, started from its
// neighbour's. A bound that is not reached within 64 standard errors, or within the
// data's sensible range (a width of the same sign, at most ten times the data's span; a
// centre within ten spans of the data), does not exist there and is given as absent
// with its reason.
//
// Quantities: a, b, c, d for least squares and Poisson; for the unbinned fit also the
// yields s and B and the fraction s/(s + B), and a and the fraction through coordinates
// in which they are parameters (a = s·w/(Z·|b|·√(2π)); s = f·N, B = (1 − f)·N), d by B's.
#pragma once

#include "ConfidenceIntervals.h"
#include "FitSummary.h"
#include "FitWorkspace.h"

// The intervals of the fit that `summary` describes, on the workspace it was made on
// (m_param its result). A fit that did not converge gets every interval NotAnOptimum.
ProfileIntervals ComputeProfileIntervals(const FitWorkspace& ws, const FitSummary& summary);

// F⁻¹(p; 1, ν): the square of Student's t quantile at (1 + p)/2 with ν degrees of
// freedom, from the regularized incomplete beta function (a continued fraction, Lentz's
// method) inverted by bisection.
double FQuantileOneDegree(double probability, double dof);
