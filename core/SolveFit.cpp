/*
 * Runs one fit from a FitRequest. It optionally replaces the start with an estimate from the
 * fitted points, then overwrites it with any held values. It then hands the workspace to
 * FitCurveByMethod and adds interval bounds when they are requested and m_termination is set. The
 * evaluation count adds the estimate's and the intervals' to the fit's own.
 */
#include "SolveFit.h"

#include "FitWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

FitScratch::FitScratch() : tables(new FitTables) {}

namespace {

// The slope of the least-squares line through the points with y ≠ 0 farther than three
// widths |b| from c, measured from x = m; 0 with fewer than two such points or one x.
double BaselineSlope(const DataPoint* points, int count, const GaussParams& peak, double m)
{
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int n = 0;
    const double reach = 3.0 * std::fabs(peak[1]);
    for (int i = 0; i < count; ++i) {
        const DataPoint& p = points[i];
        // The negated comparison also skips points whose distance is NaN. Example: with b = 2 and
        // c = 10 the reach is 6, so x = 15 is skipped and x = 17 is used.
        if (p.y == 0.0 || !(std::fabs(p.x - peak[2]) > reach)) continue;
        const double u = p.x - m;
        sx += u;
        sy += p.y;
        sxx += u * u;
        sxy += u * p.y;
        ++n;
    }
    if (n < 2) return 0.0;
    const double denominator = n * sxx - sx * sx;
    // The denominator is zero when every used x is the same, and then the slope is 0.
    if (!(denominator > 0.0)) return 0.0;
    const double slope = (n * sxy - sx * sy) / denominator;
    return std::isfinite(slope) ? slope : 0.0;
}

// The start from the fitted points, with e for a sloped baseline (see SolveFit.h).
std::int64_t EstimateInto(FitWorkspace& ws, StartEstimator& estimator)
{
    const FittedSpan span = FittedPoints(ws);
    const DataPoint* points = ws.m_points.data() + span.first;
    // The clamp keeps a negative span count at 0 and a larger one at kPointLimit.
    const int count = std::clamp(span.count, 0, kPointLimit);
    ws.m_initParam = estimator.Estimate(points, count);
    std::int64_t evaluations = estimator.Evaluations();
    if (!ws.m_linearBaseline) return evaluations;

    double sum = 0.0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (points[i].y == 0.0) continue;
        sum = sum + points[i].x;
        ++n;
    }
    // The slope is measured from m, the mean x of the points with y ≠ 0.
    const double m = n > 0 ? sum / n : 0.0;
    const double slope = BaselineSlope(points, count, ws.m_initParam, m);
    ws.m_initSlope = slope;
    // With no slope the first estimate stands and no second pass is made.
    if (slope == 0.0) return evaluations;
    std::vector<DataPoint> level(points, points + count);
    for (DataPoint& p : level) {
        // A point keeps y = 0 (left out) only when it had it.
        if (p.y != 0.0) {
            p.y = p.y - slope * (p.x - m);
            // A levelled value that lands exactly on 0 becomes the smallest positive double, so it
            // is not taken as left out.
            if (p.y == 0.0) p.y = std::numeric_limits<double>::min();
        }
    }
    ws.m_initParam = estimator.Estimate(level.data(), count);
    return evaluations + estimator.Evaluations();
}

}  // namespace

FitSummary SolveFit(FitWorkspace& ws, const FitRequest& request, const FitProgress& progress,
                    FitScratch& scratch)
{
    std::int64_t estimateEvaluations = 0;
    if (request.estimateStart) estimateEvaluations = EstimateInto(ws, scratch.estimator);
    // Held values are applied after the estimate, so they win over it. Index 4 is e, which goes to
    // m_initSlope.
    for (int k = 0; k < 5; ++k) {
        if (!request.heldValues[k]) continue;
        if (k < 4) {
            ws.m_initParam[k] = *request.heldValues[k];
        } else {
            ws.m_initSlope = *request.heldValues[k];
        }
    }
    FitSummary summary;
    FitCurveByMethod(ws, request.method, progress, summary, scratch.tables.get(), request.binModel);
    summary.m_startEstimated = request.estimateStart;
    summary.m_evaluations += estimateEvaluations;
    // Intervals are computed only when requested and m_termination is set, and their evaluations
    // are added to the total.
    if (request.intervals && summary.m_termination) {
        summary.m_intervals = ComputeProfileIntervals(ws, summary);
        summary.m_evaluations += summary.m_intervals->evaluations;
    }
    return summary;
}
