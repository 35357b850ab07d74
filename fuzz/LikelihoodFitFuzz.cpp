// Harness: the likelihood fits on any data, from any start, with any threshold and a
// small limit.
//
// Input: a byte for the method and the limit (bit 0: unbinned, else Poisson; the rest
// divided by 2, modulo 16, minus 2: the limit −2 .. 13), a byte for the bin count of
// the samples (20 + byte), the threshold and the four start values as doubles
// (FuzzInput::TakeDouble), then the data: for Poisson pairs of a double x and a byte
// count (bit 7 set: the count plus a half, which the fit refuses); for unbinned doubles,
// the samples, sorted as loading leaves them.
//
// Properties: the fit writes m_param and nothing else; the status is the termination's
// (or a refusal, with no termination); at most `limit` progress texts; a success is a
// maximum: four finite parameters, a scaled gradient of at most kStationaryGradient,
// standard errors, a peak inside the data, before the limit; the limit reached means
// every iteration ran; a parameter that is not finite means Diverged.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "WorkspaceChecks.h"

#include "CountHistogram.h"
#include "FitMethod.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

bool AllFinite(const GaussParams& p)
{
    for (double v : p) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto before = std::make_unique<FitWorkspace>();
    static const auto ws = std::make_unique<FitWorkspace>();

    FuzzInput input(data, size);
    *before = FitWorkspace();
    const std::uint8_t methodByte = input.TakeByte();
    const FitMethod method = (methodByte & 1) ? FitMethod::Unbinned : FitMethod::Poisson;
    before->m_iterLimit = (methodByte >> 1) % 16 - 2;
    before->m_binCount = kMinBinCount + input.TakeByte();
    before->m_convPercent = input.TakeDouble();
    for (double& v : before->m_initParam) v = input.TakeDouble();
    before->m_param = {-1.0, -2.0, -3.0, -4.0};
    double xMin = INFINITY, xMax = -INFINITY;
    if (method == FitMethod::Poisson) {
        before->m_fileFormat = kFormatPairs;
        int count = 0;
        while (!input.empty() && count < 400) {
            const double x = input.TakeDouble();
            const std::uint8_t y = input.TakeByte();
            before->m_points[count++] = DataPoint{x, (y & 0x7f) + ((y & 0x80) ? 0.5 : 0.0)};
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
        }
        before->m_pointCount = count;
    } else {
        before->m_fileFormat = kFormatSamples;
        std::vector<double> samples;
        while (!input.empty() && samples.size() < 400) {
            const double x = input.TakeDouble();
            if (std::isfinite(x)) samples.push_back(x);  // a loaded file holds no other
        }
        std::sort(samples.begin(), samples.end());
        for (std::size_t i = 0; i < samples.size(); ++i) before->m_rawPoints[i] = {samples[i], 0.0};
        before->m_rawCount = static_cast<int>(samples.size());
        if (!samples.empty()) {
            xMin = samples.front();
            xMax = samples.back();
            CountHistogram(*before);
        }
    }
    *ws = *before;

    int texts = 0;
    FitSummary summary;
    const Status status = RunMethodFit(
        *ws, method, [&texts](const std::string&) { ++texts; }, summary);

    // Nothing but the parameters changes.
    FitWorkspace withOldParam = *ws;
    withOldParam.m_param = before->m_param;
    FUZZ_CHECK(SameWorkspace(withOldParam, *before), "the fit changed more than m_param");
    FUZZ_CHECK(summary.m_status == status, "the summary holds another status");

    if (!summary.m_termination) {
        const StatusCode code = status.code();
        FUZZ_CHECK(code == StatusCode::CountsNotWhole || code == StatusCode::SamplesOnly ||
                       code == StatusCode::SamplesAllEqual || code == StatusCode::TooMuchData,
                   "status %d without a termination", int(code));
        FUZZ_CHECK(texts == 0, "a refused fit iterated");
        return 0;
    }
    FUZZ_CHECK(status == StatusOfTermination(*summary.m_termination),
               "status %d for the termination %s", int(status.code()),
               FitTerminationKey(*summary.m_termination));
    const int limit = before->m_iterLimit;
    FUZZ_CHECK(texts == summary.m_iterations, "%d texts for %d iterations", texts,
               summary.m_iterations);
    FUZZ_CHECK(texts <= std::max(limit, 0), "%d iterations for the limit %d", texts, limit);

    const GaussParams& param = ws->m_param;
    switch (status.code()) {
    case StatusCode::Ok: {
        FUZZ_CHECK(AllFinite(param), "a success with a parameter that is not finite");
        FUZZ_CHECK(texts < limit, "success after %d of %d iterations", texts, limit);
        const FitStatistics& st = summary.m_statistics;
        FUZZ_CHECK(st.m_gradient && *st.m_gradient <= kStationaryGradient,
                   "a success with the scaled gradient %g", st.m_gradient ? *st.m_gradient : NAN);
        FUZZ_CHECK(st.m_uncertainty.has_value(), "a success without standard errors");
        const double width = std::fabs(param[1]);
        FUZZ_CHECK(width <= xMax - xMin && param[2] >= xMin - width && param[2] <= xMax + width,
                   "a success with no peak inside the data: b %g, c %g, data %g .. %g", param[1],
                   param[2], xMin, xMax);
        break;
    }
    case StatusCode::LimitReached:
        FUZZ_CHECK(AllFinite(param), "the limit reached with a parameter that is not finite");
        FUZZ_CHECK(texts == std::max(limit, 0), "the limit %d reached after %d", limit, texts);
        break;
    case StatusCode::Stalled:
    case StatusCode::NoPeak:
        FUZZ_CHECK(AllFinite(param), "status %d with a parameter that is not finite",
                   int(status.code()));
        break;
    case StatusCode::Diverged:
        break;
    default:
        FUZZ_CHECK(false, "status %d from a fit", int(status.code()));
    }
    if (!AllFinite(param)) {
        FUZZ_CHECK(status.code() == StatusCode::Diverged,
                   "status %d with a parameter that is not finite", int(status.code()));
    }
    return 0;
}
