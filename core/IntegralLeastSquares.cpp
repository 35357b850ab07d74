/*
 * Fits a, b, c, d to a histogram's bins against the model's mean over each bin. The fit uses the
 * shared safeguarded Newton iteration, wrapped so that fixed parameters stay put. After the
 * iteration the generic statistics are recomputed with this model's SSR, s², R² and covariance,
 * and each value is reported as unavailable with a reason when it cannot be formed.
 */
#include "IntegralLeastSquares.h"

#include "LikelihoodStep.h"
#include "SquaresObjective.h"

#include <cmath>
#include <vector>

Status RunIntegralLeastSquares(FitWorkspace& ws, const FitProgress& progress, FitSummary& summary)
{
    std::vector<SquaredPoint> points;
    // Collection failures, such as a workspace without raw-sample bins or too many points, are
    // returned before anything is written.
    const Status collected = CollectSquaredPoints(ws, BinModel::Integral, points);
    if (!collected.ok()) return collected;
    FitStatistics& st = summary.m_statistics;
    if (points.empty()) {
        st.m_unavailable = StatsUnavailable::TooFewPoints;
        summary.m_termination = FitTermination::Diverged;
        return Status::Error(StatusCode::Diverged);
    }

    // Only the first four fixed flags apply, because this model has no slope.
    const std::array<bool, 4> held{ws.m_fixed[0], ws.m_fixed[1], ws.m_fixed[2], ws.m_fixed[3]};
    const int free = FreeCount<4>(held);
    const SquaresObjective squares(std::move(points), BinModel::Integral, free);
    // HeldObjective keeps a reference to squares, and both are locals that live until the end of
    // this function.
    const HeldObjective<4, SquaresObjective> objective(squares, held);
    GaussParams param = ws.m_initParam;
    LikelihoodEnd<4> end = IterateLikelihood<4>(objective, param, ws.m_iterLimit, ws.m_convPercent,
                                                progress, ProgressText);
    ws.m_param = param;
    summary.m_termination = end.termination;
    summary.m_iterations = end.iterations;
    summary.m_evaluations = end.evaluations;

    // The curve's FWHM and area as for any fit; the rest is this model's.
    st = ComputeFitStatistics(ws, param);
    const int n = squares.Count();
    const double ssr = squares.SumOfSquares(param);
    st.m_pointCount = n;
    st.m_degreesOfFreedom = n - free;
    st.m_sumOfSquares = ssr;
    st.m_residualVariance.reset();
    if (n > free) st.m_residualVariance = ssr / (n - free);
    st.m_rSquared.reset();
    const double dataSum = squares.SumOfY();
    // The unweighted total sum of squares Σy² − (Σy)²/n.
    const double spread = squares.SumOfSquaredY() - dataSum * dataSum / n;
    if (spread > 0.0) st.m_rSquared = 1.0 - ssr / spread;
    st.m_uncertainty.reset();
    st.m_unavailable.reset();
    st.m_gradient.reset();

    std::optional<StatsUnavailable> reason;
    for (double v : param) {
        if (!std::isfinite(v)) reason = StatsUnavailable::NotFinite;
    }
    if (!reason && !std::isfinite(ssr)) reason = StatsUnavailable::NotFinite;
    if (!reason && n <= free) reason = StatsUnavailable::TooFewPoints;
    if (!reason) {
        // Derivatives are missing only when the iteration never derived them, as with a limit of
        // 0, so they are formed here at the final parameters.
        if (!end.derived) {
            objective.Derivatives(param, end.g, end.H, end.F);
            end.gradient = ScaledGradient<4>(end.g, end.F);
        }
        // A zero SSR reports a gradient of 0 rather than whatever the scaled form gives.
        if (std::isfinite(end.gradient)) st.m_gradient = ssr == 0.0 ? 0.0 : end.gradient;
        // F is JᵀJ/s², whose inverse is the covariance s²·(JᵀJ)⁻¹.
        ParamMatrix covariance{};
        reason = InvertInformation<4>(end.F, covariance);
        // Held parameters are cleared after inversion, so their identity rows give no variance.
        ClearHeld<4>(held, covariance);
        if (!reason) {
            st.m_uncertainty = UncertaintyOfCovariance(covariance, param);
            if (!st.m_uncertainty) reason = StatsUnavailable::NotFinite;
        }
    }
    st.m_unavailable = reason;
    return StatusOfTermination(end.termination);
}
