#include "ReplacingWriter.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kWriteSize = 64 * 1024;

// Follows a chain of symbolic links to the file that is to be replaced; a dangling link
// names the file that is created.
std::string ResolveLinks(std::string path)
{
    for (int hop = 0; hop < 40; ++hop) {
        char target[4096];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0) break;
        target[n] = '\0';
        if (target[0] == '/') {
            path = target;
        } else {
            const std::string::size_type slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                   target;
        }
    }
    return path;
}

bool WriteAll(int fd, const char* p, std::size_t left)
{
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ReplacingWriter::~ReplacingWriter()
{
    if (m_fd >= 0 && !m_toStdout) {
        close(m_fd);
        unlink(m_tempPath.c_str());
    }
}

Status ReplacingWriter::Open(const std::string& path)
{
    if (path == "-") {
        m_toStdout = true;
        m_fd = STDOUT_FILENO;
        return Status::Ok();
    }
    if (path.empty()) return Status::Error(StatusCode::OpenFailed);
    m_target = ResolveLinks(path);

    // Only a missing file is created anew; anything but a writable regular file in the
    // way refuses the report, as ReplaceFile refuses a save.
    struct stat existing;
    const bool exists = lstat(m_target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) return Status::Error(StatusCode::OpenFailed);
    if (exists && (!S_ISREG(existing.st_mode) || access(m_target.c_str(), W_OK) != 0)) {
        return Status::Error(StatusCode::OpenFailed);
    }
    m_keepMode = exists;
    m_mode = exists ? existing.st_mode & 07777 : 0;

    const std::string::size_type slash = m_target.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : m_target.substr(0, slash);
    const std::string name = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    // Created as open creates a file (0666 less the umask, applied by the system, so no
    // thread ever changes the umask), under a random name that no other file has.
    std::random_device device;
    std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) ^
                           static_cast<std::uint64_t>(getpid()));
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        m_tempPath = folder + "/." + name + "." + suffix + ".tmp";
        m_fd = open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) return Status::Error(StatusCode::OpenFailed);
    if (m_keepMode && fchmod(m_fd, m_mode) != 0) m_failed = true;
    return Status::Ok();
}

void ReplacingWriter::Flush()
{
    if (!m_failed && !m_buffer.empty() && !WriteAll(m_fd, m_buffer.data(), m_buffer.size())) {
        m_failed = true;
    }
    m_buffer.clear();
}

void ReplacingWriter::Write(const std::string& text)
{
    if (m_fd < 0) return;
    m_buffer += text;
    // Standard output gets each piece at once: a reader at the other end of a pipe sees
    // every record as soon as it is written.
    if (m_toStdout || m_buffer.size() >= kWriteSize) Flush();
}

Status ReplacingWriter::Commit()
{
    if (m_fd < 0) return Status::Error(StatusCode::WriteFailed);
    Flush();
    if (m_toStdout) {
        m_fd = -1;
        return m_failed ? Status::Error(StatusCode::WriteFailed) : Status::Ok();
    }
    bool ok = !m_failed && fdatasync(m_fd) == 0;
    ok = close(m_fd) == 0 && ok;
    m_fd = -1;
    ok = ok && rename(m_tempPath.c_str(), m_target.c_str()) == 0;
    if (!ok) {
        unlink(m_tempPath.c_str());
        return Status::Error(StatusCode::WriteFailed);
    }
    return Status::Ok();
}
