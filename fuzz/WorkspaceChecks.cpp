/*
 * Compares workspaces and checks what a load or count leaves behind. The comparisons go bit for
 * bit, with arrays compared over their whole capacity. FillWithLeftovers gives the fields values
 * no load produces, so a comparison shows what an operation touched. CheckLoadedRanges tests the
 * counts, spans, ranges, axis settings and trailing raw entries against each other.
 */
#include "WorkspaceChecks.h"

#include "FuzzCheck.h"

#include <cmath>
#include <cstring>

namespace {

template <class T>
bool SameBytes(const T& a, const T& b)
{
    // memcmp compares raw bytes, so an array counts over its whole capacity, not just below a
    // count, and doubles match only by bit pattern.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameDataGroup(const FitWorkspace& a, const FitWorkspace& b)
{
    return SameBytes(a.m_rawPoints, b.m_rawPoints) && a.m_rawCount == b.m_rawCount &&
           a.m_fileFormat == b.m_fileFormat && SameBits(a.m_xMax, b.m_xMax) &&
           SameBits(a.m_xMin, b.m_xMin) && SameBits(a.m_xRange, b.m_xRange) &&
           SameBits(a.m_yMax, b.m_yMax) && SameBits(a.m_yMin, b.m_yMin) &&
           SameBits(a.m_yRange, b.m_yRange) && SameBytes(a.m_points, b.m_points) &&
           a.m_pointCount == b.m_pointCount && SameBytes(a.m_param, b.m_param) &&
           a.m_fitDone == b.m_fitDone;
}

}  // namespace

bool SameSettingsButAxes(const FitWorkspace& a, const FitWorkspace& b)
{
    return a.m_curveWidth == b.m_curveWidth && a.m_pointSize == b.m_pointSize &&
           a.m_fileName == b.m_fileName && SameBytes(a.m_initParam, b.m_initParam) &&
           a.m_binCount == b.m_binCount && a.m_iterLimit == b.m_iterLimit &&
           SameBits(a.m_convPercent, b.m_convPercent);
}

bool SameWorkspace(const FitWorkspace& a, const FitWorkspace& b)
{
    return SameDataGroup(a, b) && SameSettingsButAxes(a, b) &&
           SameBits(a.m_axisXMax, b.m_axisXMax) && SameBits(a.m_axisXMin, b.m_axisXMin) &&
           SameBits(a.m_axisYMax, b.m_axisYMax) && SameBits(a.m_axisYMin, b.m_axisYMin);
}

void FillWithLeftovers(FitWorkspace& ws)
{
    // The workspace's own promise holds: raw entries after the last one are (0, 0).
    ws.m_rawCount = 7777;
    // Entries 0 .. 7776 get a non-zero y, such as entry 0 at (-7, -1) and entry 4 at (-6, -5);
    // later entries keep what they held.
    for (int i = 0; i < ws.m_rawCount; ++i) ws.m_rawPoints[i] = DataPoint{i * 0.25 - 7.0, -1.0 - i};
    ws.m_fileFormat = kFormatPairs;
    // Every slot up to kPointLimit is written, beyond m_pointCount too, so slots a later operation
    // leaves unwritten still show in a byte comparison.
    for (int i = 0; i < kPointLimit; ++i) ws.m_points[i] = DataPoint{i * 3.0, 0.5 * i - 3.0};
    ws.m_pointCount = 1234;
    ws.m_xMin = -11.0;
    ws.m_xMax = 13.0;
    ws.m_xRange = 24.0;
    ws.m_yMin = -2.0;
    ws.m_yMax = 5.0;
    ws.m_yRange = 7.0;
    ws.m_param = {2.0, 3.0, 4.0, 5.0};
    ws.m_fitDone = 1;
    ws.m_curveWidth = 7;
    ws.m_pointSize = 9;
    ws.m_fileName = "previous.txt";
    ws.m_initParam = {6.0, 7.0, 8.0, 9.0};
    // These differ from the ranges above, so an operation that does not set the axes to the ranges
    // fails CheckLoadedRanges.
    ws.m_axisXMax = 100.0;
    ws.m_axisXMin = -100.0;
    ws.m_axisYMax = 50.0;
    ws.m_axisYMin = -50.0;
    ws.m_iterLimit = 17;
    ws.m_convPercent = 0.125;
}

void CheckLoadedRanges(const FitWorkspace& ws)
{
    FUZZ_CHECK(ws.m_rawCount >= 1 && ws.m_rawCount <= kRawCapacity, "raw count %d", ws.m_rawCount);
    FUZZ_CHECK(ws.m_pointCount >= 1 && ws.m_pointCount <= kPointLimit, "point count %d",
               ws.m_pointCount);
    // The span must be exactly the subtraction's result, overflow included: ends of −1e308 and
    // 1e308 need a span of +inf.
    FUZZ_CHECK(SameBits(ws.m_xRange, ws.m_xMax - ws.m_xMin), "x span %.17g of %.17g .. %.17g",
               ws.m_xRange, ws.m_xMin, ws.m_xMax);
    FUZZ_CHECK(SameBits(ws.m_yRange, ws.m_yMax - ws.m_yMin), "y span %.17g of %.17g .. %.17g",
               ws.m_yRange, ws.m_yMin, ws.m_yMax);
    FUZZ_CHECK(ws.m_xMin <= ws.m_xMax, "x range %.17g .. %.17g", ws.m_xMin, ws.m_xMax);
    // If either x end lies beyond ±1e300, an x need not be finite.
    const bool moderate = std::fabs(ws.m_xMin) <= 1e300 && std::fabs(ws.m_xMax) <= 1e300;
    // The y range is recomputed from the points, starting at point 0: y values 3, −1 and 2 give −1
    // .. 3.
    double yMin = ws.m_points[0].y, yMax = yMin;
    for (int i = 0; i < ws.m_pointCount; ++i) {
        FUZZ_CHECK(std::isfinite(ws.m_points[i].y), "point %d: y is not finite", i);
        FUZZ_CHECK(!moderate || std::isfinite(ws.m_points[i].x), "point %d: x is not finite", i);
        if (ws.m_points[i].y < yMin) yMin = ws.m_points[i].y;
        if (ws.m_points[i].y > yMax) yMax = ws.m_points[i].y;
    }
    // These are compared with ==, not by bits, so a stored 0 matches a computed −0.
    FUZZ_CHECK(ws.m_yMin == yMin && ws.m_yMax == yMax,
               "y range %.17g .. %.17g, points span "
               "%.17g .. %.17g",
               ws.m_yMin, ws.m_yMax, yMin, yMax);
    FUZZ_CHECK(SameBits(ws.m_axisXMin, ws.m_xMin) && SameBits(ws.m_axisXMax, ws.m_xMax) &&
                   SameBits(ws.m_axisYMin, ws.m_yMin) && SameBits(ws.m_axisYMax, ws.m_yMax),
               "the axis settings are not the ranges");
    // This comparison is by bits, so a −0 left in a trailing raw entry fails too.
    for (int i = ws.m_rawCount; i < kRawCapacity; ++i) {
        FUZZ_CHECK(SameBits(ws.m_rawPoints[i].x, 0.0) && SameBits(ws.m_rawPoints[i].y, 0.0),
                   "raw entry %d after the last one is not (0, 0)", i);
    }
}
