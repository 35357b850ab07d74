// Counting raw samples into a histogram of m_binCount bins of equal width.
//
// Each bin becomes one point: x is the mean of the samples in it (0 for an empty bin),
// y is their number. The ranges and the four axis settings are reset to the extent of
// the histogram. The samples are entries 0 .. m_rawCount - 1 of m_rawPoints, sorted
// ascending; one pass over them and one over the bins.
#pragma once

#include "FitWorkspace.h"

// Returns 1 when the samples have been counted; 0, changing nothing, when there is
// no sample or the bin count lies outside kMinBinCount .. kMaxBinCount.
int CountHistogram(FitWorkspace& ws);
