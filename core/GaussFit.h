// The model y = a·exp(−(x−c)²/(2b²)) + d and its Gauss–Newton least-squares fit.
//
// GaussModel is the one evaluation of the model that the fit, the result file and the
// drawn curve share. RunFit iterates from m_initParam until every parameter's change is
// below m_convPercent per cent of its new value, or the iteration limit is reached.
// Every formula is evaluated in the order written, rounding after each operation: the
// order fixes the last digits of the parameters and of the progress text.
// The fit keeps no state between calls: its working memory is a FitTables object that
// the caller hands in, or that RunFit makes for the one fit.
#pragma once

#include "FitWorkspace.h"
#include "Status.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

using GaussParams = std::array<double, 4>;  // a, b, c, d

// The model's exponent −(x − c)(x − c)/2/b/b, in this order (two divisions by b, never
// one by b·b: the rounding differs).
double GaussExponent(double x, double b, double c);
double GaussModel(double x, const GaussParams& p);

// Receives the progress text of each iteration, in order, before the next one begins.
using FitProgress = std::function<void(const std::string& text)>;

// The working memory of one fit: per point, the exponent of the model, its exponential
// and the two quotients of the derivatives with respect to b and c, a column per
// quantity, indexed by the point's own index. 4 × kPointLimit doubles = 64 000 bytes.
// Its contents mean nothing between fits, but for the exponentials a successful fit
// leaves (see RunFit); one object serves any number of fits, one at a time: a thread
// that fits many times keeps one of its own and passes it in.
struct FitTables {
    double t[kPointLimit];   // the exponent −(x − c)(x − c)/2/b/b
    double e[kPointLimit];   // its exponential, J_i0
    double p1[kPointLimit];  // (x − c)·a·(x − c)/b/b/b: J_i1 without its last factor e
    double p2[kPointLimit];  // (x − c)·a/b/b: J_i2 without its last factor e
};
static_assert(sizeof(FitTables) == 4 * kPointLimit * sizeof(double), "no padding");

// Fits the points of the workspace (those of its fit window when it has one:
// FitWindow.h), writing m_param and nothing else.
// Ok: converged before the limit with four finite parameters, ending no worse than it
//   began (FitEndsWorse).
// Diverged: a parameter is not finite at the end, or the fit would have converged but
//   ends worse than it began: parameters that all run off to huge values at the same
//   rate pass the test of relative changes too. m_param keeps the last iterate, and
//   the iterations and their progress texts are those of any other fit.
// LimitReached: no convergence before the limit; also for a limit of 0 or less, which
//   runs no iteration, and for a fit that converges in the iteration whose number
//   equals the limit.
// TooMuchData: more than kPointLimit points; nothing is fitted.
// This form allocates a FitTables on the heap for the one fit and frees it at the end
// (std::bad_alloc if that fails).
Status RunFit(FitWorkspace& ws, const FitProgress& progress);
// What a fit cost: its iterations (progress texts) and its evaluations of the model over
// all the points (one an iteration, and one for the check of the end against the start).
struct FitCounts {
    int iterations = 0;
    std::int64_t evaluations = 0;
};

// The same fit in working memory that the caller owns: nothing is allocated except the
// progress texts, and nothing but `tables`, m_param and `counts` (when given) is written.
// After Ok, and after Diverged for a fit that ends worse than it began, tables.e[i] holds
// the exponential of the model at m_param for every fitted point with y ≠ 0, i counted
// from the first fitted point (ComputeFitStatistics takes it).
Status RunFit(FitWorkspace& ws, const FitProgress& progress, FitTables& tables,
              FitCounts* counts = nullptr);

// The sum of the squared residuals GaussModel(x, p) − y over the points that the fit
// uses (fitted, y ≠ 0), in ascending order of the points, each residual evaluated as the
// fit evaluates it. Not a number when more than kPointLimit points are fitted.
// With `exps`, each point's exponential is left in exps[i] (only for those points, i
// counted from the first fitted point).
double SumOfSquaredResiduals(const FitWorkspace& ws, const GaussParams& p, double* exps = nullptr);

// How much worse than its start a fit may end and still be a success. Rounding alone
// moves the root of a sum of squared residuals by far less than either margin: a part
// in 10^6 of the start's root (the sum of up to 2000 squares is good to some 10^-13),
// plus a part in 10^12 of the root of the sum of y² over the fitted points (each
// residual is good to a few units in the last place of the values it comes from),
// which lets a start already at the optimum succeed even when its residuals are
// themselves no larger than rounding.
constexpr double kEndWorseRelative = 1e-6;
constexpr double kEndWorseOfData = 1e-12;

// True when a fit whose sums of squared residuals are startSum at m_initParam and
// endSum at its last parameters ends worse than it began: endSum is not finite, or
//   √endSum > √startSum · (1 + kEndWorseRelative) + √dataSum · kEndWorseOfData,
// with dataSum the sum of y² over the fitted points. A start whose sum is not finite or
// not a number gives no bound: only a non-finite end is then worse.
bool FitEndsWorse(double startSum, double endSum, double dataSum);

// The progress text of one iteration: the iteration number over the limit, then each
// parameter's new value and its change in per cent.
// The same form for any fit's parameters: `count` lines of a name, the new value and its
// change in per cent.
std::string ProgressLines(int iteration, int limit, const char* const names[], const double param[],
                          const double percent[], int count);
std::string ProgressText(int iteration, int limit, const GaussParams& param,
                         const GaussParams& percent);
