// The report of a run, for scripts: what was loaded, how the fit ended, the parameters
// and the statistics of the last state, as JSON (one object) or as tab-separated values
// (a header line and a row).
//
// The keys are the report's interface and stay as they are: file, layout, bins, points,
// start, start_estimated, outcome, message, iterations, parameters, standard_errors,
// correlation, ssr, dof, reduced_chi_square, r_squared, fwhm, fwhm_error, area,
// area_error, not_available, method ("ls", "poisson", "unbinned"), log_likelihood,
// deviance (null for ls), fraction and fraction_error (the unbinned fit's share of the
// peak, null for the others). Parameter objects are keyed "a", "b", "c", "d"; the
// correlation is a 4 × 4 array in that order. A value that does not exist (no bins for
// pairs, no standard errors when not available, a number that is not finite) is null in
// JSON and an empty field in TSV.
//
// Numbers are written in the shortest form that reads back to the same double. Text
// that is not valid UTF-8 (a file name) has its invalid bytes replaced by U+FFFD, so the
// document is always valid. In TSV a backslash, tab, line feed or carriage return in a
// text is written as \\, \t, \n or \r.
#pragma once

#include "FitMethod.h"
#include "FitStatistics.h"
#include "GaussFit.h"

#include <optional>
#include <string>

enum class RunOutcome { Converged, Limit, Diverged, Refused };

struct RunRecord {
    std::string file;
    int layout = kFormatSamples;
    int bins = 0;  // for raw samples
    GaussParams start{};
    bool startEstimated = false;
    RunOutcome outcome = RunOutcome::Refused;
    std::string message;  // the message shown for the outcome; empty: none
    int iterations = 0;
    // The last state; absent for a file that was refused.
    std::optional<GaussParams> parameters;
    std::optional<FitStatistics> statistics;
    // The likelihood fits' own figures.
    FitMethod method = FitMethod::LeastSquares;
    std::optional<double> logLikelihood;
    std::optional<double> deviance;
    std::optional<double> fraction;
    std::optional<double> fractionError;
};

// The outcome's key: "converged", "limit", "diverged" or "refused".
const char* OutcomeKey(RunOutcome outcome);

// The record as one JSON object; `indent` < 0 puts it on one line (JSON Lines).
std::string ReportJson(const RunRecord& record, int indent);

// The TSV header line and the record's row, each ending in a line feed.
std::string ReportTsvHeader();
std::string ReportTsvRow(const RunRecord& record);
