// The three ways of fitting the model, and the entry point that runs one of them.
//
// LeastSquares is RunFit itself, unchanged: its iterations, progress texts, m_param and
// Status are bit for bit those of RunFit. Poisson maximises the Poisson likelihood of
// the counted points (PoissonFit.h); Unbinned maximises the likelihood of the raw
// samples themselves (UnbinnedFit.h). All three start from m_initParam (a, b, c, d),
// hand out one progress text per iteration, stop by the same per-cent rule and limit,
// and leave the a, b, c, d of the curve in m_param, so that the result file, the graph
// and the fitted column work unchanged. The likelihood fits succeed only at a maximum
// of the likelihood (LikelihoodStep.h) and may also end Stalled or NoPeak.
//
// The likelihood fits' uncertainties come from the inverse of the observed information
// (the Hessian of −log L at the last iterate), without scaling by a residual variance;
// their goodness of fit is the Poisson deviance of the points (Baker and Cousins'
// likelihood-ratio χ²) with its degrees of freedom.
#pragma once

#include "FitSummary.h"
#include "FitWorkspace.h"
#include "GaussFit.h"
#include "Status.h"

#include <string_view>

// The stable key of a method, for options and reports: "ls", "poisson", "unbinned".
const char* FitMethodKey(FitMethod method);
// The method of a key; false for any other text.
bool FitMethodFromKey(std::string_view key, FitMethod& method);

// Fits the workspace's points with `method` from m_initParam, writing m_param (and
// nothing else in the workspace) and filling `summary` (all but m_start,
// m_startEstimated and the estimate's evaluations, which are the caller's) at the last
// iterate on every outcome that fitted; its m_status is the status returned.
// Outcomes: those of RunFit (Ok, LimitReached, Diverged, TooMuchData), Stalled and
// NoPeak for the likelihood fits, and refusals that fit nothing and leave m_param as it
// was (m_termination absent):
//   CountsNotWhole: Poisson on points whose y are not all whole numbers ≥ 0;
//   SamplesOnly: Unbinned on counted pairs (m_fileFormat ≠ kFormatSamples, or no
//     samples, or no histogram counted from them);
//   SamplesAllEqual: Unbinned on samples that are all equal.
// The workspace's points are taken as the histogram of its raw samples when
// m_fileFormat is kFormatSamples and m_rawCount ≥ 1 (as loading leaves them).
// `tables`, when given, is the least-squares fit's working memory (else it makes its
// own). `binModel` is the expectation of a bin for LeastSquares and Poisson: Point is
// today's (LeastSquares then is RunFit); Integral, the model's mean over the bin, needs a
// histogram of raw samples (else BinsWithoutEdges) and fits least squares with
// RunIntegralLeastSquares. Unbinned has no bins and takes no bin model.
Status RunMethodFit(FitWorkspace& ws, FitMethod method, const FitProgress& progress,
                    FitSummary& summary, FitTables* tables = nullptr,
                    BinModel binModel = BinModel::Point);

// RunMethodFit, and on its success m_fitDone = 1, so the graph draws the curve of
// m_param; as FitCurve does for the least-squares fit alone. A failed or refused fit
// leaves m_fitDone as it was.
Status FitCurveByMethod(FitWorkspace& ws, FitMethod method, const FitProgress& progress,
                        FitSummary& summary, FitTables* tables = nullptr,
                        BinModel binModel = BinModel::Point);
