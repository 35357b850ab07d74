// kurvalin-fit on a fit whose parameters all run off together: the relative changes
// fall below the threshold, but the fit ends far worse than it began, so the tool
// reports it as diverged, exits with 1 and saves nothing.
#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

TEST(KurvalinFit, ParametersRunningOffTogetherExitWithOne)
{
    TempDir dir;
    const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
    // Paths as single-quoted shell words (the build and temporary folders hold no quote).
    const std::string command = "'" KURVALIN_FIT_PATH "' -q -n 500 -i 1,1,0,0 -o '" + out +
                                "' '" KURVALIN_EXAMPLES_DIR "/samples.txt' > /dev/null 2> '" + err +
                                "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadWholeFile(err), "kurvalin-fit: 計算が発散しました。\n初期値を変えてください。\n");
    EXPECT_EQ(dir.Listing(), "err.txt");  // no result file
}

}  // namespace
