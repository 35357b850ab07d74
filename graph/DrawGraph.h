// The graph plotter: the formula picture, and the frame, points and fitted curve of the
// workspace in a logical space of 10000 × 10000 units with y pointing up. The data
// ranges map onto the middle 9000 units of each axis; only what lies strictly inside
// the plotting window 50 < X, Y < 9950 is drawn. Point sizes and curve widths of any
// integer are drawn, taken up to ±30000 units, beyond which nothing more can be seen.
#pragma once

#include "Canvas.h"
#include "FitWorkspace.h"

// The state of the window's two check boxes, read at drawing time.
struct GraphVisibility {
    bool showData = true;   // "データを表示"
    bool showCurve = true;  // "計算結果を表示"
};

// Draws everything anew: the picture onto `formula`, the graph onto `graph`.
void DrawGraph(const FitWorkspace& ws, Canvas& formula, Canvas& graph,
               const GraphVisibility& visibility);

// Maps a data value onto its logical axis: trunc((v − min) / range × 9000 + 500),
// evaluated in that order. A value that is not finite becomes 0 and a finite one beyond
// the 32-bit range the nearest 32-bit bound; both lie outside the plotting window.
int MapToLogical(double v, double min, double range);

// The axis settings become the plotted ranges, both spans recomputed.
void ApplyAxes(FitWorkspace& ws);
