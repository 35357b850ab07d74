#include "FitMethod.h"

#include "PoissonFit.h"
#include "UnbinnedFit.h"

#include <cmath>

namespace {

constexpr double kSqrtTwoPi = 2.5066282746310002;
constexpr double kFwhmPerWidth = 2.3548200450309493;  // 2√(2 ln 2)

}  // namespace

const char* FitMethodKey(FitMethod method)
{
    switch (method) {
    case FitMethod::LeastSquares:
        return "ls";
    case FitMethod::Poisson:
        return "poisson";
    case FitMethod::Unbinned:
        return "unbinned";
    }
    return "";
}

bool FitMethodFromKey(std::string_view key, FitMethod& method)
{
    for (FitMethod m : {FitMethod::LeastSquares, FitMethod::Poisson, FitMethod::Unbinned}) {
        if (key == FitMethodKey(m)) {
            method = m;
            return true;
        }
    }
    return false;
}

std::optional<ParamUncertainty> UncertaintyOfCovariance(const ParamMatrix& covariance,
                                                        const GaussParams& param)
{
    ParamUncertainty u;
    u.m_covariance = covariance;
    for (int k = 0; k < 4; ++k) {
        if (!(covariance[k][k] >= 0.0)) return std::nullopt;
        u.m_standardError[k] = std::sqrt(covariance[k][k]);
    }
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            u.m_correlation[j][k] = j == k ? 1.0
                                           : covariance[j][k] /
                                                 (u.m_standardError[j] * u.m_standardError[k]);
        }
    }
    u.m_fwhmError = kFwhmPerWidth * u.m_standardError[1];
    // The area's gradient is √(2π)·(|b|, a·sgn b, 0, 0).
    const double absB = std::fabs(param[1]);
    const double aSign = std::signbit(param[1]) ? -param[0] : param[0];
    const double variance = absB * absB * covariance[0][0] + aSign * aSign * covariance[1][1] +
                            2.0 * absB * aSign * covariance[0][1];
    u.m_areaError = kSqrtTwoPi * std::sqrt(std::fmax(variance, 0.0));
    bool finite = std::isfinite(u.m_fwhmError) && std::isfinite(u.m_areaError);
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) finite = finite && std::isfinite(u.m_covariance[j][k]);
    }
    if (!finite) return std::nullopt;
    return u;
}

Status RunMethodFit(FitWorkspace& ws, FitMethod method, const FitProgress& progress,
                    MethodResult& result)
{
    result = MethodResult();
    result.m_method = method;
    switch (method) {
    case FitMethod::LeastSquares: {
        Status status = RunFit(ws, progress);
        if (status.code() != StatusCode::TooMuchData) {
            result.m_statistics = ComputeFitStatistics(ws, ws.m_param);
        }
        return status;
    }
    case FitMethod::Poisson:
        return RunPoissonFit(ws, progress, result);
    case FitMethod::Unbinned:
        return RunUnbinnedFit(ws, progress, result);
    }
    return Status::Error(StatusCode::Diverged);
}

Status FitCurveByMethod(FitWorkspace& ws, FitMethod method, const FitProgress& progress,
                        MethodResult& result)
{
    Status status = RunMethodFit(ws, method, progress, result);
    if (status.ok()) ws.m_fitDone = 1;
    return status;
}
