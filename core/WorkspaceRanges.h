// The plotted ranges and the axis settings proposed from them.
//
// Every operation that sets an end of a range sets both ends and then the span, so the
// span always equals maximum − minimum. Loading pairs and counting propose the ranges
// they set as the four axis settings; the apply-axes button takes them back.
#pragma once

#include "FitWorkspace.h"

void SetXRange(FitWorkspace& ws, double min, double max);
void SetYRange(FitWorkspace& ws, double min, double max);

// The y range over the points in use (empty bins included): at least one point.
void SpanPointsY(FitWorkspace& ws);

// The axis settings become the current ranges.
void ProposeAxes(FitWorkspace& ws);
