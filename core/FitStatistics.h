// Statistics of a finished fit: how well the model fits the points and how well the
// points determine the parameters.
//
// For the points the fit uses (y ≠ 0 among the first m_pointCount) and given parameters
// (normally m_param after a fit), ComputeFitStatistics gives the conventional asymptotic
// values of an unweighted least-squares fit, as SciPy's curve_fit (without
// absolute_sigma) and gnuplot's "asymptotic standard errors" report them: n, n − 4, the
// sum of squared residuals SSR (model minus data, evaluated as the fit evaluates it),
// s² = SSR/(n − 4) (the reduced χ² of an unweighted fit), R² = 1 − SSR/Σ(y − ȳ)², the
// covariance s²·(JᵀJ)⁻¹ with J the model's Jacobian at the parameters, the standard
// errors, the correlations, FWHM = 2·√(2 ln 2)·|b| and the area a·|b|·√(2π) with their
// standard errors propagated through the covariance (the area's with the a–b term).
// The model depends on b², so b may be negative: FWHM and the area use |b|, and the
// standard error of b is the same for b and −b.
//
// Accuracy: within 1e-11 relative of the exact values at the same points and parameters
// in every case tried, however differently the parameters are scaled (an off-diagonal
// covariance measured against the product of its two standard errors, since it can be
// near 0 by symmetry). The residuals are formed in double as the fit forms them, which
// costs SSR about 1e-16·|y|/|r|; the normal matrix is summed in long double from short
// double sums and scaled to a unit diagonal before its Cholesky factorization, whose
// error grows with the conditioning of that scaled matrix; where the matrix is
// numerically singular no covariance is given.
//
// When the covariance cannot be had, m_unavailable says why and m_uncertainty is empty;
// the values that need no inverse are still given (computed as they stand, so with
// non-finite parameters they are not finite either).
#pragma once

#include "FitWorkspace.h"
#include "GaussFit.h"

#include <array>
#include <optional>

// Why the covariance (and everything derived from it) is not available.
enum class StatsUnavailable {
    NotFinite,            // "not_finite": a parameter, the model or a derivative at a
                          // point, or the resulting covariance is not a finite double
    TooFewPoints,         // "too_few_points": n ≤ 4, no degree of freedom is left
    Singular,             // "singular": the points do not determine the four parameters
                          // (a column of J is zero, as with a = 0, or the columns are
                          // dependent to within rounding, as with only 3 distinct x)
    NotPositiveDefinite,  // "not_positive_definite": the factorization met a clearly
                          // negative pivot; JᵀJ summed from finite values never does
};

// The stable English key of a reason, for scripts and machine-read reports.
const char* StatsUnavailableKey(StatsUnavailable reason);

using ParamMatrix = std::array<std::array<double, 4>, 4>;  // rows and columns a, b, c, d

// Everything that needs (JᵀJ)⁻¹.
struct ParamUncertainty {
    ParamMatrix m_covariance{};               // s²·(JᵀJ)⁻¹
    ParamMatrix m_correlation{};              // covariance_jk / (error_j · error_k); 1 on the
                                              // diagonal; defined even when s² = 0
    std::array<double, 4> m_standardError{};  // √covariance_kk
    double m_fwhmError = 0.0;
    double m_areaError = 0.0;
};

struct FitStatistics {
    int m_pointCount = 0;                      // n: points with y ≠ 0
    int m_degreesOfFreedom = 0;                // n − 4, negative when n < 4
    std::optional<double> m_sumOfSquares;      // SSR; absent for the likelihood fits
    std::optional<double> m_residualVariance;  // s²; only when n > 4
    // Absent when Σ(y − ȳ)² = 0: all y equal (or n = 0), where 1 − SSR/0 means nothing.
    std::optional<double> m_rSquared;
    // The largest component of the objective's gradient scaled by its parameter's
    // standard error, |∂(−log L)/∂p_k|·√((F⁻¹)_kk) with F the information matrix: for
    // least squares −log L = SSR/(2s²) and F = JᵀJ/s², so the component is
    // |J_kᵀr|·√((JᵀJ)⁻¹_kk)/s. Near 0 at an optimum, whatever the data's units. Where
    // JᵀJ cannot be inverted, 1/√(JᵀJ)_kk stands for √((JᵀJ)⁻¹_kk), and a column of zeros
    // adds 0; 0 when SSR = 0. Absent when n ≤ 4 (no s) or a value is not finite.
    std::optional<double> m_gradient;
    double m_fwhm = 0.0;
    double m_area = 0.0;
    std::optional<StatsUnavailable> m_unavailable;  // set exactly when m_uncertainty is empty
    std::optional<ParamUncertainty> m_uncertainty;
};

// The statistics of the workspace's fitted points (FitWindow.h) at param. Reads m_points
// and m_pointCount (never past kPointLimit) and changes nothing. The reasons, in the order they are
// checked: a parameter not finite (NotFinite); n ≤ 4 (TooFewPoints); SSR or JᵀJ not
// finite (NotFinite); the factorization (Singular, NotPositiveDefinite); a covariance
// beyond the range of a double (NotFinite).
// `exps`, when given, holds for every fitted point with y ≠ 0 the exponential of the
// model at param as GaussModel forms it, counted from the first fitted point (as RunFit
// leaves it in its tables): the same statistics,
// without computing them again.
FitStatistics ComputeFitStatistics(const FitWorkspace& ws, const GaussParams& param,
                                   const double* exps = nullptr);

// A 4×4 normal matrix in long double, and its factor after scaling to a unit diagonal:
// D·N·D = L·Lᵀ with D = diag(1/√N_kk) and L lower triangular.
using NormalMatrix = std::array<std::array<long double, 4>, 4>;
struct ScaledCholesky {
    std::array<long double, 4> m_scale{};  // D
    NormalMatrix m_lower{};                // L
};

// Factors a symmetric normal matrix (both triangles filled). Fails with NotFinite for an
// entry that is not finite, Singular for a zero diagonal entry or a pivot of the scaled
// matrix of magnitude at most 2⁻⁴³ (about 1e-13: within the rounding of J's entries,
// magnified by the inverse, of zero), NotPositiveDefinite for a negative diagonal entry
// or a pivot below −2⁻⁴³. On failure the factor's content is unspecified.
std::optional<StatsUnavailable> FactorNormalMatrix(const NormalMatrix& normal,
                                                   ScaledCholesky& factor);

// The uncertainty record of a covariance of a, b, c, d: standard errors, correlations,
// and the errors of FWHM = 2√(2 ln 2)|b| and area = a|b|√(2π), propagated. Empty when
// a variance is negative or a value is not finite.
std::optional<ParamUncertainty> UncertaintyOfCovariance(const ParamMatrix& covariance,
                                                        const GaussParams& param);
