/*
 * Builds a report of one fit run in two forms from the same intermediate: RecordObject turns a
 * RunRecord into an insertion-ordered JSON object with every key always present, null where a
 * value is absent. Write lays that object out as JSON with numbers in shortest round-trip form,
 * while ForEachColumn flattens it into named columns that TsvLine joins with tabs. Because the
 * header is built by walking an empty record the same way, and each spread key yields a fixed
 * number of columns even when null, header and rows line up. RecordFit fills a record from a fit's
 * summary beforehand.
 */
#include "RunReport.h"

#include "Messages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

using Json = nlohmann::ordered_json;

// Names for the four-entry parameter objects and matrix rows; the five-name list adds e for the
// held flags and e's rows.
constexpr const char* kParamNames[4] = {"a", "b", "c", "d"};
constexpr const char* kAllNames[5] = {"a", "b", "c", "d", "e"};

// not_available of a likelihood fit whose standard errors are there: ssr,
// reduced_chi_square and r_squared are least squares' own.
constexpr const char* kLeastSquaresOnly = "least_squares_only";

// A number, or null when it is absent or not finite (JSON has no infinity).
Json Number(std::optional<double> value)
{
    // NaN and infinities become null as well as absent values.
    if (!value || !std::isfinite(*value)) return nullptr;
    return *value;
}

// A 4 × 4 matrix of a, b, c, d as rows of numbers.
Json Matrix(const ParamMatrix& matrix)
{
    Json rows = Json::array();
    for (const auto& row : matrix) {
        Json values = Json::array();
        for (double v : row) values.push_back(Number(v));
        rows.push_back(values);
    }
    return rows;
}

Json Params(const std::optional<std::array<double, 4>>& values)
{
    // An absent set gives null for the whole object, not an object of nulls; the TSV walk still
    // spreads it into four empty fields.
    if (!values) return nullptr;
    Json object = Json::object();
    for (int k = 0; k < 4; ++k) object[kParamNames[k]] = Number((*values)[k]);
    return object;
}

// The length of the valid UTF-8 sequence at the start of `p` (at most `left` bytes), or
// 0 when none starts there: no overlong form, no surrogate, nothing beyond U+10FFFF.
std::size_t Utf8Length(const unsigned char* p, std::size_t left)
{
    const unsigned char b = p[0];
    // A byte below 0x80 is a whole one-byte character.
    if (b < 0x80) return 1;
    std::size_t n;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        // Narrowing the second byte's range for these lead bytes is what rejects overlong
        // three-byte forms and surrogates; the four-byte cases below do the same for overlong
        // forms and values past U+10FFFF.
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name returns 0, so its bytes are escaped one at a time.
    if (left < n || p[1] < low || p[1] > high) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    }
    return n;
}

// A file name as the report carries it: its bytes that are not UTF-8 as \xHH, and a
// backslash as \\, so that distinct names stay distinct and the bytes can be had back.
std::string EscapedFileName(const std::string& name)
{
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t n = Utf8Length(bytes + i, name.size() - i);
        // For the bytes a, 0xff, b the result is a\xffb; a literal backslash is doubled, so a name
        // that already contains the text \xff stays distinct from one holding the raw byte.
        if (n == 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", bytes[i]);
            out += hex;
            ++i;
        } else if (name[i] == '\\') {
            out += "\\\\";
            ++i;
        } else {
            out.append(name, i, n);
            i += n;
        }
    }
    return out;
}

// The record as an ordered object: the keys in the order the header names them.
Json RecordObject(const RunRecord& r)
{
    // s and u are null when the record has no statistics or no uncertainty, and every key drawn
    // from them is then null.
    const bool pairs = r.layout == kFormatPairs;
    const FitStatistics* s = r.statistics ? &*r.statistics : nullptr;
    const ParamUncertainty* u = s != nullptr && s->m_uncertainty ? &*s->m_uncertainty : nullptr;

    Json j;
    j["file"] = EscapedFileName(r.file);
    j["layout"] = pairs ? "pairs" : "samples";
    // Bins only apply to raw samples; pairs carry no bin count.
    j["bins"] = pairs ? Json(nullptr) : Json(r.bins);
    j["points"] = s != nullptr ? Json(s->m_pointCount) : Json(nullptr);
    j["start"] = Params(r.start);
    j["start_estimated"] = r.startEstimated;
    j["outcome"] = OutcomeKey(r.outcome);
    j["message"] = r.message.empty() ? Json(nullptr) : Json(r.message);
    j["iterations"] = r.iterations;
    j["parameters"] = Params(r.parameters);
    j["standard_errors"] = u != nullptr ? Params(u->m_standardError) : Json(nullptr);
    j["correlation"] = u != nullptr ? Matrix(u->m_correlation) : Json(nullptr);
    j["ssr"] = s != nullptr ? Number(s->m_sumOfSquares) : Json(nullptr);
    j["dof"] = s != nullptr ? Json(s->m_degreesOfFreedom) : Json(nullptr);
    j["reduced_chi_square"] = s != nullptr ? Number(s->m_residualVariance) : Json(nullptr);
    j["r_squared"] = s != nullptr ? Number(s->m_rSquared) : Json(nullptr);
    j["fwhm"] = s != nullptr ? Number(s->m_fwhm) : Json(nullptr);
    j["fwhm_error"] = u != nullptr ? Number(u->m_fwhmError) : Json(nullptr);
    j["area"] = s != nullptr ? Number(s->m_area) : Json(nullptr);
    j["area_error"] = u != nullptr ? Number(u->m_areaError) : Json(nullptr);
    // An explicit reason for missing errors wins; otherwise a likelihood fit with statistics gets
    // least_squares_only, and a least-squares fit or a record without statistics gets null.
    Json notAvailable = nullptr;
    if (s != nullptr && s->m_unavailable) {
        notAvailable = StatsUnavailableKey(*s->m_unavailable);
    } else if (s != nullptr && r.method != FitMethod::LeastSquares) {
        notAvailable = kLeastSquaresOnly;
    }
    j["not_available"] = notAvailable;
    j["method"] = FitMethodKey(r.method);
    j["log_likelihood"] = Number(r.logLikelihood);
    j["deviance"] = Number(r.deviance);
    j["fraction"] = Number(r.fraction);
    j["fraction_error"] = Number(r.fractionError);
    j["termination"] = r.termination ? Json(FitTerminationKey(*r.termination)) : Json(nullptr);
    j["evaluations"] = r.evaluations;
    j["gradient"] = s != nullptr ? Number(s->m_gradient) : Json(nullptr);
    j["points_left_out"] = r.pointsLeftOut ? Json(*r.pointsLeftOut) : Json(nullptr);
    j["aic"] = Number(r.aic);
    j["bic"] = Number(r.bic);
    j["covariance"] = u != nullptr ? Matrix(u->m_covariance) : Json(nullptr);
    j["saved"] = r.saved ? Json(*r.saved) : Json(nullptr);
    j["plotted"] = r.plotted ? Json(*r.plotted) : Json(nullptr);
    j["output_message"] = r.outputMessage.empty() ? Json(nullptr) : Json(r.outputMessage);
    j["signal"] = Number(r.signal);
    j["signal_error"] = Number(r.signalError);
    j["background"] = Number(r.background);
    j["background_error"] = Number(r.backgroundError);
    j["bin_model"] = r.binModel ? Json(BinModelKey(*r.binModel)) : Json(nullptr);
    // problems is created only when the first problem appears, so it stays null when every
    // interval is clean; quantities without an interval get no key.
    Json intervals = nullptr, problems = nullptr;
    if (r.intervals) {
        intervals = Json::object();
        for (int q = 0; q < kIntervalQuantityCount; ++q) {
            const auto& interval = r.intervals->intervals[q];
            if (!interval) continue;
            intervals[IntervalQuantityKey(q)] = Json::array(
                {Number(interval->lower), Number(interval->upper)});
            if (interval->problem) {
                if (problems.is_null()) problems = Json::object();
                problems[IntervalQuantityKey(q)] = IntervalProblemKey(*interval->problem);
            }
        }
    }
    j["intervals"] = intervals;
    j["intervals_not_available"] = problems;
    j["fit_range"] = r.fitRange ? Json::array({Number((*r.fitRange)[0]), Number((*r.fitRange)[1])})
                                : Json(nullptr);
    // Always an array, empty when nothing is held, so JSON never shows null here.
    Json fixed = Json::array();
    for (int k = 0; k < 5; ++k) {
        if (r.fixed[k]) fixed.push_back(kAllNames[k]);
    }
    j["fixed"] = fixed;
    j["baseline"] = r.linearBaseline ? "linear" : "constant";
    const SlopeSummary* e = r.slope ? &*r.slope : nullptr;
    j["baseline_centre"] = e != nullptr ? Number(e->centre) : Json(nullptr);
    j["start_e"] = e != nullptr ? Number(e->start) : Json(nullptr);
    j["e"] = e != nullptr ? Number(e->value) : Json(nullptr);
    // e's error is null when e itself is held.
    j["e_error"] = e != nullptr && !r.fixed[4] ? Number(e->error) : Json(nullptr);
    j["chi_square"] = Number(r.chiSquare);
    j["chi_square_p"] = Number(r.chiSquareProbability);
    Json eCovariance = nullptr, eCorrelation = nullptr;
    if (e != nullptr && e->hasCovariance) {
        eCovariance = Json::array();
        eCorrelation = Json::array();
        for (int k = 0; k < 5; ++k) {
            // An entry is null when either that parameter or e is held: with b held, entry 1 is
            // null; with e held, all five are.
            const bool none = r.fixed[k] || r.fixed[4];
            eCovariance.push_back(none ? Json(nullptr) : Number(e->covariance[k]));
            eCorrelation.push_back(none ? Json(nullptr) : Number(e->correlation[k]));
        }
    }
    j["e_covariance"] = eCovariance;
    j["e_correlation"] = eCorrelation;
    // A parameter held has no error, covariance or correlation.
    for (int k = 0; k < 4; ++k) {
        if (!r.fixed[k]) continue;
        if (j["standard_errors"].is_object()) j["standard_errors"][kParamNames[k]] = nullptr;
        for (const char* matrix : {"covariance", "correlation"}) {
            if (!j[matrix].is_array()) continue;
            for (int other = 0; other < 4; ++other) {
                j[matrix][k][other] = nullptr;
                j[matrix][other][k] = nullptr;
            }
        }
    }
    return j;
}

// The shortest text that reads back to the same double (std::to_chars guarantees it;
// the JSON library's own form is sometimes a digit longer).
std::string ShortestText(double value)
{
    // Room for the longest shortest-form text of a double, which to_chars writes without a
    // terminator.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A string as JSON, escaped by the library; invalid UTF-8 becomes U+FFFD.
std::string StringText(const std::string& value)
{
    // Compact dump of a lone string gives its quoted, escaped JSON text; the replace handler puts
    // U+FFFD for invalid UTF-8 instead of throwing.
    return Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The document laid out as the library lays it out, numbers in their shortest form.
void Write(const Json& j, int indent, int depth, std::string& out)
{
    // A negative indent writes everything on one line; otherwise each level indents by indent ×
    // level spaces.
    const bool pretty = indent >= 0;
    auto newline = [&](int level) {
        if (pretty) out += '\n' + std::string(static_cast<std::size_t>(indent * level), ' ');
    };
    if (j.is_object() || j.is_array()) {
        const bool object = j.is_object();
        // Empty containers are written bare, so an empty fixed list reads [] with no line break.
        if (j.empty()) {
            out += object ? "{}" : "[]";
            return;
        }
        // An array of numbers stays on one line, as a row of a matrix reads best.
        const bool flat = !object && std::none_of(j.begin(), j.end(),
                                                  [](const Json& v) { return v.is_structured(); });
        out += object ? '{' : '[';
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!first) out += flat && pretty ? ", " : ",";
            if (!flat) newline(depth + 1);
            first = false;
            if (object) out += StringText(it.key()) + (pretty ? ": " : ":");
            Write(it.value(), indent, depth + 1, out);
        }
        if (!flat) newline(depth);
        out += object ? '}' : ']';
    } else if (j.is_number_float()) {
        // Floats take the shortest form; integers, booleans and null go through the library's dump
        // below.
        out += ShortestText(j.get<double>());
    } else if (j.is_string()) {
        out += StringText(j.get<std::string>());
    } else {
        out += j.dump();
    }
}

// A TSV field: \ tab LF CR escaped, so a row stays one line of its columns.
std::string TsvText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Tabs and line ends as \t, \n and \r, nothing else changed.
std::string TsvControls(const std::string& text)
{
    // Leaves backslashes alone because EscapedFileName has already doubled them.
    std::string out;
    for (char c : text) {
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// Null is an empty field, floats take the shortest form, and integers and booleans print as in
// JSON.
std::string TsvValue(const Json& j)
{
    if (j.is_null()) return "";
    if (j.is_number_float()) return ShortestText(j.get<double>());
    if (j.is_string()) {
        // Through the JSON text and back, so invalid UTF-8 is replaced here too.
        return TsvText(Json::parse(StringText(j.get<std::string>())).get<std::string>());
    }
    return j.dump();
}

// The columns of a record: the object's keys, with the parameter objects spread into
// one column each, and the two matrices last, an entry a column (covariance_a_b: row a,
// column b), so the columns before them stay where they have always been.
template <typename Visit>
void ForEachColumn(const Json& j, Visit visit)
{
    // Iterates in insertion order, so columns follow the order RecordObject sets its keys.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        // Skipped here and appended after all other columns.
        if (key == "correlation" || key == "covariance" || key == "e_covariance" ||
            key == "e_correlation") {
            continue;
        }
        if (key == "fit_range") {
            const Json& range = it.value();
            visit("fit_range_lower", range.is_null() ? Json(nullptr) : range[0]);
            visit("fit_range_upper", range.is_null() ? Json(nullptr) : range[1]);
            continue;
        }
        // Joined as a,e for a and e held; an empty list is an empty field.
        if (key == "fixed") {
            std::string names;
            for (const Json& name : it.value()) {
                names += (names.empty() ? "" : ",") + name.get<std::string>();
            }
            visit(key, Json(names));
            continue;
        }
        if (key == "intervals" || key == "intervals_not_available") {
            const bool bounds = key == "intervals";
            // Every quantity gets its columns even when absent, so an empty record's header has
            // them too.
            for (int q = 0; q < kIntervalQuantityCount; ++q) {
                const std::string name = IntervalQuantityKey(q);
                const Json& entry = it.value().is_null() || !it.value().contains(name)
                                        ? Json(nullptr)
                                        : it.value()[name];
                if (bounds) {
                    visit(name + "_lower", entry.is_null() ? Json(nullptr) : entry[0]);
                    visit(name + "_upper", entry.is_null() ? Json(nullptr) : entry[1]);
                } else {
                    visit(name + "_interval_problem", entry);
                }
            }
            continue;
        }
        if (key == "start" || key == "parameters" || key == "standard_errors") {
            for (const char* name : kParamNames) {
                // start gives start_a, parameters gives a, standard_errors gives a_error.
                const std::string column = key == "start"        ? std::string("start_") + name
                                           : key == "parameters" ? std::string(name)
                                                                 : std::string(name) + "_error";
                visit(column, it.value().is_null() ? Json(nullptr) : it.value()[name]);
            }
            continue;
        }
        visit(key, it.value());
    }
    // Sixteen columns per matrix, covariance_a_a to covariance_d_d row by row, then correlation
    // likewise.
    for (const char* matrix : {"covariance", "correlation"}) {
        const Json& m = j[matrix];
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                visit(std::string(matrix) + "_" + kParamNames[row] + "_" + kParamNames[column],
                      m.is_null() ? Json(nullptr) : m[row][column]);
            }
        }
    }
    // Five columns per row, e_covariance_a to e_covariance_e, then e_correlation the same.
    for (const char* row : {"e_covariance", "e_correlation"}) {
        const Json& values = j[row];
        for (int k = 0; k < 5; ++k) {
            visit(std::string(row) + "_" + kAllNames[k],
                  values.is_null() ? Json(nullptr) : values[k]);
        }
    }
}

std::string TsvLine(const RunRecord& record, bool header)
{
    std::string line;
    bool first = true;
    // Header and rows walk the same columns; in the header only the names are used.
    ForEachColumn(RecordObject(record), [&](const std::string& column, const Json& value) {
        if (!first) line += '\t';
        first = false;
        // The file's name is escaped already (EscapedFileName); only its tabs and line
        // ends are left for the row.
        line += header             ? column
                : column == "file" ? TsvControls(value.get<std::string>())
                                   : TsvValue(value);
    });
    return line + "\n";
}

}  // namespace

RunOutcome OutcomeOfStatus(const Status& status)
{
    // Stalled and NoPeak count as diverged; any code not listed here is refused.
    switch (status.code()) {
    case StatusCode::Ok:
        return RunOutcome::Converged;
    case StatusCode::LimitReached:
        return RunOutcome::Limit;
    case StatusCode::Diverged:
    case StatusCode::Stalled:
    case StatusCode::NoPeak:
        return RunOutcome::Diverged;
    default:
        return RunOutcome::Refused;
    }
}

// The start, outcome, message, counters, window and held flags are copied even for a refused fit.
void RecordFit(RunRecord& record, const FitSummary& summary)
{
    record.start = summary.m_start;
    record.startEstimated = summary.m_startEstimated;
    record.method = summary.m_method;
    record.outcome = OutcomeOfStatus(summary.m_status);
    record.message = MessageText(summary.m_status);
    record.iterations = summary.m_iterations;
    record.evaluations = summary.m_evaluations;
    record.termination = summary.m_termination;
    record.fitRange = summary.m_fitRange;
    record.fixed = summary.m_fixed;
    record.linearBaseline = summary.m_linearBaseline;
    // No termination means the method could not fit the data: parameters and statistics are
    // cleared and the remaining fields are left as the record had them.
    if (!summary.m_termination) {
        // Data the method cannot fit: nothing was fitted.
        record.parameters.reset();
        record.statistics.reset();
        return;
    }
    record.parameters = summary.m_parameters;
    record.statistics = summary.m_statistics;
    record.logLikelihood = summary.m_logLikelihood;
    record.deviance = summary.m_deviance;
    record.fraction = summary.m_fraction;
    record.fractionError = summary.m_fractionError;
    record.signal = summary.m_signal;
    record.signalError = summary.m_signalError;
    record.background = summary.m_background;
    record.backgroundError = summary.m_backgroundError;
    record.binModel = summary.m_binModel;
    record.intervals = summary.m_intervals;
    record.pointsLeftOut = summary.m_pointsLeftOut;
    record.aic = summary.m_aic;
    record.bic = summary.m_bic;
    record.slope = summary.m_slope;
    record.chiSquare = summary.m_chiSquare;
    record.chiSquareProbability = summary.m_chiSquareProbability;
}

const char* OutcomeKey(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Converged:
        return "converged";
    case RunOutcome::Limit:
        return "limit";
    case RunOutcome::Diverged:
        return "diverged";
    // Breaking out to the return below also gives refused for a value outside the listed cases.
    case RunOutcome::Refused:
        break;
    }
    return "refused";
}

std::string ReportJson(const RunRecord& record, int indent)
{
    std::string out;
    Write(RecordObject(record), indent, 0, out);
    // The trailing line feed makes each one-line report a JSON Lines record.
    return out + "\n";
}

// A default record still produces every key, so its column names match any row.
std::string ReportTsvHeader() { return TsvLine(RunRecord(), true); }

std::string ReportTsvRow(const RunRecord& record) { return TsvLine(record, false); }
