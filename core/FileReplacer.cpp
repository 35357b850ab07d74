#include "FileReplacer.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Follows a chain of symbolic links to the path of the file that is to be replaced.
// A dangling link names the file that the save creates.
std::string ResolveLinks(std::string path)
{
    for (int hop = 0; hop < 40; ++hop) {
        char target[4096];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0) break;
        target[n] = '\0';
        if (target[0] == '/') {
            path = target;
        } else {
            std::string::size_type slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                   target;
        }
    }
    return path;
}

std::string FolderOf(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Unique temporary names beside the target: ".NAME.<12 hex digits>.tmp".
class TempNames {
public:
    TempNames(const std::string& folder, const std::string& name)
        : m_prefix(folder + "/." + name + "."),
          m_random((static_cast<std::uint64_t>(std::random_device()()) << 32) ^
                   static_cast<std::uint64_t>(getpid()))
    {
    }
    std::string Next()
    {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%012llx",
                      static_cast<unsigned long long>(m_random() & 0xFFFFFFFFFFFFull));
        return m_prefix + suffix + ".tmp";
    }

private:
    std::string m_prefix;
    std::mt19937_64 m_random;
};

constexpr int kNameAttempts = 100;

// What is known of the target before the save.
struct Target {
    std::string path;
    std::string folder;
    bool exists = false;
    struct stat old = {};
};

// Holds every signal that can be held, from construction to destruction: a kill that
// comes meanwhile takes effect after, when no temporary name is left.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &m_saved);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_saved, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t m_saved;
};

// Writes the content, gives the file the old one's owner, group and permissions, and
// flushes it to disk.
bool FillFile(int fd, const Target& target, const std::string& content,
              const FileSystemCalls& calls)
{
    if (target.exists) {
        // Where the system allows: root may give the file to anyone, others only to a
        // group of their own. The owner goes first, since a change of owner clears the
        // set-id bits that the permissions then restore.
        if (fchown(fd, target.old.st_uid, target.old.st_gid) != 0) {
            (void)!fchown(fd, static_cast<uid_t>(-1), target.old.st_gid);
        }
        if (fchmod(fd, target.old.st_mode & 07777) != 0) return false;
    }
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = calls.write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return calls.fdatasync(fd) == 0;
}

// Flushes the folder, so that the new name is on disk too. A folder that cannot be
// flushed changes nothing of the outcome: the new file is in place.
void SyncFolder(const std::string& folder, const FileSystemCalls& calls)
{
    const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    calls.fsync(fd);
    calls.close(fd);
}

enum class Outcome { Saved, Failed, Unsupported };

// The save through a file without a name. Unsupported when the file system cannot make
// one or the system cannot give it a name afterwards; nothing is left behind then.
Outcome SaveUnnamed(const Target& target, const std::string& content, const FileSystemCalls& calls,
                    Status& status)
{
    const int fd = calls.open(target.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return Outcome::Unsupported;
        status = Status::Error(StatusCode::OpenFailed);
        return Outcome::Failed;
    }
    status = Status::Error(StatusCode::WriteFailed);
    if (!FillFile(fd, target, content, calls)) {
        calls.close(fd);
        return Outcome::Failed;
    }
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);

    // A new target is named in one step; if it has appeared meanwhile, it is replaced
    // like any other.
    if (!target.exists) {
        if (calls.linkat(AT_FDCWD, self, AT_FDCWD, target.path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            if (calls.close(fd) != 0) {
                calls.unlink(target.path.c_str());
                return Outcome::Failed;
            }
            SyncFolder(target.folder, calls);
            return Outcome::Saved;
        }
        if (errno == ENOENT || errno == EPERM || errno == EOPNOTSUPP) {
            calls.close(fd);  // no /proc, or naming not allowed: nothing was written
            return Outcome::Unsupported;
        }
        if (errno != EEXIST) {
            calls.close(fd);
            return Outcome::Failed;
        }
    }

    // From the temporary name's creation to its rename or removal.
    {
        TempNames names(target.folder, NameOf(target.path));
        SignalsHeld held;
        std::string temp;
        int linked = -1;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            temp = names.Next();
            linked = calls.linkat(AT_FDCWD, self, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW);
            if (linked == 0 || errno != EEXIST) break;
        }
        if (linked != 0) {
            const bool unsupported = errno == ENOENT || errno == EPERM || errno == EOPNOTSUPP;
            calls.close(fd);
            return unsupported ? Outcome::Unsupported : Outcome::Failed;
        }
        const bool closed = calls.close(fd) == 0;
        if (!closed || calls.rename(temp.c_str(), target.path.c_str()) != 0) {
            calls.unlink(temp.c_str());
            return Outcome::Failed;
        }
    }
    SyncFolder(target.folder, calls);
    return Outcome::Saved;
}

// The save through a file with a temporary name, for file systems without unnamed files.
Status SaveNamed(const Target& target, const std::string& content, const FileSystemCalls& calls)
{
    TempNames names(target.folder, NameOf(target.path));
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temp = names.Next();
        fd = calls.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return Status::Error(StatusCode::OpenFailed);

    // A new file gets the permissions that creating it directly would have given
    // (0666 less the umask, as open applied); a replaced one keeps its own.
    bool ok = FillFile(fd, target, content, calls);
    ok = calls.close(fd) == 0 && ok;
    ok = ok && calls.rename(temp.c_str(), target.path.c_str()) == 0;
    if (!ok) {
        calls.unlink(temp.c_str());
        return Status::Error(StatusCode::WriteFailed);
    }
    SyncFolder(target.folder, calls);
    return Status::Ok();
}

int SystemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

}  // namespace

const FileSystemCalls& SystemCalls()
{
    static const FileSystemCalls calls{SystemOpen, ::write,  ::fdatasync, ::fsync,
                                       ::close,    ::linkat, ::rename,    ::unlink};
    return calls;
}

Status ReplaceFile(const std::string& path, const std::string& content,
                   const FileSystemCalls& calls)
{
    if (path.empty()) return Status::Error(StatusCode::OpenFailed);
    Target target;
    target.path = ResolveLinks(path);
    target.folder = FolderOf(target.path);

    // Only a missing file is created anew. Any other failure to look at the target (a
    // loop of links, a folder on the way that cannot be searched) refuses the save:
    // taking it for a missing file would put a new file in place of the links.
    target.exists = lstat(target.path.c_str(), &target.old) == 0;
    if (!target.exists && errno != ENOENT) return Status::Error(StatusCode::OpenFailed);
    if (target.exists && (!S_ISREG(target.old.st_mode) || access(target.path.c_str(), W_OK) != 0)) {
        return Status::Error(StatusCode::OpenFailed);
    }

    Status status;
    switch (SaveUnnamed(target, content, calls, status)) {
    case Outcome::Saved:
        return Status::Ok();
    case Outcome::Failed:
        return status;
    case Outcome::Unsupported:
        break;
    }
    return SaveNamed(target, content, calls);
}
