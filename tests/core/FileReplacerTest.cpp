#include "FileReplacer.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <regex>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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
    bool renamed = false;
    sigset_t maskAtRename{};  // the thread's signal mask at the last rename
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
        g_fault.renamed = true;
        pthread_sigmask(SIG_BLOCK, nullptr, &g_fault.maskAtRename);
        return Fails("rename") ? -1 : ::rename(from, to);
    },
    [](const char* path) {
        g_fault.log.push_back("unlink");
        return ::unlink(path);
    },
    [](const char* path) {
        g_fault.log.push_back("read folder");
        return Fails("opendir") ? nullptr : ::opendir(path);
    },
    [](int folder, const char* name, int flags) {
        g_fault.log.push_back("remove leftover");
        return Fails("unlinkat") ? -1 : ::unlinkat(folder, name, flags);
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
// new file takes the target's name, and the folder holding the name after. A process's
// first save into a folder reads it for leftovers once its new file is open.
TEST(ReplaceFile, DataIsFlushedBeforeTheRenameAndTheFolderAfter)
{
    TempDir dir;
    const std::string path = dir.Write("result.txt", "old");
    for (bool unnamed : {true, false}) {
        LeftoverSweeper firstSave;
        g_fault = InjectedFault{"", 0, unnamed, false, {}};
        ASSERT_TRUE(ReplaceFile(path, kContent, kFaultyCalls, firstSave).ok());
        const std::vector<std::string> log = g_fault.log;
        g_fault = InjectedFault{};
        EXPECT_EQ(ReadWholeFile(path), kContent);
        EXPECT_EQ(dir.Listing(), "result.txt");
        if (unnamed) {
            EXPECT_EQ(log, (std::vector<std::string>{"open unnamed", "read folder", "write",
                                                     "fdatasync", "linkat", "close", "rename",
                                                     "open folder", "fsync", "close"}));
        } else {
            EXPECT_EQ(log, (std::vector<std::string>{"open named", "read folder", "write",
                                                     "fdatasync", "close", "rename", "open folder",
                                                     "fsync", "close"}));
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

// Ways of writing the new file: unnamed; named from the start, as on a file system without
// unnamed files; unnamed, then copied to a named file because the system will not name it.
struct Writing {
    const char* name;
    bool unnamed;
    bool namingFails;
};

void PrintTo(const Writing& w, std::ostream* os) { *os << w.name; }

const Writing kWritings[] = {
    {"Unnamed", true, false},
    {"Named", false, false},
    {"CopiedToANamedFile", true, true},
};

InjectedFault FaultFor(const Writing& writing)
{
    return InjectedFault{writing.namingFails ? "linkat" : "", ENOENT, writing.unnamed, false, {}};
}

// A name of exactly `size` bytes: three-byte Japanese characters, or ASCII.
std::string NameOfSize(std::size_t size, bool japanese)
{
    std::string name;
    while (japanese && name.size() + 3 <= size) name += "結";
    name.resize(size, 'r');
    return name;
}

class LongNames : public testing::TestWithParam<std::tuple<Writing, bool>> {};

// A name at the file system's limit is created, replaced, and replaced again.
TEST_P(LongNames, AreCreatedAndReplacedAgain)
{
    const Writing& writing = std::get<0>(GetParam());
    TempDir dir;
    const long limit = pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 0);
    const std::string name = NameOfSize(static_cast<std::size_t>(limit), std::get<1>(GetParam()));
    // The limit is the file system's own: one byte more is refused.
    EXPECT_EQ(ReplaceFile(dir.File(name + "r"), kContent), Status::Error(StatusCode::OpenFailed));

    for (const std::string content : {"first\n", "second\n", "third\n"}) {
        g_fault = FaultFor(writing);
        const Status status = ReplaceFile(dir.File(name), content, kFaultyCalls);
        const bool injected = g_fault.call.empty();
        g_fault = InjectedFault{};
        ASSERT_TRUE(status.ok()) << content;
        EXPECT_TRUE(injected);
        EXPECT_EQ(ReadWholeFile(dir.File(name)), content);
        EXPECT_EQ(dir.Listing(), name);
    }
}

INSTANTIATE_TEST_SUITE_P(Writings, LongNames,
                         testing::Combine(testing::ValuesIn(kWritings), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Writing, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Japanese" : "Ascii");
                         });

// The form of temporary names the header gives, read independently of the code.
const std::regex kTemporaryName(R"(\.kurvalin-([0-9a-f]{16})-([0-9]{10})-([0-9a-f]{12})\.tmp)");
constexpr std::size_t kHostAt = 10, kPidAt = 27, kRandomAt = 38;

// The names in the folder that are of the form and name process `pid`.
std::vector<std::string> TemporaryNamesOf(const TempDir& dir, pid_t pid)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        std::smatch parts;
        if (std::regex_match(name, parts, kTemporaryName) && std::stol(parts[2]) == pid) {
            names.push_back(name);
        }
    }
    return names;
}

std::string WithField(std::string name, std::size_t at, const std::string& field)
{
    return name.replace(at, field.size(), field);
}

std::string WithPid(const std::string& name, pid_t pid)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010d", static_cast<int>(pid));
    return WithField(name, kPidAt, digits);
}

std::string Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names) listing += (listing.empty() ? "" : " ") + name;
    return listing;
}

// A process of its own, in the middle of a save of `path` whose new file is named from
// the start (as on a file system without unnamed files), waiting there. Killed, it leaves
// what any save cut short at such a moment leaves.
class SavingProcess {
public:
    explicit SavingProcess(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0) return;
        std::fflush(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            g_fault = InjectedFault{"", 0, false, false, {}};
            FileReplacement replacement(kFaultyCalls);
            if (!replacement.Open(path).ok()) _exit(1);
            replacement.Write("half", 4);
            if (::write(ready[1], "r", 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char byte;
        m_running = m_pid > 0 && ::read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~SavingProcess() { Kill(); }
    SavingProcess(const SavingProcess&) = delete;
    SavingProcess& operator=(const SavingProcess&) = delete;

    bool running() const { return m_running; }
    pid_t pid() const { return m_pid; }
    // SIGKILL, which no process can hold, and the wait for its end.
    void Kill()
    {
        if (m_pid <= 0 || m_killed) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_killed = true;
    }

private:
    pid_t m_pid = -1;
    bool m_running = false;
    bool m_killed = false;
};

// A killed save's temporary name is removed by the next save into its folder; the names
// of processes that still run are kept: another save under way, and this process's own.
TEST(Leftovers, TheNextSaveRemovesThoseOfEndedProcesses)
{
    TempDir dir;
    const std::string path = dir.Write("result.txt", "old");
    // The running one first: a new save removes what ended ones left.
    SavingProcess running(path);
    SavingProcess killed(path);
    ASSERT_TRUE(running.running() && killed.running());
    killed.Kill();
    const std::vector<std::string> runningNames = TemporaryNamesOf(dir, running.pid());
    const std::vector<std::string> killedNames = TemporaryNamesOf(dir, killed.pid());
    ASSERT_EQ(runningNames.size(), 1u) << dir.Listing();
    ASSERT_EQ(killedNames.size(), 1u) << dir.Listing();
    const std::string ownName = WithPid(killedNames[0], getpid());
    const std::string killedAgain = WithField(killedNames[0], kRandomAt, "0123456789ab");
    dir.Write(ownName, "");
    dir.Write(killedAgain, "");

    ASSERT_TRUE(ReplaceFile(path, kContent).ok());
    EXPECT_EQ(ReadWholeFile(path), kContent);
    EXPECT_EQ(dir.Listing(), Sorted({runningNames[0], ownName, "result.txt"}));

    // The process reads a folder once: what is left after its first save there stays
    // until a later process saves into it.
    running.Kill();
    ASSERT_TRUE(ReplaceFile(path, "again").ok());
    EXPECT_EQ(dir.Listing(), Sorted({runningNames[0], ownName, "result.txt"}));
    LeftoverSweeper laterProcess;
    ASSERT_TRUE(ReplaceFile(path, "later", SystemCalls(), laterProcess).ok());
    EXPECT_EQ(ReadWholeFile(path), "later");
    EXPECT_EQ(dir.Listing(), Sorted({ownName, "result.txt"}));
}

// A batch's saves into one folder, from several threads at once, read it once between
// them; a save into another folder reads that one.
std::atomic<int> g_folderReads{0};

TEST(Leftovers, AFolderIsReadOnceForAllSaves)
{
    constexpr int kThreads = 4;
    constexpr int kSavesEach = 25;
    FileSystemCalls counting = SystemCalls();
    counting.opendir = [](const char* path) {
        ++g_folderReads;
        return ::opendir(path);
    };
    TempDir batch, other;
    LeftoverSweeper process;
    g_folderReads = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kSavesEach; ++i) {
                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                EXPECT_TRUE(ReplaceFile(batch.File(name), kContent, counting, process).ok());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    FileReplacement report(counting, process);
    ASSERT_TRUE(report.Open(batch.File("report")).ok());
    report.Write("done\n", 5);
    ASSERT_TRUE(report.Commit().ok());
    EXPECT_EQ(g_folderReads, 1);
    ASSERT_TRUE(ReplaceFile(other.File("result.txt"), kContent, counting, process).ok());
    EXPECT_EQ(g_folderReads, 2);
}

// A sweep that cannot be done leaves what it could not remove, and the save succeeds all
// the same, whichever way it writes.
struct SweepFault {
    const char* name;
    const char* call;  // "" for none
    int error;
    bool hostCertain;
};

void PrintTo(const SweepFault& c, std::ostream* os) { *os << c.name; }

const SweepFault kSweepFaults[] = {
    {"FolderCannotBeRead", "opendir", EACCES, true},
    {"LeftoverCannotBeRemoved", "unlinkat", EROFS, true},
    {"HostNotCertain", "", 0, false},
};

class SweepFaults : public testing::TestWithParam<std::tuple<SweepFault, bool>> {};

TEST_P(SweepFaults, ChangeNothingOfTheSave)
{
    const SweepFault& fault = std::get<0>(GetParam());
    const bool unnamed = std::get<1>(GetParam());
    TempDir dir;
    const std::string path = dir.Write("result.txt", "old");
    std::string leftover;
    {
        SavingProcess killed(path);
        ASSERT_TRUE(killed.running());
        killed.Kill();
        const std::vector<std::string> names = TemporaryNamesOf(dir, killed.pid());
        ASSERT_EQ(names.size(), 1u) << dir.Listing();
        leftover = names[0];
    }
    LeftoverSweeper process(HostIdentity{ThisHost().hash, fault.hostCertain});
    g_fault = InjectedFault{fault.call, fault.error, unnamed, false, {}};
    const Status status = ReplaceFile(path, kContent, kFaultyCalls, process);
    const bool injected = g_fault.call.empty();
    const std::vector<std::string> log = g_fault.log;
    g_fault = InjectedFault{};
    EXPECT_TRUE(injected);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(ReadWholeFile(path), kContent);
    EXPECT_EQ(dir.Listing(), Sorted({leftover, "result.txt"}));
    // A host that cannot be told apart from others does not even read the folder.
    EXPECT_EQ(std::count(log.begin(), log.end(), "read folder"), fault.hostCertain ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SweepFaults,
                         testing::Combine(testing::ValuesIn(kSweepFaults), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<SweepFault, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Unnamed" : "Named");
                         });

// Of names like those of a killed save's, with the pid of a process that has ended, only
// a regular file of exactly the form and of this host is removed; links are not followed.
TEST(Leftovers, OnlyFilesOfExactlyTheFormAreRemoved)
{
    TempDir dir;
    const std::string path = dir.Write("result.txt", "old");
    std::string killedName;
    {
        SavingProcess killed(path);
        ASSERT_TRUE(killed.running());
        killed.Kill();
        const std::vector<std::string> names = TemporaryNamesOf(dir, killed.pid());
        ASSERT_EQ(names.size(), 1u) << dir.Listing();
        killedName = names[0];
    }
    std::string otherHost = killedName;
    otherHost[kHostAt] = otherHost[kHostAt] == '0' ? '1' : '0';
    std::string signedPid = killedName;
    signedPid[kPidAt] = '+';
    std::string spacedPid = killedName;
    spacedPid[kPidAt] = ' ';
    const std::vector<std::string> kept = {
        otherHost,
        WithField(killedName, kRandomAt, "A"),  // upper case
        signedPid,
        spacedPid,
        WithField(killedName, kPidAt, "9999999999"),  // beyond any pid
        killedName.substr(1),                         // not hidden
        killedName + "~",
        killedName.substr(0, killedName.size() - 4) + ".TMP",
        killedName.substr(0, kRandomAt) + "0" + killedName.substr(kRandomAt),  // 13 digits
        killedName.substr(0, kRandomAt) + killedName.substr(kRandomAt + 1),    // 11 digits
    };
    for (const std::string& name : kept) dir.Write(name, "");
    const std::string folder = WithField(killedName, kRandomAt, "aaaaaaaaaaaa");
    const std::string link = WithField(killedName, kRandomAt, "bbbbbbbbbbbb");
    std::filesystem::create_directory(dir.path() / folder);
    dir.Write(folder + "/inside", "");
    dir.Write("pointed.txt", "pointed");
    std::filesystem::create_symlink("pointed.txt", dir.path() / link);

    ASSERT_TRUE(ReplaceFile(path, kContent).ok());
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {folder, link, "pointed.txt", "result.txt"});
    EXPECT_EQ(dir.Listing(), Sorted(expected));
    EXPECT_EQ(ReadWholeFile(dir.File(folder + "/inside")), "");
    EXPECT_EQ(ReadWholeFile(dir.File("pointed.txt")), "pointed");
}

// The signals that a process with several threads blocks in all of them, as the header
// asks, and one more that it blocks for its own reasons.
sigset_t BlockedForGood()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR2}) sigaddset(&set, signal);
    return set;
}

// The signals that can be held: all but SIGKILL and SIGSTOP, less the two that the C
// library keeps for its threads (32 and 33, below SIGRTMIN).
std::vector<int> HoldableSignals()
{
    std::vector<int> signals;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP && (signal < 32 || signal >= SIGRTMIN)) {
            signals.push_back(signal);
        }
    }
    return signals;
}

bool SameSignals(const sigset_t& a, const sigset_t& b)
{
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&a, signal) != sigismember(&b, signal)) return false;
    }
    return true;
}

struct MaskCase {
    const char* name;
    const char* call;
    int error;
    bool renamesUnnamed;  // an unnamed file replacing the target gets to its rename
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

const MaskCase kMaskCases[] = {
    {"Saved", "", 0, true},
    {"WriteFails", "write", ENOSPC, false},
    {"LinkFails", "linkat", EIO, false},
    {"CannotBeNamed", "linkat", ENOENT, false},
    {"RenameFails", "rename", EIO, true},
};

class SignalMask : public testing::TestWithParam<std::tuple<MaskCase, bool, bool>> {};

// A save on a thread that blocks signals for good, as a batch's threads do, gives the
// thread back exactly the mask it had, however the save ends; and an unnamed file that
// replaces a target under a temporary name does so with every holdable signal held.
TEST_P(SignalMask, IsGivenBackAsItWas)
{
    const MaskCase& c = std::get<0>(GetParam());
    const bool unnamed = std::get<1>(GetParam());
    const bool replacing = std::get<2>(GetParam());
    TempDir dir;
    const std::string path = dir.File("result.txt");
    if (replacing) dir.Write("result.txt", "old");

    sigset_t before, after;
    bool heldAtRename = true;
    std::thread saver([&] {
        before = BlockedForGood();
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        g_fault = InjectedFault{c.call, c.error, unnamed, false, {}};
        ReplaceFile(path, kContent, kFaultyCalls);
        pthread_sigmask(SIG_BLOCK, nullptr, &after);
        if (unnamed && replacing && c.renamesUnnamed) {
            EXPECT_TRUE(g_fault.renamed);
            for (int signal : HoldableSignals()) {
                heldAtRename = heldAtRename && sigismember(&g_fault.maskAtRename, signal) == 1;
            }
        }
        g_fault = InjectedFault{};
    });
    saver.join();
    EXPECT_TRUE(SameSignals(before, after));
    EXPECT_TRUE(heldAtRename);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalMask,
                         testing::Combine(testing::ValuesIn(kMaskCases), testing::Bool(),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<MaskCase, bool, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Unnamed" : "Named") +
                                    (std::get<2>(info.param) ? "Replacing" : "Creating");
                         });

// A process that does as the header asks: SIGTERM blocked before its threads start and
// taken by a thread of its own, which lets the saves under way finish. Terminated at
// random moments while four threads save, it always ends as it chose to, with every
// target whole and no temporary name left.
TEST(SeveralThreads, EndTheirProcessBetweenSaves)
{
    constexpr int kThreads = 4;
    constexpr int kRuns = 20;
    const std::string contents[2] = {kContent, std::string(100000, 'z')};
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> delay(0, 20000);
    for (int run = 0; run < kRuns; ++run) {
        TempDir dir;
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const sigset_t blocked = BlockedForGood();
            pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
            std::atomic<bool> stop{false};
            std::vector<std::thread> savers;
            for (int t = 0; t < kThreads; ++t) {
                savers.emplace_back([&, t] {
                    const std::string path = dir.File("t" + std::to_string(t));
                    // At least one save each, so that every target exists.
                    for (int i = 0; i == 0 || !stop; ++i) {
                        if (!ReplaceFile(path, contents[i % 2]).ok()) _exit(3);
                    }
                });
            }
            if (::write(ready[1], "r", 1) != 1) _exit(4);
            int signal = 0;
            sigset_t terminate;
            sigemptyset(&terminate);
            sigaddset(&terminate, SIGTERM);
            sigwait(&terminate, &signal);
            stop = true;
            for (std::thread& saver : savers) saver.join();
            _exit(0);
        }
        close(ready[1]);
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "run " << run << ": " << status;
        EXPECT_EQ(dir.Listing(), "t0 t1 t2 t3") << "run " << run;
        for (int t = 0; t < kThreads; ++t) {
            const std::string content = ReadWholeFile(dir.File("t" + std::to_string(t)));
            EXPECT_TRUE(content == contents[0] || content == contents[1]) << "run " << run;
        }
    }
}

}  // namespace
