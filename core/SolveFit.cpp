#include "SolveFit.h"

#include <algorithm>

FitScratch::FitScratch() : tables(new FitTables) {}

FitSummary SolveFit(FitWorkspace& ws, const FitRequest& request, const FitProgress& progress,
                    FitScratch& scratch)
{
    std::int64_t estimateEvaluations = 0;
    if (request.estimateStart) {
        ws.m_initParam = scratch.estimator.Estimate(ws.m_points.data(),
                                                    std::clamp(ws.m_pointCount, 0, kPointLimit));
        estimateEvaluations = scratch.estimator.Evaluations();
    }
    FitSummary summary;
    FitCurveByMethod(ws, request.method, progress, summary, scratch.tables.get(), request.binModel);
    summary.m_startEstimated = request.estimateStart;
    summary.m_evaluations += estimateEvaluations;
    if (request.intervals && summary.m_termination) {
        summary.m_intervals = ComputeProfileIntervals(ws, summary);
        summary.m_evaluations += summary.m_intervals->evaluations;
    }
    return summary;
}
