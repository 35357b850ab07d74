// The three ways of fitting the model, and the one entry point the front ends call.
//
// LeastSquares is RunFit itself, unchanged: its iterations, progress texts, m_param and
// Status are bit for bit those of RunFit. Poisson maximises the Poisson likelihood of
// the counted points (PoissonFit.h); Unbinned maximises the likelihood of the raw
// samples themselves (UnbinnedFit.h). All three start from m_initParam (a, b, c, d),
// hand out one progress text per iteration, stop by the same per-cent rule and limit,
// end as RunFit ends (Ok, LimitReached, Diverged) and leave the a, b, c, d of the curve
// in m_param, so that the result file, the graph and the fitted column work unchanged.
//
// The likelihood fits' uncertainties come from the inverse of the observed information
// (the Hessian of −log L at the last iterate), without scaling by a residual variance;
// their goodness of fit is the Poisson deviance of the points (Baker and Cousins'
// likelihood-ratio χ²) with its degrees of freedom.
#pragma once

#include "FitStatistics.h"
#include "FitWorkspace.h"
#include "GaussFit.h"
#include "Status.h"

#include <optional>
#include <string_view>

enum class FitMethod { LeastSquares, Poisson, Unbinned };

// The stable key of a method, for options and reports: "ls", "poisson", "unbinned".
const char* FitMethodKey(FitMethod method);
// The method of a key; false for any other text.
bool FitMethodFromKey(std::string_view key, FitMethod& method);

struct MethodResult {
    FitMethod m_method = FitMethod::LeastSquares;
    // log L = Σ(y ln μ − μ − ln y!) over every bin for Poisson, Σ ln p(xᵢ) over the
    // samples for Unbinned; absent for LeastSquares.
    std::optional<double> m_logLikelihood;
    // 2Σ[μ − y + y ln(y/μ)] over every bin (a bin with y = 0 adds 2μ), of the points
    // for Poisson and of the workspace's histogram under the curve for Unbinned; absent
    // for LeastSquares.
    std::optional<double> m_deviance;
    // For LeastSquares: ComputeFitStatistics at m_param, as before. For the likelihood
    // fits, the same record at m_param with these meanings: m_pointCount = every bin
    // (empty ones included), m_degreesOfFreedom = bins − 4 (Poisson) or bins − 3
    // (Unbinned: three parameters, and the curve's total is the number of samples),
    // m_residualVariance absent (no scaling), m_uncertainty from the inverse of the
    // observed information (for Unbinned propagated from f, b, c to a, b, c, d; that
    // covariance has rank 3); m_sumOfSquares and m_rSquared are the least-squares
    // figures of the same curve over the points with y ≠ 0, for comparison only.
    FitStatistics m_statistics;
    // Unbinned only: the fraction f of the samples in the peak, and its standard error.
    std::optional<double> m_fraction;
    std::optional<double> m_fractionError;
};

// Fits the workspace's points with `method`, writing m_param (and nothing else in the
// workspace) and filling `result` at the last iterate on every outcome that fitted.
// Outcomes: those of RunFit (Ok, LimitReached, Diverged, TooMuchData), and refusals
// that fit nothing and leave m_param as it was:
//   CountsNotWhole: Poisson on points whose y are not all whole numbers ≥ 0;
//   SamplesOnly: Unbinned on counted pairs (m_fileFormat ≠ kFormatSamples, or no
//     samples, or no histogram counted from them);
//   SamplesAllEqual: Unbinned on samples that are all equal.
// The workspace's points are taken as the histogram of its raw samples when
// m_fileFormat is kFormatSamples and m_rawCount ≥ 1 (as loading leaves them).
Status RunMethodFit(FitWorkspace& ws, FitMethod method, const FitProgress& progress,
                    MethodResult& result);

// RunMethodFit, and on its success m_fitDone = 1, so the graph draws the curve of
// m_param; as FitCurve does for the least-squares fit alone. A failed or refused fit
// leaves m_fitDone as it was.
Status FitCurveByMethod(FitWorkspace& ws, FitMethod method, const FitProgress& progress,
                        MethodResult& result);

// The uncertainty record of a covariance of a, b, c, d: standard errors, correlations,
// and the errors of FWHM = 2√(2 ln 2)|b| and area = a|b|√(2π), propagated. Empty when
// a variance is negative or a value is not finite.
std::optional<ParamUncertainty> UncertaintyOfCovariance(const ParamMatrix& covariance,
                                                        const GaussParams& param);
