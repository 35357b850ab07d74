#include "QtCanvas.h"

#include "DrawGraph.h"
#include "GaussFit.h"
#include "RecordingCanvas.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

void PrintTo(const Rgb& c, std::ostream* os)
{
    *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

namespace {

using Op = RecordingCanvas::Op;
using Command = RecordingCanvas::Command;

constexpr Rgb kUntouched{10, 20, 30};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kPointColor{0, 0, 153};
constexpr Rgb kRed{255, 0, 0};

Rgb At(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return Rgb{static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
               static_cast<std::uint8_t>(qBlue(p))};
}

QImage Blank(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(kUntouched.r, kUntouched.g, kUntouched.b));
    return image;
}

struct Pixel {
    int x, y;
};

// Where the plotter's mapping puts a logical point on a graph of W × H pixels:
// (1 + X·(W−1)/10000, (H−1) − Y·(H−1)/10000), rounded to the nearest pixel.
Pixel PixelOf(double X, double Y, int width, int height)
{
    return Pixel{static_cast<int>(std::lround(1 + X * (width - 1) / 10000.0)),
                 static_cast<int>(std::lround((height - 1) - Y * (height - 1) / 10000.0))};
}

// A peak of height 5 on a baseline of 2 over x, y in 0 .. 10, with points around it.
std::unique_ptr<FitWorkspace> FittedPeak()
{
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_xMin = ws->m_yMin = 0.0;
    ws->m_xMax = ws->m_yMax = 10.0;
    ws->m_xRange = ws->m_yRange = 10.0;
    const DataPoint points[] = {{2.0, 2.3}, {3.5, 3.4}, {5.0, 6.2}, {6.5, 3.9}, {8.0, 1.8}};
    for (const DataPoint& p : points) ws->m_points[ws->m_pointCount++] = p;
    ws->m_fitDone = 1;
    ws->m_param = {5.0, 1.0, 5.0, 2.0};
    return ws;
}

// A line drawn with one pen, in logical units.
struct Segment {
    Pen pen;
    int x0, y0, x1, y1;
};

std::vector<Segment> Segments(const std::vector<Command>& commands)
{
    std::vector<Segment> segments;
    Pen pen;
    int x = 0, y = 0;
    for (const Command& c : commands) {
        if (c.op == Op::SelectPen) pen = Pen{c.args[0], c.color};
        if (c.op == Op::LineTo) segments.push_back(Segment{pen, x, y, c.args[0], c.args[1]});
        if (c.op == Op::MoveTo || c.op == Op::LineTo) {
            x = c.args[0];
            y = c.args[1];
        }
    }
    return segments;
}

// The highest point the curve pen reaches.
Pixel CurvePeak(const std::vector<Command>& commands, int width, int height)
{
    int peakX = 0, peakY = -1;
    for (const Segment& s : Segments(commands)) {
        if (s.pen.color == kRed && s.y1 > peakY) {
            peakX = s.x1;
            peakY = s.y1;
        }
    }
    EXPECT_GE(peakY, 0) << "no curve was drawn";
    return PixelOf(peakX, peakY, width, height);
}

struct GraphSize {
    int width, height;
};

void PrintTo(const GraphSize& size, std::ostream* os) { *os << size.width << " × " << size.height; }

// The same drawing recorded and painted into an image of the graph's size.
class QtCanvasGraph : public ::testing::TestWithParam<GraphSize> {
protected:
    void Draw(const FitWorkspace& ws, GraphVisibility visibility = {})
    {
        const GraphSize size = GetParam();
        RecordingCanvas formula(168, 48), recording(size.width, size.height);
        DrawGraph(ws, formula, recording, visibility);
        m_commands = recording.commands();

        m_image = Blank(size.width, size.height);
        QPainter painter(&m_image);
        QtCanvas graph(painter, size.width, size.height);
        DrawGraph(ws, formula, graph, visibility);
    }

    int W() const { return GetParam().width; }
    int H() const { return GetParam().height; }

    std::vector<Command> m_commands;
    QImage m_image;
};

TEST_P(QtCanvasGraph, FillsTheAreaAndNoPixelAroundIt)
{
    Draw(*FittedPeak());
    const auto fill = std::find_if(m_commands.begin(), m_commands.end(),
                                   [](const Command& c) { return c.op == Op::FillSolidRect; });
    ASSERT_NE(fill, m_commands.end());
    const int left = fill->args[0], top = fill->args[1];
    const int right = fill->args[2], bottom = fill->args[3];

    for (int x = 0; x < W(); ++x) {
        for (int y = 0; y < H(); ++y) {
            const bool inside = x >= left && x < right && y >= top && y < bottom;
            if (!inside) {
                ASSERT_EQ(At(m_image, x, y), kUntouched) << x << ", " << y;
            }
        }
    }
    for (const Pixel corner : {Pixel{left, top}, Pixel{right - 1, top}, Pixel{left, bottom - 1},
                               Pixel{right - 1, bottom - 1}}) {
        EXPECT_EQ(At(m_image, corner.x, corner.y), kWhite) << corner.x << ", " << corner.y;
    }
}

TEST_P(QtCanvasGraph, FrameLinesAreOnePixelOfPureBlack)
{
    Draw(*FittedPeak());
    int frameLines = 0;
    for (const Segment& s : Segments(m_commands)) {
        if (!(s.pen.color == kBlack)) continue;
        ++frameLines;
        // The frame pen is a fraction of a pixel wide: it shows as one crisp pixel line.
        const Pixel mid = PixelOf((s.x0 + s.x1) / 2.0, (s.y0 + s.y1) / 2.0, W(), H());
        const bool horizontal = s.y0 == s.y1;
        const int dx = horizontal ? 0 : 1, dy = horizontal ? 1 : 0;
        EXPECT_EQ(At(m_image, mid.x, mid.y), kBlack) << mid.x << ", " << mid.y;
        EXPECT_EQ(At(m_image, mid.x - dx, mid.y - dy), kWhite) << mid.x << ", " << mid.y;
        EXPECT_EQ(At(m_image, mid.x + dx, mid.y + dy), kWhite) << mid.x << ", " << mid.y;
    }
    EXPECT_EQ(frameLines, 4);
}

TEST_P(QtCanvasGraph, EveryDiscIsSolidAtItsCentre)
{
    // 15 units make discs of a pixel or two across, with a one-pixel outline.
    for (const int pointSize : {50, 15}) {
        auto ws = FittedPeak();
        ws->m_pointSize = pointSize;
        Draw(*ws);
        int discs = 0;
        for (const Command& c : m_commands) {
            if (c.op != Op::Ellipse) continue;
            ++discs;
            const Pixel centre = PixelOf((c.args[0] + c.args[2]) / 2.0,
                                         (c.args[1] + c.args[3]) / 2.0, W(), H());
            EXPECT_EQ(At(m_image, centre.x, centre.y), kPointColor)
                << "point size " << pointSize << " at " << centre.x << ", " << centre.y;
        }
        EXPECT_EQ(discs, ws->m_pointCount);
    }
}

TEST_P(QtCanvasGraph, CurvePassesThroughItsPeak)
{
    Draw(*FittedPeak());
    const Pixel peak = CurvePeak(m_commands, W(), H());
    EXPECT_EQ(At(m_image, peak.x, peak.y), kRed) << peak.x << ", " << peak.y;
}

TEST_P(QtCanvasGraph, PenWidthScalesAsTheXAxisAndLiesCentredOnTheLine)
{
    auto ws = FittedPeak();
    ws->m_curveWidth = 130;
    Draw(*ws, GraphVisibility{false, true});
    // 130 units: 5 pixels across 369 and across 400; on the y axis of 250 it would be 3.
    // An odd width reaches as far above the peak's pixel as below it.
    const int pixels = static_cast<int>(std::lround(130.0 * (W() - 1) / 10000.0));
    ASSERT_EQ(pixels % 2, 1);
    const Pixel peak = CurvePeak(m_commands, W(), H());
    for (int k = 0; k <= pixels / 2; ++k) {
        EXPECT_EQ(At(m_image, peak.x, peak.y - k), kRed) << "row " << peak.y - k;
    }
    EXPECT_EQ(At(m_image, peak.x, peak.y - pixels / 2 - 1), kWhite);
}

INSTANTIATE_TEST_SUITE_P(NonSquare, QtCanvasGraph,
                         ::testing::Values(GraphSize{369, 348}, GraphSize{400, 250}),
                         [](const ::testing::TestParamInfo<GraphSize>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST(QtCanvas, EllipseIsOutlinedWithThePenAndFilledWithTheBrush)
{
    QImage image = Blank(100, 60);
    {
        QPainter painter(&image);
        QtCanvas canvas(painter, 100, 60);
        EXPECT_EQ(canvas.SelectPen(Pen{4, kRed}), (Pen{0, kBlack}));
        EXPECT_EQ(canvas.SelectBrush(Brush{kPointColor}), (Brush{kWhite}));
        // One unit to one pixel: a 60 × 40 ellipse around the pixel (50, 30).
        canvas.SetWindowExt(1, 1);
        canvas.SetViewportExt(1, 1);
        canvas.SetViewportOrg(0, 0);
        canvas.Ellipse(20, 10, 80, 50);
    }
    EXPECT_EQ(At(image, 50, 30), kPointColor);
    for (const Pixel edge : {Pixel{20, 30}, Pixel{80, 30}, Pixel{50, 10}, Pixel{50, 50}}) {
        EXPECT_EQ(At(image, edge.x, edge.y), kRed) << edge.x << ", " << edge.y;
    }
    EXPECT_EQ(At(image, 16, 30), kUntouched);
    EXPECT_EQ(At(image, 50, 6), kUntouched);
}

// Discs far larger than the surface, as any integer size reaching the canvas makes them,
// paint what lies on the surface and need no picture of their own size: a disc millions of
// pixels across fills the graph with its colour, and one whose outline alone crosses the
// surface paints that band in the pen's colour.
TEST(QtCanvas, HugeEllipsesPaintTheirPartOnTheSurface)
{
    QImage image = Blank(100, 60);
    {
        QPainter painter(&image);
        QtCanvas canvas(painter, 100, 60);
        canvas.SetWindowExt(10000, 10000);
        canvas.SetViewportExt(99, -59);
        canvas.SetViewportOrg(1, 59);
        canvas.SelectPen(Pen{INT_MAX, kPointColor});
        canvas.SelectBrush(Brush{kPointColor});
        canvas.Ellipse(-1000000000, -1000000000, 1000000000, 1000000000);
    }
    for (int x = 0; x < 100; ++x) {
        for (int y = 0; y < 60; ++y) ASSERT_EQ(At(image, x, y), kPointColor) << x << ", " << y;
    }

    // One unit to one pixel: a circle of radius 1000010 whose right edge runs through
    // x = 10.5, with a pen 20 pixels wide, puts its band on columns 1 .. 19 and its brush
    // nowhere on the surface.
    image = Blank(100, 60);
    {
        QPainter painter(&image);
        QtCanvas canvas(painter, 100, 60);
        canvas.SetWindowExt(1, 1);
        canvas.SetViewportExt(1, 1);
        canvas.SetViewportOrg(0, 0);
        canvas.SelectPen(Pen{20, kRed});
        canvas.SelectBrush(Brush{kPointColor});
        canvas.Ellipse(-2000010, -1000010 + 30, 10, 1000010 + 30);
    }
    EXPECT_EQ(At(image, 1, 30), kRed);
    EXPECT_EQ(At(image, 15, 30), kRed);
    EXPECT_EQ(At(image, 15, 0), kRed);
    EXPECT_EQ(At(image, 25, 30), kUntouched);
    EXPECT_EQ(At(image, 99, 59), kUntouched);
}

// A picture whose every pixel says where it is.
QImage PatternPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) picture.setPixel(x, y, qRgb(x, 4 * y, 255 - x));
    }
    return picture;
}

TEST(QtCanvasFormula, CopiesThePictureWholeAndUnscaledAtTheTopLeft)
{
    // The picture is larger than the control's 168 × 48 and is still copied whole.
    const QImage picture = PatternPicture(200, 60);
    QImage image = Blank(240, 80);
    {
        QPainter painter(&image);
        QtCanvas formula(painter, 168, 48, &picture);
        RecordingCanvas graph(369, 348);
        DrawGraph(*FittedPeak(), formula, graph, GraphVisibility{});
    }
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const bool inPicture = x < picture.width() && y < picture.height();
            const Rgb expected = inPicture ? At(picture, x, y) : kUntouched;
            ASSERT_EQ(At(image, x, y), expected) << x << ", " << y;
        }
    }
}

TEST(QtCanvasFormula, WithoutAPictureLeavesTheControlAlone)
{
    QImage image = Blank(168, 48);
    {
        QPainter painter(&image);
        QtCanvas formula(painter, 168, 48);
        RecordingCanvas graph(369, 348);
        DrawGraph(*FittedPeak(), formula, graph, GraphVisibility{});
    }
    EXPECT_EQ(image, Blank(168, 48));
}

}  // namespace
