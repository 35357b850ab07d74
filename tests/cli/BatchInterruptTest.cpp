// A batch interrupted at random moments, a hundred times for each signal: what it leaves
// must be whole and true. SIGINT and SIGTERM stop it cleanly: the files under way are
// saved or not begun, no temporary name is left, the report holds the records of the
// files finished (a prefix, in input order, of the whole run's), and the process ends by
// the signal. SIGKILL cannot be held: it may leave temporary names, which the next run's
// first save into the folder removes. Every file present is always a whole one.

#include "ToolRun.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Few enough that a hundred runs take seconds: most of a run is the flushes to disk.
constexpr int kFiles = 24;
constexpr int kRuns = 100;

std::string PeakPairs(int k)
{
    std::string text;
    char line[64];
    for (int i = 0; i < 200; ++i) {
        const double x = 0.05 * i;
        const double y = 50.0 * std::exp(-(x - 4.0 - 0.01 * k) * (x - 4.0 - 0.01 * k) / 1.28) +
                         5.0 + 0.3 * std::sin(3.0 * i + k);
        std::snprintf(line, sizeof line, "%.17g %.17g\n", x, y);
        text += line;
    }
    return text;
}

std::vector<std::string> Arguments(const TempDir& dir, const std::string& out)
{
    return {KURVALIN_FIT_PATH,
            "-l",
            "pairs",
            "-i",
            "auto",
            "-j",
            "2",
            "--report",
            out + "/report.jsonl",
            "--output-dir",
            out,
            "--plot-dir",
            out,
            "--files-from",
            dir.File("list")};
}

std::map<std::string, std::string> Folder(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
    }
    return files;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

const std::regex kTemporaryName(R"(\.kurvalin-[0-9a-f]{16}-[0-9]{10}-[0-9a-f]{12}\.tmp)");

class BatchInterrupt : public testing::TestWithParam<int> {};

TEST_P(BatchInterrupt, LeavesOnlyWholeFilesAndAPrefixOfTheReport)
{
    const int signal = GetParam();
    TempDir dir;
    std::string list;
    for (int k = 0; k < kFiles; ++k) {
        list += dir.Write("f" + std::to_string(k) + ".txt", PeakPairs(k)) + "\n";
    }
    dir.Write("list", list);

    // The whole run, undisturbed, and how long it takes.
    const std::string whole = dir.File("whole");
    std::filesystem::create_directories(whole);
    const auto begin = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(StartTool(Arguments(dir, whole)), &status, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::map<std::string, std::string> expected = Folder(whole);
    const std::vector<std::string> records = Lines(expected.at("report.jsonl"));
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kFiles));

    std::mt19937 random(signal);
    std::uniform_real_distribution<double> moment(0.0, 1.2 * seconds);
    int stoppedCleanly = 0;
    const std::string out = dir.File("out");
    for (int run = 0; run < kRuns; ++run) {
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        const pid_t pid = StartTool(Arguments(dir, out));
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
        kill(pid, signal);
        waitpid(pid, &status, 0);
        const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!finished) {
            ASSERT_TRUE(WIFSIGNALED(status)) << run;
            EXPECT_EQ(WTERMSIG(status), signal) << run;
        }
        for (const auto& [name, content] : Folder(out)) {
            if (std::regex_match(name, kTemporaryName)) {
                EXPECT_EQ(signal, SIGKILL) << run << ": " << name << " left by a held signal";
                continue;
            }
            if (name == "report.jsonl") {
                // Every record a finished file's, in input order.
                const std::vector<std::string> got = Lines(content);
                ASSERT_LE(got.size(), records.size()) << run;
                for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], records[k]) << run;
                if (signal != SIGKILL && !got.empty()) ++stoppedCleanly;
                continue;
            }
            ASSERT_EQ(expected.count(name), 1u) << run << ": " << name;
            EXPECT_EQ(content, expected.at(name)) << run << ": " << name << " is not whole";
        }
    }
    if (signal != SIGKILL) {
        // The moments cover the run: some interrupts stop it with a report.
        EXPECT_GT(stoppedCleanly, 0);
    } else {
        // The next run's saves remove what the killed ones left, and finish the work.
        waitpid(StartTool(Arguments(dir, out)), &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(Folder(out), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchInterrupt, testing::Values(SIGINT, SIGTERM, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT    ? "SigInt"
                                                : info.param == SIGTERM ? "SigTerm"
                                                                        : "SigKill");
                         });

}  // namespace
