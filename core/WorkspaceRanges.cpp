/*
 * Stores both ends of a range and derives its span from them. SpanPointsY finds the extremes of
 * the points' y values and passes them to SetYRange, and ProposeAxes copies the four current ends
 * into the axis settings.
 */
#include "WorkspaceRanges.h"

void SetXRange(FitWorkspace& ws, double min, double max)
{
    ws.m_xMin = min;
    ws.m_xMax = max;
    ws.m_xRange = ws.m_xMax - ws.m_xMin;
}

void SetYRange(FitWorkspace& ws, double min, double max)
{
    ws.m_yMin = min;
    ws.m_yMax = max;
    ws.m_yRange = ws.m_yMax - ws.m_yMin;
}

void SpanPointsY(FitWorkspace& ws)
{
    // Seeding with point 0 keeps both extremes actual y values: y values 3, 0, 7 give min 0, max 7
    // and span 7, with empty bins counted as 0.
    double min = ws.m_points[0].y;
    double max = min;
    for (int i = 0; i < ws.m_pointCount; ++i) {
        const double y = ws.m_points[i].y;
        if (y < min) min = y;
        if (y > max) max = y;
    }
    SetYRange(ws, min, max);
}

void ProposeAxes(FitWorkspace& ws)
{
    ws.m_axisXMax = ws.m_xMax;
    ws.m_axisXMin = ws.m_xMin;
    ws.m_axisYMax = ws.m_yMax;
    ws.m_axisYMin = ws.m_yMin;
}
