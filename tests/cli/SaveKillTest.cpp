// kurvalin-fit killed at random moments while it saves its result file and its graph:
// each target is always the old file or the new one, whole. A signal that a process can
// hold (SIGTERM from kill or timeout, SIGINT from Ctrl-C, SIGHUP from a closed terminal)
// leaves nothing else in the folder. SIGKILL cannot be held: the one step in which the
// new file has a temporary name, between giving it that name and renaming it over the
// target, can be cut there, and that name is all it may leave.

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// 2000 pairs of a peak on a baseline, with a little deterministic noise: the most the
// tool reads, so that the result file is as large as it gets.
std::string PeakPairs()
{
    std::mt19937 noise(7);
    std::uniform_real_distribution<double> jitter(-0.5, 0.5);
    std::string text;
    char line[64];
    for (int i = 0; i < 2000; ++i) {
        const double x = i * 0.01;
        const double y = 50.0 * std::exp(-(x - 10.0) * (x - 10.0) / 2.0) + 5.0 + jitter(noise);
        std::snprintf(line, sizeof line, "%.4f %.6f\n", x, y);
        text += line;
    }
    return text;
}

std::vector<std::string> ToolArguments(const TempDir& in, const TempDir& out)
{
    return {KURVALIN_FIT_PATH,
            "-q",
            "-l",
            "pairs",
            "-i",
            "40,1,9,4",
            "-o",
            out.File("result.txt"),
            "--plot",
            out.File("graph.svg"),
            in.File("pairs.txt")};
}

// Starts the tool with its output thrown away; returns its process id.
pid_t StartTool(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

const char kOldResult[] = "the old result\r\n";
const char kOldGraph[] = "<svg>the old graph</svg>\n";

void PutOldFiles(const TempDir& out)
{
    out.Write("result.txt", kOldResult);
    out.Write("graph.svg", kOldGraph);
}

// The names in the listing that are neither target: "" when there are none.
std::string Others(const std::string& listing)
{
    std::string others;
    std::string::size_type at = 0;
    while (at < listing.size()) {
        std::string::size_type end = listing.find(' ', at);
        if (end == std::string::npos) end = listing.size();
        const std::string name = listing.substr(at, end - at);
        if (name != "graph.svg" && name != "result.txt") {
            others += (others.empty() ? "" : " ") + name;
        }
        at = end + 1;
    }
    return others;
}

// A temporary name of a save: ".result.txt.<12 hex digits>.tmp" or the graph's.
bool IsTemporaryName(const std::string& name)
{
    for (const std::string target : {".result.txt.", ".graph.svg."}) {
        if (name.size() == target.size() + 16 && name.compare(0, target.size(), target) == 0 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0) {
            return true;
        }
    }
    return false;
}

struct KillCase {
    const char* name;
    std::vector<int> signals;  // taken in turn
    bool holdable;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class SaveKill : public testing::TestWithParam<KillCase> {};

TEST_P(SaveKill, TargetsAreOldOrNewWhole)
{
    const KillCase& c = GetParam();
    TempDir in, out, reference;
    in.Write("pairs.txt", PeakPairs());

    // The new files, from a run that is not disturbed; its duration sets the range of
    // the moments to kill at.
    std::vector<std::string> args = ToolArguments(in, reference);
    double longest = 0;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const int status = WaitFor(StartTool(args));
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() -
                                                               start;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        longest = std::max(longest, took.count());
    }
    const std::string newResult = ReadWholeFile(reference.File("result.txt"));
    const std::string newGraph = ReadWholeFile(reference.File("graph.svg"));
    ASSERT_GT(newResult.size(), 80000u);
    ASSERT_GT(newGraph.size(), 10000u);

    args = ToolArguments(in, out);
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> moment(0.0, 1.5 * longest);
    int oldSeen = 0, newSeen = 0, leftOver = 0;
    for (int run = 0; run < 200; ++run) {
        PutOldFiles(out);
        const auto delay = std::chrono::duration<double, std::micro>(moment(random));
        const pid_t pid = StartTool(args);
        std::this_thread::sleep_for(delay);
        kill(pid, c.signals[run % c.signals.size()]);
        WaitFor(pid);

        const std::string result = ReadWholeFile(out.File("result.txt"));
        const std::string graph = ReadWholeFile(out.File("graph.svg"));
        ASSERT_TRUE(result == kOldResult || result == newResult)
            << "run " << run << ": result file of " << result.size() << " bytes";
        ASSERT_TRUE(graph == kOldGraph || graph == newGraph)
            << "run " << run << ": graph of " << graph.size() << " bytes";
        const std::string others = Others(out.Listing());
        if (c.holdable) {
            ASSERT_EQ(others, "") << "run " << run;
        } else if (!others.empty()) {
            ASSERT_TRUE(IsTemporaryName(others)) << "run " << run << ": " << others;
            ++leftOver;
            std::filesystem::remove(out.path() / others);
        }
        oldSeen += result == kOldResult;
        newSeen += result == newResult;
    }
    // SIGKILL can find the temporary name only in that one short step; a save that
    // wrote under a temporary name left one after a quarter of such kills.
    EXPECT_LE(leftOver, 20);
    // The moments spanned the save: some kills came before it, some after.
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
    std::printf("result file old after %d kills, new after %d; %d left a temporary name\n", oldSeen,
                newSeen, leftOver);
}

INSTANTIATE_TEST_SUITE_P(Signals, SaveKill,
                         testing::Values(KillCase{"Held", {SIGTERM, SIGINT, SIGHUP}, true},
                                         KillCase{"SigKill", {SIGKILL}, false}),
                         [](const testing::TestParamInfo<KillCase>& info) {
                             return info.param.name;
                         });

}  // namespace
