// The one entry through which the window and kurvalin-fit fit the workspace: the start
// (typed, or estimated from the points), the method's fit, and the summary of it all.
#pragma once

#include "FitMethod.h"
#include "FitSummary.h"
#include "FitWorkspace.h"
#include "GaussFit.h"
#include "ProfileIntervals.h"
#include "StartEstimate.h"

#include <array>
#include <memory>
#include <optional>

struct FitRequest {
    FitMethod method = FitMethod::LeastSquares;
    // m_initParam is first replaced by the estimate from the points (StartEstimator).
    bool estimateStart = false;
    BinModel binModel = BinModel::Point;
    // Profile-likelihood intervals (ProfileIntervals.h) of a fit that converged.
    bool intervals = false;
    // Values that the parameters held (the workspace's m_fixed) start from, a, b, c, d,
    // e: they replace the typed or estimated start. A held parameter without one keeps
    // its start.
    std::array<std::optional<double>, 5> heldValues{};
};

// The working memory of one thread of fits, made once and used fit after fit: the
// least-squares fit's tables and the estimate's scratch space.
struct FitScratch {
    FitScratch();
    std::unique_ptr<FitTables> tables;
    StartEstimator estimator;
};

// Fits as `request` says, from m_initParam or the estimate (which then stays in
// m_initParam, with the held values), writing m_param, m_slope and m_slopeCentre,
// m_fitDone = 1 on success (FitCurveByMethod) and nothing else in the workspace. The
// estimate takes the fitted points only (those of the fit window); for a sloped baseline
// it also estimates e (m_initSlope): the line through the points more than three widths
// from the estimated peak, then the peak again above that line. The summary's m_status is the fit's
// status (RunMethodFit); its evaluations include the estimate's and the intervals'.
FitSummary SolveFit(FitWorkspace& ws, const FitRequest& request, const FitProgress& progress,
                    FitScratch& scratch);
