// The progress bar's line, from the counts and the time.
#include "ProgressBar.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct BarCase {
    const char* name;
    long long done;
    std::optional<long long> total;
    double seconds;
    std::string text;
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

class ProgressBarLine : public testing::TestWithParam<BarCase> {};

TEST_P(ProgressBarLine, ReadsAsItShould)
{
    const BarCase& c = GetParam();
    EXPECT_EQ(ProgressBarText(c.done, c.total, c.seconds), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressBarLine,
    testing::Values(
        BarCase{"Start", 0, 1000, 0.0, "[....................]   0%  0/1000 ファイル"},
        BarCase{"HalfWay", 500, 1000, 2.0,
                "[##########..........]  50%  500/1000 ファイル  250.0 ファイル/秒  残り 0:00:02"},
        BarCase{"HoursLeft", 1, 10000, 1.5,
                "[....................]   0%  1/10000 ファイル  0.7 ファイル/秒  残り 4:09:59"},
        BarCase{"Done", 1000, 1000, 61.25,
                "[####################] 100%  1000/1000 ファイル  16.3 ファイル/秒  経過 0:01:02"},
        BarCase{"TotalNotYetKnown", 1234, std::nullopt, 2.0, "1234 ファイル  617.0 ファイル/秒"},
        BarCase{"NothingToDo", 0, 0, 0.5,
                "[####################] 100%  0/0 ファイル  経過 0:00:01"},
        // A list that grew after it was counted: no bar of a negative width.
        BarCase{"MoreDoneThanTheTotal", 1300, 1000, 2.0, "1300 ファイル  650.0 ファイル/秒"}),
    [](const testing::TestParamInfo<BarCase>& info) { return info.param.name; });

// Disabled, it writes nothing at all; enabled, it redraws in place and ends the line.
TEST(ProgressBar, DrawsOnlyWhenEnabled)
{
    TempDir dir;
    const std::string path = dir.File("err");
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    ProgressBar off(out, false);
    off.Update(1, 2, true);
    off.Clear();
    off.Finish(2, 2);
    std::fflush(out);
    EXPECT_EQ(ReadWholeFile(path), "");

    ProgressBar on(out, true);
    on.Update(0, 2, true);
    on.Clear();
    on.Clear();  // nothing drawn: nothing to take away
    std::fclose(out);
    EXPECT_EQ(ReadWholeFile(path), "\r[....................]   0%  0/2 ファイル\033[K\r\033[K");
}

}  // namespace
