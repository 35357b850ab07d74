// Start values for the fit, read from the points alone.
//
// EstimateStart looks at the points that take part in a fit (y ≠ 0, x and y finite),
// in any order, with any spacing, offset or scale, and proposes a, b, c, d: the lowest
// least-squares minimum of the model that it finds, refined until it is stationary, so
// that the undamped fit that follows starts at its optimum. Its rivals come by rule
// from a copy averaged down to a few dozen points (the largest bump and the deepest
// dip, each at three widths; for counts of raw samples also the median and spread of
// the samples), from the minima of a grid over width and centre on that copy, and from
// runs of consecutive points that stand out from the rest at the scales below that
// copy's resolution (narrow peaks, which averaging hides). Each is refined by a damped
// least-squares fit (Levenberg–Marquardt) on the averaged copies, the best of them on
// all points; the lowest sum of squares wins and is refined on all points by damped
// Newton steps until its scaled gradient, as FitStatistics::m_gradient defines it, is
// at most kStationaryGradient and nothing is left to gain, or until its budget ends.
// Termination() says which. Over 2000 points it takes the time of five to twenty fit
// iterations; over 200, as the search on the averaged copy does not shrink with them,
// that of some forty.
// The result is always four finite numbers with b ≠ 0, for any input (no point at all
// gives 1, 1, 0, 0; one x or one y value a flat line, a = 0); the same points always
// give the same values, on every processor.
#pragma once

#include "FitSummary.h"
#include "FitWorkspace.h"
#include "GaussFit.h"

#include <cstdint>
#include <vector>

// Keeps the scratch space of the estimate between calls; one object per thread.
class StartEstimator {
public:
    GaussParams Estimate(const DataPoint* points, int count);
    // The evaluations of the model over a series of points (all of them, or an averaged
    // copy), and the other passes over one, that the last Estimate made.
    std::int64_t Evaluations() const { return m_evaluations; }
    // Why the last Estimate's refinement on all points stopped. Converged: the scaled
    // gradient at the estimate is at most kStationaryGradient (the noise it is scaled by
    // taken no smaller than the rounding of the residuals). Limit: its budget ended
    // first. Stalled: no step lowered the sum of squares, and the gradient is not small.
    // Diverged: the estimate is not finite in the data's units (it was clamped to the
    // largest doubles), or its width underflows to 0 there (it was set to half the x
    // range). NoPeak: nothing was refined: no point, or one x or one y value.
    FitTermination Termination() const { return m_termination; }
    // The scaled gradient at the estimate, as Termination judged it; 0 for NoPeak.
    double Gradient() const { return m_gradient; }

    // The refinement's working copy: x and y each mapped onto [−1, 1], ascending in x.
    // Public for the implementation's helpers only.
    struct Series {
        std::vector<double> u, v;
        double sumV = 0.0, sumVV = 0.0;  // Σv and Σv², for the linear profile
        int size() const { return static_cast<int>(u.size()); }
    };
    // a, b, c, d in the working copy's units (b > 0), and a rival start with the sum of
    // squares it has reached on the series it was last refined on.
    struct Model {
        double a = 0.0, b = 1.0, c = 0.0, d = 0.0;
    };
    struct Rival {
        Model m;
        double cost = 0.0;
    };

private:
    // The lowest of the rivals, each refined on the averaged copies and on all points.
    Model BestRival();
    // Refines m on all points until it is stationary, and says how that ended.
    void Settle(Model& m);

    std::vector<DataPoint> m_sorted;
    Series m_all;     // every point that takes part
    Series m_coarse;  // consecutive points averaged into a few dozen
    Series m_medium;  // and into a few hundred
    std::vector<double> m_smooth;
    std::vector<double> m_scratch;
    std::vector<double> m_prefix;  // running sums of the departures from the mean
    std::vector<DataPoint> m_pairs;
    std::vector<Rival> m_rivals;
    std::int64_t m_evaluations = 0;
    FitTermination m_termination = FitTermination::NoPeak;
    double m_gradient = 0.0;
};

// The estimate for the first m_pointCount points of the workspace (after a load of
// pairs, a count or a recount), with a scratch space of its own.
GaussParams EstimateStart(const FitWorkspace& ws);
