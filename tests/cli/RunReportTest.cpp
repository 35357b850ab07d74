// The report of a run: as a document scripts parse, and as kurvalin-fit writes it.
#include "RunReport.h"

#include "Messages.h"
#include "SolveFit.h"
#include "ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace {

using Json = nlohmann::json;

// The top-level keys of ReportJson, in the order the document must give them; 54 of them. The test
// parses with ordered_json and compares in sequence, so a new key must go here at its exact place.
// The README and help test below also requires each one to be documented.
const char* const kKeys[] = {"file",
                             "layout",
                             "bins",
                             "points",
                             "start",
                             "start_estimated",
                             "outcome",
                             "message",
                             "iterations",
                             "parameters",
                             "standard_errors",
                             "correlation",
                             "ssr",
                             "dof",
                             "reduced_chi_square",
                             "r_squared",
                             "fwhm",
                             "fwhm_error",
                             "area",
                             "area_error",
                             "not_available",
                             "method",
                             "log_likelihood",
                             "deviance",
                             "fraction",
                             "fraction_error",
                             "termination",
                             "evaluations",
                             "gradient",
                             "points_left_out",
                             "aic",
                             "bic",
                             "covariance",
                             "saved",
                             "plotted",
                             "output_message",
                             "signal",
                             "signal_error",
                             "background",
                             "background_error",
                             "bin_model",
                             "intervals",
                             "intervals_not_available",
                             "fit_range",
                             "fixed",
                             "baseline",
                             "baseline_centre",
                             "start_e",
                             "e",
                             "e_error",
                             "chi_square",
                             "chi_square_p",
                             "e_covariance",
                             "e_correlation"};

// A fitted record of the given points, made as the window and kurvalin-fit make theirs.
RunRecord FittedRecord(const std::vector<DataPoint>& points, GaussParams start)
{
    // The points are copied into the front of m_points without resizing it, so points.size() must
    // fit in its capacity, and m_pointCount is what marks how many entries are in use.
    auto ws = std::make_unique<FitWorkspace>();
    std::copy(points.begin(), points.end(), ws->m_points.begin());
    ws->m_pointCount = static_cast<int>(points.size());
    // The workspace and the record both take the pairs layout, as a file read with "-l pairs"
    // would.
    ws->m_fileFormat = kFormatPairs;
    ws->m_initParam = start;
    RunRecord record;
    record.file = "peak.txt";
    record.layout = kFormatPairs;
    FitScratch scratch;
    // A default FitRequest is solved and RecordFit copies the result into the record. The EXPECT
    // makes every caller of this helper start from a converged fit, so the statistics and
    // uncertainty it dereferences exist.
    RecordFit(record, SolveFit(*ws, FitRequest{}, nullptr, scratch));
    EXPECT_EQ(record.outcome, RunOutcome::Converged);
    return record;
}

// A Gaussian of height 50 centred at 4 with 2σ² = 1.28 (σ = 0.8) on a baseline of 5, sampled at x
// = 0, 0.1, …, 0.1(n−1). For example, i = 40 gives x = 4 and y = 55 + 0.3·sin 280.
std::vector<DataPoint> Peak(int n)
{
    std::vector<DataPoint> points;
    for (int i = 0; i < n; ++i) {
        const double x = 0.1 * i;
        // A little noise of a fixed pattern, so the residuals are not all zero.
        const double y = 50.0 * std::exp(-(x - 4.0) * (x - 4.0) / 1.28) + 5.0 +
                         0.3 * std::sin(7.0 * i);
        points.push_back({x, y});
    }
    return points;
}

// std::to_chars with no precision writes the shortest text that parses back to the same double,
// and 32 characters hold any double in that form. The returned ptr marks where the text ends.
std::string Shortest(double v)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

TEST(RunReport, JsonHasEveryKeyInOrderAndNumbersReadBackExactly)
{
    const RunRecord record = FittedRecord(Peak(100), {40.0, 1.0, 4.2, 3.0});
    // Indent 2 pretty-prints; −1 asks for the compact form, which must still end with a single
    // line end.
    for (int indent : {2, -1}) {
        const std::string text = ReportJson(record, indent);
        EXPECT_EQ(text.back(), '\n');
        // With a negative indent the only newline is the final one; with indent 2 there are others
        // earlier in the text.
        EXPECT_EQ(indent < 0, text.find('\n') == text.size() - 1);
        // ordered_json keeps the keys in the order of the text, so they can be compared with kKeys
        // position by position.
        const nlohmann::ordered_json j = nlohmann::ordered_json::parse(text);
        std::vector<std::string> keys;
        for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, std::vector<std::string>(std::begin(kKeys), std::end(kKeys)));

        const FitStatistics& s = *record.statistics;
        const ParamUncertainty& u = *s.m_uncertainty;
        const char* names[] = {"a", "b", "c", "d"};
        for (int k = 0; k < 4; ++k) {
            // Exact equality holds only because the report writes each double in a form that reads
            // back to the same bits.
            EXPECT_EQ(j["parameters"][names[k]].get<double>(), (*record.parameters)[k]);
            EXPECT_EQ(j["standard_errors"][names[k]].get<double>(), u.m_standardError[k]);
            for (int m = 0; m < 4; ++m) {
                EXPECT_EQ(j["correlation"][k][m].get<double>(), u.m_correlation[k][m]);
            }
        }
        EXPECT_EQ(j["ssr"].get<double>(), *s.m_sumOfSquares);
        // 96 degrees of freedom are the 100 points less the 4 fitted parameters.
        EXPECT_EQ(j["dof"], 96);
        EXPECT_EQ(j["points"], 100);
        EXPECT_EQ(j["area_error"].get<double>(), u.m_areaError);
        // A pairs file has no bins. A converged fit has no message, and with enough points no
        // statistic is missing, so these three are null rather than absent.
        EXPECT_TRUE(j["bins"].is_null());
        EXPECT_TRUE(j["message"].is_null());
        EXPECT_TRUE(j["not_available"].is_null());
        EXPECT_EQ(j["outcome"], "converged");
        // outcome and termination are separate keys: the same fit has "converged" in both here,
        // while the likelihood tests below show a "diverged" outcome with "no_peak" or "stalled"
        // as its termination.
        EXPECT_EQ(j["termination"], "converged");
        EXPECT_EQ(j["iterations"], record.iterations);
        // One evaluation an iteration, and the check of the end against the start.
        EXPECT_EQ(j["evaluations"], record.iterations + 1);
        // The 1 % rule stops a few hundredths of a standard error from the optimum.
        EXPECT_EQ(j["gradient"].get<double>(), *s.m_gradient);
        EXPECT_LT(*s.m_gradient, 0.1);
        EXPECT_EQ(j["points_left_out"], 0);
        for (int k = 0; k < 4; ++k) {
            for (int m = 0; m < 4; ++m) {
                EXPECT_EQ(j["covariance"][k][m].get<double>(), u.m_covariance[k][m]);
            }
        }
        // n·ln(SSR/n) + 2k and + k·ln n, with n = 100 and k = 4.
        const double fit = 100.0 * std::log(*s.m_sumOfSquares / 100.0);
        // AIC adds 2k = 8, and BIC below adds k·ln n = 4·ln 100 ≈ 18.42, to the same n·ln(SSR/n)
        // term.
        EXPECT_DOUBLE_EQ(j["aic"].get<double>(), fit + 8.0);
        EXPECT_DOUBLE_EQ(j["bic"].get<double>(), fit + 4.0 * std::log(100.0));
        // The shortest form: the one std::to_chars gives.
        EXPECT_NE(text.find(Shortest(*s.m_sumOfSquares)), std::string::npos);
    }
}

// A converged record is bent to reach every null path. Infinite and NaN parameters must come out
// as null while the finite c stays 1.0, and statistics from too few points must turn the
// uncertainty keys into null and name the reason.
TEST(RunReport, NotAvailableAndNonFiniteValuesAreNull)
{
    RunRecord record = FittedRecord(Peak(100), {40.0, 1.0, 4.2, 3.0});
    record.outcome = RunOutcome::Diverged;
    record.message = "計算が発散しました。\n初期値を変えてください。";
    record.parameters = GaussParams{INFINITY, NAN, 1.0, 2.0};
    auto ws = std::make_unique<FitWorkspace>();
    // Three points for four parameters leave no degrees of freedom, so standard errors,
    // correlation, fwhm_error and reduced χ² are unavailable and not_available reads
    // "too_few_points".
    const std::vector<DataPoint> few = {{1, 1}, {2, 3}, {3, 1}};
    std::copy(few.begin(), few.end(), ws->m_points.begin());
    ws->m_pointCount = 3;
    record.statistics = ComputeFitStatistics(*ws, {1.0, 1.0, 2.0, 0.0});

    const Json j = Json::parse(ReportJson(record, 2));
    EXPECT_TRUE(j["parameters"]["a"].is_null());
    EXPECT_TRUE(j["parameters"]["b"].is_null());
    EXPECT_EQ(j["parameters"]["c"], 1.0);
    EXPECT_TRUE(j["standard_errors"].is_null());
    EXPECT_TRUE(j["correlation"].is_null());
    EXPECT_TRUE(j["fwhm_error"].is_null());
    EXPECT_TRUE(j["reduced_chi_square"].is_null());
    EXPECT_EQ(j["not_available"], "too_few_points");
    EXPECT_EQ(j["message"], record.message);
    EXPECT_EQ(j["outcome"], "diverged");
}

// Any bytes may name a file. Its bytes that are not UTF-8 are written as \xHH and a
// backslash as \\, so the document is valid, distinct names stay distinct, and the name
// can be had back; in TSV the tabs and line ends are escaped on top.
struct NameCase {
    // The label becomes the test's name through the lambda at the instantiation, so it must be a
    // valid gtest name: letters and digits only.
    const char* label;
    std::string file;
    std::string json;  // the value of "file", parsed
    std::string tsv;   // the first field of the row
};

// Makes gtest print the label for a failing case instead of the struct's raw bytes, which may not
// be printable.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class ReportFileName : public testing::TestWithParam<NameCase> {};

TEST_P(ReportFileName, IsValidDistinctAndReversible)
{
    const NameCase& c = GetParam();
    // A record with only its file set has never been fitted, and it reports its outcome as
    // "refused".
    RunRecord record;
    record.file = c.file;
    const Json j = Json::parse(ReportJson(record, 2));
    EXPECT_EQ(j["file"], c.json);
    EXPECT_EQ(j["outcome"], "refused");
    const std::string row = ReportTsvRow(record);
    // Because tabs in the name are escaped, the first real tab in the row is the one that ends the
    // file field.
    EXPECT_EQ(row.substr(0, row.find('\t')), c.tsv);
}

// Each byte outside valid UTF-8 becomes the four characters \xHH. That covers 0xFF and 0xFE, which
// never occur in UTF-8, a sequence cut short, an overlong form and an encoded surrogate. A literal
// backslash doubles, so the text "a\xff" cannot be mistaken for an escaped byte. Tab and line end
// pass into JSON, which escapes them itself, but TSV writes them as \t and \n.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportFileName,
    testing::Values(NameCase{"Plain", "peak.txt", "peak.txt", "peak.txt"},
                    NameCase{"Japanese", "\xe3\x83\x94\xe3\x83\xbc\xe3\x82\xaf.txt",
                             "\xe3\x83\x94\xe3\x83\xbc\xe3\x82\xaf.txt",
                             "\xe3\x83\x94\xe3\x83\xbc\xe3\x82\xaf.txt"},
                    NameCase{"ByteFF", "r\xff.txt", "r\\xff.txt", "r\\xff.txt"},
                    NameCase{"ByteFE", "r\xfe.txt", "r\\xfe.txt", "r\\xfe.txt"},
                    NameCase{"CutSequence", "data-\xe3\x81.txt", "data-\\xe3\\x81.txt",
                             "data-\\xe3\\x81.txt"},
                    NameCase{"Overlong", "a\xc0\xaf", "a\\xc0\\xaf", "a\\xc0\\xaf"},
                    NameCase{"Surrogate", "a\xed\xa0\x80", "a\\xed\\xa0\\x80", "a\\xed\\xa0\\x80"},
                    NameCase{"Backslash", "a\\xff", "a\\\\xff", "a\\\\xff"},
                    NameCase{"TabAndLineEnd", "a\tb\n", "a\tb\n", "a\\tb\\n"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.label; });

// Splits a line on tabs after dropping its last character, which is taken to be the line end. It
// starts with one empty field, so n tabs give n + 1 fields, and an empty line gives one empty
// field.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (char c : line.substr(0, line.size() - 1)) {
        if (c == '\t') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

TEST(RunReport, TsvRowMatchesItsHeader)
{
    RunRecord record = FittedRecord(Peak(100), {40.0, 1.0, 4.2, 3.0});
    // The name holds a tab and a backslash, and the message holds a line end, so the row's
    // escaping is checked as well as its column count.
    record.file = "a\tb\\c.txt";
    record.message = "one\ntwo";
    const std::vector<std::string> header = Fields(ReportTsvHeader());
    const std::vector<std::string> row = Fields(ReportTsvRow(record));
    ASSERT_EQ(header.size(), row.size());
    // 121 columns: 48 fixed ones plus 21 for the intervals make 69; then 10 for the window, the
    // held parameters, the baseline and χ²; 2·4·4 = 32 matrix entries; and 2·5 = 10 entries for
    // e's two rows.
    ASSERT_EQ(header.size(), 69u + 10u + 32u + 10u);
    EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 48),
              (std::vector<std::string>{"file",
                                        "layout",
                                        "bins",
                                        "points",
                                        "start_a",
                                        "start_b",
                                        "start_c",
                                        "start_d",
                                        "start_estimated",
                                        "outcome",
                                        "message",
                                        "iterations",
                                        "a",
                                        "b",
                                        "c",
                                        "d",
                                        "a_error",
                                        "b_error",
                                        "c_error",
                                        "d_error",
                                        "ssr",
                                        "dof",
                                        "reduced_chi_square",
                                        "r_squared",
                                        "fwhm",
                                        "fwhm_error",
                                        "area",
                                        "area_error",
                                        "not_available",
                                        "method",
                                        "log_likelihood",
                                        "deviance",
                                        "fraction",
                                        "fraction_error",
                                        "termination",
                                        "evaluations",
                                        "gradient",
                                        "points_left_out",
                                        "aic",
                                        "bic",
                                        "saved",
                                        "plotted",
                                        "output_message",
                                        "signal",
                                        "signal_error",
                                        "background",
                                        "background_error",
                                        "bin_model"}));
    // Then the intervals' bounds and the reasons for absent ones, a column each.
    std::vector<std::string> intervals;
    // Seven quantities with two bounds each give 14 columns, and one problem column each adds 7,
    // filling columns 48 to 68.
    const char* const quantities[] = {"a", "b", "c", "d", "signal", "background", "fraction"};
    for (const char* q : quantities) {
        intervals.push_back(std::string(q) + "_lower");
        intervals.push_back(std::string(q) + "_upper");
    }
    for (const char* q : quantities) intervals.push_back(std::string(q) + "_interval_problem");
    EXPECT_EQ(std::vector<std::string>(header.begin() + 48, header.begin() + 69), intervals);
    // The window, the parameters held, the baseline and the weights' χ².
    EXPECT_EQ(std::vector<std::string>(header.begin() + 69, header.begin() + 79),
              (std::vector<std::string>{"fit_range_lower", "fit_range_upper", "fixed", "baseline",
                                        "baseline_centre", "start_e", "e", "e_error", "chi_square",
                                        "chi_square_p"}));
    // Then the two matrices, an entry a column, row by row, and e's two rows.
    std::vector<std::string> matrices;
    // Row-major: covariance_a_a, covariance_a_b, … covariance_d_d, then the same 16 for
    // correlation.
    for (const char* matrix : {"covariance", "correlation"}) {
        for (const char* row : {"a", "b", "c", "d"}) {
            for (const char* column : {"a", "b", "c", "d"}) {
                matrices.push_back(std::string(matrix) + "_" + row + "_" + column);
            }
        }
    }
    for (const char* matrix : {"e_covariance", "e_correlation"}) {
        for (const char* column : {"a", "b", "c", "d", "e"}) {
            matrices.push_back(std::string(matrix) + "_" + column);
        }
    }
    EXPECT_EQ(std::vector<std::string>(header.begin() + 79, header.end()), matrices);
    // Finds a column by its header name and takes the field at the same position in the row, which
    // works because the test above has shown the row and header are the same length.
    auto column = [&](const std::string& name) {
        return row[std::find(header.begin(), header.end(), name) - header.begin()];
    };
    // The tab is written as \t and the backslash as \\, so the field holds no raw tab that would
    // split it.
    EXPECT_EQ(column("file"), "a\\tb\\\\c.txt");
    EXPECT_EQ(column("message"), "one\\ntwo");
    // An absent value is an empty field, and a boolean is the word false or true.
    EXPECT_EQ(column("bins"), "");
    EXPECT_EQ(column("start_estimated"), "false");
    // Parsing the text back gives the exact double, which shows the TSV, like the JSON, writes
    // numbers in full.
    EXPECT_EQ(std::stod(column("c")), (*record.parameters)[2]);
    // Compared as text with Shortest, so the TSV must use the same shortest form as std::to_chars,
    // not just an equal value.
    EXPECT_EQ(column("b_error"), Shortest(record.statistics->m_uncertainty->m_standardError[1]));
    EXPECT_EQ(column("not_available"), "");
    EXPECT_EQ(column("covariance_a_b"),
              Shortest(record.statistics->m_uncertainty->m_covariance[0][1]));
    EXPECT_EQ(column("correlation_c_d"),
              Shortest(record.statistics->m_uncertainty->m_correlation[2][3]));
}

// The README and the help page name every key of the report, and the help page every
// termination reason and every message a fit can end with.
TEST(ReportDocuments, NameEveryKeyReasonAndMessage)
{
    // Both documents are read from the source tree. The ASSERTs stop the test when a file cannot
    // be read, instead of reporting every key as missing.
    const std::string readme = ReadWholeFile(KURVALIN_SOURCE_DIR "/README.md");
    const std::string help = ReadWholeFile(KURVALIN_SOURCE_DIR "/help/helpindex.htm");
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(help.empty());
    // A default record is enough: the report names every key even when its value is null, so this
    // parse yields the full key set.
    const nlohmann::ordered_json keys = nlohmann::ordered_json::parse(ReportJson(RunRecord(), -1));
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        EXPECT_NE(readme.find("`" + it.key() + "`"), std::string::npos) << it.key();
        EXPECT_NE(help.find("<code>" + it.key() + "</code>"), std::string::npos) << it.key();
    }
    // Each of these five reasons must appear in the help as its key in a code element followed by
    // its text in full-width parentheses, and in the README as the key in backticks.
    for (FitTermination t :
         {FitTermination::Converged, FitTermination::Limit, FitTermination::Diverged,
          FitTermination::Stalled, FitTermination::NoPeak}) {
        const std::string key = FitTerminationKey(t);
        EXPECT_NE(help.find("<code>" + key + "</code>（" + TerminationText(t) + "）"),
                  std::string::npos)
            << key;
        EXPECT_NE(readme.find("`" + key + "`"), std::string::npos) << key;
        // Converged ends without a message; every other reason has one, which the help must show
        // inside a msg span.
        if (t != FitTermination::Converged) {
            const std::string message = MessageText(StatusOfTermination(t));
            EXPECT_NE(help.find("<span class=\"msg\">" + message + "</span>"), std::string::npos)
                << message;
        }
    }
}

// ------------------------------------------------------------- kurvalin-fit --report

std::string PairsText(const std::vector<DataPoint>& points)
{
    // %.17g prints enough significant digits to give back each double, so the tool reads the same
    // points the in-process fits use. 64 characters hold two such numbers with their separators.
    std::string text;
    char line[64];
    for (const DataPoint& p : points) {
        std::snprintf(line, sizeof line, "%.17g %.17g\n", p.x, p.y);
        text += line;
    }
    return text;
}

TEST(KurvalinFitReport, ToStandardOutputReplacesTheProgress)
{
    TempDir dir;
    const std::string data = dir.Write("peak.txt", PairsText(Peak(100)));
    // "--report -" sends the report to standard output in place of the progress, so stdout must be
    // pure JSON and stderr empty.
    ToolRun run = RunFitTool(dir, {"-l", "pairs", "-i", "auto", "--report", "-", data});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Json j = Json::parse(run.out);
    EXPECT_EQ(j["file"], data);
    EXPECT_EQ(j["start_estimated"], true);
    EXPECT_EQ(j["outcome"], "converged");
    EXPECT_GE(j["iterations"].get<int>(), 1);

    // The same fit without the report prints exactly its progress, as before.
    ToolRun plain = RunFitTool(dir, {"-l", "pairs", "-i", "auto", "-q", data});
    // rfind(…, 0) == 0 is a prefix test: the quiet run's output must begin with the progress text,
    // then the report's iteration count and a slash.
    EXPECT_EQ(plain.out.rfind("計算回数 " + std::to_string(j["iterations"].get<int>()) + "/", 0),
              0u)
        << plain.out;
}

TEST(KurvalinFitReport, IsWrittenWhateverTheOutcome)
{
    TempDir dir;
    const std::string data = dir.Write("peak.txt", PairsText(Peak(100)));
    const std::string bad = dir.Write("bad.txt", "1 2\n3 x\n");
    const std::string report = dir.File("r.json");
    // Every case writes to the same report file, so each parse reads that run's report. Exit codes
    // are 0 on success, 1 for a fit that ended badly, and 2 for data refused.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* outcome;
    } cases[] = {
        {{"-l", "pairs", "-i", "40,1,4.2,3", data}, 0, "converged"},
        {{"-l", "pairs", "-i", "40,1,4.2,3", "-m", "1", data}, 1, "limit"},
        {{"-l", "pairs", "-i", "40,0,4,5", data}, 1, "diverged"},
        {{"-l", "pairs", bad}, 2, "refused"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--report", report});
        ToolRun run = RunFitTool(dir, args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.outcome;
        const Json j = Json::parse(ReadWholeFile(report));
        EXPECT_EQ(j["outcome"], c.outcome);
        // The message is null exactly when the run succeeded; every failure, including refused
        // data, explains itself.
        EXPECT_EQ(j["message"].is_null(), c.exitCode == 0) << c.outcome;
    }
    const Json refused = Json::parse(ReadWholeFile(report));
    EXPECT_EQ(refused["message"], "2 行目に数値として読めない文字があります。");
    EXPECT_TRUE(refused["points"].is_null());

    ToolRun tsv = RunFitTool(dir, {"--report", report, "--report-format", "tsv", "-l", "pairs",
                                   "-i", "40,1,4.2,3", data});
    EXPECT_EQ(tsv.exitCode, 0);
    const std::string table = ReadWholeFile(report);
    EXPECT_EQ(table.rfind(ReportTsvHeader(), 0), 0u);
    // A TSV report is the header line and one row: two line ends in all.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2);

    // The report's folder does not exist, so the tool stops with exit 2 and names the path in its
    // error.
    ToolRun unwritable = RunFitTool(dir,
                                    {"--report", dir.File("no/r.json"), "-l", "pairs", "-q", data});
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_EQ(unwritable.err,
              "kurvalin-fit: " + dir.File("no/r.json") + ": 報告のファイルが開けませんでした\n");
}

// The likelihood fits through kurvalin-fit: their keys in the report, and the data they
// refuse.
TEST(KurvalinFitReport, MethodsFillTheirKeysOrRefuseTheData)
{
    TempDir dir;
    const std::string samples = KURVALIN_SOURCE_DIR "/examples/samples.txt";
    const std::string pairs = dir.Write("peak.txt", PairsText(Peak(100)));
    // Eight bins of whole counts, including empty first and last bins.
    const std::string counts = dir.Write("counts.txt", "1 0\n2 3\n3 9\n4 12\n5 8\n6 2\n7 1\n8 0\n");

    // Without --method the fit is least squares, and the likelihood-only keys stay null.
    ToolRun ls = RunFitTool(dir, {"-i", "auto", "--report", "-", samples});
    const Json j = Json::parse(ls.out);
    EXPECT_EQ(j["method"], "ls");
    EXPECT_TRUE(j["log_likelihood"].is_null());
    EXPECT_TRUE(j["fraction"].is_null());

    ToolRun poisson = RunFitTool(dir,
                                 {"-i", "auto", "--method", "poisson", "--report", "-", samples});
    EXPECT_EQ(poisson.exitCode, 0) << poisson.err;
    const Json p = Json::parse(poisson.out);
    EXPECT_EQ(p["method"], "poisson");
    EXPECT_EQ(p["points"], 500);  // every bin, empty ones included
    EXPECT_TRUE(p["log_likelihood"].is_number());
    EXPECT_TRUE(p["deviance"].is_number());
    EXPECT_TRUE(p["standard_errors"]["c"].is_number());

    ToolRun unbinned = RunFitTool(dir,
                                  {"-i", "auto", "--method", "unbinned", "--report", "-", samples});
    EXPECT_EQ(unbinned.exitCode, 0) << unbinned.err;
    const Json u = Json::parse(unbinned.out);
    EXPECT_GT(u["fraction"].get<double>(), 0.0);
    EXPECT_LT(u["fraction"].get<double>(), 1.0);
    EXPECT_TRUE(u["fraction_error"].is_number());
    // At the optimum the yields hold every sample (s + B = n), and the count's
    // fluctuation is in their errors.
    const double total = u["signal"].get<double>() + u["background"].get<double>();
    // The samples file holds 4000 samples, so the two yields add up to that within 0.01.
    EXPECT_NEAR(total, 4000.0, 0.01);
    // fraction is exactly signal / (signal + background), so the three keys stay consistent.
    EXPECT_DOUBLE_EQ(u["fraction"].get<double>(), u["signal"].get<double>() / total);
    EXPECT_GT(u["signal_error"].get<double>(), 0.0);
    EXPECT_GT(u["background_error"].get<double>(), 0.0);
    // The Poisson fit reports no signal yield; those keys belong to the unbinned fit.
    EXPECT_TRUE(p["signal"].is_null());
    EXPECT_TRUE(u["intervals"].is_null());  // only when asked for

    // The intervals, asked for: every quantity of the method, each around its value.
    ToolRun intervals = RunFitTool(
        dir, {"-i", "auto", "--method", "unbinned", "--intervals", "--report", "-", samples});
    EXPECT_EQ(intervals.exitCode, 0) << intervals.err;
    const Json iv = Json::parse(intervals.out);
    EXPECT_TRUE(iv["intervals_not_available"].is_null());
    // Each interval must strictly bracket its fitted value: lower bound below, upper bound above.
    const std::pair<const char*, double> around[] = {{"a", iv["parameters"]["a"].get<double>()},
                                                     {"c", iv["parameters"]["c"].get<double>()},
                                                     {"signal", iv["signal"].get<double>()},
                                                     {"fraction", iv["fraction"].get<double>()}};
    for (const auto& [key, value] : around) {
        ASSERT_TRUE(iv["intervals"][key].is_array()) << key;
        EXPECT_LT(iv["intervals"][key][0].get<double>(), value) << key;
        EXPECT_GT(iv["intervals"][key][1].get<double>(), value) << key;
    }
    // Seven quantities, the same seven that have interval columns in the TSV.
    EXPECT_EQ(iv["intervals"].size(), 7u);

    // Each key means one thing for every method. Least squares leaves out the empty bins;
    // the likelihood fits take every bin (Poisson) or every sample (unbinned), have no
    // SSR, R² or s², say why, and count their own parameters in dof and the criteria.
    EXPECT_EQ(j["points"].get<int>() + j["points_left_out"].get<int>(), 500);
    EXPECT_GT(j["points_left_out"].get<int>(), 0);
    EXPECT_EQ(j["dof"].get<int>(), j["points"].get<int>() - 4);
    EXPECT_TRUE(j["not_available"].is_null());
    EXPECT_TRUE(j["ssr"].is_number());
    struct Likelihood {
        const Json& report;
        int points;
        int fitted;
    } likelihoods[] = {{p, 500, 4}, {u, 4000, 4}};
    for (const Likelihood& l : likelihoods) {
        const Json& r = l.report;
        EXPECT_EQ(r["points"], l.points) << r["method"];
        EXPECT_EQ(r["points_left_out"], 0);
        EXPECT_EQ(r["dof"], l.points - l.fitted);
        EXPECT_TRUE(r["ssr"].is_null());
        EXPECT_TRUE(r["reduced_chi_square"].is_null());
        EXPECT_TRUE(r["r_squared"].is_null());
        EXPECT_EQ(r["not_available"], "least_squares_only");
        EXPECT_EQ(r["termination"], "converged");
        EXPECT_LE(r["gradient"].get<double>(), kStationaryGradient);
        // At least one evaluation more than iterations, so the counts are reported separately.
        EXPECT_GT(r["evaluations"].get<int>(), r["iterations"].get<int>());
        const double logL = r["log_likelihood"].get<double>();
        // With a likelihood the criteria use log L (AIC = 2k − 2 log L, BIC = k·ln n − 2 log L)
        // instead of the SSR form used for least squares above.
        EXPECT_DOUBLE_EQ(r["aic"].get<double>(), 2.0 * l.fitted - 2.0 * logL);
        EXPECT_DOUBLE_EQ(r["bic"].get<double>(), l.fitted * std::log(l.points) - 2.0 * logL);
        const Json& errors = r["standard_errors"];
        // Entry [2][2] is c's variance, which must be the square of c's standard error.
        EXPECT_DOUBLE_EQ(r["covariance"][2][2].get<double>(),
                         errors["c"].get<double>() * errors["c"].get<double>());
    }

    // The counts file with the pairs layout is accepted by the Poisson fit: whatever the fit's
    // end, the exit code is not 2.
    ToolRun whole = RunFitTool(dir,
                               {"-l", "pairs", "-i", "auto", "--method", "poisson", "-q", counts});
    EXPECT_NE(whole.exitCode, 2) << whole.err;

    const struct {
        std::vector<std::string> args;
    } refusals[] = {
        {{"-l", "pairs", "--method", "poisson", "--report", "-", pairs}},
        {{"-l", "pairs", "--method", "unbinned", "--report", "-", counts}},
        {{"-l", "pairs", "--method", "poisson", "--bin-model", "integral", "--report", "-",
          counts}},
    };
    // Each refusal exits with 2 and still writes a report with outcome "refused" and no
    // parameters. stderr repeats the report's message after the tool's name.
    for (const auto& c : refusals) {
        ToolRun run = RunFitTool(dir, c.args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        const Json r = Json::parse(run.out);
        EXPECT_EQ(r["outcome"], "refused");
        EXPECT_TRUE(r["parameters"].is_null());
        EXPECT_EQ(run.err, "kurvalin-fit: " + r["message"].get<std::string>() + "\n");
    }
}

// A likelihood fit that can take no step, or that ends where its curve has no peak, has
// not converged: it ends as a failure with its own reason, whatever its per-cent changes.
TEST(KurvalinFitReport, LikelihoodFitsSucceedOnlyAtAnOptimum)
{
    TempDir dir;
    std::string text;
    // A Gaussian centred at 5 with 2σ² = 2·0.64 on a baseline of 5, rounded to whole numbers, for
    // x = 0 to 9.9.
    for (int i = 0; i < 100; ++i) {
        const double x = 0.1 * i;
        const double y = std::round(50.0 * std::exp(-(x - 5.0) * (x - 5.0) / (2.0 * 0.64)) + 5.0);
        text += Shortest(x) + " " + Shortest(y) + "\n";
    }
    const std::string data = dir.Write("peak5.txt", text);
    const struct {
        const char* start;
        const char* termination;
        const char* message;
    } cases[] = {
        // The peak far outside the data: only d can move, and a, b, c stay as they were.
        {"40,1,100,3", "no_peak",
         "データの中にピークのある曲線になりませんでした。\n"
         "初期値を変えるか、ピークのあるデータか確かめてください。"},
        // A width of 1e-110: no step lowers −log L, far from its optimum.
        {"40,1e-110,5,3", "stalled",
         "計算が進まなくなりました。最適な値ではありません。\n初期値を変えてください。"},
        // The default start wanders off to a width of 10⁵ that no per-cent rule stops.
        {"1,1,0,0", "no_peak",
         "データの中にピークのある曲線になりませんでした。\n"
         "初期値を変えるか、ピークのあるデータか確かめてください。"},
        // From the data: a true optimum.
        {"auto", "converged", nullptr},
    };
    // Every start runs the Poisson fit. Only the start from the data converges; the others exit
    // with 1, outcome "diverged" and a termination of their own, whatever their per-cent changes.
    for (const auto& c : cases) {
        ToolRun run = RunFitTool(
            dir, {"-l", "pairs", "--method", "poisson", "-i", c.start, "--report", "-", data});
        const Json j = Json::parse(run.out);
        EXPECT_EQ(j["termination"], c.termination) << c.start;
        if (c.message == nullptr) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(j["outcome"], "converged");
            EXPECT_LE(j["gradient"].get<double>(), kStationaryGradient);
            // c lands within 1e-3 of 5, the centre the data were made with.
            EXPECT_NEAR(j["parameters"]["c"].get<double>(), 5.0, 1e-3);
        } else {
            EXPECT_EQ(run.exitCode, 1) << c.start;
            EXPECT_EQ(j["outcome"], "diverged") << c.start;
            EXPECT_EQ(j["message"], c.message) << c.start;
            EXPECT_EQ(run.err, std::string("kurvalin-fit: ") + c.message + "\n");
        }
    }
}

}  // namespace
