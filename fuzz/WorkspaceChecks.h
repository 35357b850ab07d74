// Properties of a workspace that the harnesses of loading, counting and fitting share.
#pragma once

#include "FitWorkspace.h"

// Every field the same, bit for bit (a NaN equals itself, 0 differs from -0).
bool SameWorkspace(const FitWorkspace& a, const FitWorkspace& b);

// The settings group the same, bit for bit, but for the four axis settings, which loading
// and counting propose anew: no operation on data touches the rest.
bool SameSettingsButAxes(const FitWorkspace& a, const FitWorkspace& b);

// A workspace filled with values that no load or count produces, so that anything an
// operation leaves behind, or changes that it should not, shows.
void FillWithLeftovers(FitWorkspace& ws);

// After a successful load or count: each span is its maximum minus its minimum, the
// four axis settings are the ranges, the y range is that of points 0 .. m_pointCount − 1,
// every y is finite, every x too unless the data reach beyond ±1e300 (where a bin's sum
// of samples may overflow), and every raw entry from m_rawCount on is (0, 0). Aborts
// naming the broken property.
void CheckLoadedRanges(const FitWorkspace& ws);
