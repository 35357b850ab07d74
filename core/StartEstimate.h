// Start values for the fit, read from the points alone.
//
// EstimateStart looks at the points that take part in a fit (y ≠ 0, x and y finite)
// and proposes a, b, c, d: first by rule (a baseline from the ends of the data, the
// sign, place, height and half-height width of the largest bump or dip, in a smoothed
// and reduced copy), then by a short damped least-squares fit of the same model, of
// its own, so that the undamped fit that follows starts close to its optimum. The
// points may come in any order, with any spacing, offset or scale. The result is
// always four finite numbers with b ≠ 0, for any input, no point at all included
// (then 1, 1, 0, 0); the same points always give the same values.
#pragma once

#include "FitWorkspace.h"
#include "GaussFit.h"

#include <vector>

// Keeps the scratch space of the estimate between calls; one object per thread.
class StartEstimator {
public:
    GaussParams Estimate(const DataPoint* points, int count);

    // The refinement's working copy: x mapped onto [−1, 1], y divided by its largest
    // magnitude. Public for the implementation's helpers only.
    struct Series {
        std::vector<double> u, v;
        int size() const { return static_cast<int>(u.size()); }
    };

private:
    std::vector<DataPoint> m_sorted;
    Series m_all;      // every point that takes part
    Series m_coarse;   // consecutive points averaged into a few dozen
    Series m_medium;   // and into a few hundred
    std::vector<double> m_smooth;
    std::vector<double> m_scratch;
    std::vector<DataPoint> m_pairs;
};

// The estimate for the first m_pointCount points of the workspace.
GaussParams EstimateStart(const FitWorkspace& ws);
