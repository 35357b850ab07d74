// Start values for the fit, read from the points alone.
//
// EstimateStart looks at the points that take part in a fit (y ≠ 0, x and y finite),
// in any order, with any spacing, offset or scale, and proposes a, b, c, d. First by
// rule, on a smoothed copy averaged down to a few dozen points: a baseline from the
// ends of the data, the place, height and width at half height of the largest bump
// and of the deepest dip; for counts of raw samples (small whole y) the median and
// spread of the samples. Then by a damped least-squares fit (Levenberg–Marquardt) of
// the same model, of its own, the better of peak and dip, taken to all points at
// last, so that the undamped fit that follows starts at or next to its optimum. Over
// 2000 points it takes less time than ten fit iterations; over a few hundred, as the
// search's share does not shrink with them, that of a few dozen.
// The result is always four finite numbers with b ≠ 0, for any input (no point at all
// gives 1, 1, 0, 0; one x or one y value a flat line, a = 0); the same points always
// give the same values.
#pragma once

#include "FitWorkspace.h"
#include "GaussFit.h"

#include <cstdint>
#include <vector>

// Keeps the scratch space of the estimate between calls; one object per thread.
class StartEstimator {
public:
    GaussParams Estimate(const DataPoint* points, int count);
    // The evaluations of the model over a series of points (all of them, or an averaged
    // copy) that the last Estimate made.
    std::int64_t Evaluations() const { return m_evaluations; }

    // The refinement's working copy: x and y each mapped onto [−1, 1], ascending in x.
    // Public for the implementation's helpers only.
    struct Series {
        std::vector<double> u, v;
        int size() const { return static_cast<int>(u.size()); }
    };

private:
    std::vector<DataPoint> m_sorted;
    Series m_all;     // every point that takes part
    Series m_coarse;  // consecutive points averaged into a few dozen
    Series m_medium;  // and into a few hundred
    std::vector<double> m_smooth;
    std::vector<double> m_scratch;
    std::vector<DataPoint> m_pairs;
    std::int64_t m_evaluations = 0;
};

// The estimate for the first m_pointCount points of the workspace (after a load of
// pairs, a count or a recount), with a scratch space of its own.
GaussParams EstimateStart(const FitWorkspace& ws);
