// Harness: the plotter drawing any workspace onto the SVG canvas.
//
// Input: the canvas width and height (two bytes each, 0 .. 10000), a flag byte (bit 0:
// show the data, bit 1: show the curve, bit 2: a fit is done, bit 3: a point count
// beyond the limit), the point size and curve width as any 32-bit integers, the x and y
// ranges' ends and the four parameters as doubles (FuzzInput::TakeDouble), then points as
// pairs of doubles.
//
// Properties: the document is well-formed SVG of the narrow kind the canvas writes
// (SvgChecker.h), with finite numbers only; it holds the background, one disc per point
// that lies inside the plotting window when the data are shown and none otherwise, and
// the curve only when a fit is done and the curve is shown; drawing again gives the same
// document.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "SvgChecker.h"

#include "DrawGraph.h"
#include "NullCanvas.h"
#include "SvgCanvas.h"
#include "WorkspaceRanges.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace {

std::string Draw(const FitWorkspace& ws, int width, int height, const GraphVisibility& shown)
{
    NullCanvas formula(170, 60);
    SvgCanvas graph(width, height);
    DrawGraph(ws, formula, graph, shown);
    return graph.Document();
}

// The points the plotter must draw: those used (y ≠ 0) whose centre maps strictly
// inside the plotting window.
int VisiblePoints(const FitWorkspace& ws)
{
    int visible = 0;
    for (int i = 0; i < std::min(ws.m_pointCount, kPointLimit); ++i) {
        const DataPoint& p = ws.m_points[i];
        if (p.y == 0.0) continue;
        const int x = MapToLogical(p.x, ws.m_xMin, ws.m_xRange);
        const int y = MapToLogical(p.y, ws.m_yMin, ws.m_yRange);
        if (x > 50 && x < 9950 && y > 50 && y < 9950) ++visible;
    }
    return visible;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto ws = std::make_unique<FitWorkspace>();
    *ws = FitWorkspace();

    FuzzInput input(data, size);
    const int width = input.TakeU16() % 10001;
    const int height = input.TakeU16() % 10001;
    const std::uint8_t flags = input.TakeByte();
    GraphVisibility shown;
    shown.showData = (flags & 1) != 0;
    shown.showCurve = (flags & 2) != 0;
    ws->m_fitDone = (flags & 4) ? 1 : 0;
    ws->m_pointSize = input.TakeInt();
    ws->m_curveWidth = input.TakeInt();
    const double xMin = input.TakeDouble(), xMax = input.TakeDouble();
    const double yMin = input.TakeDouble(), yMax = input.TakeDouble();
    SetXRange(*ws, xMin, xMax);
    SetYRange(*ws, yMin, yMax);
    for (double& v : ws->m_param) v = input.TakeDouble();
    int given = 0;
    while (!input.empty() && given < kPointLimit) {
        const double x = input.TakeDouble();
        ws->m_points[given++] = DataPoint{x, input.TakeDouble()};
    }
    ws->m_pointCount = (flags & 8) ? kPointLimit + 1 : given;

    const std::string document = Draw(*ws, width, height, shown);
    SvgSummary summary;
    const std::string problem = CheckSvg(document, width, height, summary);
    FUZZ_CHECK(problem.empty(), "the SVG is not sound: %s", problem.c_str());
    FUZZ_CHECK(summary.rects == (width > 2 && height > 2 ? 1 : 0), "%d background rectangles",
               summary.rects);
    const int expectedDiscs = shown.showData ? VisiblePoints(*ws) : 0;
    FUZZ_CHECK(summary.ellipses == expectedDiscs, "%d discs for %d visible points",
               summary.ellipses, expectedDiscs);
    if (!(ws->m_fitDone && shown.showCurve)) {
        FUZZ_CHECK(summary.curvePaths == 0, "a curve without a fit shown");
    }
    FUZZ_CHECK(Draw(*ws, width, height, shown) == document, "drawing again differs");
    return 0;
}
