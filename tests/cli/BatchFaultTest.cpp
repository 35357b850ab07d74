// kurvalin-fit tried as a careless script and a hostile user would: lists that change
// while they are read, outputs that name inputs, full and closed outputs, interrupts.
// Nothing may be lost, overwritten or reported as what it is not.
#include "TerminalRun.h"
#include "ToolRun.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sys/mount.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

std::string PeakPairs()
{
    std::string text;
    char line[64];
    for (int i = 0; i < 100; ++i) {
        const double x = 0.1 * i;
        const double y = 50.0 * std::exp(-(x - 4.0) * (x - 4.0) / 1.28) + 5.0 +
                         0.3 * std::sin(3.0 * i);
        std::snprintf(line, sizeof line, "%.17g %.17g\n", x, y);
        text += line;
    }
    return text;
}

int CountLines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The list is counted when it is opened; names appended while the run waits on its
// first file (a FIFO) make more files done than counted. The progress bar, drawn on a
// terminal, must not ask for a bar of a negative width.
TEST(BatchFaults, AListThatGrowsDuringTheRun)
{
    TempDir dir;
    const std::string data = dir.Write("peak.txt", PeakPairs());
    const std::string fifo = dir.File("slow.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string list = dir.Write("list", fifo + "\n" + data + "\n");
    const std::string report = dir.File("report.jsonl");
    constexpr int kAppended = 300;
    const TerminalRun run = RunFitToolOnTerminal(
        {"-l", "pairs", "-i", "auto", "-j", "1", "--files-from", list, "--report", report}, [&] {
            // Opening the FIFO waits for the tool to open it: the list is counted by then.
            const int writer = open(fifo.c_str(), O_WRONLY);
            std::FILE* more = std::fopen(list.c_str(), "a");
            for (int k = 0; k < kAppended; ++k) std::fprintf(more, "%s\n", data.c_str());
            std::fclose(more);
            // Long enough for the bar to be drawn again before the files are done.
            usleep(200 * 1000);
            const std::string pairs = PeakPairs();
            EXPECT_EQ(write(writer, pairs.data(), pairs.size()),
                      static_cast<ssize_t>(pairs.size()));
            close(writer);
        });
    EXPECT_EQ(run.exitCode, 0) << run.screen;
    EXPECT_EQ(CountLines(ReadWholeFile(report)), 2 + kAppended);
    EXPECT_NE(run.screen.find(std::to_string(2 + kAppended) + "/" + std::to_string(2 + kAppended) +
                              " ファイル"),
              std::string::npos)
        << run.screen;
}

struct LostOutputCase {
    const char* name;
    std::vector<std::string> args;  // DATA: a good pairs file
    ToolOutput output;
    std::string err;  // what is said, after "kurvalin-fit: "
};

void PrintTo(const LostOutputCase& c, std::ostream* os) { *os << c.name; }

class LostOutput : public testing::TestWithParam<LostOutputCase> {};

// The report on a terminal beside the progress bar: the bar is cleared before each
// record, so no record is glued onto it.
TEST(BatchFaults, RecordsOnATerminalNeverFollowTheBar)
{
    TempDir dir;
    std::string list;
    for (int k = 0; k < 200; ++k)
        list += dir.Write("f" + std::to_string(k) + ".txt", PeakPairs()) + "\n";
    dir.Write("list", list);
    const TerminalRun run = RunFitToolOnTerminal({"-l", "pairs", "-i", "auto", "-j", "2",
                                                  "--report", "-", "--files-from",
                                                  dir.File("list")});
    EXPECT_EQ(run.exitCode, 0);
    int records = 0;
    for (std::size_t at = run.screen.find("{\"file\""); at != std::string::npos;
         at = run.screen.find("{\"file\"", at + 1)) {
        ++records;
        const bool lineStart = at == 0 || run.screen[at - 1] == '\n' ||
                               run.screen.compare(at - 4, 4, "\r\033[K") == 0;
        EXPECT_TRUE(lineStart) << run.screen.substr(at < 60 ? 0 : at - 60, 80);
    }
    EXPECT_EQ(records, 200);
}

// Whatever standard output was to carry (progress texts, the report) and could not is a
// failure of the run, said on standard error, in a single run as in a batch. A closed
// standard output is never handed to a file the tool opens: the result file is whole.
TEST_P(LostOutput, IsAFailureAndSaysSo)
{
    TempDir dir;
    const std::string data = dir.Write("peak.txt", PeakPairs());
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) args.push_back(arg == "DATA" ? data : arg);
    // A single file is fitted with its result file; a batch names its files itself.
    const bool batch = std::find(args.begin(), args.end(), data) != args.end();
    if (!batch) args.insert(args.end(), {"-o", dir.File("r.txt"), data});
    const ToolRun run = RunFitTool(dir, args, "", GetParam().output);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "kurvalin-fit: " + GetParam().err + "\n");
    if (!batch) {
        EXPECT_EQ(ReadWholeFile(dir.File("r.txt")).rfind("a*exp(-(x-c)*(x-c)/2/b/b)+d", 0), 0u);
    }
}

const std::vector<std::string> kFit = {"-l", "pairs", "-i", "auto"};

std::vector<std::string> Args(std::vector<std::string> more)
{
    std::vector<std::string> args = kFit;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostOutput,
    testing::Values(LostOutputCase{"ProgressToAFullDevice", Args({}), ToolOutput::Full,
                                   "標準出力: 書き込めませんでした"},
                    LostOutputCase{"QuietProgressToAFullDevice", Args({"-q"}), ToolOutput::Full,
                                   "標準出力: 書き込めませんでした"},
                    LostOutputCase{"ReportToAFullDevice", Args({"--report", "-"}), ToolOutput::Full,
                                   "標準出力: 報告を書き込めませんでした"},
                    LostOutputCase{"ProgressToAClosedOutput", Args({}), ToolOutput::Closed,
                                   "標準出力: 書き込めませんでした"},
                    LostOutputCase{"ReportToAClosedOutput", Args({"--report", "-"}),
                                   ToolOutput::Closed, "標準出力: 報告を書き込めませんでした"},
                    LostOutputCase{"BatchReportToAFullDevice",
                                   Args({"--report", "-", "DATA", "DATA"}), ToolOutput::Full,
                                   "標準出力: 報告を書き込めませんでした"},
                    LostOutputCase{"BatchReportToAClosedOutput",
                                   Args({"--report", "-", "DATA", "DATA"}), ToolOutput::Closed,
                                   "標準出力: 報告を書き込めませんでした"}),
    [](const testing::TestParamInfo<LostOutputCase>& info) { return info.param.name; });

// An output that cannot be written is named on standard error, never blamed on the
// data file, and the file's record says so in its own keys: a script never takes a lost
// file for a saved one.
TEST(BatchFaults, OutputsThatCannotBeWrittenAreNamedAndRecorded)
{
    TempDir dir;
    const std::vector<std::string> files = {dir.Write("a.txt", PeakPairs()),
                                            dir.Write("b.txt", PeakPairs()),
                                            dir.Write("c.txt", PeakPairs())};
    // A folder where b's result file and c's graph would go: no save can replace it, even
    // for root.
    std::filesystem::create_directories(dir.File("out/b.result.txt"));
    std::filesystem::create_directories(dir.File("out/c.svg"));
    for (const char* jobs : {"1", "2"}) {
        std::vector<std::string> args = {"-l",           "pairs",
                                         "-i",           "auto",
                                         "-j",           jobs,
                                         "--report",     dir.File("r.jsonl"),
                                         "--output-dir", dir.File("out"),
                                         "--plot-dir",   dir.File("out")};
        args.insert(args.end(), files.begin(), files.end());
        const ToolRun run = RunFitTool(dir, args);
        EXPECT_EQ(run.exitCode, 2) << jobs;
        EXPECT_EQ(run.err, "kurvalin-fit: " + files[1] + ": " + dir.File("out/b.result.txt") +
                               ": 結果ファイルが開けませんでした\n"
                               "kurvalin-fit: " +
                               files[2] + ": " + dir.File("out/c.svg") +
                               ": グラフのファイルが開けませんでした\n")
            << jobs;
        std::vector<Json> records;
        const std::string text = ReadWholeFile(dir.File("r.jsonl"));
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            records.push_back(Json::parse(text.substr(at, end - at)));
            at = end + 1;
        }
        ASSERT_EQ(records.size(), 3u);
        for (const Json& r : records) EXPECT_EQ(r["outcome"], "converged");
        EXPECT_EQ(records[0]["saved"], true);
        EXPECT_EQ(records[0]["plotted"], true);
        EXPECT_TRUE(records[0]["output_message"].is_null());
        EXPECT_EQ(records[1]["saved"], false);
        EXPECT_EQ(records[1]["plotted"], true);
        EXPECT_EQ(records[1]["output_message"], "結果ファイルが開けませんでした");
        EXPECT_EQ(records[2]["saved"], true);
        EXPECT_EQ(records[2]["plotted"], false);
        EXPECT_EQ(records[2]["output_message"], "グラフのファイルが開けませんでした");
    }
}

// A name with a carriage return would hide what came before it on a terminal: every
// message shows a name's control characters escaped, and a batch says each failure on
// one line that names its file.
TEST(BatchFaults, NamesWithControlCharactersAreShownEscaped)
{
    TempDir dir;
    const std::string odd = dir.File("odd\rname\x01.txt");
    const std::string flat = dir.Write("flat.txt", "1 5\n2 5\n3 5\n4 5\n5 5\n6 5\n");
    const ToolRun run = RunFitTool(dir, {"-l", "pairs", "-i", "1,1,0,0", odd, flat});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "kurvalin-fit: " + dir.File("odd\\rname\\x01.txt") +
                           ": ファイルが開けませんでした\n"
                           "kurvalin-fit: " +
                           flat + ": 計算が発散しました。 初期値を変えてください。\n");
}

// Outputs that would overwrite a data file, the list, or each other: refused, with
// exit status 2, before anything is written. Names in the cases: {A} and {B} data
// files, {OUT} a folder, {LIST} a list of {A} and {B}, {LINK} a hard link to {A}.
// Every file under the folder, name and content.
std::map<std::string, std::string> Listing(const TempDir& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (entry.is_regular_file()) {
            files[entry.path().string()] = ReadWholeFile(entry.path().string());
        }
    }
    return files;
}

struct OverlapCase {
    const char* name;
    std::vector<std::string> args;
    std::string err;                 // after "kurvalin-fit: "
    std::string standardInput = "";  // a list given on standard input
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class OutputOverlap : public testing::TestWithParam<OverlapCase> {};

TEST_P(OutputOverlap, IsRefusedBeforeAnythingIsWritten)
{
    TempDir dir;
    const std::string a = dir.Write("a.txt", PeakPairs());
    const std::string b = dir.Write("b.txt", PeakPairs());
    std::filesystem::create_directories(dir.File("out"));
    dir.Write("out/b.result.txt", PeakPairs());  // a data file where a result would go
    const std::string list = dir.Write("list", a + "\n" + b + "\n");
    ASSERT_EQ(link(a.c_str(), dir.File("link.txt").c_str()), 0);
    auto expand = [&](std::string text) {
        const std::pair<std::string, std::string> names[] = {{"{LIST}", list},
                                                             {"{LINK}", dir.File("link.txt")},
                                                             {"{OUT}", dir.File("out")},
                                                             {"{A}", a},
                                                             {"{B}", b}};
        for (const auto& [name, path] : names) {
            for (std::size_t at = text.find(name); at != std::string::npos;
                 at = text.find(name, at + path.size())) {
                text.replace(at, name.size(), path);
            }
        }
        return text;
    };
    std::vector<std::string> args = {"-l", "pairs", "-i", "auto", "-q"};
    for (const std::string& arg : GetParam().args) args.push_back(expand(arg));
    const std::map<std::string, std::string> before = Listing(dir);
    const std::string input = GetParam().standardInput.empty()
                                  ? ""
                                  : dir.Write(".stdin", expand(GetParam().standardInput));
    const ToolRun run = RunFitTool(dir, args, input);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kurvalin-fit: " + expand(GetParam().err) + "\n");
    std::map<std::string, std::string> after = Listing(dir);
    after.erase(dir.File(".stdin"));
    std::string names;
    for (const auto& [name, content] : after) names += name + "\n";
    EXPECT_TRUE(after == before) << "now there are\n" << names;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputOverlap,
    testing::Values(
        OverlapCase{"ReportIsTheDataFile",
                    {"--report", "{A}", "{A}"},
                    "{A}: データファイル {A} を上書きするので書きません"},
        OverlapCase{"ResultIsTheDataFile",
                    {"-o", "{A}", "{A}"},
                    "{A}: データファイル {A} を上書きするので書きません"},
        OverlapCase{"GraphIsTheDataFile",
                    {"--plot", "{A}", "{A}"},
                    "{A}: データファイル {A} を上書きするので書きません"},
        OverlapCase{"ReportIsAHardLinkOfTheDataFile",
                    {"--report", "{LINK}", "{A}"},
                    "{LINK}: データファイル {A} を上書きするので書きません"},
        OverlapCase{"ResultIsTheGraph",
                    {"-o", "{OUT}/r", "--plot", "{OUT}/r", "{A}"},
                    "{OUT}/r: ほかの出力 {OUT}/r と同じファイルなので書きません"},
        OverlapCase{"BatchReportIsAnInput",
                    {"--report", "{B}", "{A}", "{B}"},
                    "{B}: データファイル {B} を上書きするので書きません"},
        OverlapCase{"ReportIsTheList",
                    {"--report", "{LIST}", "--files-from", "{LIST}"},
                    "{LIST}: データファイル {LIST} を上書きするので書きません"},
        OverlapCase{
            "ReportIsAResultOfTheRun",
            {"--report", "{OUT}/a.result.txt", "--output-dir", "{OUT}", "{A}"},
            "{OUT}/a.result.txt: ほかの出力 {OUT}/a.result.txt と同じファイルなので書きません"},
        OverlapCase{
            "ResultIsAnInputOfTheBatch",
            {"--output-dir", "{OUT}", "{A}", "{OUT}/b.result.txt", "{B}"},
            "{OUT}/b.result.txt: データファイル {OUT}/b.result.txt を上書きするので書きません"},
        OverlapCase{
            "ResultIsAnInputOfTheList",
            {"--output-dir", "{OUT}", "--files-from", "{LIST}", "{OUT}/b.result.txt"},
            "{OUT}/b.result.txt: データファイル {OUT}/b.result.txt を上書きするので書きません"},
        // A list from a pipe is looked at as it comes: the run stops at the clash, before
        // the report, which is written last, replaces the data file.
        OverlapCase{"ReportIsAnInputOfAListFromAPipe",
                    {"--report", "{B}", "--files-from", "-"},
                    "{B}: データファイル {B} を上書きするので書きません",
                    "{A}\n{B}\n"}),
    [](const testing::TestParamInfo<OverlapCase>& info) { return info.param.name; });

// A small file system of its own, mounted for the test (needs the right to mount).
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& folder, const char* size) : m_folder(folder)
    {
        const std::string options = std::string("size=") + size;
        m_mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted) umount2(m_folder.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    bool MakeReadOnly()
    {
        return mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string m_folder;
    bool m_mounted = false;
};

std::vector<Json> JsonLines(const std::string& text)
{
    std::vector<Json> records;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        records.push_back(Json::parse(text.substr(at, end - at)));
        at = end + 1;
    }
    return records;
}

// Result files and graphs into a file system that fills up, or is read-only: every record
// that says saved (or plotted) has its file, whole; every other says why and has none;
// nothing else is left; each loss is named on standard error.
TEST(BatchFaults, FullAndReadOnlyFileSystems)
{
    TempDir dir;
    std::vector<std::string> files;
    for (int k = 0; k < 30; ++k)
        files.push_back(dir.Write("f" + std::to_string(k) + ".txt", PeakPairs()));
    std::filesystem::create_directories(dir.File("whole"));
    std::vector<std::string> args = {"-l",         "pairs",          "-i",
                                     "auto",       "--output-dir",   dir.File("whole"),
                                     "--plot-dir", dir.File("whole")};
    args.insert(args.end(), files.begin(), files.end());
    ASSERT_EQ(RunFitTool(dir, args).exitCode, 0);

    const std::string out = dir.File("out");
    for (const bool readOnly : {false, true}) {
        for (const char* jobs : {"1", "2"}) {
            std::filesystem::create_directories(out);
            SmallFileSystem fs(out, "96k");
            if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
            if (readOnly) ASSERT_TRUE(fs.MakeReadOnly());
            args = {"-l",           "pairs", "-i",         "auto",
                    "-j",           jobs,    "--report",   dir.File("r.jsonl"),
                    "--output-dir", out,     "--plot-dir", out};
            args.insert(args.end(), files.begin(), files.end());
            const ToolRun run = RunFitTool(dir, args);
            EXPECT_EQ(run.exitCode, 2);
            const std::vector<Json> records = JsonLines(ReadWholeFile(dir.File("r.jsonl")));
            ASSERT_EQ(records.size(), files.size());
            int lost = 0;
            for (std::size_t k = 0; k < files.size(); ++k) {
                const std::string stem = "f" + std::to_string(k);
                const std::pair<const char*, std::string> outputs[] = {
                    {"saved", stem + ".result.txt"}, {"plotted", stem + ".svg"}};
                for (const auto& [key, name] : outputs) {
                    const std::string path = out + "/" + name;
                    EXPECT_EQ(records[k]["outcome"], "converged");
                    if (records[k][key] == true) {
                        EXPECT_EQ(ReadWholeFile(path), ReadWholeFile(dir.File("whole/" + name)))
                            << name;
                    } else {
                        ++lost;
                        EXPECT_FALSE(std::filesystem::exists(path)) << name;
                        EXPECT_FALSE(records[k]["output_message"].is_null());
                        EXPECT_NE(run.err.find(files[k] + ": " + path + ": "), std::string::npos)
                            << name;
                    }
                }
            }
            EXPECT_GT(lost, 0);
            if (readOnly) EXPECT_EQ(lost, 2 * static_cast<int>(files.size()));
            for (const auto& entry : std::filesystem::directory_iterator(out)) {
                EXPECT_EQ(entry.path().filename().string().rfind(".kurvalin-", 0),
                          std::string::npos)
                    << entry.path();
            }
        }
    }
}

// Every name the file system takes can be written and written again (the temporary name
// does not grow with it); a name one byte too long is named as the output that failed.
TEST(BatchFaults, LongNamesAtTheFileSystemsLimit)
{
    TempDir dir;
    const std::string longest(255 - std::string(".result.txt").size(), 'n');
    const std::string data = dir.Write(longest + ".txt", PeakPairs());
    std::filesystem::create_directories(dir.File("out"));
    for (int run = 0; run < 2; ++run) {
        const ToolRun done = RunFitTool(
            dir, {"-l", "pairs", "-i", "auto", "-q", "--output-dir", dir.File("out"), data});
        EXPECT_EQ(done.exitCode, 0) << done.err;
        EXPECT_TRUE(std::filesystem::exists(dir.File("out/" + longest + ".result.txt")));
    }
    const std::string tooLong = dir.Write(longest + "n.txt", PeakPairs());
    const ToolRun refused = RunFitTool(
        dir, {"-l", "pairs", "-i", "auto", "-q", "--output-dir", dir.File("out"), tooLong});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "kurvalin-fit: " + dir.File("out/" + longest + "n.result.txt") +
                               ": 結果ファイルが開けませんでした\n");
}

}  // namespace
