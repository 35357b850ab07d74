// The data files of a run: the command line's first, then the list's lines.
#include "FileList.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::vector<std::string> All(FileList& list)
{
    std::vector<std::string> paths;
    std::string path;
    while (list.Next(path)) paths.push_back(path);
    return paths;
}

TEST(FileList, CommandLineFirstThenTheListLineByLine)
{
    TempDir dir;
    // Empty lines skipped (a lone CR LF too), spaces kept as part of a name, a line end of
    // CR LF taken whole, a carriage return elsewhere kept, the last line without its
    // line feed.
    const std::string listPath = dir.Write("list",
                                           "a.txt\n\n b c.txt\nd.txt\r\n\r\ne\rf.txt\nlast");
    FileList list({"x.txt", "y.txt"});
    ASSERT_TRUE(list.Open(listPath).ok());
    EXPECT_EQ(list.Total(), 7);  // a regular file is counted at once
    EXPECT_EQ(All(list), (std::vector<std::string>{"x.txt", "y.txt", "a.txt", " b c.txt", "d.txt",
                                                   "e\rf.txt", "last"}));
    EXPECT_TRUE(list.status().ok());
    EXPECT_EQ(list.Total(), 7);
}

TEST(FileList, NoListGivesTheCommandLine)
{
    FileList list({"x.txt"});
    EXPECT_EQ(list.Total(), 1);
    EXPECT_EQ(All(list), std::vector<std::string>{"x.txt"});
}

TEST(FileList, AListFromAPipeIsCountedWhenItEnds)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string text = "p1\np2\n";
    ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(ends[1]);
    const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
    FileList list({"x"});
    ASSERT_TRUE(list.Open(path).ok());
    close(ends[0]);
    EXPECT_EQ(list.Total(), std::nullopt);
    EXPECT_EQ(All(list), (std::vector<std::string>{"x", "p1", "p2"}));
    EXPECT_EQ(list.Total(), 3);
}

// A list that grows after it was counted (find … > list &): the total is no longer
// known once more names have come than were counted, and is known again at the end.
TEST(FileList, AListThatGrowsLosesItsTotalUntilItEnds)
{
    TempDir dir;
    const std::string listPath = dir.Write("list", "a\nb\n");
    FileList list({});
    ASSERT_TRUE(list.Open(listPath).ok());
    EXPECT_EQ(list.Total(), 2);
    std::FILE* more = std::fopen(listPath.c_str(), "a");
    ASSERT_NE(more, nullptr);
    std::fputs("c\nd\n", more);
    std::fclose(more);
    std::string path;
    ASSERT_TRUE(list.Next(path) && list.Next(path));
    EXPECT_EQ(list.Total(), 2);
    ASSERT_TRUE(list.Next(path));
    EXPECT_EQ(path, "c");
    EXPECT_EQ(list.Total(), std::nullopt);
    EXPECT_TRUE(list.Next(path));
    EXPECT_FALSE(list.Next(path));
    EXPECT_EQ(list.Total(), 4);
}

TEST(FileList, AMissingListOrAFolderIsRefused)
{
    TempDir dir;
    FileList missing({});
    EXPECT_EQ(missing.Open(dir.File("nowhere")).code(), StatusCode::OpenFailed);
    FileList folder({});
    EXPECT_EQ(folder.Open(dir.path().string()).code(), StatusCode::OpenFailed);
    std::string path;
    EXPECT_FALSE(folder.Next(path));
}

}  // namespace
