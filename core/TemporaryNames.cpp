#include "TemporaryNames.h"

#include "FileReplacer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kPrefix = ".kurvalin-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kHostDigits = 16;
constexpr std::size_t kPidDigits = 10;  // the largest pid_t, 2^31 - 1, has 10
constexpr std::size_t kRandomDigits = 12;
constexpr std::uint64_t kRandomMask = (std::uint64_t{1} << (4 * kRandomDigits)) - 1;

static_assert(kPrefix.size() + kHostDigits + 1 + kPidDigits + 1 + kRandomDigits + kSuffix.size() ==
                  kTemporaryNameLength,
              "the length the header promises");

// FNV-1a, 64 bits (Fowler, Noll & Vo): any stable hash will do, the host is not a secret.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t Fnv1a(std::uint64_t hash, const void* data, std::size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= kFnvPrime;
    }
    return hash;
}

// The value of lowercase hex digits, or nothing: uppercase ones are not of the form.
std::optional<std::uint64_t> Hex(std::string_view digits)
{
    std::uint64_t value = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// The value of decimal digits, or nothing: no sign, no space.
std::optional<std::uint64_t> Decimal(std::string_view digits)
{
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// Whether the process `pid` of this host has ended. A process that runs but belongs to
// another user (EPERM) runs all the same.
bool HasEnded(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

HostIdentity ThisHost()
{
    // Longer than any host name Linux allows (64 bytes), so that a name is never cut.
    char host[256] = {};
    const bool named = gethostname(host, sizeof host - 1) == 0 && host[0] != '\0';
    std::uint64_t hash = Fnv1a(kFnvOffset, host, std::strlen(host) + 1);

    // The namespace's inode number alone: it is the same after a restart for the host's
    // own namespace, so that a restarted host sweeps what it left before.
    struct stat ns;
    const bool inNamespace = stat("/proc/self/ns/pid", &ns) == 0;
    if (inNamespace) {
        const std::uint64_t inode = ns.st_ino;
        hash = Fnv1a(hash, &inode, sizeof inode);
    }
    return HostIdentity{hash, named && inNamespace};
}

std::string FormatTemporaryName(const TemporaryName& name)
{
    char text[64];  // room for a pid of any sign; a pid of 1 or more gives the form's length
    std::snprintf(text, sizeof text, ".kurvalin-%016llx-%010d-%012llx.tmp",
                  static_cast<unsigned long long>(name.host), static_cast<int>(name.pid),
                  static_cast<unsigned long long>(name.random & kRandomMask));
    return text;
}

std::optional<TemporaryName> ParseTemporaryName(const std::string& text)
{
    const std::string_view name(text);
    if (name.size() != kTemporaryNameLength || name.substr(0, kPrefix.size()) != kPrefix ||
        name.substr(name.size() - kSuffix.size()) != kSuffix) {
        return std::nullopt;
    }
    std::size_t at = kPrefix.size();
    const std::optional<std::uint64_t> host = Hex(name.substr(at, kHostDigits));
    at += kHostDigits;
    if (name[at++] != '-') return std::nullopt;
    const std::optional<std::uint64_t> pid = Decimal(name.substr(at, kPidDigits));
    at += kPidDigits;
    if (name[at++] != '-') return std::nullopt;
    const std::optional<std::uint64_t> random = Hex(name.substr(at, kRandomDigits));

    // kill() takes 0 and negative numbers for process groups: such a number is no owner.
    if (!host || !pid || !random || *pid == 0 ||
        *pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) {
        return std::nullopt;
    }
    return TemporaryName{*host, static_cast<pid_t>(*pid), *random};
}

void LeftoverSweeper::SweepOnce(const std::string& folder, const FileSystemCalls& calls)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_swept.insert(folder).second) return;
    }
    Sweep(folder, calls);
}

void LeftoverSweeper::Sweep(const std::string& folder, const FileSystemCalls& calls) const
{
    if (!m_host.certain || calls.opendir == nullptr || calls.unlinkat == nullptr) return;
    DIR* dir = calls.opendir(folder.c_str());
    if (dir == nullptr) return;
    const int fd = dirfd(dir);
    // Names are looked at through the folder's descriptor, so that each check and the
    // removal concern the same folder even if its path changes meanwhile; an error of
    // readdir ends the sweep like the end of the folder.
    while (const dirent* entry = readdir(dir)) {
        const std::optional<TemporaryName> name = ParseTemporaryName(entry->d_name);
        if (!name || name->host != m_host.hash || !HasEnded(name->pid)) continue;
        struct stat st;
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        calls.unlinkat(fd, entry->d_name, 0);
    }
    closedir(dir);
}

LeftoverSweeper& ProcessLeftoverSweeper()
{
    // Never destroyed: a save on a thread that still runs while the process exits must not
    // find it gone.
    static LeftoverSweeper* const sweeper = new LeftoverSweeper();
    return *sweeper;
}
