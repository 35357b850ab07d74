// The points a fit takes: all of the workspace's, or those of its fit window.
//
// Loading and counting leave m_points ascending in x, so the window's points
// (m_fitRange[0] ≤ x ≤ m_fitRange[1], both bounds inclusive) are a run of consecutive
// entries; a fit over that run is the fit of a file that holds only those points, bit
// for bit.
#pragma once

#include "FitWorkspace.h"

struct FittedSpan {
    int first = 0;  // the index of the first point
    int count = 0;  // how many follow it, itself included
};

// Without a window, every point: first 0 and m_pointCount (even beyond kPointLimit, which
// the fits refuse). With one, the run from the first point with x ≥ m_fitRange[0] to the
// last with x ≤ m_fitRange[1] among the first kPointLimit points; count 0 when no point
// lies inside.
FittedSpan FittedPoints(const FitWorkspace& ws);

// Whether point i is fitted.
inline bool IsFitted(const FittedSpan& span, int i)
{
    return i >= span.first && i - span.first < span.count;
}
