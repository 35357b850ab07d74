// kurvalin-fit as a user runs it: a real process, its standard output, standard error,
// exit status and the files it leaves.
#include "DataFileReader.h"
#include "DrawGraph.h"
#include "GaussFit.h"
#include "KurvalinVersion.h"
#include "ResultFileWriter.h"

#include "ToolRun.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// POSIX requires a program to declare environ itself, since no standard header declares it.
extern char** environ;

// GoogleTest prints an Rgb through this in failure messages; int() makes each channel print as a
// number and not as a character.
void PrintTo(const Rgb& c, std::ostream* os)
{
    *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

namespace {

// A noisy-free peak y = 50·exp(−(x − 4)²/(2·0.8²)) + 5 as pairs, one per line.
std::string PeakPairs()
{
    // The 100 points run x = 0, 0.1, …, 9.9, and the peak reaches 55 at x = 4; %.17g writes enough
    // digits that each double reads back as the same value the in-process fit is given.
    std::string text;
    char line[64];
    for (int i = 0; i < 100; ++i) {
        double x = 0.1 * i;
        double y = 50.0 * std::exp(-(x - 4.0) * (x - 4.0) / (2 * 0.64)) + 5.0;
        std::snprintf(line, sizeof line, "%.17g %.17g\n", x, y);
        text += line;
    }
    return text;
}

// What the window would show and save for the same file and settings, from the core.
struct Expected {
    // Each progress text in the order RunFit reported it; the tool's standard output is compared
    // with these.
    std::vector<std::string> texts;
    Status status;
    std::string resultFile;
};

// Runs the core on the same file with the same start values the tool gets from --init 40,1,4.2,3.
// A read failure marks the test failed without stopping it, so the fit still runs.
Expected FitInProcess(const std::string& path, int limit)
{
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_initParam = {40.0, 1.0, 4.2, 3.0};
    ws->m_iterLimit = limit;
    Expected expected;
    EXPECT_TRUE(ReadPairFile(*ws, path).ok());
    expected.status = RunFit(*ws, [&](const std::string& t) { expected.texts.push_back(t); });
    expected.resultFile = ResultFileText(*ws);
    return expected;
}

// The texts are joined with nothing between them, so the tool must add nothing of its own between
// progress texts to match.
std::string Joined(const std::vector<std::string>& texts)
{
    std::string all;
    for (const std::string& t : texts) all += t;
    return all;
}

TEST(KurvalinFit, PrintsEveryProgressTextAndSavesTheResult)
{
    TempDir dir;
    const std::string data = dir.Write("peak.txt", PeakPairs());
    const Expected expected = FitInProcess(data, 200);
    ASSERT_TRUE(expected.status.ok());
    // At least two texts are needed so that --quiet's last text alone differs from the full output
    // checked first.
    ASSERT_GE(expected.texts.size(), 2u);

    ToolRun run = RunFitTool(
        dir, {"--layout", "pairs", "--init", "40,1,4.2,3", "-o", dir.File("out.txt"), data});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Joined(expected.texts));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadWholeFile(dir.File("out.txt")), expected.resultFile);

    // --quiet: the last text only; an existing result file is replaced without asking.
    run = RunFitTool(
        dir, {"-q", "-l", "pairs", "-i", "40,1,4.2,3", "--output=" + dir.File("out.txt"), data});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, expected.texts.back());
    EXPECT_EQ(ReadWholeFile(dir.File("out.txt")), expected.resultFile);
}

// The text with each `name` put in for `placeholder`.
std::string WithPath(std::string text, const std::string& path,
                     const std::string& placeholder = "DATA")
{
    // After each replacement the search resumes past the inserted path, so a path that itself
    // contains the placeholder is not replaced again. For example, with path "/t/DATA" the search
    // resumes after the whole path and stops.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), path);
        at += path.size();
    }
    return text;
}

// A fit window gives what the file of the window's lines alone gives: the progress
// texts, the result file and the report, but for the report's name of the file and its
// window.
TEST(KurvalinFit, FitRangeFitsAsTheFileOfItsPointsAlone)
{
    TempDir dir;
    const std::string whole = PeakPairs();
    std::string inside;
    int line = 0;
    for (std::string::size_type at = 0; at < whole.size(); ++line) {
        const std::string::size_type end = whole.find('\n', at) + 1;
        if (line >= 20 && line <= 70) inside += whole.substr(at, end - at);
        at = end;
    }
    const std::string wholeFile = dir.Write("whole.txt", whole);
    const std::string insideFile = dir.Write("inside.txt", inside);
    // Both runs write a TSV report, whose tab-separated fields let the window bounds be found and
    // masked.
    const std::vector<std::string> common{"-l",         "pairs",           "-i",
                                          "40,1,4.2,3", "--report-format", "tsv"};
    std::vector<std::string> a = common, b = common;
    // The window's bounds are the x of lines 20 and 70, 2 and 7.
    a.insert(a.end(), {"--fit-range", "2,7", "-o", dir.File("a.txt"), "--report", dir.File("a.tsv"),
                       wholeFile});
    b.insert(b.end(), {"-o", dir.File("b.txt"), "--report", dir.File("b.tsv"), insideFile});
    const ToolRun ra = RunFitTool(dir, a), rb = RunFitTool(dir, b);
    ASSERT_EQ(ra.exitCode, 0) << ra.err;
    ASSERT_EQ(rb.exitCode, 0) << rb.err;
    EXPECT_EQ(ra.out, rb.out);
    EXPECT_EQ(ReadWholeFile(dir.File("a.txt")), ReadWholeFile(dir.File("b.txt")));
    std::string ta = ReadWholeFile(dir.File("a.tsv")), tb = ReadWholeFile(dir.File("b.tsv"));
    // Only the windowed run's report holds the bounds.
    EXPECT_NE(ta.find("\t2\t7\t"), std::string::npos) << ta;  // fit_range_lower, _upper
    // Replaces the first occurrence only; each report names its file once.
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        const std::string::size_type at = text.find(from);
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // With the file names masked and the windowed run's bounds emptied, the two reports must match
    // field for field; the run with no window leaves those two fields empty.
    EXPECT_EQ(replace(replace(ta, wholeFile, "FILE"), "\t2\t7\t", "\t\t\t"),
              replace(tb, insideFile, "FILE"));
}

// A sloped baseline and a held parameter through the tool: the result file's formula and
// e line, the report's keys.
TEST(KurvalinFit, SlopedBaselineAndHeldParametersReachTheOutputs)
{
    TempDir dir;
    std::string text;
    char line[64];
    // Besides the peak and a baseline of 5, each point gets a slope of 0.5 about x = 4.95, the
    // mean of the 100 x values, and a small jitter from −0.02 to 0.02 that cycles with period 5 in
    // i.
    for (int i = 0; i < 100; ++i) {
        const double x = 0.1 * i;
        const double y = 50.0 * std::exp(-(x - 4.0) * (x - 4.0) / (2 * 0.64)) + 5.0 +
                         0.5 * (x - 4.95) + 0.01 * ((i * 7) % 5 - 2);
        std::snprintf(line, sizeof line, "%.17g %.17g\n", x, y);
        text += line;
    }
    const std::string data = dir.Write("slope.txt", text);
    const ToolRun run = RunFitTool(
        dir, {"-l", "pairs", "-i", "auto", "--baseline", "linear", "--fix", "b=0.8", "-q", "-o",
              dir.File("r.txt"), "--report", dir.File("r.json"), data});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The held b keeps its given 0.8, written with a three-digit exponent, with zero in the column
    // beside it.
    EXPECT_NE(run.out.find("\nb=8.000000e-001\t0.000000e+000\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\ne="), std::string::npos) << run.out;
    const std::string result = ReadWholeFile(dir.File("r.txt"));
    // rfind with position 0 tests that the result file starts with the formula and header; its
    // lines end in CRLF.
    EXPECT_EQ(result.rfind("a*exp(-(x-c)*(x-c)/2/b/b)+d+e*(x-m)\r\na\tb\tc\td\r\n", 0), 0u);
    // A slope close to 0.5 written in this format as 5.0…e-001 begins with "5.0".
    EXPECT_NE(result.find("\r\ne\t5.0"), std::string::npos) << result.substr(0, 200);
    EXPECT_NE(result.find("\tm\t4.950000e+000\r\ndata_x"), std::string::npos)
        << result.substr(0, 200);
    const std::string report = ReadWholeFile(dir.File("r.json"));
    EXPECT_NE(report.find("\"fixed\": [\"b\"]"), std::string::npos) << report;
    EXPECT_NE(report.find("\"baseline\": \"linear\""), std::string::npos);
    EXPECT_NE(report.find("\"baseline_centre\": 4.95"), std::string::npos);
    EXPECT_NE(report.find("\"dof\": 96"), std::string::npos);  // 100 points; a, c, d, e free
    EXPECT_NE(report.find("\"e_error\": "), std::string::npos) << report;
    EXPECT_EQ(report.find("\"e_error\": null"), std::string::npos) << report;
    // A held parameter has no standard error.
    EXPECT_NE(report.find("\"b\": null"), std::string::npos) << report;
}

TEST(KurvalinFit, LimitReachedWritesNoResultFile)
{
    TempDir dir;
    const std::string data = dir.Write("peak.txt", PeakPairs());
    // A limit of 1 here and -m 1 for the tool stop both at the same point, so the tool must still
    // print every text reached.
    const Expected expected = FitInProcess(data, 1);
    ToolRun run = RunFitTool(
        dir, {"-l", "pairs", "-i", "40,1,4.2,3", "-m", "1", "-o", dir.File("out.txt"), data});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, Joined(expected.texts));
    EXPECT_EQ(run.err,
              "kurvalin-fit: 計算限界に達しました。\n初期値を変えるか収束条件を変えてください。\n");
    // Only the data file is left: reaching the limit writes no result file.
    EXPECT_EQ(dir.Listing(), "peak.txt");
}

TEST(KurvalinFit, NonPositiveLimitsRunNothing)
{
    TempDir dir;
    const std::string data = dir.Write("peak.txt", PeakPairs());
    // Zero and negative limits exit with 1, not with the usage-error status 2, and print no
    // progress at all.
    for (const char* limit : {"0", "-7"}) {
        ToolRun run = RunFitTool(dir, {"-l", "pairs", "--limit", limit, data});
        EXPECT_EQ(run.exitCode, 1) << limit;
        EXPECT_EQ(run.out, "") << limit;
    }
}

TEST(KurvalinFit, DivergedFitIsNotASuccess)
{
    TempDir dir;
    const std::string data = dir.Write("peak.txt", PeakPairs());
    // These start values make the fit diverge; the tool exits with 1, prints the message, and
    // writes no output file.
    ToolRun run = RunFitTool(dir, {"-l", "pairs", "-i", "40,0,4,5", "-o", dir.File("o.txt"), data});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "kurvalin-fit: 計算が発散しました。\n初期値を変えてください。\n");
    EXPECT_EQ(dir.Listing(), "peak.txt");
}

TEST(KurvalinFit, SamplesAreCountedIntoTheChosenBins)
{
    TempDir dir;
    std::string samples;
    // 400 samples take the 20 values 10.0 to 11.9, 20 of each, and --bins 20 is the smallest count
    // allowed. Only the first output line is checked: the report of the single allowed step.
    for (int i = 0; i < 400; ++i) samples += std::to_string(10.0 + (i % 20) * 0.1) + "\n";
    const std::string data = dir.Write("s.txt", samples);
    ToolRun run = RunFitTool(dir, {"-n", "20", "-m", "1", data});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "計算回数 1/1");
}

// One command line the tool must refuse with exit status 2.
struct FailureCase {
    const char* name;
    std::vector<std::string> args;  // "DATA" stands for a good pairs file, "BAD" for a bad one
    std::string err;                // the whole standard error; "DATA" as in args
    bool usageHint;                 // the message ends with the hint to --help
};

// Gives the case's name in GoogleTest's messages.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// A command line the tool refuses: its message, then the hint to --help.
FailureCase UsageError(const char* name, std::vector<std::string> args, const std::string& message)
{
    // A usage error's standard error is the prefixed message followed by the hint line.
    return {name, std::move(args),
            "kurvalin-fit: " + message + "\n使い方は kurvalin-fit --help で表示されます。\n", true};
}

// A data file the tool cannot use: its message alone.
FailureCase FileError(const char* name, std::vector<std::string> args, const std::string& message)
{
    // A file error has the prefixed message alone, with no hint.
    return {name, std::move(args), "kurvalin-fit: " + message + "\n", false};
}

class KurvalinFitFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(KurvalinFitFailure, ExitsWithTwoAndPrintsNothingOnStandardOutput)
{
    TempDir dir;
    const std::string good = dir.Write("good.txt", PeakPairs());
    // The third line separates its numbers with a comma, which the refusal message reports.
    const std::string bad = dir.Write("bad.txt", "1 2\n3 4\n5,6\n");
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        // Placeholders become the real paths before the run; the expected text is rewritten the
        // same way in the last check.
        args.push_back(arg == "DATA" ? good : arg == "BAD" ? bad : arg);
    }
    ToolRun run = RunFitTool(dir, args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    if (GetParam().usageHint) {
        EXPECT_NE(run.err.find("kurvalin-fit --help"), std::string::npos) << run.err;
    }
    // DATA is replaced first and BAD second.
    EXPECT_EQ(run.err, WithPath(WithPath(GetParam().err, good), bad, "BAD"));
}

// Case names must be valid identifiers for GoogleTest's test names. Points the cases fix: --bins
// is checked even with the pairs layout; five start values pass the count check but are refused
// without --baseline linear; 1e999 overflows a double and 2147483648 is one past the largest
// 32-bit int, so both are refused; an option at the end of the line with no value is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, KurvalinFitFailure,
    testing::Values(
        UsageError("NoDataFile", {}, "データファイルがありません"),
        UsageError("OutputWithTwoDataFiles", {"-o", "r.txt", "DATA", "DATA"},
                   "-o (--output) はファイルが 1 つのときだけです。"
                   "複数のファイルには --output-dir を使ってください"),
        UsageError("UnknownOption", {"--frobnicate", "DATA"},
                   "知らないオプションです: --frobnicate"),
        UsageError("UnknownLayout", {"-l", "xy", "DATA"}, "--layout は samples か pairs です: xy"),
        UsageError("TooFewBins", {"-n", "19", "DATA"}, "--bins は 20 から 2000 までの整数です: 19"),
        UsageError("TooManyBins", {"--bins", "2001", "DATA"},
                   "--bins は 20 から 2000 までの整数です: 2001"),
        UsageError("BinsCheckedForPairs", {"-l", "pairs", "-n", "5", "DATA"},
                   "--bins は 20 から 2000 までの整数です: 5"),
        UsageError("ThreeInitialValues", {"-i", "1,2,3", "DATA"},
                   "--init は 4 つの数値 A,B,C,D (傾いたベースラインでは 5 つ A,B,C,D,E) か auto "
                   "です: 1,2,3"),
        UsageError("SixInitialValues", {"-i", "1,2,3,4,5,6", "DATA"},
                   "--init は 4 つの数値 A,B,C,D (傾いたベースラインでは 5 つ A,B,C,D,E) か auto "
                   "です: 1,2,3,4,5,6"),
        UsageError("FiveInitialValues", {"-i", "1,2,3,4,5", "DATA"},
                   "e (--fix e、--init の 5 つ目の値) は --baseline linear のときだけです"),
        UsageError("InitialValueNotANumber", {"-i", "1,2,x,4", "DATA"},
                   "--init は 4 つの数値 A,B,C,D (傾いたベースラインでは 5 つ A,B,C,D,E) か auto "
                   "です: 1,2,x,4"),
        UsageError("InitialValueTooLarge", {"-i", "1,1e999,3,4", "DATA"},
                   "--init は 4 つの数値 A,B,C,D (傾いたベースラインでは 5 つ A,B,C,D,E) か auto "
                   "です: 1,1e999,3,4"),
        UsageError("LimitNotAnInteger", {"-m", "1.5", "DATA"}, "--limit は整数です: 1.5"),
        UsageError("UnknownBinModel", {"--bin-model", "centre", "DATA"},
                   "--bin-model は point か integral です: centre"),
        UsageError("LimitBeyond32Bits", {"-m", "2147483648", "DATA"},
                   "--limit は整数です: 2147483648"),
        UsageError("ConvergenceWithJunk", {"-p", "1x", "DATA"}, "--converge は数値です: 1x"),
        UsageError("MissingValue", {"DATA", "-o"}, "オプションに値がありません: -o"),
        UsageError("PlotSizeWithoutHeight", {"--plot-size", "300", "DATA"},
                   "--plot-size は 幅x高さ (3〜10000) です: 300"),
        UsageError("PlotSizeTooSmall", {"--plot-size", "2x200", "DATA"},
                   "--plot-size は 幅x高さ (3〜10000) です: 2x200"),
        UsageError("RangeOfOneNumber", {"--x-range", "1", "DATA"},
                   "--x-range は 2 つの数値 最小値,最大値 です: 1"),
        UsageError("PointSizeNotAnInteger", {"--point-size", "5.5", "DATA"},
                   "--point-size は整数です: 5.5"),
        // A file's failure names the file.
        FileError("MissingDataFile", {"nowhere.txt"}, "nowhere.txt: ファイルが開けませんでした"),
        FileError("RefusedDataFile", {"-l", "pairs", "BAD"},
                  "BAD: 3 行目に数値として読めない文字があります。")),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The folder no/ does not exist, so the fit runs and prints its last text before the write fails
// with exit status 2.
TEST(KurvalinFit, UnwritableResultFileFailsAfterTheFit)
{
    TempDir dir;
    const std::string data = dir.Write("peak.txt", PeakPairs());
    ToolRun run = RunFitTool(
        dir, {"-q", "-l", "pairs", "-i", "40,1,4.2,3", "-o", dir.File("no/r.txt"), data});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, FitInProcess(data, 200).texts.back());
    EXPECT_EQ(run.err,
              "kurvalin-fit: " + dir.File("no/r.txt") + ": 結果ファイルが開けませんでした\n");
}

// A picture read from a binary PPM file (P6, maxval 255).
struct Picture {
    // rgb holds three bytes per pixel, row after row; the pixel at x = 2, y = 1 of a 400-wide
    // picture starts at byte 3·(400 + 2) = 1206.
    int width = 0, height = 0;
    std::string rgb;
    Rgb At(int x, int y) const
    {
        // Converting to size_t before multiplying keeps y·width from overflowing int.
        std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
        return Rgb{static_cast<std::uint8_t>(rgb[i]), static_cast<std::uint8_t>(rgb[i + 1]),
                   static_cast<std::uint8_t>(rgb[i + 2])};
    }
};

Picture ReadPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Picture picture;
    int maxval = 0;
    in >> magic >> picture.width >> picture.height >> maxval;
    // Skips the single whitespace byte that ends the header before the binary pixels begin.
    in.get();
    // A picture of any other kind comes back with zero size, which the size checks then reject.
    if (magic != "P6" || maxval != 255) return Picture();
    picture.rgb.resize(3 * static_cast<std::size_t>(picture.width) * picture.height);
    in.read(picture.rgb.data(), static_cast<std::streamsize>(picture.rgb.size()));
    return picture;
}

// The plot as a real SVG renderer draws it, at a size that is not square.
TEST(KurvalinFit, PlotRendersWhereTheWindowDraws)
{
    constexpr int W = 400, H = 250;
    TempDir dir;
    // This point lies far below the curve, so its pixel shows the point colour and not the curve.
    std::string pairs = PeakPairs() + "0.55 30\n";  // one point well off the curve
    const std::string data = dir.Write("peak.txt", pairs);
    ToolRun run = RunFitTool(dir, {"-q", "-l", "pairs", "-i", "40,1,4.2,3", "--plot",
                                   dir.File("plot.svg"), "--plot-size", "400x250", data});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // rsvg-convert renders the SVG to PNG, and pngtopnm -mix -background white flattens any
    // transparency onto white before writing a PPM.
    const std::string command = "rsvg-convert -w 400 -h 250 '" + dir.File("plot.svg") +
                                "' | pngtopnm -mix -background white > '" + dir.File("plot.ppm") +
                                "'";
    // std::system returns the shell's status, which for a pipeline is that of its last command.
    ASSERT_EQ(std::system(command.c_str()), 0)
        << "needs rsvg-convert (librsvg2-bin) and pngtopnm (netpbm)";
    Picture picture = ReadPpm(dir.File("plot.ppm"));
    ASSERT_EQ(picture.width, W);
    ASSERT_EQ(picture.height, H);

    // The pixel where the window puts logical (X, Y) on a W × H graph.
    auto pixelX = [](int X) { return static_cast<int>(std::lround(1 + X * (W - 1) / 10000.0)); };
    // Logical Y grows upward, so Y = 0 is the bottom row 249 and Y = 300 gives 249 − 7.47 =
    // 241.53, rounded to 242.
    auto pixelY = [](int Y) {
        return static_cast<int>(std::lround((H - 1) - Y * (H - 1) / 10000.0));
    };

    // The same fit in process supplies the axis ranges and parameters the plot was drawn with; no
    // callback is given because no progress text is needed.
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_initParam = {40.0, 1.0, 4.2, 3.0};
    ASSERT_TRUE(ReadPairFile(*ws, data).ok());
    ASSERT_TRUE(RunFit(*ws, nullptr).ok());

    const Rgb white{255, 255, 255}, black{0, 0, 0}, blue{0, 0, 153}, red{255, 0, 0};
    EXPECT_EQ(picture.At(pixelX(9000), pixelY(9000)), white);  // above the tail, no data
    EXPECT_EQ(picture.At(pixelX(5000), pixelY(300)), black);   // bottom of the frame
    EXPECT_EQ(picture.At(pixelX(9700), pixelY(5000)), black);  // right of the frame
    EXPECT_EQ(picture.At(pixelX(MapToLogical(0.55, ws->m_xMin, ws->m_xRange)),
                         pixelY(MapToLogical(30.0, ws->m_yMin, ws->m_yRange))),
              blue);
    // The model at its own centre c = m_param[2] is the top of the curve, where the red line must
    // pass.
    const double peak = GaussModel(ws->m_param[2], ws->m_param);
    EXPECT_EQ(picture.At(pixelX(MapToLogical(ws->m_param[2], ws->m_xMin, ws->m_xRange)),
                         pixelY(MapToLogical(peak, ws->m_yMin, ws->m_yRange))),
              red);
}

TEST(KurvalinFit, FailedFitStillPlotsThePoints)
{
    TempDir dir;
    const std::string data = dir.Write("peak.txt", PeakPairs());
    ToolRun run = RunFitTool(
        dir, {"-l", "pairs", "-m", "1", "--plot", dir.File("p.svg"), "--x-range", "0,5", data});
    EXPECT_EQ(run.exitCode, 1);
    const std::string svg = ReadWholeFile(dir.File("p.svg"));
    EXPECT_NE(svg.find("<ellipse"), std::string::npos);
    EXPECT_EQ(svg.find("#ff0000"), std::string::npos);

    // A plot that cannot be written ends with exit status 2 even after a successful fit.
    run = RunFitTool(dir,
                     {"-l", "pairs", "-i", "40,1,4.2,3", "--plot", dir.File("no/p.svg"), data});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err,
              "kurvalin-fit: " + dir.File("no/p.svg") + ": グラフのファイルが開けませんでした\n");
}

TEST(KurvalinFit, HelpAndVersion)
{
    TempDir dir;
    ToolRun run = RunFitTool(dir, {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // The help text must begin with the usage line.
    EXPECT_EQ(run.out.rfind("使い方: kurvalin-fit", 0), 0u) << run.out;
    run = RunFitTool(dir, {"-V"});
    EXPECT_EQ(run.exitCode, 0);
    // -V prints the tool's name, the version text and a newline, nothing more.
    EXPECT_EQ(run.out, std::string("kurvalin-fit ") + kVersionText + "\n");
}

}  // namespace
