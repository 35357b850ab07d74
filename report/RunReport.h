// The report of a run, for scripts: what was loaded, how the fit ended, the parameters
// and the statistics of the last state, as JSON (one object) or as tab-separated values
// (a header line and a row).
//
// The keys are the report's interface; each means one thing for every method: file,
// layout, bins, points (what enters the method's objective: the points with y ≠ 0 for
// ls, every bin for poisson, every sample for unbinned), start, start_estimated,
// outcome, message, iterations, parameters, standard_errors, correlation, ssr, dof
// (points − fitted parameters), reduced_chi_square, r_squared (these three least
// squares' own, null for the likelihood fits), fwhm, fwhm_error, area, area_error,
// not_available (why values are null: the reason the standard errors are missing, else
// "least_squares_only" for a likelihood fit), method ("ls", "poisson", "unbinned"),
// log_likelihood, deviance (null for ls), fraction and fraction_error (the unbinned
// fit's share of the peak, null for the others), and after them termination (why the fit
// stopped), evaluations, gradient (the largest scaled gradient component),
// points_left_out (the y = 0 points that ls leaves out), aic, bic, covariance, saved and
// plotted (whether the result file and the graph asked for were written; null when none
// was), output_message (why one was not), signal, signal_error, background and
// background_error (the unbinned fit's yields, null for the others), bin_model
// ("point" or "integral"; null for unbinned and for a refused file), intervals (with
// --intervals: for each of a, b, c, d, and for unbinned signal, background and
// fraction, [lower, upper] with null for a bound that does not exist) and
// intervals_not_available (why a bound is null, by quantity; null when none is),
// fit_range ([lower, upper] of the fit window; null without one), fixed (the names of the
// parameters held, in the order a, b, c, d, e; their standard errors, covariances and
// correlations are null), baseline ("constant" or "linear"), baseline_centre (m of
// d + e·(x − m)), start_e, e and e_error (null for a constant baseline), chi_square and
// chi_square_p (a weighted fit's χ² and the probability of one at least as large; null
// without weights), e_covariance and e_correlation (e's with a, b, c, d, e; null for a
// constant baseline).
// In TSV the intervals are the columns a_lower, a_upper, …, fraction_upper and
// a_interval_problem, …, before the matrices; fit_range the columns fit_range_lower and
// fit_range_upper; fixed one column of the names joined by commas; e_covariance_a …
// e_covariance_e and e_correlation_a … e_correlation_e come after the matrices.
// Parameter objects are keyed "a", "b", "c", "d"; the correlation and the covariance are
// 4 × 4 arrays in that order. A value that does not exist (no bins for pairs, no
// standard errors when not available, a number that is not finite) is null in JSON and
// an empty field in TSV. TSV has a column for each scalar key, the parameter objects
// spread into one column each, then covariance_a_a … covariance_d_d and correlation_a_a
// … correlation_d_d, row by row.
//
// Numbers are written in the shortest form that reads back to the same double. The file's
// name, which may be any bytes, is written with each byte that is not part of valid
// UTF-8 as \xHH (two lowercase hex digits) and each backslash as \\: distinct names stay
// distinct, the document is always valid, and the bytes can be had back. In TSV a
// backslash, tab, line feed or carriage return in a text is written as \\, \t, \n or
// \r (in the file's name the backslash is escaped once, by the rule above).
#pragma once

#include "FitMethod.h"
#include "FitStatistics.h"
#include "FitSummary.h"
#include "GaussFit.h"

#include <cstdint>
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
    std::optional<double> signal;
    std::optional<double> signalError;
    std::optional<double> background;
    std::optional<double> backgroundError;
    std::optional<BinModel> binModel;
    std::optional<ProfileIntervals> intervals;
    // Why the fit stopped; absent for a file that was refused.
    std::optional<FitTermination> termination;
    std::int64_t evaluations = 0;
    std::optional<int> pointsLeftOut;
    std::optional<double> aic;
    std::optional<double> bic;
    // Whether the result file and the graph asked for were written: absent when none was
    // asked for (or, for the result file, when the fit did not succeed, so none is
    // written); with the text of the first that failed.
    std::optional<bool> saved;
    std::optional<bool> plotted;
    std::string outputMessage;
    // The fit window, the parameters held (a, b, c, d, e), the sloped baseline and the
    // weights' χ², as FitSummary has them.
    std::optional<std::array<double, 2>> fitRange;
    std::array<bool, 5> fixed{};
    bool linearBaseline = false;
    std::optional<SlopeSummary> slope;
    std::optional<double> chiSquare;
    std::optional<double> chiSquareProbability;
};

// The outcome a fit's status stands for: Stalled and NoPeak are failures to converge,
// reported as "diverged" (the termination says which).
RunOutcome OutcomeOfStatus(const Status& status);

// Everything the fit says, from its summary, into the record: the start, the outcome and
// its message, the last state and its statistics. A refused fit leaves no parameters and
// no statistics. The window and kurvalin-fit both make their records here.
void RecordFit(RunRecord& record, const FitSummary& summary);

// The outcome's key: "converged", "limit", "diverged" or "refused".
const char* OutcomeKey(RunOutcome outcome);

// The record as one JSON object; `indent` < 0 puts it on one line (JSON Lines).
std::string ReportJson(const RunRecord& record, int indent);

// The TSV header line and the record's row, each ending in a line feed.
std::string ReportTsvHeader();
std::string ReportTsvRow(const RunRecord& record);
