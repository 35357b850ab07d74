// The options of kurvalin-fit: one table, and the parser and usage text made from it.
//
// Each option is one row of OptionTable(): its names, the name of its value, its help
// text, its default and what it does to FitOptions. The usage text is the table
// printed; the README and the help page are checked against it by a test. Adding an
// option is adding a row and the code that uses its field.
//
// Option values are numbers in the data files' own grammar, each the whole token. The
// parser follows the GNU conventions: "-n 500", "-n500", "--bins 500", "--bins=500",
// clustered flags ("-qh"), unambiguous abbreviations of long names ("--lay"), options
// after the data files, "--" ending the options, and "-" as a file name. It is a pure
// function of its arguments.
//
// One data file (and no list) is a single run, which prints the progress texts; several
// files, or a list, are a batch (BatchRun.h), where -o and --plot, which name one file,
// are refused in favour of --output-dir and --plot-dir.
#pragma once

#include "BinModel.h"
#include "FitMethod.h"
#include "FitWorkspace.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FitOptions {
    int layout = kFormatSamples;
    int binCount = kDefaultBinCount;
    std::array<double, 4> initParam = kDefaultInitParam;
    bool estimateStart = false;  // --init auto: the start is estimated from the data
    FitMethod method = FitMethod::LeastSquares;
    BinModel binModel = BinModel::Point;  // a bin's expectation for ls and poisson
    bool intervals = false;               // profile-likelihood intervals in the report
    // --fit-range: only the points with fitRange[0] ≤ x ≤ fitRange[1] are fitted.
    bool fitWindow = false;
    std::array<double, 2> fitRange{};
    // --fix: parameters a, b, c, d, e held, and the values given for them.
    std::array<bool, 5> fixed{};
    std::array<std::optional<double>, 5> fixedValues{};
    // --baseline linear: d + e·(x − m), e starting from initSlope (--init's fifth value).
    bool linearBaseline = false;
    double initSlope = 0.0;
    bool initSlopeGiven = false;
    int iterLimit = kDefaultIterLimit;
    double convPercent = kDefaultConvPercent;
    std::string outputPath;  // empty: no result file
    bool quiet = false;

    // The graph as an SVG file; empty: no plot.
    std::string plotPath;
    int plotWidth = 369;  // the window's graph control: 211 × 214 dialog units
    int plotHeight = 348;
    int pointSize = kDefaultPointSize;
    int curveWidth = kDefaultCurveWidth;
    bool applyX = false;  // apply xRange as the window's axis button does
    bool applyY = false;
    std::array<double, 2> xRange{};  // min, max
    std::array<double, 2> yRange{};
    bool showData = true;
    bool showCurve = true;

    // The report of the run; empty: none, "-": standard output.
    std::string reportPath;
    enum class ReportFormat { Json, Tsv } reportFormat = ReportFormat::Json;

    // Several files: a list of data files, one a line ("-": standard input); empty: none.
    std::string filesFrom;
    int jobs = 0;             // threads that fit a batch; 0: one per core available
    std::string outputDir;    // result files named after the data files; empty: none
    std::string plotDir;      // graphs named after the data files; empty: none
    bool noProgress = false;  // no progress bar for a batch, even on a terminal

    bool help = false;
    bool version = false;
    // The data files named on the command line, in order.
    std::vector<std::string> dataPaths;

    // Several files or a list: the batch's way of working.
    bool IsBatch() const { return dataPaths.size() != 1 || !filesFrom.empty(); }
};

// The largest number of threads -j accepts.
constexpr int kMaxJobs = 256;

struct OptionRow {
    char shortName;  // '\0': long name only
    const char* longName;
    const char* valueName;  // nullptr: a flag, which takes no value
    // The usage text's description; "\n" starts a continuation line.
    std::string help;
    // The default as the usage text and the documents state it; empty: none stated.
    std::string defaultText;
    // Takes the value (empty for a flag) into the options; false with a one-line
    // reason (Japanese) in `error`.
    bool (*apply)(std::string_view value, FitOptions& options, std::string& error);
};

const std::vector<OptionRow>& OptionTable();

// Parses the arguments after the program's name. On failure returns false with a
// one-line reason (Japanese) in `error`. --help and --version end the parsing at once.
bool ParseCommandLine(const std::vector<std::string>& args, FitOptions& options,
                      std::string& error);

// The usage text for --help, in Japanese.
std::string UsageText();
