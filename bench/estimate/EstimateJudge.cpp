/*
 * Runs the fit from the given start and accepts it only if all four parameters land within a
 * relative tolerance of the optimum.
 */
#include "EstimateJudge.h"

#include <algorithm>
#include <cmath>

bool ReachesOptimum(FitWorkspace& ws, const GaussParams& start, const GaussParams& optimum,
                    bool ownScale)
{
    constexpr double kTolerance = 1e-6;
    // These settings stay in the workspace after the call.
    ws.m_initParam = start;
    ws.m_convPercent = 1e-6;
    ws.m_iterLimit = 500;
    if (!RunFit(ws, FitProgress()).ok()) return false;
    const GaussParams& p = ws.m_param;
    const double b = std::fabs(optimum[1]);
    double scale[4] = {std::fabs(optimum[0]), b, b,
                       std::max(std::fabs(optimum[3]), std::fabs(optimum[0]))};
    if (ownScale) {
        scale[2] = std::fabs(optimum[2]);
        scale[3] = std::fabs(optimum[3]);
    }
    const double got[4] = {p[0], std::fabs(p[1]), p[2], p[3]};
    const double want[4] = {optimum[0], b, optimum[2], optimum[3]};
    for (int k = 0; k < 4; ++k) {
        // Written negated so a NaN difference fails.
        if (!(std::fabs(got[k] - want[k]) <= kTolerance * scale[k])) return false;
    }
    return true;
}
