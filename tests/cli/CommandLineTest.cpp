// The option table, its parser and the documents that describe it.
#include "CommandLine.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace {

// One row of the parser table: `args` holds options and data files only, with no program name in
// front, `accepted` is what ParseCommandLine must return, and `name` becomes the test's suffix
// through the naming lambda at instantiation.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    bool accepted;
    // Empty for accepted rows: the test compares it on every row, so a successful parse must also
    // leave its error string empty.
    std::string error;  // when refused
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print a parameter in
// failure messages, so a failing row shows its name instead of a byte dump of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CommandLineParse : public testing::TestWithParam<ParseCase> {};

// The parser keeps no state between calls: every case runs twice in this process, and
// the second run must say exactly what the first said.
TEST_P(CommandLineParse, GivesTheSameAnswerEveryTime)
{
    const ParseCase& c = GetParam();
    // Two rounds on fresh objects: only state kept inside the parser itself, such as a position in
    // the arguments left over from the first call, could make the second round differ.
    for (int run = 0; run < 2; ++run) {
        FitOptions options;
        std::string error;
        // The parser's own message is streamed into the failure, so a wrong verdict shows why the
        // parser decided as it did.
        EXPECT_EQ(ParseCommandLine(c.args, options, error), c.accepted) << error;
        // Checked byte for byte on both rounds, for refused and accepted rows alike.
        EXPECT_EQ(error, c.error);
    }
}

// The abbreviation rows pin the option names: "--lay" must be a unique prefix, while "--no",
// "--out" and "--fi" must each match several long names, so a new option sharing one of these
// prefixes changes which rows pass. "-n50" and "--bins=40" attach values, "-qn 30" lets the last
// letter of a cluster take the next argument, and "-h" accepts even with an unknown option after
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineParse,
    testing::Values(
        ParseCase{"ShortAndLongForms", {"-n", "30", "--bins=40", "-n50", "d.txt"}, true, ""},
        ParseCase{"OptionsAfterTheFile", {"d.txt", "-q", "--layout", "pairs"}, true, ""},
        ParseCase{"ClusteredFlags", {"-qn", "30", "d.txt"}, true, ""},
        ParseCase{"DashIsAFileName", {"-"}, true, ""},
        ParseCase{"DoubleDashEndsOptions", {"--", "-q"}, true, ""},
        ParseCase{"Abbreviation", {"--lay", "pairs", "d.txt"}, true, ""},
        ParseCase{
            "AmbiguousAbbreviation", {"--no", "d.txt"}, false, "あいまいなオプションです: --no"},
        ParseCase{"FlagWithValue",
                  {"--no-data=1", "d.txt"},
                  false,
                  "--no-data は値をとりません: --no-data=1"},
        ParseCase{"FlagWithOddValue",
                  {"--no-curve=x", "d.txt"},
                  false,
                  "--no-curve は値をとりません: --no-curve=x"},
        ParseCase{"AbbreviatedFlagWithValue",
                  {"--quiet=1", "d.txt"},
                  false,
                  "--quiet は値をとりません: --quiet=1"},
        ParseCase{"UnknownLong",
                  {"--frobnicate=2", "d.txt"},
                  false,
                  "知らないオプションです: --frobnicate=2"},
        ParseCase{"UnknownShortInCluster", {"-qx", "d.txt"}, false, "知らないオプションです: -x"},
        ParseCase{"MissingValueOfShort", {"d.txt", "-n"}, false, "オプションに値がありません: -n"},
        ParseCase{
            "MissingValueOfLong", {"d.txt", "--bins"}, false, "オプションに値がありません: --bins"},
        ParseCase{"NoFile", {"-q"}, false, "データファイルがありません"},
        ParseCase{"TwoFilesAreABatch", {"a.txt", "b.txt", "-j", "2"}, true, ""},
        ParseCase{"ListAlone", {"--files-from", "-"}, true, ""},
        ParseCase{"StandardInputForListAndData",
                  {"--files-from", "-", "a.txt", "-"},
                  false,
                  "標準入力はファイル一覧 (--files-from -) とデータ (-) の両方には使えません"},
        ParseCase{"StandardInputForDataAndAListFile", {"--files-from", "l.txt", "-"}, true, ""},
        ParseCase{"OutputNamesOneFile",
                  {"-o", "r.txt", "a.txt", "b.txt"},
                  false,
                  "-o (--output) はファイルが 1 つのときだけです。"
                  "複数のファイルには --output-dir を使ってください"},
        ParseCase{"OutputWithList",
                  {"--output=r.txt", "--files-from", "l.txt"},
                  false,
                  "-o (--output) はファイルが 1 つのときだけです。"
                  "複数のファイルには --output-dir を使ってください"},
        ParseCase{"PlotNamesOneFile",
                  {"--plot", "p.svg", "a.txt", "b.txt"},
                  false,
                  "--plot はファイルが 1 つのときだけです。"
                  "複数のファイルには --plot-dir を使ってください"},
        ParseCase{"OutputAndOutputDir",
                  {"-o", "r.txt", "--output-dir", "d", "a.txt"},
                  false,
                  "-o (--output) と --output-dir は一緒に使えません"},
        ParseCase{"OutputDirForOneFile", {"--output-dir", "d", "--plot-dir=e", "a.txt"}, true, ""},
        ParseCase{
            "NoJobs", {"-j0", "a.txt", "b.txt"}, false, "--jobs は 1 から 256 までの整数です: 0"},
        ParseCase{"TooManyJobs",
                  {"--jobs=257", "a.txt"},
                  false,
                  "--jobs は 1 から 256 までの整数です: 257"},
        ParseCase{"OutputAbbreviationIsAmbiguous",
                  {"--out", "r.txt", "a.txt"},
                  false,
                  "あいまいなオプションです: --out"},
        ParseCase{"HelpEndsParsing", {"-h", "--frobnicate"}, true, ""},
        ParseCase{"FitRangeBackwards",
                  {"--fit-range", "3,1", "a.txt"},
                  false,
                  "--fit-range は 2 つの数値 下限,上限 (下限 ≤ 上限) です: 3,1"},
        ParseCase{"FitRangeOneNumber",
                  {"--fit-range=1", "a.txt"},
                  false,
                  "--fit-range は 2 つの数値 下限,上限 (下限 ≤ 上限) です: 1"},
        ParseCase{"FixUnknownName",
                  {"--fix", "a,f", "a.txt"},
                  false,
                  "--fix の変数は a, b, c, d, e です: a,f"},
        ParseCase{"FixTwice",
                  {"--fix", "d=1,d", "a.txt"},
                  false,
                  "--fix に同じ変数が 2 回あります: d=1,d"},
        ParseCase{
            "FixValueNotANumber", {"--fix", "b=x", "a.txt"}, false, "--fix の値は数値です: b=x"},
        ParseCase{"FixEmpty", {"--fix=", "a.txt"}, false, "--fix の変数は a, b, c, d, e です: "},
        ParseCase{"SlopeWithoutLinearBaseline",
                  {"--fix", "e", "a.txt"},
                  false,
                  "e (--fix e、--init の 5 つ目の値) は --baseline linear のときだけです"},
        ParseCase{"FifthStartWithoutLinearBaseline",
                  {"-i", "1,2,3,4,5", "a.txt"},
                  false,
                  "e (--fix e、--init の 5 つ目の値) は --baseline linear のときだけです"},
        ParseCase{"LinearBaselineWithPoisson",
                  {"--baseline", "linear", "--method", "poisson", "a.txt"},
                  false,
                  "--baseline linear は --method ls で --bin-model point のときだけです"},
        ParseCase{"LinearBaselineIntegral",
                  {"--baseline=linear", "--bin-model=integral", "a.txt"},
                  false,
                  "--baseline linear は --method ls で --bin-model point のときだけです"},
        ParseCase{
            "UnbinnedHeldHeight",
            {"--method", "unbinned", "--fix", "a", "a.txt"},
            false,
            "--method unbinned では a を固定できません (フィットする変数はピークの数 s です)"},
        ParseCase{"BaselineUnknown",
                  {"--baseline", "sloped", "a.txt"},
                  false,
                  "--baseline は constant か linear です: sloped"},
        ParseCase{"FiAbbreviationIsAmbiguous",
                  {"--fi", "x", "a.txt"},
                  false,
                  "あいまいなオプションです: --fi"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(CommandLine, ValuesLandInTheirFields)
{
    FitOptions options;
    std::string error;
    // With n after l in the cluster the call is refused, while "-ql pairs" in the next call is
    // accepted; only the verdict is checked here, not the message.
    ASSERT_TRUE(ParseCommandLine({"-qln", "pairs", "d.txt"}, options, error) == false);
    // "--init=-1,2,3e1,.5" takes the minus after '=' as part of the value and reads the exponent
    // and leading-dot forms, giving {-1, 2, 30, 0.5}; "-m7" attaches 7, and "-" is a data path,
    // not an option.
    ASSERT_TRUE(ParseCommandLine({"-ql", "pairs", "--init=-1,2,3e1,.5", "-m7", "--conv", "0.5",
                                  "--x-range", "1,2", "-", "--plot-size=30x40"},
                                 options, error))
        << error;
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.layout, kFormatPairs);
    EXPECT_EQ(options.initParam, (std::array<double, 4>{-1.0, 2.0, 30.0, 0.5}));
    EXPECT_EQ(options.iterLimit, 7);
    EXPECT_EQ(options.convPercent, 0.5);
    EXPECT_TRUE(options.applyX);
    // Only --x-range was given, so only the x flag is set.
    EXPECT_FALSE(options.applyY);
    EXPECT_EQ(options.xRange, (std::array<double, 2>{1.0, 2.0}));
    EXPECT_EQ(options.plotWidth, 30);
    EXPECT_EQ(options.plotHeight, 40);
    EXPECT_EQ(options.dataPaths, std::vector<std::string>{"-"});
    // A single path, even standard input, is not a batch.
    EXPECT_FALSE(options.IsBatch());
}

TEST(CommandLine, FitOptionsLandInTheirFields)
{
    FitOptions options;
    std::string error;
    // Worked case for --fix: names map a..e to indexes 0..4, so "b,d=-0.25,e=3" marks 1, 3 and 4
    // as fixed and stores values only for d and e.
    ASSERT_TRUE(ParseCommandLine({"--fit-range=-1.5,2e1", "--fix", "b,d=-0.25,e=3", "--baseline",
                                  "linear", "-i", "1,2,3,4,5", "a.txt"},
                                 options, error))
        << error;
    EXPECT_TRUE(options.fitWindow);
    EXPECT_EQ(options.fitRange, (std::array<double, 2>{-1.5, 20.0}));
    EXPECT_EQ(options.fixed, (std::array<bool, 5>{false, true, false, true, true}));
    // A name without a value leaves its stored value at zero; EXPECT_FALSE on a double checks for
    // 0.0.
    EXPECT_FALSE(options.fixedValues[1]);
    EXPECT_EQ(options.fixedValues[3], -0.25);
    EXPECT_EQ(options.fixedValues[4], 3.0);
    EXPECT_TRUE(options.linearBaseline);
    // Five --init values split into the four start values and the slope, which is allowed because
    // --baseline linear is present.
    EXPECT_EQ(options.initParam, (std::array<double, 4>{1.0, 2.0, 3.0, 4.0}));
    EXPECT_EQ(options.initSlope, 5.0);

    // A window of one x, and a later --init of four values that drops the fifth.
    FitOptions one;
    // The five-value -i comes before --baseline=linear and is still accepted, so the rule tying e
    // to the linear baseline is applied to the final options, not in argument order; the later
    // four-value -i replaces the first one whole, resetting the slope to 0 instead of keeping 5. A
    // range of 2,2 passes because lower may equal upper.
    ASSERT_TRUE(ParseCommandLine(
        {"--fit-range", "2,2", "-i", "1,2,3,4,5", "--baseline=linear", "-i", "1,1,0,0", "a.txt"},
        one, error))
        << error;
    EXPECT_EQ(one.fitRange, (std::array<double, 2>{2.0, 2.0}));
    EXPECT_EQ(one.initSlope, 0.0);
}

TEST(CommandLine, BatchOptionsLandInTheirFields)
{
    FitOptions options;
    std::string error;
    // Data paths keep command-line order whatever options lie between them, and after "--" the
    // "-j" is a third file, not an option.
    ASSERT_TRUE(ParseCommandLine({"b.txt", "-j3", "--files-from=list", "--output-dir", "out",
                                  "--plot-dir", "plots", "--no-progress", "a.txt", "--", "-j"},
                                 options, error))
        << error;
    EXPECT_EQ(options.dataPaths, (std::vector<std::string>{"b.txt", "a.txt", "-j"}));
    EXPECT_EQ(options.jobs, 3);
    EXPECT_EQ(options.filesFrom, "list");
    EXPECT_EQ(options.outputDir, "out");
    EXPECT_EQ(options.plotDir, "plots");
    EXPECT_TRUE(options.noProgress);
    EXPECT_TRUE(options.IsBatch());

    // One file with a list is a batch too; one file alone is not.
    FitOptions one;
    ASSERT_TRUE(ParseCommandLine({"a.txt"}, one, error));
    EXPECT_FALSE(one.IsBatch());
    // Zero means -j was not given; an explicit -j0 is refused by the NoJobs row.
    EXPECT_EQ(one.jobs, 0);
    FitOptions listed;
    // A list makes the run a batch even with only one file on the command line, since the list's
    // length is not known while parsing.
    ASSERT_TRUE(ParseCommandLine({"a.txt", "--files-from", "-"}, listed, error));
    EXPECT_TRUE(listed.IsBatch());
}

TEST(CommandLine, DefaultsAreTheWorkspaceDefaults)
{
    // Both objects are default-constructed, so a default changed on one side without the other
    // fails here, field by field for these six pairs.
    const FitOptions options;
    const FitWorkspace ws;
    EXPECT_EQ(options.binCount, ws.m_binCount);
    EXPECT_EQ(options.initParam, ws.m_initParam);
    EXPECT_EQ(options.iterLimit, ws.m_iterLimit);
    EXPECT_EQ(options.convPercent, ws.m_convPercent);
    EXPECT_EQ(options.pointSize, ws.m_pointSize);
    EXPECT_EQ(options.curveWidth, ws.m_curveWidth);
}

// ------------------------------------------------------------ the documents agree

// The line of `text` that holds `needle`, or "" when none does.
std::string LineWith(const std::string& text, const std::string& needle)
{
    const std::string::size_type at = text.find(needle);
    if (at == std::string::npos) return "";
    // When the match is on the first line, rfind returns npos and npos + 1 wraps to 0, the start
    // of the text; on the last line the second find gives npos and substr runs to the end. Only
    // the first occurrence is ever looked at.
    const std::string::size_type begin = text.rfind('\n', at) + 1;
    return text.substr(begin, text.find('\n', at) - begin);
}

// The text without the marks that only dress it: backticks and HTML tags.
std::string Plain(const std::string& text)
{
    std::string plain;
    bool inTag = false;
    // The order of the three checks drops the brackets themselves: '<' sets inTag before the
    // append test and '>' clears it only afterwards. Worked: "<code>--bins</code> 既定 `40`" becomes
    // "--bins 既定 40".
    for (char c : text) {
        if (c == '<') inTag = true;
        if (!inTag && c != '`') plain += c;
        if (c == '>') inTag = false;
    }
    return plain;
}

// Every option of the table has a line of its own in the usage text, the README's
// option table and the help page's, and each states the table's default.
TEST(CommandLineDocuments, StateEveryOptionWithItsDefault)
{
    const std::string readme = ReadWholeFile(KURVALIN_SOURCE_DIR "/README.md");
    const std::string help = ReadWholeFile(KURVALIN_SOURCE_DIR "/help/helpindex.htm");
    const std::string usage = UsageText();
    // Without these, an empty document would fail once for every option below instead of once
    // here.
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(help.empty());
    for (const OptionRow& option : OptionTable()) {
        const std::string name = std::string("--") + option.longName;
        const std::string documents[][2] = {
            {"usage", usage + "\n"}, {"README", readme}, {"help page", help}};
        // The usage anchor is two spaces, then "-x, " for an option with a short name or four
        // spaces otherwise, then the long name; the 'x' at index 3 is replaced by the real letter
        // below, so short 'n' with "bins" gives "  -n, --bins".
        const std::string anchors[] = {
            "  " + std::string(option.shortName ? "-x, " : "    ") + name, "`" + name,
            "<code>" + name};
        for (int d = 0; d < 3; ++d) {
            std::string anchor = anchors[d];
            if (d == 0 && option.shortName) anchor[3] = option.shortName;
            // The default must stand on the first line that names the option, since LineWith stops
            // at the first match.
            const std::string line = LineWith(documents[d][1], anchor);
            EXPECT_NE(line, "") << documents[d][0] << " does not state " << name;
            // Options whose table row has no default text are checked only for a line of their
            // own.
            if (!option.defaultText.empty()) {
                // Markup is stripped first, so a default written as `40` or inside a tag still
                // follows "既定 " directly.
                EXPECT_NE(Plain(line).find("既定 " + option.defaultText), std::string::npos)
                    << documents[d][0] << " states another default for " << name << ": " << line;
            }
        }
    }
}

// And no document names an option the tool does not have, as code (`--name` in the
// README, <code>--name</code> on the help page).
TEST(CommandLineDocuments, NameNoOtherOption)
{
    const std::string readme = ReadWholeFile(KURVALIN_SOURCE_DIR "/README.md");
    const std::string help = ReadWholeFile(KURVALIN_SOURCE_DIR "/help/helpindex.htm");
    // Each document is paired with the mark that starts an option written as code in it.
    const std::pair<std::string, std::string> documents[] = {{readme, "`--"}, {help, "<code>--"}};
    for (const auto& [text, mark] : documents) {
        for (std::string::size_type at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + 1)) {
            const std::string::size_type begin = at + mark.size();
            std::string::size_type end = begin;
            while (end < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
                ++end;
            }
            const std::string name = text.substr(begin, end - begin);
            bool known = false;
            // Names are compared whole, so a document that writes an abbreviation such as `--lay`
            // fails even though the parser accepts it.
            for (const OptionRow& option : OptionTable()) known = known || name == option.longName;
            EXPECT_TRUE(known) << mark << name;
        }
    }
}

}  // namespace
