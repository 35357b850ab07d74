/*
 * Scans up to the window's first point, then counts on while x stays within its upper bound.
 */
#include "FitWindow.h"

#include <algorithm>

FittedSpan FittedPoints(const FitWorkspace& ws)
{
    if (!ws.m_fitWindow) return FittedSpan{0, ws.m_pointCount};
    const int count = std::clamp(ws.m_pointCount, 0, kPointLimit);
    int first = 0;
    while (first < count && !(ws.m_points[first].x >= ws.m_fitRange[0])) ++first;
    int end = first;
    while (end < count && ws.m_points[end].x <= ws.m_fitRange[1]) ++end;
    return FittedSpan{first, end - first};
}
