// Harness: counting samples into bins, with any bin count and any samples.
//
// Input: a mode byte; the bin count (mode bit 0: any 32-bit integer, else one that
// counting accepts, from two bytes); with mode bit 2 the sample count as any 32-bit
// integer; then samples as doubles (FuzzInput::TakeDouble) up to the capacity. Mode bit 1
// keeps the samples as they come, in any order and not finite; else they are the finite
// ones, sorted, as the reader hands them over. Mode bit 3 starts from a workspace full of
// leftovers.
//
// Properties: a count that is refused (no sample, too many, a bin count out of range)
// returns 0 and changes nothing. An accepted one, of sorted finite samples: one point per
// bin and (0, 0) after them; counts that are whole and add up to at most the samples,
// missing only samples at the very top; every bin's mean within the samples' range and
// the means ascending; ranges consistent; the samples and the settings but the axes
// untouched. Unsorted or infinite samples must merely not crash.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "WorkspaceChecks.h"

#include "CountHistogram.h"
#include "Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

void CheckCounted(const FitWorkspace& ws, const FitWorkspace& before)
{
    CheckLoadedRanges(ws);
    FUZZ_CHECK(SameSettingsButAxes(ws, before), "counting changed the settings");
    FUZZ_CHECK(
        std::memcmp(ws.m_rawPoints.data(), before.m_rawPoints.data(), sizeof ws.m_rawPoints) == 0 &&
            ws.m_rawCount == before.m_rawCount,
        "counting changed the samples");
    FUZZ_CHECK(ws.m_pointCount == ws.m_binCount, "%d points for %d bins", ws.m_pointCount,
               ws.m_binCount);
    for (int k = ws.m_binCount; k < kPointLimit; ++k) {
        FUZZ_CHECK(SameBits(ws.m_points[k].x, 0.0) && SameBits(ws.m_points[k].y, 0.0),
                   "point %d after the bins is not (0, 0)", k);
    }
    const int n = ws.m_rawCount;
    const double lo = ws.m_rawPoints[0].x, hi = ws.m_rawPoints[n - 1].x;
    FUZZ_CHECK(SameBits(ws.m_xMin, lo) && SameBits(ws.m_xMax, hi),
               "the x range is not the "
               "samples' range");

    // Rounding of the width and of the sums is all the slack there is; a width among the
    // denormal numbers is rounded by up to half of the smallest one.
    const double slack = 1e-11 * (std::fabs(lo) + std::fabs(hi)) +
                         kMaxBinCount * std::numeric_limits<double>::denorm_min();
    const bool moderate = std::fabs(lo) <= 1e300 && std::fabs(hi) <= 1e300;
    double counted = 0.0, previousMean = -INFINITY;
    for (int k = 0; k < ws.m_binCount; ++k) {
        const DataPoint& bin = ws.m_points[k];
        FUZZ_CHECK(bin.y >= 0.0 && bin.y == std::floor(bin.y), "bin %d counts %.17g", k, bin.y);
        counted += bin.y;
        if (bin.y == 0.0) {
            FUZZ_CHECK(SameBits(bin.x, 0.0), "empty bin %d at x = %.17g", k, bin.x);
            continue;
        }
        if (!moderate) continue;
        FUZZ_CHECK(bin.x >= lo - slack && bin.x <= hi + slack,
                   "bin %d's mean %.17g outside %.17g .. %.17g", k, bin.x, lo, hi);
        FUZZ_CHECK(bin.x >= previousMean - slack,
                   "bin %d's mean %.17g below the one before, "
                   "%.17g",
                   k, bin.x, previousMean);
        previousMean = bin.x;
    }
    FUZZ_CHECK(counted <= n, "%.0f counted of %d samples", counted, n);
    if (moderate) {
        int below = 0;  // samples clear of the top, which every bin layout counts
        for (int i = 0; i < n; ++i) below += ws.m_rawPoints[i].x < hi - slack ? 1 : 0;
        FUZZ_CHECK(counted >= below, "%.0f counted, but %d samples lie below the top", counted,
                   below);
        if (lo == hi) FUZZ_CHECK(counted == n, "equal samples: %.0f of %d counted", counted, n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto before = std::make_unique<FitWorkspace>();
    static const auto ws = std::make_unique<FitWorkspace>();

    FuzzInput input(data, size);
    const std::uint8_t mode = input.TakeByte();
    const bool anyBinCount = (mode & 1) != 0;
    const bool asTheyCome = (mode & 2) != 0;
    const bool anySampleCount = (mode & 4) != 0;
    *before = FitWorkspace();
    if (mode & 8) FillWithLeftovers(*before);
    before->m_binCount = anyBinCount
                             ? input.TakeInt()
                             : kMinBinCount + input.TakeU16() % (kMaxBinCount - kMinBinCount + 1);
    const int claimedCount = anySampleCount ? input.TakeInt() : -1;

    std::vector<double> samples;
    while (!input.empty() && samples.size() < static_cast<std::size_t>(kRawCapacity)) {
        const double x = input.TakeDouble();
        if (asTheyCome || std::isfinite(x)) samples.push_back(x);
    }
    if (!asTheyCome) std::sort(samples.begin(), samples.end());
    for (std::size_t i = 0; i < samples.size(); ++i)
        before->m_rawPoints[i] = DataPoint{samples[i], 0.0};
    for (std::size_t i = samples.size(); i < kRawCapacity; ++i)
        before->m_rawPoints[i] = DataPoint();
    before->m_rawCount = anySampleCount ? claimedCount : static_cast<int>(samples.size());
    *ws = *before;

    const int result = CountHistogram(*ws);
    const bool acceptable = ws->m_rawCount >= 1 && ws->m_rawCount <= kRawCapacity &&
                            ws->m_binCount >= kMinBinCount && ws->m_binCount <= kMaxBinCount;
    FUZZ_CHECK(result == (acceptable ? 1 : 0),
               "CountHistogram returned %d for %d samples in "
               "%d bins",
               result, ws->m_rawCount, ws->m_binCount);
    if (result == 0) {
        FUZZ_CHECK(SameWorkspace(*ws, *before), "a refused count changed the workspace");
        return 0;
    }
    const bool sortedFinite = !asTheyCome && !anySampleCount;
    if (sortedFinite) CheckCounted(*ws, *before);
    return 0;
}
