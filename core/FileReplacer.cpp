#include "FileReplacer.h"

#include <cerrno>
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

// Creates a new file with a unique name in `folder`; the name goes to `tempPath`.
int CreateUniqueFile(const std::string& folder, const std::string& name, std::string& tempPath)
{
    std::random_device device;
    std::mt19937_64 random(
        (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        tempPath = folder + "/." + name + "." + suffix + ".tmp";
        int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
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

Status ReplaceFile(const std::string& path, const std::string& content)
{
    if (path.empty()) return Status::Error(StatusCode::OpenFailed);
    const std::string target = ResolveLinks(path);

    // Only a missing file is created anew. Any other failure to look at the target (a
    // loop of links, a folder on the way that cannot be searched) refuses the save:
    // taking it for a missing file would put a new file in place of the links.
    struct stat existing;
    const bool exists = lstat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) return Status::Error(StatusCode::OpenFailed);
    if (exists && (!S_ISREG(existing.st_mode) || access(target.c_str(), W_OK) != 0)) {
        return Status::Error(StatusCode::OpenFailed);
    }

    std::string tempPath;
    int fd = CreateUniqueFile(FolderOf(target), NameOf(target), tempPath);
    if (fd < 0) return Status::Error(StatusCode::OpenFailed);

    // A new file gets the permissions that creating it directly would have given
    // (0666 less the umask, as open applied); a replaced one keeps its own.
    bool ok = !exists || fchmod(fd, existing.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, content);
    ok = ok && fdatasync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(tempPath.c_str());
        return Status::Error(StatusCode::WriteFailed);
    }
    return Status::Ok();
}
