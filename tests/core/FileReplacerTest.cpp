#include "FileReplacer.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kContent = "new content\r\nsecond line\r\n" + std::string(200, 'x');

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(ReplaceFile, CreatesANewFileWithTheUsualPermissions)
{
    TempDir dir;
    const mode_t mask = umask(022);
    umask(mask);
    ASSERT_TRUE(ReplaceFile(dir.File("new.txt"), kContent).ok());
    EXPECT_EQ(ReadWholeFile(dir.File("new.txt")), kContent);
    EXPECT_EQ(ModeOf(dir.File("new.txt")), 0666u & ~mask);
    EXPECT_EQ(dir.Listing(), "new.txt");
}

TEST(ReplaceFile, ReplacesAFileAndKeepsItsPermissions)
{
    TempDir dir;
    const std::string path = dir.Write("result.txt", "old content that is longer than nothing");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(ReplaceFile(path, kContent).ok());
    EXPECT_EQ(ReadWholeFile(path), kContent);
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(dir.Listing(), "result.txt");
}

TEST(ReplaceFile, ReplacesTheFileALinkPointsTo)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "real");
    const std::string real = dir.Write("real/result.txt", "old");
    std::filesystem::create_symlink("real/result.txt", dir.path() / "link.txt");
    ASSERT_TRUE(ReplaceFile(dir.File("link.txt"), kContent).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.txt"));
    EXPECT_EQ(ReadWholeFile(real), kContent);
    EXPECT_EQ(dir.Listing(), "link.txt real");
}

TEST(ReplaceFile, UnopenableTargetsAreReported)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    const Status openFailed = Status::Error(StatusCode::OpenFailed);
    EXPECT_EQ(ReplaceFile(dir.File("missing/result.txt"), kContent), openFailed);
    EXPECT_EQ(ReplaceFile(dir.File("folder"), kContent), openFailed);
    EXPECT_EQ(ReplaceFile("", kContent), openFailed);
    EXPECT_EQ(dir.Listing(), "folder");
}

TEST(ReplaceFile, ALoopOfLinksIsRefusedAndKept)
{
    TempDir dir;
    std::filesystem::create_symlink("b.txt", dir.path() / "a.txt");
    std::filesystem::create_symlink("a.txt", dir.path() / "b.txt");
    std::filesystem::create_symlink("self.txt", dir.path() / "self.txt");
    EXPECT_EQ(ReplaceFile(dir.File("a.txt"), kContent), Status::Error(StatusCode::OpenFailed));
    EXPECT_EQ(ReplaceFile(dir.File("self.txt"), kContent), Status::Error(StatusCode::OpenFailed));
    EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "a.txt"), "b.txt");
    EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "b.txt"), "a.txt");
    EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "self.txt"), "self.txt");
    EXPECT_EQ(dir.Listing(), "a.txt b.txt self.txt");
}

// A failed write reports failure and leaves the old file as it was, with no stray
// temporary file. The write is made to fail by a file size limit of 100 bytes.
TEST(ReplaceFile, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.Write("result.txt", "the good old result");

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Status status = ReplaceFile(path, kContent);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(status, Status::Error(StatusCode::WriteFailed));
    EXPECT_EQ(ReadWholeFile(path), "the good old result");
    EXPECT_EQ(dir.Listing(), "result.txt");
}

}  // namespace
