/*
 * Tests DrawGraph by letting it paint a FitWorkspace onto two RecordingCanvas objects, one for the
 * formula and one for the graph, and comparing the recorded commands as text. Small helpers build
 * a workspace with easily predicted logical coordinates, run one drawing, and pick out commands by
 * operation or by the red curve pen. The cases cover the fixed frame and mapping sequence,
 * MapToLogical's truncation and saturation, which points and curve segments survive the strict 50
 * .. 9950 window, the visibility flags and m_fitDone, applied and zero-width axes, and the
 * clamping of point and pen sizes. Each test builds its own workspace.
 */
#include "DrawGraph.h"

#include "GaussFit.h"
#include "RecordingCanvas.h"
#include "SvgCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Op = RecordingCanvas::Op;
using Command = RecordingCanvas::Command;

// Graph surface in pixels; the empty drawing's fill rectangle and viewport come from it as W − 1 =
// 368 and H − 1 = 347, with the viewport height negated so logical Y grows upwards.
constexpr int kW = 369, kH = 348;

// The workspace with ranges set directly: X = x + 500 and Y = y + 500 for x, y in
// 0 .. 9000.
std::unique_ptr<FitWorkspace> UnitRanges()
{
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_xMin = ws->m_yMin = 0.0;
    ws->m_xMax = ws->m_yMax = 9000.0;
    // The ranges are written by hand rather than by ApplyAxes, so min, max and range must agree:
    // MapToLogical then gives 500 + 9000 · x / 9000 = x + 500.
    ws->m_xRange = ws->m_yRange = 9000.0;
    return ws;
}

struct Drawing {
    std::vector<std::string> formula;
    std::vector<Command> graph;
};

// A default GraphVisibility shows both the data and the curve, as the check-box test relies on.
Drawing Draw(const FitWorkspace& ws, GraphVisibility visibility = {})
{
    RecordingCanvas formula(168, 48);
    RecordingCanvas graph(kW, kH);
    DrawGraph(ws, formula, graph, visibility);
    return Drawing{formula.Lines(), graph.commands()};
}

std::vector<Command> Only(const std::vector<Command>& commands, Op op)
{
    std::vector<Command> found;
    for (const Command& c : commands) {
        if (c.op == op) found.push_back(c);
    }
    return found;
}

// The commands drawn with the curve pen: from selecting it to selecting another pen.
std::vector<Command> CurveCommands(const std::vector<Command>& commands)
{
    std::vector<Command> curve;
    bool inCurve = false;
    for (const Command& c : commands) {
        if (c.op == Op::SelectPen) {
            // Any other pen, such as the black frame pen selected after the curve, ends the run; a
            // full curve yields one MoveTo and 2000 LineTo, 2001 commands.
            inCurve = c.color == Rgb{255, 0, 0};
        } else if (inCurve) {
            curve.push_back(c);
        }
    }
    return curve;
}

std::vector<std::string> Lines(const std::vector<Command>& commands)
{
    std::vector<std::string> lines;
    for (const Command& c : commands) lines.push_back(c.Text());
    return lines;
}

TEST(DrawGraph, EmptyWorkspaceDrawsPictureWhiteAreaAndFrame)
{
    FitWorkspace ws;
    Drawing d = Draw(ws);
    EXPECT_EQ(d.formula, std::vector<std::string>{"DrawPicture 0 0"});
    // With no points and no fit the sequence is fixed: white fill inside a one-pixel border, a
    // 10000 × 10000 window flipped vertically, the frame at 300 and 9700, then the point pen and
    // brush selected and restored with no ellipse between them; no red pen appears because
    // m_fitDone is zero.
    EXPECT_EQ(Lines(d.graph), (std::vector<std::string>{
                                  "FillSolidRect 1 1 368 347 #ffffff",
                                  "SetWindowExt 10000 10000",
                                  "SetViewportExt 368 -347",
                                  "SetViewportOrg 1 347",
                                  "SelectPen 5 #000000",
                                  "MoveTo 300 300",
                                  "LineTo 9700 300",
                                  "MoveTo 300 9700",
                                  "LineTo 9700 9700",
                                  "MoveTo 300 300",
                                  "LineTo 300 9700",
                                  "MoveTo 9700 300",
                                  "LineTo 9700 9700",
                                  "SelectPen 50 #000099",
                                  "SelectBrush #000099",
                                  "SelectPen 5 #000000",
                                  "SelectBrush #ffffff",
                                  "SelectPen 0 #000000",
                                  "SelectBrush #ffffff",
                              }));
}

struct MapCase {
    const char* name;
    double v, min, range;
    int mapped;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class MapToLogicalTest : public testing::TestWithParam<MapCase> {};

TEST_P(MapToLogicalTest, MapsAndTruncates)
{
    const MapCase& c = GetParam();
    EXPECT_EQ(MapToLogical(c.v, c.min, c.range), c.mapped);
}

// The mapping is 500 + 9000 · (v − min) / range, truncated toward zero and saturated to int:
// −562.5 gives −62.5 → −62, −500.5 gives −0.5 → 0, and a range of −10 mirrors 0 on min 10 to 9500.
// A zero range and NaN give 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapToLogicalTest,
    testing::Values(MapCase{"Minimum", -3.0, -3.0, 7.0, 500},
                    MapCase{"Maximum", 4.0, -3.0, 7.0, 9500},
                    MapCase{"Middle", 15.0, 10.0, 10.0, 5000},
                    MapCase{"TruncatesTowardZero", -562.5, 0.0, 9000.0, -62},
                    MapCase{"TruncatesTowardZeroNearZero", -500.5, 0.0, 9000.0, 0},
                    MapCase{"NegativeRangeMirrors", 0.0, 10.0, -10.0, 9500},
                    MapCase{"ZeroRangeAtMinimum", 2.0, 2.0, 0.0, 0},
                    MapCase{"ZeroRangeElsewhere", 3.0, 2.0, 0.0, 0},
                    MapCase{"NotANumber", NAN, 0.0, 1.0, 0},
                    MapCase{"BeyondInt32Above", 1e300, 0.0, 1.0, INT_MAX},
                    MapCase{"BeyondInt32Below", -1e300, 0.0, 1.0, INT_MIN}),
    [](const testing::TestParamInfo<MapCase>& info) { return info.param.name; });

TEST(DrawGraph, PointsOnlyStrictlyInsideTheWindowAndNeverWithZeroY)
{
    auto ws = UnitRanges();
    ws->m_pointSize = 30;
    // X = trunc(x + 500): 50 and 9950 are outside, 51 and 9949 inside.
    const DataPoint points[] = {{-449.5, 4500}, {-448.5, 4500}, {9449.5, 4500},
                                {9450.5, 4500}, {4500, -449.5}, {4500, -448.5},
                                {4500, 9449.5}, {4500, 9450.5}, {1000, 0.0}};
    // m_pointCount is the next free slot of m_points. The last point maps inside, at (1500, 500),
    // so only its zero y can hide it.
    for (const DataPoint& p : points) ws->m_points[ws->m_pointCount++] = p;

    std::vector<std::string> ellipses = Lines(Only(Draw(*ws).graph, Op::Ellipse));
    // Point size 30 makes each disc 60 units across: the kept X = 51 gives 21 .. 81, and y = 4500
    // maps to 5000, giving 4970 .. 5030.
    EXPECT_EQ(ellipses, (std::vector<std::string>{
                            "Ellipse 21 4970 81 5030",
                            "Ellipse 9919 4970 9979 5030",
                            "Ellipse 4970 21 5030 81",
                            "Ellipse 4970 9919 5030 9979",
                        }));
}

// With a fit window, the points outside it are drawn first in the lighter colour, then
// the window's in the point colour; without one nothing changes.
TEST(DrawGraph, PointsOutsideTheFitWindowAreLighterAndUnderneath)
{
    auto ws = UnitRanges();
    ws->m_pointSize = 10;
    for (int i = 0; i < 5; ++i) ws->m_points[ws->m_pointCount++] = {1000.0 * (i + 1), 4500};
    const std::vector<Command> plain = Draw(*ws).graph;
    ws->m_fitWindow = true;
    ws->m_fitRange = {2000.0, 4000.0};  // points 2, 3, 4 of 1 … 5, bounds included
    const std::vector<Command> windowed = Draw(*ws).graph;

    // The fill colour each ellipse is drawn with, in order.
    auto discs = [](const std::vector<Command>& commands) {
        std::vector<std::pair<int, std::string>> out;
        Rgb brush;
        for (const Command& c : commands) {
            if (c.op == Op::SelectBrush) brush = c.color;
            // With point size 10 the left edge is X − 10, so adding 10 recovers the centre: x =
            // 1000 maps to 1500, drawn from 1490.
            if (c.op == Op::Ellipse) out.push_back({c.args[0] + 10, ColorText(brush)});
        }
        return out;
    };
    using Discs = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(discs(plain), (Discs{{1500, "#000099"},
                                   {2500, "#000099"},
                                   {3500, "#000099"},
                                   {4500, "#000099"},
                                   {5500, "#000099"}}));
    // Points 1 and 5 lie outside 2000 .. 4000, so they come first in the lighter colour and the
    // windowed ones paint over them.
    EXPECT_EQ(discs(windowed), (Discs{{1500, "#9999d6"},
                                      {5500, "#9999d6"},
                                      {2500, "#000099"},
                                      {3500, "#000099"},
                                      {4500, "#000099"}}));
    // The fit range is still set; only the flag decides.
    ws->m_fitWindow = false;
    EXPECT_EQ(Lines(Draw(*ws).graph), Lines(plain));
}

TEST(DrawGraph, CheckBoxesAndFitDoneDecideWhatIsDrawn)
{
    auto ws = UnitRanges();
    ws->m_points[0] = {4500, 4500};
    ws->m_pointCount = 1;
    ws->m_param = {4000, 1000, 4500, 1000};

    EXPECT_TRUE(CurveCommands(Draw(*ws).graph).empty());  // no successful fit yet
    ws->m_fitDone = 1;
    Drawing both = Draw(*ws);
    EXPECT_EQ(Only(both.graph, Op::Ellipse).size(), 1u);
    EXPECT_EQ(CurveCommands(both.graph).size(), 2001u);

    // The first flag hides the data, the second the curve; with data hidden not even a brush is
    // selected.
    Drawing noData = Draw(*ws, GraphVisibility{false, true});
    EXPECT_TRUE(Only(noData.graph, Op::Ellipse).empty());
    EXPECT_TRUE(Only(noData.graph, Op::SelectBrush).empty());
    EXPECT_EQ(CurveCommands(noData.graph).size(), 2001u);

    Drawing noCurve = Draw(*ws, GraphVisibility{true, false});
    EXPECT_EQ(Only(noCurve.graph, Op::Ellipse).size(), 1u);
    EXPECT_TRUE(CurveCommands(noCurve.graph).empty());
}

TEST(DrawGraph, CurveFollowsTheXRangeInStepsOfFourOrFive)
{
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_xMin = -2.7;
    ws->m_xMax = 13.1;
    ws->m_xRange = ws->m_xMax - ws->m_xMin;
    ws->m_yMin = 0.0;
    ws->m_yMax = 10.0;
    ws->m_yRange = 10.0;
    ws->m_param = {6.0, 2.0, 5.0, 2.0};
    ws->m_fitDone = 1;
    ws->m_curveWidth = 40;

    std::vector<Command> curve = CurveCommands(Draw(*ws).graph);
    ASSERT_EQ(curve.size(), 2001u);
    EXPECT_EQ(curve[0].Text(), "MoveTo 500 " + std::to_string(MapToLogical(
                                                   GaussModel(-2.7, ws->m_param), 0.0, 10.0)));
    // 2000 steps over 500 .. 9500 are 4.5 units each, which truncation turns into 4 or 5; floating
    // error may leave the last X at 9499.
    for (std::size_t i = 1; i < curve.size(); ++i) {
        ASSERT_EQ(curve[i].op, Op::LineTo) << i;
        int step = curve[i].args[0] - curve[i - 1].args[0];
        ASSERT_TRUE(step == 4 || step == 5) << i << ": " << step;
    }
    EXPECT_TRUE(curve.back().args[0] == 9500 || curve.back().args[0] == 9499);
}

TEST(DrawGraph, CurveLeavingTheWindowIsInterruptedAndReenters)
{
    auto ws = UnitRanges();
    // A height of 20000 on a y range of 9000 sends the peak's Y far past 9950.
    ws->m_param = {20000.0, 1000.0, 4500.0, 0.0};  // the peak rises far above the window
    ws->m_fitDone = 1;
    std::vector<Command> curve = CurveCommands(Draw(*ws).graph);
    ASSERT_EQ(curve.size(), 2001u);

    int moves = 0;
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const int x = curve[i].args[0], y = curve[i].args[1];
        // The same strict bounds that decide which points are drawn; an outside point only moves
        // the pen.
        const bool inside = x > 50 && x < 9950 && y > 50 && y < 9950;
        ASSERT_EQ(curve[i].op, inside ? Op::LineTo : Op::MoveTo) << i;
        if (!inside) ++moves;
        // The first segment back inside starts from the last point outside.
        if (inside && curve[i - 1].op == Op::MoveTo && i > 1) {
            EXPECT_GE(curve[i - 1].args[1], 9950);
        }
    }
    EXPECT_GT(moves, 0);
}

TEST(DrawGraph, AppliedAxesMoveThePointsAndTheCurve)
{
    auto ws = UnitRanges();
    ws->m_points[0] = {15.0, 5.0};
    ws->m_pointCount = 1;
    ws->m_param = {1.0, 1.0, 15.0, 0.0};
    ws->m_fitDone = 1;
    ws->m_axisXMin = 10.0;
    ws->m_axisXMax = 20.0;
    ws->m_axisYMin = 0.0;
    ws->m_axisYMax = 10.0;
    ApplyAxes(*ws);
    EXPECT_EQ(ws->m_xRange, 10.0);
    EXPECT_EQ(ws->m_yRange, 10.0);

    Drawing d = Draw(*ws);
    ASSERT_EQ(Only(d.graph, Op::Ellipse).size(), 1u);
    // x = 15 on 10 .. 20 and y = 5 on 0 .. 10 both map to 500 + 9000 · 0.5 = 5000, and the default
    // point size gives ±50.
    EXPECT_EQ(Only(d.graph, Op::Ellipse)[0].Text(), "Ellipse 4950 4950 5050 5050");
    std::vector<Command> curve = CurveCommands(d.graph);
    EXPECT_EQ(curve.front().args[0], 500);  // x = 10
    EXPECT_TRUE(curve.back().args[0] == 9500 || curve.back().args[0] == 9499);
}

TEST(DrawGraph, ZeroRangeDrawsOnlyFrameAndPicture)
{
    auto ws = UnitRanges();
    ws->m_points[0] = {15.0, 5.0};
    ws->m_pointCount = 1;
    ws->m_param = {1.0, 1.0, 15.0, 0.0};
    ws->m_fitDone = 1;
    ws->m_axisXMin = ws->m_axisXMax = 15.0;
    ws->m_axisYMax = 10.0;
    // An x axis of 15 .. 15 has range 0, so every X maps to 0, outside the window.
    ApplyAxes(*ws);

    Drawing d = Draw(*ws);
    EXPECT_TRUE(Only(d.graph, Op::Ellipse).empty());
    // A curve whose every X is 0 yields moves only, so the four lines are the frame's.
    EXPECT_EQ(Only(d.graph, Op::LineTo).size(), 4u);  // the frame's
    EXPECT_EQ(d.formula, std::vector<std::string>{"DrawPicture 0 0"});
}

// Any integer the fields take draws a picture: a point's radius and the pens' widths are
// taken up to 30000 logical units (three times the logical space, more than covers it),
// so the disc's corners never overflow and no surface is asked for a pen of millions of
// pixels. Sizes up to the bound are drawn as given, negative ones too.
struct SizeCase {
    const char* name;
    int size;
    const char* ellipse;  // of the point at the centre, (5000, 5000)
    int pen;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class DrawnSize : public testing::TestWithParam<SizeCase> {};

TEST_P(DrawnSize, PointAndPensStayWithinWhatCanBeSeen)
{
    const SizeCase& c = GetParam();
    auto ws = UnitRanges();
    ws->m_points[0] = {4500, 4500};
    ws->m_pointCount = 1;
    ws->m_param = {4000, 1000, 4500, 1000};
    ws->m_fitDone = 1;
    ws->m_pointSize = c.size;
    ws->m_curveWidth = c.size;

    std::vector<Command> graph = Draw(*ws).graph;
    EXPECT_EQ(Lines(Only(graph, Op::Ellipse)), std::vector<std::string>{c.ellipse});
    std::vector<std::string> pens = Lines(Only(graph, Op::SelectPen));
    const std::string width = std::to_string(c.pen);
    // Frame, the point pen as wide as m_pointSize, frame, the red pen as wide as m_curveWidth,
    // frame, and a final zero-width black pen.
    EXPECT_EQ(pens,
              (std::vector<std::string>{"SelectPen 5 #000000", "SelectPen " + width + " #000099",
                                        "SelectPen 5 #000000", "SelectPen " + width + " #ff0000",
                                        "SelectPen 5 #000000", "SelectPen 0 #000000"}));
}

// Corners are 5000 ∓ size with size clamped to ±30000: −70 swaps them to 5070 .. 4930, 30001 and
// INT_MAX give −25000 .. 35000, and INT_MIN gives the swapped pair with a pen of −30000.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawnSize,
    testing::Values(SizeCase{"Ordinary", 50, "Ellipse 4950 4950 5050 5050", 50},
                    SizeCase{"Zero", 0, "Ellipse 5000 5000 5000 5000", 0},
                    SizeCase{"Negative", -70, "Ellipse 5070 5070 4930 4930", -70},
                    SizeCase{"AtTheBound", 30000, "Ellipse -25000 -25000 35000 35000", 30000},
                    SizeCase{"JustBeyond", 30001, "Ellipse -25000 -25000 35000 35000", 30000},
                    SizeCase{"LargestInt", INT_MAX, "Ellipse -25000 -25000 35000 35000", 30000},
                    SizeCase{"SmallestInt", INT_MIN, "Ellipse 35000 35000 -25000 -25000", -30000}),
    [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// The SVG file of the largest sizes: the widest stroke is the bound's 1104 pixels on a
// graph 369 pixels wide, not the 79 million that the size itself would make.
TEST(DrawGraph, LargestSizesGiveASaneSvg)
{
    auto ws = UnitRanges();
    ws->m_points[0] = {4500, 4500};
    ws->m_pointCount = 1;
    ws->m_param = {4000, 1000, 4500, 1000};
    ws->m_fitDone = 1;
    for (int size : {INT_MAX, INT_MIN}) {
        ws->m_pointSize = ws->m_curveWidth = size;
        RecordingCanvas formula(168, 48);
        SvgCanvas svg(kW, kH);
        DrawGraph(*ws, formula, svg, GraphVisibility{});
        const std::string doc = svg.Document();
        double widest = 0;
        for (std::size_t at = doc.find("stroke-width=\""); at != std::string::npos;
             at = doc.find("stroke-width=\"", at + 1)) {
            // at + 14 skips the 14 characters of stroke-width=", so stod reads the number up to
            // the closing quote.
            widest = std::max(widest, std::stod(doc.substr(at + 14)));
        }
        EXPECT_EQ(widest, 1104.0) << size;
        // rx = 30000 · 368 / 10000 = 1104 and ry = 30000 · 347 / 10000 = 1041 pixels, for both
        // extremes alike.
        EXPECT_NE(doc.find("<ellipse cx=\"185.5\" cy=\"174.5\" rx=\"1104\" ry=\"1041\""),
                  std::string::npos)
            << doc;
    }
}

}  // namespace
