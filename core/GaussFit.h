// The model y = a·exp(−(x−c)²/(2b²)) + d and its Gauss–Newton least-squares fit.
//
// GaussModel is the one evaluation of the model that the fit, the result file and the
// drawn curve share. RunFit iterates from m_initParam until every parameter's change is
// below m_convPercent per cent of its new value, or the iteration limit is reached.
// Every formula is evaluated in the order written, rounding after each operation: the
// order fixes the last digits of the parameters and of the progress text.
#pragma once

#include "FitWorkspace.h"
#include "Status.h"

#include <array>
#include <functional>
#include <string>

using GaussParams = std::array<double, 4>;  // a, b, c, d

double GaussModel(double x, const GaussParams& p);

// Receives the progress text of each iteration, in order, before the next one begins.
using FitProgress = std::function<void(const std::string& text)>;

// Fits the points of the workspace, writing m_param and nothing else.
// Ok: converged before the limit with four finite parameters.
// Diverged: a parameter is not finite at the end (m_param keeps the last iterate).
// LimitReached: no convergence before the limit; also for a limit of 0 or less, which
//   runs no iteration, and for a fit that converges in the iteration whose number
//   equals the limit.
// TooMuchData: more than kPointLimit points; nothing is fitted.
Status RunFit(FitWorkspace& ws, const FitProgress& progress);

// The progress text of one iteration: the iteration number over the limit, then each
// parameter's new value and its change in per cent.
std::string ProgressText(int iteration, int limit, const GaussParams& param,
                         const GaussParams& percent);
