#include "FileReplacer.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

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

// Faults injected through the table of system calls: the named call fails with the
// given error the first time it is made (for open, on the file to be written; the
// folder's own flush may fail without harm). Without unnamed files, opening one fails as
// on a file system that has none, and the save goes through a temporary name.
struct InjectedFault {
    std::string call;  // "" for none
    int error = 0;
    bool unnamed = true;        // whether the file system offers unnamed files
    bool partialWrite = false;  // a write that fails accepts half the bytes first
    std::vector<std::string> log;
};

InjectedFault g_fault;

bool Fails(const std::string& call)
{
    if (g_fault.call != call) return false;
    g_fault.call.clear();  // once
    errno = g_fault.error;
    return true;
}

bool IsTmpFile(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

const FileSystemCalls kFaultyCalls{
    [](const char* path, int flags, mode_t mode) {
        if (IsTmpFile(flags) && !g_fault.unnamed) {
            errno = EOPNOTSUPP;
            return -1;
        }
        const bool folder = (flags & O_DIRECTORY) != 0 && !IsTmpFile(flags);
        g_fault.log.push_back(folder             ? "open folder"
                              : IsTmpFile(flags) ? "open unnamed"
                                                 : "open named");
        if (!folder && Fails("open")) return -1;
        return ::open(path, flags, mode);
    },
    [](int fd, const void* data, size_t size) -> ssize_t {
        g_fault.log.push_back("write");
        if (g_fault.call == "write" && g_fault.partialWrite && size > 1) {
            g_fault.partialWrite = false;
            return ::write(fd, data, size / 2);
        }
        if (Fails("write")) return -1;
        return ::write(fd, data, size);
    },
    [](int fd) {
        g_fault.log.push_back("fdatasync");
        return Fails("fdatasync") ? -1 : ::fdatasync(fd);
    },
    [](int fd) {
        g_fault.log.push_back("fsync");
        return Fails("fsync") ? -1 : ::fsync(fd);
    },
    [](int fd) {
        g_fault.log.push_back("close");
        // The descriptor is released even when close reports an error, as the system does.
        const int result = ::close(fd);
        return Fails("close") ? -1 : result;
    },
    [](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
        g_fault.log.push_back("linkat");
        return Fails("linkat") ? -1 : ::linkat(fromFolder, from, toFolder, to, flags);
    },
    [](const char* from, const char* to) {
        g_fault.log.push_back("rename");
        return Fails("rename") ? -1 : ::rename(from, to);
    },
    [](const char* path) {
        g_fault.log.push_back("unlink");
        return ::unlink(path);
    },
};

struct FaultCase {
    const char* name;
    const char* call;
    int error;
    bool partialWrite;
    StatusCode expected;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const FaultCase kFaults[] = {
    {"FullDisk", "write", ENOSPC, false, StatusCode::WriteFailed},
    {"FullAfterAPart", "write", ENOSPC, true, StatusCode::WriteFailed},
    {"SyncFails", "fdatasync", EIO, false, StatusCode::WriteFailed},
    {"CloseFails", "close", EIO, false, StatusCode::WriteFailed},
    {"LinkFails", "linkat", EIO, false, StatusCode::WriteFailed},
    {"RenameFails", "rename", EIO, false, StatusCode::WriteFailed},
    {"FolderNotWritable", "open", EACCES, false, StatusCode::OpenFailed},
    {"ReadOnlyFileSystem", "open", EROFS, false, StatusCode::OpenFailed},
    {"NoSpaceForTheFile", "open", ENOSPC, false, StatusCode::OpenFailed},
};

// Every fault, with and without unnamed files, replacing a file and creating one.
class InjectedFaults : public testing::TestWithParam<std::tuple<FaultCase, bool, bool>> {};

TEST_P(InjectedFaults, LeaveTheOldFileAndNothingElse)
{
    const FaultCase& fault = std::get<0>(GetParam());
    const bool unnamed = std::get<1>(GetParam());
    const bool replacing = std::get<2>(GetParam());
    TempDir dir;
    const std::string path = dir.File("result.txt");
    if (replacing) {
        dir.Write("result.txt", "the good old result");
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    }
    g_fault = InjectedFault{fault.call, fault.error, unnamed, fault.partialWrite, {}};
    const Status status = ReplaceFile(path, kContent, kFaultyCalls);
    const bool injected = g_fault.call.empty();
    g_fault = InjectedFault{};

    // Calls that a way of saving does not make: a named file is never linked, and a new
    // file through an unnamed one is named in one step, with no rename.
    if (!injected) {
        const std::string call = fault.call;
        ASSERT_TRUE((call == "linkat" && !unnamed) || (call == "rename" && unnamed && !replacing));
        EXPECT_TRUE(status.ok());
        EXPECT_EQ(ReadWholeFile(path), kContent);
        EXPECT_EQ(dir.Listing(), "result.txt");
        return;
    }
    EXPECT_EQ(status, Status::Error(fault.expected));
    if (replacing) {
        EXPECT_EQ(ReadWholeFile(path), "the good old result");
        EXPECT_EQ(ModeOf(path), 0640u);
        EXPECT_EQ(dir.Listing(), "result.txt");
    } else {
        EXPECT_EQ(dir.Listing(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InjectedFaults,
                         testing::Combine(testing::ValuesIn(kFaults), testing::Bool(),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<FaultCase, bool, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Unnamed" : "Named") +
                                    (std::get<2>(info.param) ? "Replacing" : "Creating");
                         });

// The order that makes a save survive a power cut: the data reaches the disk before the
// new file takes the target's name, and the folder holding the name after.
TEST(ReplaceFile, DataIsFlushedBeforeTheRenameAndTheFolderAfter)
{
    TempDir dir;
    const std::string path = dir.Write("result.txt", "old");
    for (bool unnamed : {true, false}) {
        g_fault = InjectedFault{"", 0, unnamed, false, {}};
        ASSERT_TRUE(ReplaceFile(path, kContent, kFaultyCalls).ok());
        const std::vector<std::string> log = g_fault.log;
        g_fault = InjectedFault{};
        EXPECT_EQ(ReadWholeFile(path), kContent);
        EXPECT_EQ(dir.Listing(), "result.txt");
        if (unnamed) {
            EXPECT_EQ(log, (std::vector<std::string>{"open unnamed", "write", "fdatasync", "linkat",
                                                     "close", "rename", "open folder", "fsync",
                                                     "close"}));
        } else {
            EXPECT_EQ(log, (std::vector<std::string>{"open named", "write", "fdatasync", "close",
                                                     "rename", "open folder", "fsync", "close"}));
        }
    }
}

// Without /proc (or where naming an unnamed file is not allowed) the content written so
// far goes to a file with a temporary name, which then replaces the target as a named
// save does.
TEST(ReplaceFile, AnUnnamedFileThatCannotBeNamedIsCopiedUnderATemporaryName)
{
    for (int error : {ENOENT, EPERM}) {
        for (bool replacing : {true, false}) {
            TempDir dir;
            const std::string path = dir.File("result.txt");
            if (replacing) {
                dir.Write("result.txt", "old");
                ASSERT_EQ(chmod(path.c_str(), 0640), 0);
            }
            g_fault = InjectedFault{"linkat", error, true, false, {}};
            const std::string big = kContent + std::string(200000, 'y');  // several copies' reads
            const Status status = ReplaceFile(path, big, kFaultyCalls);
            const std::vector<std::string> log = g_fault.log;
            g_fault = InjectedFault{};
            ASSERT_TRUE(status.ok()) << error << replacing;
            EXPECT_EQ(ReadWholeFile(path), big);
            if (replacing) {
                EXPECT_EQ(ModeOf(path), 0640u);
            }
            EXPECT_EQ(dir.Listing(), "result.txt");
            EXPECT_EQ(log.front(), "open unnamed");
            EXPECT_NE(std::find(log.begin(), log.end(), "open named"), log.end());
        }
    }
}

// A replacement written in pieces: the old file stays whole until Commit, and a piece
// that fails to be written fails the whole replacement.
TEST(FileReplacement, PiecesReplaceTheFileOnlyWhenCommitted)
{
    for (bool unnamed : {true, false}) {
        TempDir dir;
        const std::string path = dir.Write("report", "old\n");
        g_fault = InjectedFault{"", 0, unnamed, false, {}};
        {
            FileReplacement report(kFaultyCalls);
            ASSERT_TRUE(report.Open(path).ok());
            report.Write("one\n", 4);
            report.Write("two\n", 4);
            EXPECT_EQ(ReadWholeFile(path), "old\n");
            ASSERT_TRUE(report.Commit().ok());
        }
        EXPECT_EQ(ReadWholeFile(path), "one\ntwo\n");
        EXPECT_EQ(dir.Listing(), "report");

        {
            FileReplacement abandoned(kFaultyCalls);
            ASSERT_TRUE(abandoned.Open(path).ok());
            abandoned.Write("three\n", 6);
        }
        EXPECT_EQ(ReadWholeFile(path), "one\ntwo\n");
        EXPECT_EQ(dir.Listing(), "report");

        {
            FileReplacement failing(kFaultyCalls);
            ASSERT_TRUE(failing.Open(path).ok());
            failing.Write("four\n", 5);
            g_fault.call = "write";
            g_fault.error = ENOSPC;
            failing.Write("five\n", 5);
            failing.Write("six\n", 4);
            EXPECT_EQ(failing.Commit(), Status::Error(StatusCode::WriteFailed));
        }
        g_fault = InjectedFault{};
        EXPECT_EQ(ReadWholeFile(path), "one\ntwo\n");
        EXPECT_EQ(dir.Listing(), "report");
    }
}

// Root's save of another user's file leaves it theirs, with its permissions.
TEST(ReplaceFile, KeepsTheOwnerAndGroup)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    const std::string path = dir.Write("result.txt", "old");
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(ReplaceFile(path, kContent).ok());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadWholeFile(path), kContent);
}

// A folder that the saving user may not write to, for real: root's saves are made by a
// child that has become "nobody".
TEST(ReplaceFile, FolderThatCannotBeWrittenTo)
{
    TempDir dir;
    const std::string path = dir.Write("result.txt", "the good old result");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        _exit(static_cast<int>(ReplaceFile(path, kContent).code()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    chmod(dir.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(StatusCode::OpenFailed));
    EXPECT_EQ(ReadWholeFile(path), "the good old result");
    EXPECT_EQ(dir.Listing(), "result.txt");
}

// A small file system of its own, mounted for the test (needs the right to mount).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& folder) : m_folder(folder)
    {
        m_mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted) umount2(m_folder.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    bool MakeReadOnly()
    {
        return mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k") == 0;
    }

private:
    std::string m_folder;
    bool m_mounted = false;
};

// A file system that is really full: every save, unnamed or named, fails and leaves the
// old file and nothing else.
TEST(ReplaceFile, FullFileSystem)
{
    TempDir dir;
    SmallFileSystem fs(dir.path().string());
    if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const std::string path = dir.Write("result.txt", "the good old result");
    {
        // Fills the file system to the last byte.
        const int fd = ::open(dir.File("filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }
    for (bool unnamed : {true, false}) {
        g_fault = InjectedFault{"", 0, unnamed, false, {}};
        const Status status = ReplaceFile(path, kContent, kFaultyCalls);
        g_fault = InjectedFault{};
        EXPECT_TRUE(status == Status::Error(StatusCode::WriteFailed) ||
                    status == Status::Error(StatusCode::OpenFailed))
            << static_cast<int>(status.code());
        EXPECT_EQ(ReadWholeFile(path), "the good old result");
        EXPECT_EQ(dir.Listing(), "filler result.txt");
    }
}

TEST(ReplaceFile, ReadOnlyFileSystem)
{
    TempDir dir;
    SmallFileSystem fs(dir.path().string());
    if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const std::string path = dir.Write("result.txt", "the good old result");
    ASSERT_TRUE(fs.MakeReadOnly()) << std::strerror(errno);
    EXPECT_EQ(ReplaceFile(path, kContent), Status::Error(StatusCode::OpenFailed));
    EXPECT_EQ(ReadWholeFile(path), "the good old result");
    EXPECT_EQ(dir.Listing(), "result.txt");
}

}  // namespace
