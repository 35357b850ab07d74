#include "DrawGraph.h"

#include "FitWindow.h"
#include "GaussFit.h"
#include "GeneralLeastSquares.h"
#include "WorkspaceRanges.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr int kLogicalExtent = 10000;
constexpr int kWindowLow = 50;
constexpr int kWindowHigh = 9950;
constexpr int kCurveSteps = 2000;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kPointColor{0, 0, 153};
// Points outside the fit window: the point colour 60 % of the way to white.
constexpr Rgb kOutsideColor{153, 153, 214};
constexpr Rgb kCurveColor{255, 0, 0};
constexpr int kFrameWidth = 5;

// The largest point radius and pen width drawn, in logical units. A disc of radius 15000
// around any point of the plotting window covers the whole logical space, and so does a
// pen 30000 wide through such a point; larger sizes add nothing that can be seen. The
// bound keeps a disc's corners X ± r far inside the int range and spares the surfaces
// pens millions of pixels wide.
constexpr int kMaxDrawnSize = 30000;

int DrawnSize(int size) { return std::clamp(size, -kMaxDrawnSize, kMaxDrawnSize); }

bool InsidePlottingWindow(int x, int y)
{
    return x > kWindowLow && x < kWindowHigh && y > kWindowLow && y < kWindowHigh;
}

}  // namespace

int MapToLogical(double v, double min, double range)
{
    const double mapped = (v - min) / range * 9000.0 + 500.0;
    if (!std::isfinite(mapped)) return 0;
    if (mapped >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (mapped <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<int>(mapped);  // truncates toward zero
}

void ApplyAxes(FitWorkspace& ws)
{
    SetXRange(ws, ws.m_axisXMin, ws.m_axisXMax);
    SetYRange(ws, ws.m_axisYMin, ws.m_axisYMax);
}

void DrawGraph(const FitWorkspace& ws, Canvas& formula, Canvas& graph,
               const GraphVisibility& visibility)
{
    formula.DrawPicture(0, 0);

    // The client area shrunk by one pixel on every side, filled before any mapping.
    const PixelRect area{1, 1, graph.Width() - 1, graph.Height() - 1};
    graph.FillSolidRect(area, kWhite);

    graph.SetWindowExt(kLogicalExtent, kLogicalExtent);
    graph.SetViewportExt(area.right, -area.bottom);
    graph.SetViewportOrg(area.left, area.bottom);

    const Pen framePen{kFrameWidth, kBlack};
    const Pen oldPen = graph.SelectPen(framePen);
    graph.MoveTo(300, 300);
    graph.LineTo(9700, 300);
    graph.MoveTo(300, 9700);
    graph.LineTo(9700, 9700);
    graph.MoveTo(300, 300);
    graph.LineTo(300, 9700);
    graph.MoveTo(9700, 300);
    graph.LineTo(9700, 9700);

    // Only a point's centre is tested: a disc near the edge may reach past the window.
    bool brushChanged = false;
    Brush oldBrush;
    if (visibility.showData) {
        const int r = DrawnSize(ws.m_pointSize);
        graph.SelectPen(Pen{r, kPointColor});
        oldBrush = graph.SelectBrush(Brush{kPointColor});
        brushChanged = true;
        const int count = std::min(ws.m_pointCount, kPointLimit);
        auto drawPoints = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                const DataPoint& p = ws.m_points[i];
                if (p.y == 0.0) continue;
                const int x = MapToLogical(p.x, ws.m_xMin, ws.m_xRange);
                const int y = MapToLogical(p.y, ws.m_yMin, ws.m_yRange);
                if (InsidePlottingWindow(x, y)) graph.Ellipse(x - r, y - r, x + r, y + r);
            }
        };
        if (ws.m_fitWindow) {
            // The points that are not fitted first, in a lighter colour, under the others.
            const FittedSpan span = FittedPoints(ws);
            const int first = std::clamp(span.first, 0, count);
            const int end = std::clamp(span.first + span.count, first, count);
            graph.SelectPen(Pen{r, kOutsideColor});
            graph.SelectBrush(Brush{kOutsideColor});
            drawPoints(0, first);
            drawPoints(end, count);
            graph.SelectPen(Pen{r, kPointColor});
            graph.SelectBrush(Brush{kPointColor});
            drawPoints(first, end);
        } else {
            drawPoints(0, count);
        }
        graph.SelectPen(framePen);
        graph.SelectBrush(oldBrush);
    }

    // A segment is drawn exactly when its end lies inside the window: one entering the
    // window is drawn whole from its outside start, one leaving it is not drawn.
    if (ws.m_fitDone != 0 && visibility.showCurve) {
        graph.SelectPen(Pen{DrawnSize(ws.m_curveWidth), kCurveColor});
        for (int i = 0; i <= kCurveSteps; ++i) {
            const double x = i == 0
                                 ? ws.m_xMin
                                 : ws.m_xRange / kCurveSteps * static_cast<double>(i) + ws.m_xMin;
            const int X = MapToLogical(x, ws.m_xMin, ws.m_xRange);
            const int Y = MapToLogical(CurveValue(ws, x), ws.m_yMin, ws.m_yRange);
            if (i == 0 || !InsidePlottingWindow(X, Y)) {
                graph.MoveTo(X, Y);
            } else {
                graph.LineTo(X, Y);
            }
        }
        graph.SelectPen(framePen);
    }

    graph.SelectPen(oldPen);
    if (brushChanged) graph.SelectBrush(oldBrush);
}
