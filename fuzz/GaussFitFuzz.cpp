// Harness: the fit on any points, from any start, with any threshold and a small limit.
//
// Input: a byte for the limit (−2 .. 13) and one for the point count (bit 7 set: more
// points than the limit allows), the threshold and the four start values as doubles
// (FuzzInput::TakeDouble), then points as pairs of doubles; points the input does not
// reach are (0, 0), which the fit skips.
//
// Properties: RunFit writes m_param and nothing else; the outcome agrees with the
// parameters' finiteness (Diverged exactly when a parameter is not finite or a
// converged fit ends worse than it began; Ok and LimitReached only with four finite
// parameters); the number of progress texts is the number of iterations, each naming
// its iteration and the limit, the last one the final parameters; a limit of 0 or less
// runs nothing; too many points fit nothing. The fit in the caller's tables gives the
// same bits as the one that allocates its own.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "WorkspaceChecks.h"

#include "GaussFit.h"
#include "NumberFormat.h"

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

// The progress text must name the iteration and the limit first, and (for the last one)
// the final parameters.
void CheckProgress(const std::vector<std::string>& texts, int limit, const GaussParams& param)
{
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string head = "計算回数 " + std::to_string(k + 1) + "/" + std::to_string(limit) +
                                 "\n";
        FUZZ_CHECK(texts[k].compare(0, head.size(), head) == 0, "progress %zu begins '%s'", k,
                   texts[k].substr(0, 40).c_str());
    }
    if (texts.empty()) return;
    const char* const names[4] = {"\na=", "\nb=", "\nc=", "\nd="};
    for (int k = 0; k < 4; ++k) {
        const std::string expected = names[k] + FormatLe(param[k]) + "\t";
        FUZZ_CHECK(texts.back().find(expected) != std::string::npos,
                   "the last progress text does not show %s", expected.c_str() + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto before = std::make_unique<FitWorkspace>();
    static const auto ws = std::make_unique<FitWorkspace>();
    static const auto tables = std::make_unique<FitTables>();

    FuzzInput input(data, size);
    *before = FitWorkspace();
    before->m_iterLimit = input.TakeByte() % 16 - 2;
    const std::uint8_t countByte = input.TakeByte();
    before->m_convPercent = input.TakeDouble();
    for (double& v : before->m_initParam) v = input.TakeDouble();
    before->m_param = {-1.0, -2.0, -3.0, -4.0};
    int given = 0;
    while (!input.empty() && given < kPointLimit) {
        const double x = input.TakeDouble();
        before->m_points[given++] = DataPoint{x, input.TakeDouble()};
    }
    before->m_pointCount = (countByte & 0x80) ? kPointLimit + 1 + (countByte & 0x7f) : given;
    *ws = *before;

    std::vector<std::string> texts;
    const Status status = RunFit(*ws, [&texts](const std::string& t) { texts.push_back(t); });

    // Nothing but the parameters changes.
    FitWorkspace withOldParam = *ws;
    withOldParam.m_param = before->m_param;
    FUZZ_CHECK(SameWorkspace(withOldParam, *before), "the fit changed more than m_param");

    const int limit = before->m_iterLimit;
    if (before->m_pointCount > kPointLimit) {
        FUZZ_CHECK(status == Status::TooMuch(kPointLimit), "status %d for too many points",
                   int(status.code()));
        FUZZ_CHECK(
            texts.empty() && std::memcmp(&ws->m_param, &before->m_param, sizeof ws->m_param) == 0,
            "a fit of too many points did something");
        return 0;
    }

    const GaussParams& param = ws->m_param;
    const int iterations = static_cast<int>(texts.size());
    FUZZ_CHECK(iterations <= (limit > 0 ? limit : 0), "%d iterations for the limit %d", iterations,
               limit);
    CheckProgress(texts, limit, param);
    if (iterations == 0) {
        FUZZ_CHECK(std::memcmp(&param, &before->m_initParam, sizeof param) == 0,
                   "no iteration, but the parameters are not the start");
    }
    switch (status.code()) {
    case StatusCode::Ok:
        FUZZ_CHECK(AllFinite(param), "a successful fit with a parameter that is not finite");
        FUZZ_CHECK(iterations < limit, "success after %d of %d iterations", iterations, limit);
        break;
    case StatusCode::LimitReached:
        FUZZ_CHECK(AllFinite(param), "the limit reached with a parameter that is not finite");
        FUZZ_CHECK(iterations == (limit > 0 ? limit : 0), "the limit %d reached after %d", limit,
                   iterations);
        break;
    case StatusCode::Diverged:
        if (AllFinite(param)) {
            // Only a converged fit that ends worse than it began diverges with finite
            // parameters.
            FUZZ_CHECK(iterations < limit, "finite divergence after %d of %d iterations",
                       iterations, limit);
            double dataSum = 0.0;
            for (int i = 0; i < ws->m_pointCount; ++i) {
                const double y = ws->m_points[i].y;
                if (y != 0.0) dataSum = dataSum + y * y;
            }
            FUZZ_CHECK(FitEndsWorse(SumOfSquaredResiduals(*ws, ws->m_initParam),
                                    SumOfSquaredResiduals(*ws, param), dataSum),
                       "diverged, but neither infinite nor worse than the start");
        }
        break;
    default:
        FUZZ_CHECK(false, "status %d from a fit", int(status.code()));
    }
    if (!AllFinite(param)) {
        FUZZ_CHECK(status.code() == StatusCode::Diverged,
                   "status %d with a parameter that is "
                   "not finite",
                   int(status.code()));
    }

    // The caller's working memory gives the same fit, whatever it held before.
    std::memset(tables.get(), 0xA5, sizeof *tables);
    FitWorkspace& again = withOldParam;
    again = *before;
    std::vector<std::string> textsAgain;
    const Status statusAgain = RunFit(
        again, [&textsAgain](const std::string& t) { textsAgain.push_back(t); }, *tables);
    FUZZ_CHECK(statusAgain == status && textsAgain == texts &&
                   std::memcmp(&again.m_param, &param, sizeof param) == 0,
               "the fit in the caller's tables differs");
    return 0;
}
