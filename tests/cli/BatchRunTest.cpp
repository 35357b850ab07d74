// kurvalin-fit on many files, as a user runs it: a mixed set of good files, refused
// files and failing fits, with clashing names and a list on standard input. Each
// file's record, result file and graph must be those of the same file fitted alone,
// and nothing written may depend on the number of threads.
#include "ToolRun.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// A noise-free peak as pairs; `shift` moves it, so that files differ.
std::string PeakPairs(double shift)
{
    std::string text;
    char line[64];
    for (int i = 0; i < 100; ++i) {
        const double x = 0.1 * i;
        const double y = 50.0 * std::exp(-(x - 4.0 - shift) * (x - 4.0 - shift) / 1.28) + 5.0 +
                         0.3 * std::sin(3.0 * i);
        std::snprintf(line, sizeof line, "%.17g %.17g\n", x, y);
        text += line;
    }
    return text;
}

// The mixed set: good files (two of them named alike), a refused file, an empty one, a
// missing one and a flat one whose fit diverges.
std::vector<std::string> MakeMixedSet(const TempDir& dir)
{
    std::filesystem::create_directories(dir.File("a"));
    std::filesystem::create_directories(dir.File("b"));
    return {dir.Write("a/peak.txt", PeakPairs(0.0)),
            dir.Write("bad.txt", "1 2\n3 4\n5,6\n"),
            dir.Write("b/peak.txt", PeakPairs(0.5)),
            dir.Write("flat.txt", "1 5\n2 5\n3 5\n4 5\n5 5\n6 5\n"),
            dir.File("missing.txt"),
            dir.Write("empty.txt", ""),
            dir.Write("peak.dat", PeakPairs(-0.7))};
}

const std::vector<std::string> kFitOptions = {"-l", "pairs", "-i", "auto"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const std::string::size_type end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The same files one at a time: a JSON Lines record per file, result files and graphs
// under the names the rule gives, and standard error with each file's name put in.
struct SingleRuns {
    std::vector<Json> records;
    std::string err;
    int worst = 0;
};

SingleRuns RunOneByOne(const TempDir& dir, const std::vector<std::string>& files,
                       const std::vector<std::string>& stems)
{
    SingleRuns runs;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::string report = dir.File("single.json");
        std::filesystem::create_directories(dir.File("single-out"));
        ToolRun run = RunFitTool(
            dir, With(kFitOptions, {"-q", "--report", report, "-o",
                                    dir.File("single-out/" + stems[k] + ".result.txt"), "--plot",
                                    dir.File("single-out/" + stems[k] + ".svg"), files[k]}));
        runs.worst = std::max(runs.worst, run.exitCode);
        runs.records.push_back(Json::parse(ReadWholeFile(report)));
        // A batch says each failure on one line that names the data file: a single run's
        // fit failure names none, and has its hint on a line of its own.
        const std::string prefix = "kurvalin-fit: ";
        for (std::string::size_type at = 0; at < run.err.size();) {
            std::string::size_type end = run.err.find(prefix, at + prefix.size());
            if (end == std::string::npos) end = run.err.size();
            std::string text = run.err.substr(at + prefix.size(), end - at - prefix.size() - 1);
            std::replace(text.begin(), text.end(), '\n', ' ');
            if (text.rfind(files[k] + ": ", 0) != 0) text = files[k] + ": " + text;
            runs.err += prefix + text + "\n";
            at = end;
        }
    }
    return runs;
}

// The files of a folder, name and content.
std::vector<std::pair<std::string, std::string>> Contents(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> all;
    if (!std::filesystem::exists(folder)) return all;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        all.emplace_back(entry.path().filename().string(), ReadWholeFile(entry.path().string()));
    }
    std::sort(all.begin(), all.end());
    return all;
}

TEST(BatchRun, EachFileAsIfFittedAlone)
{
    TempDir dir;
    const std::vector<std::string> files = MakeMixedSet(dir);
    const std::vector<std::string> stems = {"peak",    "bad",   "peak-2", "flat",
                                            "missing", "empty", "peak-3"};
    const SingleRuns single = RunOneByOne(dir, files, stems);
    ASSERT_EQ(single.worst, 2);

    ToolRun run = RunFitTool(
        dir, With(With(kFitOptions, {"-j", "3", "--report", dir.File("batch.jsonl"), "--output-dir",
                                     dir.File("out"), "--plot-dir", dir.File("out")}),
                  files));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");  // no progress texts
    EXPECT_EQ(run.err, single.err);

    const std::vector<std::string> lines = Lines(ReadWholeFile(dir.File("batch.jsonl")));
    ASSERT_EQ(lines.size(), files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        EXPECT_EQ(Json::parse(lines[k]), single.records[k]) << files[k];
    }
    EXPECT_EQ(Json::parse(lines[1])["outcome"], "refused");
    EXPECT_EQ(Json::parse(lines[3])["outcome"], "diverged");

    // Result files for the fits that converged, graphs for every file that was read,
    // byte for byte those of the single runs.
    EXPECT_EQ(Contents(dir.File("out")), Contents(dir.File("single-out")));
    EXPECT_EQ(dir.Listing(),
              "a b bad.txt batch.jsonl empty.txt flat.txt out peak.dat single-out "
              "single.json");
    std::vector<std::string> names;
    for (const auto& [name, content] : Contents(dir.File("out"))) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"flat.svg", "peak-2.result.txt", "peak-2.svg",
                                               "peak-3.result.txt", "peak-3.svg", "peak.result.txt",
                                               "peak.svg"}));
}

// Everything written is the same for any number of threads: the report in both forms,
// standard error, and the files and their names.
TEST(BatchRun, OutputDoesNotDependOnTheThreads)
{
    TempDir dir;
    std::vector<std::string> mixed = MakeMixedSet(dir);
    std::string list;
    for (int round = 0; round < 6; ++round) {
        for (const std::string& file : mixed) list += file + "\n";
    }
    const std::string listPath = dir.Write("list.txt", list);

    struct Written {
        int exitCode;
        std::string err, jsonl, tsv;
        std::vector<std::pair<std::string, std::string>> files;
    };
    auto runWith = [&](const std::string& jobs) {
        const std::string out = dir.File("out" + jobs);
        Written w;
        ToolRun run = RunFitTool(
            dir, With(kFitOptions, {"-j", jobs, "--files-from", listPath, "--report",
                                    out + ".jsonl", "--output-dir", out, "--plot-dir", out}));
        ToolRun tsv = RunFitTool(
            dir, With(kFitOptions, {"-j", jobs, "--files-from", listPath, "--report-format", "tsv",
                                    "--report", "-"}));
        w.exitCode = run.exitCode;
        w.err = run.err;
        w.jsonl = ReadWholeFile(out + ".jsonl");
        w.tsv = tsv.out;
        w.files = Contents(out);
        return w;
    };
    const Written one = runWith("1");
    EXPECT_EQ(one.exitCode, 2);
    EXPECT_EQ(Lines(one.jsonl).size(), 6 * mixed.size());
    EXPECT_EQ(Lines(one.tsv).size(), 1 + 6 * mixed.size());
    EXPECT_EQ(one.files.size(), 3u * 6 * 2 + 6);  // 3 good files × 6: result and graph; flat: graph
    for (const char* jobs : {"2", "5"}) {
        const Written many = runWith(jobs);
        EXPECT_EQ(many.exitCode, one.exitCode) << jobs;
        EXPECT_EQ(many.err, one.err) << jobs;
        EXPECT_EQ(many.jsonl, one.jsonl) << jobs;
        EXPECT_EQ(many.tsv, one.tsv) << jobs;
        EXPECT_EQ(many.files, one.files) << jobs;
    }
}

TEST(BatchRun, ListOnStandardInput)
{
    TempDir dir;
    const std::vector<std::string> files = MakeMixedSet(dir);
    std::string list;
    for (const std::string& file : files) list += file + "\n\n";  // empty lines skipped
    const std::string listPath = dir.Write("list.txt", list);

    ToolRun fromFile = RunFitTool(dir,
                                  With(kFitOptions, {"--report", "-", "--files-from", listPath}));
    ToolRun fromStdin = RunFitTool(
        dir, With(kFitOptions, {"--report", "-", "--files-from", "-", "--no-progress"}), listPath);
    EXPECT_EQ(fromStdin.exitCode, 2);
    EXPECT_EQ(fromStdin.out, fromFile.out);
    EXPECT_EQ(fromStdin.err, fromFile.err);
    EXPECT_EQ(Lines(fromStdin.out).size(), files.size());
    // The command line's files come first, then the list's.
    ToolRun both = RunFitTool(
        dir, With(kFitOptions, {"--report", "-", "--files-from", "-", files[2]}), listPath);
    const std::vector<std::string> lines = Lines(both.out);
    ASSERT_EQ(lines.size(), files.size() + 1);
    EXPECT_EQ(lines[0], Lines(fromFile.out)[2]);

    // A "-" in the list on standard input names no data: the rest of the list, longer
    // than what the list's reader holds at once, is not read as data.
    std::string dashedList = "-\n";
    const int repeats = 500;
    for (int i = 0; i < repeats; ++i) dashedList += files[0] + "\n";
    const std::string dashed = dir.Write("dashed.txt", dashedList);
    ToolRun dash = RunFitTool(
        dir, With(kFitOptions, {"--report", "-", "--files-from", "-", "--no-progress"}), dashed);
    const std::vector<std::string> records = Lines(dash.out);
    ASSERT_EQ(records.size(), repeats + 1u);
    EXPECT_EQ(Json::parse(records[0])["outcome"], "refused");
    EXPECT_EQ(records[1], Lines(fromFile.out)[0]);
    EXPECT_EQ(records[repeats], Lines(fromFile.out)[0]);
    EXPECT_EQ(dash.exitCode, 2);
}

// Exit statuses: the worst file's; a bad file never stops the others.
struct ExitCase {
    const char* name;
    std::vector<std::string> files;  // "GOOD", "BAD" or "FLAT"
    int exitCode;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class BatchExit : public testing::TestWithParam<ExitCase> {};

TEST_P(BatchExit, IsTheWorstFiles)
{
    TempDir dir;
    const std::string good = dir.Write("good.txt", PeakPairs(0.0));
    const std::string bad = dir.Write("bad.txt", "x\n");
    const std::string flat = dir.Write("flat.txt", "1 5\n2 5\n3 5\n4 5\n5 5\n6 5\n");
    std::vector<std::string> args = With(kFitOptions, {"--report", "-", "--report-format", "tsv"});
    for (const std::string& f : GetParam().files) {
        args.push_back(f == "GOOD" ? good : f == "BAD" ? bad : flat);
    }
    ToolRun run = RunFitTool(dir, args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_EQ(Lines(run.out).size(), 1 + GetParam().files.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchExit,
    testing::Values(ExitCase{"AllFitted", {"GOOD", "GOOD"}, 0},
                    ExitCase{"AFitFailed", {"GOOD", "FLAT", "GOOD"}, 1},
                    ExitCase{"AFileRefused", {"BAD", "GOOD"}, 2},
                    ExitCase{"RefusedBeatsFailed", {"FLAT", "BAD", "FLAT"}, 2}),
    [](const testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

// Files of an earlier run are replaced, files of this run never: the second file named
// "peak" gets its own name, and a result file written by hand stays where nothing of
// the run is named.
TEST(BatchRun, NamesNeverOverwriteWithinARun)
{
    TempDir dir;
    const std::vector<std::string> files = MakeMixedSet(dir);
    std::filesystem::create_directories(dir.File("out"));
    dir.Write("out/peak.result.txt", "from an earlier run");
    dir.Write("out/keep.txt", "not ours");
    ToolRun run = RunFitTool(
        dir, With(kFitOptions, {"--output-dir", dir.File("out"), files[0], files[2]}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string first = ReadWholeFile(dir.File("out/peak.result.txt"));
    const std::string second = ReadWholeFile(dir.File("out/peak-2.result.txt"));
    EXPECT_NE(first, "from an earlier run");
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadWholeFile(dir.File("out/keep.txt")), "not ours");

    // The folder is made when it is missing, for one file too, which prints its
    // progress texts as ever.
    ToolRun one = RunFitTool(
        dir, With(kFitOptions, {"-q", "--output-dir", dir.File("new/deep"), files[2]}));
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_NE(one.out.find("計算回数"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(dir.File("new/deep/peak.result.txt")), second);
}

TEST(BatchRun, AListThatCannotBeReadStopsEverything)
{
    TempDir dir;
    const std::string good = dir.Write("good.txt", PeakPairs(0.0));
    ToolRun run = RunFitTool(dir, With(kFitOptions, {"--files-from", dir.File("nowhere"),
                                                     "--report", dir.File("r.jsonl"), good}));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "kurvalin-fit: " + dir.File("nowhere") + ": ファイルが開けませんでした\n");
    EXPECT_EQ(dir.Listing(), "good.txt");
}

}  // namespace
