// kurvalin-fit killed at random moments while it saves its result file and its graph:
// each target is always the old file or the new one, whole. A signal that a process can
// hold (SIGTERM from kill or timeout, SIGINT from Ctrl-C, SIGHUP from a closed terminal)
// leaves nothing else in the folder. SIGKILL cannot be held: the one step in which the
// new file has a temporary name, between giving it that name and renaming it over the
// target, can be cut there, and that name is all it may leave; the next save into the
// folder removes it.
//
// Each signal is sent 100 times; KURVALIN_SAVE_KILL_RUNS in the environment sets another
// count, for a longer hunt.

#include "ToolRun.h"

#include "../TestFiles.h"
#include "FileReplacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <regex>
#include <set>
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

// The names in the listing that are neither target.
std::vector<std::string> Others(const TempDir& out)
{
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
        const std::string name = entry.path().filename().string();
        if (name != "graph.svg" && name != "result.txt") others.push_back(name);
    }
    return others;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
}

// The form of temporary names (TemporaryNames.h), with the pid of the saving process.
const std::regex kTemporaryName(R"(\.kurvalin-[0-9a-f]{16}-([0-9]{10})-[0-9a-f]{12}\.tmp)");

// The process a temporary name says it belongs to, or -1 for a name of any other form.
pid_t OwnerOf(const std::string& name)
{
    std::smatch parts;
    return std::regex_match(name, parts, kTemporaryName) ? static_cast<pid_t>(std::stol(parts[1]))
                                                         : -1;
}

// The system's calls as on a file system without unnamed files, and without the sweep of
// leftovers, so that what is in the folder stays for kurvalin-fit to find.
FileSystemCalls WithoutUnnamedFilesNorSweep()
{
    FileSystemCalls calls = SystemCalls();
    calls.open = [](const char* path, int flags, mode_t mode) {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return SystemCalls().open(path, flags, mode);
    };
    calls.opendir = nullptr;
    return calls;
}

// What a save that SIGKILL cut short leaves, made for certain rather than by chance: a
// process of the test's own is killed while its new result file has a temporary name (as
// on a file system without unnamed files, where the file has one from the start).
void LeaveAKilledSave(const TempDir& out)
{
    const FileSystemCalls calls = WithoutUnnamedFilesNorSweep();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        FileReplacement replacement(calls);
        if (!replacement.Open(out.File("result.txt")).ok()) _exit(1);
        replacement.Write("half", 4);
        if (write(ready[1], "r", 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char byte;
    const bool opened = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    kill(pid, SIGKILL);
    WaitFor(pid);
    ASSERT_TRUE(opened);
    const std::vector<std::string> others = Others(out);
    ASSERT_EQ(std::count_if(others.begin(), others.end(),
                            [&](const std::string& name) { return OwnerOf(name) == pid; }),
              1)
        << Joined(others);
}

int RunsPerSignal()
{
    const char* runs = std::getenv("KURVALIN_SAVE_KILL_RUNS");
    return runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 100;
}

struct KillCase {
    const char* name;
    int signal;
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
    const int runs = RunsPerSignal();
    std::mt19937 random(20261216 + c.signal);
    std::uniform_real_distribution<double> moment(0.0, 1.5 * longest);
    int oldSeen = 0, newSeen = 0, leftOver = 0;
    std::set<pid_t> killed;
    for (int run = 0; run < runs; ++run) {
        PutOldFiles(out);
        const auto delay = std::chrono::duration<double, std::micro>(moment(random));
        const pid_t pid = StartTool(args);
        std::this_thread::sleep_for(delay);
        kill(pid, c.signal);
        WaitFor(pid);
        killed.insert(pid);

        const std::string result = ReadWholeFile(out.File("result.txt"));
        const std::string graph = ReadWholeFile(out.File("graph.svg"));
        ASSERT_TRUE(result == kOldResult || result == newResult)
            << "run " << run << ": result file of " << result.size() << " bytes";
        ASSERT_TRUE(graph == kOldGraph || graph == newGraph)
            << "run " << run << ": graph of " << graph.size() << " bytes";
        // A name that a killed run left stays until a later run gets as far as saving;
        // each is a killed run's.
        const std::vector<std::string> others = Others(out);
        if (c.holdable) {
            ASSERT_EQ(Joined(others), "") << "run " << run;
        }
        for (const std::string& name : others) {
            ASSERT_EQ(killed.count(OwnerOf(name)), 1u) << "run " << run << ": " << name;
            leftOver += OwnerOf(name) == pid;
        }
        oldSeen += result == kOldResult;
        newSeen += result == newResult;
    }
    // SIGKILL can find the temporary name only in that one short step; a save that
    // wrote under a temporary name left one after a quarter of such kills.
    EXPECT_LE(leftOver * 10, runs);
    // The moments spanned the save: some kills came before it, some after.
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
    std::printf("result file old after %d kills, new after %d; %d left a temporary name\n", oldSeen,
                newSeen, leftOver);

    // The next save into the folder leaves the targets and nothing else, whatever the
    // kills left, and a save cut short for certain besides.
    ASSERT_NO_FATAL_FAILURE(LeaveAKilledSave(out));
    ASSERT_EQ(WaitFor(StartTool(args)), 0);
    EXPECT_EQ(ReadWholeFile(out.File("result.txt")), newResult);
    EXPECT_EQ(Joined(Others(out)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SaveKill,
    testing::Values(KillCase{"SigTerm", SIGTERM, true}, KillCase{"SigInt", SIGINT, true},
                    KillCase{"SigHup", SIGHUP, true}, KillCase{"SigKill", SIGKILL, false}),
    [](const testing::TestParamInfo<KillCase>& info) { return info.param.name; });

}  // namespace
