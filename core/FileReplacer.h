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
// A replaced file keeps its permissions and, where the system allows, its owner and
// group; a target that is a symbolic link has the file it points to replaced, not the
// link. On failure the old file stays as it was and no temporary file is left behind.
#pragma once

#include "Status.h"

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
};

// The table that calls the system.
const FileSystemCalls& SystemCalls();

// OpenFailed when the file cannot be created or an existing target cannot be written
// to; WriteFailed when a write, the flush, the close or the final rename fails.
Status ReplaceFile(const std::string& path, const std::string& content,
                   const FileSystemCalls& calls = SystemCalls());
