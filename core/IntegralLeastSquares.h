// Least squares of a histogram of raw samples against the model's mean over each bin.
//
// The points that take part are the bins with a count (y ≠ 0), as in RunFit; each bin's
// expectation is the model's mean over the bin's edges (BinModel.h), not its value at
// the bin's mean. The sum of squared residuals is minimised over a, b, c, d by the
// safeguarded Newton iteration of LikelihoodStep.h on SSR/2 (its fallback matrix JᵀJ,
// the Gauss–Newton one), with RunFit's progress texts and the likelihood fits' stopping
// rule: converged only where the per-cent rule holds at a minimum (the scaled gradient
// |J_kᵀr|·√((JᵀJ)⁻¹_kk)/s at most kStationaryGradient, s² = SSR/(n − 4), and a
// positive definite Hessian, with the peak inside the data). Its statistics are least
// squares' own (SSR, s², R², the covariance s²·(JᵀJ)⁻¹), of the integral model.
#pragma once

#include "FitSummary.h"
#include "FitWorkspace.h"

// BinsWithoutEdges unless the workspace holds a histogram of raw samples; TooMuchData
// beyond kPointLimit points; Diverged without an iteration when no bin has a count.
Status RunIntegralLeastSquares(FitWorkspace& ws, const FitProgress& progress, FitSummary& summary);
