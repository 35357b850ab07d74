/*
 * Runs one of three fitting methods on a workspace and fills a FitSummary with its outcome.
 * RunMethodFit clears the summary and records the start values, bin model, range and baseline. It
 * refuses a sloped baseline or per-point sigma unless the fit is least squares at points, then
 * counts the free parameters. Next it sends the fit to integral, general or plain least squares,
 * or to the Poisson or unbinned fit. When a termination is recorded, it copies m_param into the
 * summary and adds AIC and BIC. FitCurveByMethod wraps it and sets m_fitDone only on success.
 */
#include "FitMethod.h"

#include "FitWindow.h"
#include "GeneralLeastSquares.h"
#include "IntegralLeastSquares.h"
#include "PoissonFit.h"
#include "UnbinnedFit.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Akaike's and Schwarz's criteria of a finished fit with k fitted parameters.
void AddCriteria(FitSummary& summary, int k)
{
    const FitStatistics& st = summary.m_statistics;
    const double n = st.m_pointCount;
    double fit = std::nan("");  // −2 log L, up to a constant for least squares
    if (summary.m_chiSquare) {
        // Weighted by the points' σ: −2 log L is χ² up to a constant.
        fit = *summary.m_chiSquare;
    } else if (summary.m_method == FitMethod::LeastSquares) {
        // Unweighted least squares uses n·log(SSR/n) as −2 log L; e.g. n = 10 and SSR = 20 give
        // 10·log 2 ≈ 6.93.
        if (st.m_sumOfSquares && n > 0.0) fit = n * std::log(*st.m_sumOfSquares / n);
    } else if (summary.m_logLikelihood) {
        fit = -2.0 * *summary.m_logLikelihood;
    }
    // With k = 4, the 6.93 above gives AIC ≈ 14.93 and BIC ≈ 6.93 + 4·log 10 ≈ 16.14.
    const double aic = fit + 2.0 * k;
    const double bic = fit + k * std::log(n);
    // A NaN fit value, or n = 0 where log n = −∞, makes the result non-finite, so that criterion
    // stays absent.
    if (std::isfinite(aic)) summary.m_aic = aic;
    if (std::isfinite(bic)) summary.m_bic = bic;
}

}  // namespace

const char* FitMethodKey(FitMethod method)
{
    switch (method) {
    case FitMethod::LeastSquares:
        return "ls";
    case FitMethod::Poisson:
        return "poisson";
    case FitMethod::Unbinned:
        return "unbinned";
    }
    return "";
}

bool FitMethodFromKey(std::string_view key, FitMethod& method)
{
    // Searches through FitMethodKey, so the two directions cannot disagree; method is left
    // unchanged when no key matches.
    for (FitMethod m : {FitMethod::LeastSquares, FitMethod::Poisson, FitMethod::Unbinned}) {
        if (key == FitMethodKey(m)) {
            method = m;
            return true;
        }
    }
    return false;
}

Status RunMethodFit(FitWorkspace& ws, FitMethod method, const FitProgress& progress,
                    FitSummary& summary, FitTables* tables, BinModel binModel)
{
    // Clearing first means no field from an earlier fit survives a refusal or a failure.
    summary = FitSummary();
    summary.m_method = method;
    summary.m_start = ws.m_initParam;
    if (method != FitMethod::Unbinned) summary.m_binModel = binModel;
    if (ws.m_fitWindow) summary.m_fitRange = ws.m_fitRange;
    summary.m_linearBaseline = ws.m_linearBaseline;
    const bool general = NeedsGeneralLeastSquares(ws);
    const bool atPoints = method == FitMethod::LeastSquares && binModel == BinModel::Point;
    // This refusal returns before any fit runs, so m_param and m_termination stay untouched.
    if ((ws.m_linearBaseline || !ws.m_sigma.empty()) && !atPoints) {
        summary.m_status = Status::Error(StatusCode::LeastSquaresOnly);
        return summary.m_status;
    }
    // The parameters held: a, b, c, d, and e with the sloped baseline.
    int fitted = 0;
    // Slot 4 (e) counts only with the sloped baseline and is never marked fixed without it; e.g.
    // with the baseline off and b fixed, fitted = 3.
    for (int k = 0; k < 5; ++k) {
        summary.m_fixed[k] = ws.m_fixed[k] && (k < 4 || ws.m_linearBaseline);
        if (!summary.m_fixed[k] && (k < 4 || ws.m_linearBaseline)) ++fitted;
    }
    const FittedSpan span = FittedPoints(ws);
    Status status;
    switch (method) {
    case FitMethod::LeastSquares: {
        if (binModel == BinModel::Integral) {
            status = RunIntegralLeastSquares(ws, progress, summary);
            if (summary.m_termination) {
                // This is the span capped at kPointLimit minus the points counted; e.g. a span of
                // 100 with 93 counted leaves 7.
                summary.m_pointsLeftOut = std::clamp(span.count, 0, kPointLimit) -
                                          summary.m_statistics.m_pointCount;
            }
            break;
        }
        if (general) {
            status = RunGeneralLeastSquares(ws, progress, summary);
            break;
        }
        std::unique_ptr<FitTables> own;
        // The local tables live until this case's block ends, which is after the statistics have
        // read them.
        if (tables == nullptr) {
            // Default-initialised, not zero-filled: the fit writes every entry it reads.
            own.reset(new FitTables);
            tables = own.get();
        }
        FitCounts counts;
        status = RunFit(ws, progress, *tables, &counts);
        summary.m_iterations = counts.iterations;
        summary.m_evaluations = counts.evaluations;
        // TooMuchData leaves the statistics and termination unset, so the parameters and criteria
        // below are skipped.
        if (status.code() == StatusCode::TooMuchData) break;
        // A success leaves the exponentials at m_param in the tables.
        summary.m_statistics = ComputeFitStatistics(ws, ws.m_param,
                                                    status.ok() ? tables->e : nullptr);
        summary.m_termination = TerminationOfStatus(status);
        summary.m_pointsLeftOut = std::clamp(span.count, 0, kPointLimit) -
                                  summary.m_statistics.m_pointCount;
        break;
    }
    case FitMethod::Poisson:
        status = RunPoissonFit(ws, progress, summary, binModel);
        break;
    case FitMethod::Unbinned:
        status = RunUnbinnedFit(ws, progress, summary);
        break;
    }
    summary.m_status = status;
    // Only an outcome that recorded a termination copies the parameters; refusals leave
    // m_parameters empty.
    if (summary.m_termination) {
        summary.m_parameters = ws.m_param;
        AddCriteria(summary, fitted);
    }
    return status;
}

Status FitCurveByMethod(FitWorkspace& ws, FitMethod method, const FitProgress& progress,
                        FitSummary& summary, FitTables* tables, BinModel binModel)
{
    Status status = RunMethodFit(ws, method, progress, summary, tables, binModel);
    if (status.ok()) ws.m_fitDone = 1;
    return status;
}
