// Sorting raw samples ascending, in linear time.
//
// Samples carry no y, so any correct order of equal values gives the same histogram.
// Samples spread over their range go into buckets by value, each holding a few; others
// (repeats, far outliers) take a radix sort on the values' bit patterns, a few passes
// with no comparisons to mispredict. The values must not be NaN; minus zero sorts
// before zero.
#pragma once

#include <vector>

void SortSamples(std::vector<double>& values);
