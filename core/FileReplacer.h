// Replacing a file's content without ever destroying a good file.
//
// The content goes to a new file in the target's folder, which replaces the target only
// after every write, the flush to disk and the close have succeeded; then the folder is
// flushed too, so that the new name survives a power cut. Where the file system allows,
// the new file has no name while it is written (O_TMPFILE): a save that is killed leaves
// nothing behind. A new target gets its name in one step; an existing one is replaced by
// renaming over it from a temporary name that exists only between two calls, during
// which the signals that can be held are held. Elsewhere the file is written under a
// temporary name beside the target, which a failed save removes.
//
// Temporary names have one short form whatever the target's (TemporaryNames.h), so that
// every name the file system accepts, up to its limit, can be replaced. They name the
// process that saves: a save killed while its file had such a name (by SIGKILL, which
// cannot be held, or by any signal during a save without unnamed files) leaves it, and
// the first save of a later process into that folder removes it. A process reads a folder
// for such leftovers once, at its first save there.
//
// A replaced file keeps its permissions and, where the system allows, its owner and
// group; a target that is a symbolic link has the file it points to replaced, not the
// link. On failure the old file stays as it was and no temporary file is left behind.
//
// Signals are held in the saving thread only, and each save gives that thread back
// exactly the signal mask it had. A signal sent to the process goes to any thread that
// does not block it, so in a process with several threads a signal that ends the process
// can still cut a save short. Such a process blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT in
// its first thread before it starts any other (a new thread inherits the mask), and
// takes them in one thread of its own (sigwait), which lets the saves under way finish
// before the process ends. A save on any thread then keeps those signals blocked.
#pragma once

#include "Status.h"
#include "TemporaryNames.h"

#include <cstddef>
#include <dirent.h>
#include <string>
#include <sys/types.h>

// The system calls that ReplaceFile makes, so that tests can make any of them fail as
// the system would. The default table calls the system.
struct FileSystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fdatasync)(int fd);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    // The sweep of the leftovers of earlier saves. A table that leaves them null sweeps
    // nothing.
    DIR* (*opendir)(const char* path);
    int (*unlinkat)(int folder, const char* name, int flags);
};

// The table that calls the system.
const FileSystemCalls& SystemCalls();

// A replacement written in pieces, for content too large to hold at once (a batch's
// report). Open, Write as often as needed, Commit: until Commit the old file stays as it
// was, and a replacement abandoned or failed leaves nothing behind.
class FileReplacement {
public:
    explicit FileReplacement(const FileSystemCalls& calls = SystemCalls())
        : FileReplacement(calls, ProcessLeftoverSweeper())
    {
    }
    // With a sweeper of its own instead of the process's, for tests.
    FileReplacement(const FileSystemCalls& calls, LeftoverSweeper& sweeper)
        : m_calls(calls), m_sweeper(sweeper)
    {
    }
    ~FileReplacement();  // abandons the new file unless committed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // OpenFailed when the file cannot be created or an existing target cannot be
    // written to. Once the new file is open, the folder is swept for leftovers (its
    // first time in the sweeper), whatever comes of that.
    Status Open(const std::string& path);
    // Appends; the first failure is kept for Commit, and later pieces are dropped.
    void Write(const char* data, std::size_t size);
    // Flushes the new file and puts it in place; WriteFailed when a write, the flush,
    // the close or the final rename failed (OpenFailed when the fallback to a named
    // file cannot create one).
    Status Commit();

private:
    Status OpenNamed();
    void PrepareFile();
    bool CopyFrom(int from);
    enum class Naming { Done, Failed, Unsupported };
    Naming NameUnnamed();
    Status CommitNamed();
    void SyncFolder();

    const FileSystemCalls& m_calls;
    LeftoverSweeper& m_sweeper;
    std::string m_path;    // the file replaced, links followed
    std::string m_folder;  // its folder
    bool m_exists = false;
    uid_t m_oldOwner = 0;
    gid_t m_oldGroup = 0;
    mode_t m_oldMode = 0;
    int m_fd = -1;
    bool m_unnamed = false;
    std::string m_temp;  // the temporary name, while the new file has one
    bool m_failed = false;
};

// The whole content at once: Open, Write and Commit.
Status ReplaceFile(const std::string& path, const std::string& content,
                   const FileSystemCalls& calls = SystemCalls());
Status ReplaceFile(const std::string& path, const std::string& content,
                   const FileSystemCalls& calls, LeftoverSweeper& sweeper);
