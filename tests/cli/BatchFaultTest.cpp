// kurvalin-fit tried as a careless script and a hostile user would: lists that change
// while they are read, outputs that name inputs, full and closed outputs, interrupts.
// Nothing may be lost, overwritten or reported as what it is not.
#include "TerminalRun.h"
#include "ToolRun.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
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
    EXPECT_NE(run.screen.find(std::to_string(2 + kAppended) + "/" +
                              std::to_string(2 + kAppended) + " ファイル"),
              std::string::npos)
        << run.screen;
}

}  // namespace
