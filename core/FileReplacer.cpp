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

// Temporary names beside the target, of the form TemporaryNames.h gives: they do not
// grow with the target's name, and the sweep can tell whose they are.
class TempNames {
public:
    TempNames(const std::string& folder, std::uint64_t host)
        : m_prefix(folder + "/"),
          m_host(host),
          m_random((static_cast<std::uint64_t>(std::random_device()()) << 32) ^
                   std::random_device()())
    {
    }
    // The pid is asked each time: a child forked after the first save is another owner.
    std::string Next() { return m_prefix + FormatTemporaryName({m_host, getpid(), m_random()}); }

private:
    std::string m_prefix;
    std::uint64_t m_host;
    std::mt19937_64 m_random;
};

constexpr int kNameAttempts = 100;

// Holds every signal that can be held, from construction to destruction: a kill that
// comes meanwhile takes effect after, when no temporary name is left. Only the calling
// thread's mask changes, and it gets back exactly the mask it had, so that signals its
// process blocks for good stay blocked.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        m_held = pthread_sigmask(SIG_BLOCK, &all, &m_saved) == 0;
    }
    ~SignalsHeld()
    {
        if (m_held) pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t m_saved;
    bool m_held = false;  // m_saved holds the mask found
};

int SystemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

}  // namespace

const FileSystemCalls& SystemCalls()
{
    static const FileSystemCalls calls{SystemOpen, ::write,  ::fdatasync, ::fsync,   ::close,
                                       ::linkat,   ::rename, ::unlink,    ::opendir, ::unlinkat};
    return calls;
}

FileReplacement::~FileReplacement()
{
    if (m_fd >= 0) m_calls.close(m_fd);
    if (!m_temp.empty()) m_calls.unlink(m_temp.c_str());
}

Status FileReplacement::Open(const std::string& path)
{
    if (path.empty() || m_fd >= 0) return Status::Error(StatusCode::OpenFailed);
    m_path = ResolveLinks(path);
    m_folder = FolderOf(m_path);

    // Only a missing file is created anew. Any other failure to look at the target (a
    // loop of links, a folder on the way that cannot be searched) refuses the save:
    // taking it for a missing file would put a new file in place of the links.
    struct stat old;
    m_exists = lstat(m_path.c_str(), &old) == 0;
    if (!m_exists && errno != ENOENT) return Status::Error(StatusCode::OpenFailed);
    if (m_exists && (!S_ISREG(old.st_mode) || access(m_path.c_str(), W_OK) != 0)) {
        return Status::Error(StatusCode::OpenFailed);
    }
    if (m_exists) {
        m_oldOwner = old.st_uid;
        m_oldGroup = old.st_gid;
        m_oldMode = old.st_mode & 07777;
    }

    // Readable as well, so that its content can still go to a named file should the
    // system refuse to name it.
    m_fd = m_calls.open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return Status::Error(StatusCode::OpenFailed);
        }
        const Status opened = OpenNamed();
        if (!opened.ok()) return opened;
    } else {
        m_unnamed = true;
        PrepareFile();
    }
    // Only now: a folder that cannot take a new file is not read.
    m_sweeper.SweepOnce(m_folder, m_calls);
    return Status::Ok();
}

// A file with a temporary name beside the target, for file systems without unnamed files.
Status FileReplacement::OpenNamed()
{
    TempNames names(m_folder, m_sweeper.Host().hash);
    std::string temp;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temp = names.Next();
        m_fd = m_calls.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0 || errno != EEXIST) break;
    }
    if (m_fd < 0) return Status::Error(StatusCode::OpenFailed);
    m_temp = temp;
    m_unnamed = false;
    PrepareFile();
    return Status::Ok();
}

// A new file has the permissions that creating it directly would have given (0666 less
// the umask, as open applied); a replaced one gets the old one's owner, group and
// permissions. Where the system allows: root may give the file to anyone, others only to
// a group of their own. The owner goes first, since a change of owner clears the set-id
// bits that the permissions then restore.
void FileReplacement::PrepareFile()
{
    if (!m_exists) return;
    if (fchown(m_fd, m_oldOwner, m_oldGroup) != 0) {
        (void)!fchown(m_fd, static_cast<uid_t>(-1), m_oldGroup);
    }
    if (fchmod(m_fd, m_oldMode) != 0) m_failed = true;
}

void FileReplacement::Write(const char* data, std::size_t size)
{
    if (m_fd < 0 || m_failed) return;
    while (size > 0) {
        const ssize_t n = m_calls.write(m_fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_failed = true;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

Status FileReplacement::Commit()
{
    if (m_fd < 0) return Status::Error(StatusCode::WriteFailed);
    if (!m_unnamed) return CommitNamed();
    if (m_failed || m_calls.fdatasync(m_fd) != 0) {
        m_calls.close(m_fd);
        m_fd = -1;
        return Status::Error(StatusCode::WriteFailed);
    }
    switch (NameUnnamed()) {
    case Naming::Done:
        SyncFolder();
        return Status::Ok();
    case Naming::Failed:
        return Status::Error(StatusCode::WriteFailed);
    case Naming::Unsupported:
        break;
    }
    // No /proc, or naming not allowed: the content goes to a file with a name instead.
    const int unnamed = m_fd;
    m_fd = -1;
    const Status opened = OpenNamed();
    if (!opened.ok()) {
        m_calls.close(unnamed);
        return opened;
    }
    if (!CopyFrom(unnamed)) m_failed = true;
    m_calls.close(unnamed);
    return CommitNamed();
}

// Gives the unnamed file the target's name. Unsupported when the system cannot name it;
// the file is still open then, and nothing is left behind.
FileReplacement::Naming FileReplacement::NameUnnamed()
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_fd);
    const auto closeFile = [this] {
        const bool closed = m_calls.close(m_fd) == 0;
        m_fd = -1;
        return closed;
    };
    const auto notNamed = [&] {
        if (errno == ENOENT || errno == EPERM || errno == EOPNOTSUPP) return Naming::Unsupported;
        closeFile();
        return Naming::Failed;
    };

    // A new target is named in one step; if it has appeared meanwhile, it is replaced
    // like any other.
    if (!m_exists) {
        if (m_calls.linkat(AT_FDCWD, self, AT_FDCWD, m_path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            if (!closeFile()) {
                m_calls.unlink(m_path.c_str());
                return Naming::Failed;
            }
            return Naming::Done;
        }
        if (errno != EEXIST) return notNamed();
    }

    // From the temporary name's creation to its rename or removal.
    TempNames names(m_folder, m_sweeper.Host().hash);
    SignalsHeld held;
    std::string temp;
    int linked = -1;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temp = names.Next();
        linked = m_calls.linkat(AT_FDCWD, self, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW);
        if (linked == 0 || errno != EEXIST) break;
    }
    if (linked != 0) return notNamed();
    if (!closeFile() || m_calls.rename(temp.c_str(), m_path.c_str()) != 0) {
        m_calls.unlink(temp.c_str());
        return Naming::Failed;
    }
    return Naming::Done;
}

// Copies what was written to the unnamed file `from` into the named one.
bool FileReplacement::CopyFrom(int from)
{
    char buffer[64 * 1024];
    for (off_t offset = 0;;) {
        const ssize_t n = pread(from, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        Write(buffer, static_cast<std::size_t>(n));
        if (m_failed) return false;
        offset += n;
    }
}

Status FileReplacement::CommitNamed()
{
    bool ok = !m_failed && m_calls.fdatasync(m_fd) == 0;
    ok = m_calls.close(m_fd) == 0 && ok;
    m_fd = -1;
    ok = ok && m_calls.rename(m_temp.c_str(), m_path.c_str()) == 0;
    if (!ok) {
        m_calls.unlink(m_temp.c_str());
        m_temp.clear();
        return Status::Error(StatusCode::WriteFailed);
    }
    m_temp.clear();
    SyncFolder();
    return Status::Ok();
}

// Flushes the folder, so that the new name is on disk too. A folder that cannot be
// flushed changes nothing of the outcome: the new file is in place.
void FileReplacement::SyncFolder()
{
    const int fd = m_calls.open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    m_calls.fsync(fd);
    m_calls.close(fd);
}

Status ReplaceFile(const std::string& path, const std::string& content,
                   const FileSystemCalls& calls)
{
    return ReplaceFile(path, content, calls, ProcessLeftoverSweeper());
}

Status ReplaceFile(const std::string& path, const std::string& content,
                   const FileSystemCalls& calls, LeftoverSweeper& sweeper)
{
    FileReplacement replacement(calls, sweeper);
    const Status opened = replacement.Open(path);
    if (!opened.ok()) return opened;
    replacement.Write(content.data(), content.size());
    return replacement.Commit();
}
