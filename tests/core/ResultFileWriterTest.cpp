#include "ResultFileWriter.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::unique_ptr<FitWorkspace> WorkedExample()
{
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_param = {2.0, 1.0, 0.0, 0.5};
    ws->m_points[0] = {0.0, 2.5};
    ws->m_points[1] = {1.0, 1.7};
    ws->m_points[2] = {2.0, 0.8};
    ws->m_pointCount = 3;
    return ws;
}

const char kWorkedExampleFile[] =
    "a*exp(-(x-c)*(x-c)/2/b/b)+d\r\n"
    "a\tb\tc\td\r\n"
    "2.000000e+000\t1.000000e+000\t0.000000e+000\t5.000000e-001\r\n"
    "data_x\tdata_y\tgauss_y\r\n"
    "0.000000e+000\t2.500000e+000\t2.500000e+000\r\n"
    "1.000000e+000\t1.700000e+000\t1.713061e+000\r\n"
    "2.000000e+000\t8.000000e-001\t7.706706e-001\r\n";

const char kHeadingsOnly[] =
    "a*exp(-(x-c)*(x-c)/2/b/b)+d\r\n"
    "a\tb\tc\td\r\n"
    "1.000000e+000\t-1.#IND00e+000\t0.000000e+000\t0.000000e+000\r\n"
    "data_x\tdata_y\tgauss_y\r\n";

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(WriteResultFile, WritesTheWorkedExampleByteForByte)
{
    TempDir dir;
    const std::string path = dir.File("result.txt");
    ASSERT_TRUE(WriteResultFile(*WorkedExample(), path).ok());
    EXPECT_EQ(ReadWholeFile(path), kWorkedExampleFile);
    EXPECT_EQ(dir.Listing(), "result.txt");
}

TEST(WriteResultFile, WithoutPointsOnlyTheHeadingsAreWritten)
{
    TempDir dir;
    auto ws = std::make_unique<FitWorkspace>();
    volatile double zero = 0.0;
    ws->m_param = {1.0, zero / zero, 0.0, 0.0};
    ASSERT_TRUE(WriteResultFile(*ws, dir.File("r.txt")).ok());
    EXPECT_EQ(ReadWholeFile(dir.File("r.txt")), kHeadingsOnly);
}

TEST(WriteResultFile, ReplacesAFileAndKeepsItsPermissions)
{
    TempDir dir;
    const std::string path = dir.Write("result.txt", "old content that is longer than nothing");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteResultFile(*WorkedExample(), path).ok());
    EXPECT_EQ(ReadWholeFile(path), kWorkedExampleFile);
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(dir.Listing(), "result.txt");
}

TEST(WriteResultFile, ReplacesTheFileALinkPointsTo)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "real");
    const std::string real = dir.Write("real/result.txt", "old");
    std::filesystem::create_symlink("real/result.txt", dir.path() / "link.txt");
    ASSERT_TRUE(WriteResultFile(*WorkedExample(), dir.File("link.txt")).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.txt"));
    EXPECT_EQ(ReadWholeFile(real), kWorkedExampleFile);
    EXPECT_EQ(dir.Listing(), "link.txt real");
}

TEST(WriteResultFile, UnopenableTargetsAreReported)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    const Status openFailed = Status::Error(StatusCode::OpenFailed);
    EXPECT_EQ(WriteResultFile(*WorkedExample(), dir.File("missing/result.txt")), openFailed);
    EXPECT_EQ(WriteResultFile(*WorkedExample(), dir.File("folder")), openFailed);
    EXPECT_EQ(WriteResultFile(*WorkedExample(), ""), openFailed);
    EXPECT_EQ(dir.Listing(), "folder");
}

// A failed write reports failure and leaves the old file as it was, with no stray
// temporary file. The write is made to fail by a file size limit of 100 bytes.
TEST(WriteResultFile, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.Write("result.txt", "the good old result");
    auto ws = WorkedExample();

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Status status = WriteResultFile(*ws, path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(status, Status::Error(StatusCode::WriteFailed));
    EXPECT_EQ(ReadWholeFile(path), "the good old result");
    EXPECT_EQ(dir.Listing(), "result.txt");
}

}  // namespace
