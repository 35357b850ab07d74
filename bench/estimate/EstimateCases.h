// Synthetic single peaks for measuring how often a start value leads the fit to its
// global least-squares optimum.
//
// Each case is named by its category and an index; the same name always yields the same
// points: a 64-bit Mersenne Twister and our own uniform, normal and Poisson draws, so no
// library's distribution is involved (only std::log, std::cos and std::exp, whose last
// bit may differ between C libraries; the pinned test notices when a count of points
// changes). Counted raw samples (rounded to a measurement grid first, for `rounded`) are
// drawn, sorted and counted by the core's own CountHistogram, so the points are exactly
// those the window would fit.
#pragma once

#include "FitWorkspace.h"
#include "GaussFit.h"

#include <memory>
#include <string>
#include <vector>

struct EstimateCase {
    std::string name;  // category-index, e.g. "dip-17"
    std::string category;
    GaussParams truth{};            // the generating parameters (for samples: per bin, approximate)
    std::vector<DataPoint> points;  // every point of the workspace, y = 0 included
};

// The categories, in the order the measurement reports them.
const std::vector<std::string>& EstimateCategories();

// The case `index` of `category`; an unknown category gives an empty case.
EstimateCase MakeEstimateCase(const std::string& category, int index);

// Puts the points into a workspace as loading would leave them for the fit.
void LoadEstimateCase(const EstimateCase& c, FitWorkspace& ws);
