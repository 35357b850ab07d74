// Sorting raw samples ascending, in linear time.
//
// Samples carry no y, so any correct order of equal values gives the same histogram.
// Radix sorts, with no comparisons to mispredict: samples spread over their range by
// their place in it, in two passes, others (repeats, far outliers) by their bit
// patterns. The values must not be NaN; minus zero sorts before zero.
#pragma once

#include <vector>

void SortSamples(std::vector<double>& values);
