#include "CountHistogram.h"

#include "WorkspaceRanges.h"

int CountHistogram(FitWorkspace& ws)
{
    const int sampleCount = ws.m_rawCount;
    const int binCount = ws.m_binCount;
    if (sampleCount < 1 || sampleCount > kRawCapacity) return 0;
    if (binCount < kMinBinCount || binCount > kMaxBinCount) return 0;
    const DataPoint* samples = ws.m_rawPoints.data();
    DataPoint* bins = ws.m_points.data();

    SetXRange(ws, samples[0].x, samples[sampleCount - 1].x);

    for (int k = 0; k < kPointLimit; ++k) bins[k] = DataPoint();

    // Width is rounded once and reused, so the upper edge of one bin is bit-identical
    // to the lower edge of the next: the bins leave no gaps.
    const double width = ws.m_xRange / binCount;
    const double xMin = ws.m_xMin;
    auto edge = [width, xMin](int k) { return static_cast<double>(k) * width + xMin; };

    // The index only moves forward: each sample lands in the first bin, at or after the
    // previous sample's bin, whose closed interval holds it, so a sample on an edge
    // goes to the lower bin. Because the width is rounded, the last upper edge can lie
    // just below the largest samples; those move the index one past the last bin and
    // are counted nowhere. The bound on k also ends the search for samples that are
    // not finite, which match no edge.
    // A bin's sum and count stay in registers while its samples come, and are stored
    // when the next bin begins: the same additions, in the same order, from 0.
    // The current bin's edges are kept too, so a sample that stays in it costs two
    // comparisons.
    // The count is a whole number until it is stored, the same value as 1.0 added as
    // often: as doubles, the compiler packed it with the sum into one register, and
    // every sample waited on the packing.
    int k = 0;
    double sum = 0.0;
    int count = 0;
    double lower = edge(0), upper = edge(1);
    for (int i = 0; i < sampleCount; ++i) {
        const double x = samples[i].x;
        if (lower > x || !(upper >= x)) {
            bins[k].x = sum;
            bins[k].y = count;
            sum = 0.0;
            count = 0;
            do {
                ++k;
            } while (k < binCount && (edge(k) > x || !(edge(k + 1) >= x)));
            if (k == binCount) break;
            lower = edge(k);
            upper = edge(k + 1);
        }
        sum += x;
        ++count;
    }
    if (k < binCount) {
        bins[k].x = sum;
        bins[k].y = count;
    }

    for (int b = 0; b < binCount; ++b) {
        if (bins[b].y != 0.0) bins[b].x = bins[b].x / bins[b].y;
    }
    ws.m_pointCount = binCount;

    // Empty bins take part, so the minimum is 0 whenever a bin is empty.
    SpanPointsY(ws);
    ProposeAxes(ws);
    return 1;
}
