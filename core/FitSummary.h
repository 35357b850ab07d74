// What a finished fit reports, whatever its method: how it began, why it stopped, what it
// cost, and the statistics of its last state.
//
// The caller decides from the termination reason, never from a bare "ok": a fit called
// converged met its stopping rule at a point that is an optimum of its objective; every
// other reason names the way it failed. The window and kurvalin-fit build their report
// from this one record.
#pragma once

#include "BinModel.h"
#include "ConfidenceIntervals.h"
#include "FitStatistics.h"
#include "GaussFit.h"
#include "Status.h"

#include <array>
#include <cstdint>
#include <optional>

enum class FitMethod { LeastSquares, Poisson, Unbinned };

// Why a fit stopped, from a fixed list; each has a stable key for reports.
enum class FitTermination {
    // "converged": the per-cent rule was met after an accepted step, before the limit.
    // For the likelihood fits also: the scaled gradient is at most kStationaryGradient and
    // the Hessian of −log L is positive definite, with a peak inside the data.
    Converged,
    Limit,     // "limit": the iteration limit came first (or was 0 or less)
    Diverged,  // "diverged": a parameter or the objective is not finite, or the
               // least-squares fit ended worse than it began
    Stalled,   // "stalled": no step lowered the likelihood fit's objective, and the
               // point is not an optimum (its gradient is not small, or it is a saddle)
    NoPeak,    // "no_peak": the likelihood fit ended on a curve without a peak inside the
               // data (wider than the data, centred away from them, or a peak the data do
               // not determine)
};

const char* FitTerminationKey(FitTermination termination);

// The termination a least-squares status stands for, and the status of a termination.
FitTermination TerminationOfStatus(const Status& status);
Status StatusOfTermination(FitTermination termination);

// The largest scaled gradient component that counts as an optimum: the objective changes
// by at most this much per standard error of any parameter, so the optimum lies within
// a few thousandths of a standard error of the point in every parameter.
constexpr double kStationaryGradient = 1e-3;

// The sloped baseline d + e·(x − m) of a least-squares fit (GeneralLeastSquares.h).
struct SlopeSummary {
    double value = 0.0;   // e at the end
    double start = 0.0;   // e at the start
    double centre = 0.0;  // m, the mean x of the fitted points
    // e's standard error, and its covariances and correlations with a, b, c, d, e; only
    // with the other parameters' errors (hasCovariance).
    std::optional<double> error;
    bool hasCovariance = false;
    std::array<double, 5> covariance{};
    std::array<double, 5> correlation{};
};

struct FitSummary {
    FitMethod m_method = FitMethod::LeastSquares;
    // How the model meets a bin (BinModel.h); absent for Unbinned, which has no bins.
    std::optional<BinModel> m_binModel;
    // Ok, LimitReached, Diverged, Stalled, NoPeak; or a refusal of the data (TooMuchData,
    // CountsNotWhole, SamplesOnly, SamplesAllEqual), which fits nothing.
    Status m_status;
    GaussParams m_start{};  // m_initParam when the fit began
    bool m_startEstimated = false;
    // Absent when the data were refused.
    std::optional<FitTermination> m_termination;
    GaussParams m_parameters{};  // m_param at the end; nothing when the data were refused
    int m_iterations = 0;        // progress texts
    // Evaluations of the model (or the objective, or its derivatives) at one set of
    // parameters over all the data, the start estimate's included.
    std::int64_t m_evaluations = 0;
    // log L = Σ(y ln μ − μ − ln y!) over every bin for Poisson, Σ ln p(xᵢ) over the
    // samples for Unbinned; absent for LeastSquares.
    std::optional<double> m_logLikelihood;
    // 2Σ[μ − y + y ln(y/μ)] over every bin (a bin with y = 0 adds 2μ), of the points
    // for Poisson and of the workspace's histogram under the curve for Unbinned; absent
    // for LeastSquares.
    std::optional<double> m_deviance;
    // For LeastSquares: ComputeFitStatistics at m_param. For the likelihood fits the same
    // record with these meanings: m_pointCount = what enters the objective (every bin for
    // Poisson, every sample for Unbinned), m_degreesOfFreedom = that count − the fitted
    // parameters (4: for Unbinned s, B, c, b), m_residualVariance and m_rSquared
    // absent (least-squares figures), m_uncertainty from the inverse of the observed
    // information (for Unbinned propagated from s, B, c, b to a, b, c, d), m_gradient
    // the likelihood's own.
    FitStatistics m_statistics;
    // Unbinned only: the yields of the peak (s) and of the background (B), the fraction
    // s/(s + B) of the samples in the peak, and their standard errors.
    std::optional<double> m_signal;
    std::optional<double> m_signalError;
    std::optional<double> m_background;
    std::optional<double> m_backgroundError;
    std::optional<double> m_fraction;
    std::optional<double> m_fractionError;
    // Points with y = 0 that least squares leaves out; 0 for the likelihood fits.
    int m_pointsLeftOut = 0;
    // Akaike's and Schwarz's criteria, with k fitted parameters and n points: least
    // squares n·ln(SSR/n) + 2k and n·ln(SSR/n) + k·ln n; likelihood 2k − 2 log L and
    // k·ln n − 2 log L. Absent where not finite (SSR = 0).
    std::optional<double> m_aic;
    std::optional<double> m_bic;
    // The profile-likelihood intervals, when they were asked for (ProfileIntervals.h).
    std::optional<ProfileIntervals> m_intervals;
    // The points fitted were those of this window (m_fitRange), not all.
    std::optional<std::array<double, 2>> m_fitRange;
    // Parameters a, b, c, d, e held at their start.
    std::array<bool, 5> m_fixed{};
    // Whether the baseline was the sloped one, and its figures once fitted.
    bool m_linearBaseline = false;
    std::optional<SlopeSummary> m_slope;
    // A weighted fit (each point's σ): its χ² = Σ((y − f)/σ)², and the probability of a
    // χ² at least as large for its degrees of freedom. Absent without weights.
    bool m_weighted = false;
    std::optional<double> m_chiSquare;
    std::optional<double> m_chiSquareProbability;
};
