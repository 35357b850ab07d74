// The temporary names that saves give their new files, and the sweep that removes those
// left by saves that were cut short.
//
// A save that replaces a file names its new file for a moment beside the target (for the
// whole save, on a file system without unnamed files; see FileReplacer.h). A process killed
// then (by SIGKILL, which cannot be held off, or by any signal during a save that writes a
// named file) leaves the name behind. So each name says whose it is:
//
//     .kurvalin-<host>-<pid>-<random>.tmp
//
// <host> 16 lowercase hex digits naming the host and its process namespace (the processes
// that kill() can see), <pid> the saving process in 10 decimal digits, <random> 12 lowercase
// hex digits. Every name is 54 bytes long, whatever the target's name.
//
// A sweep removes from a folder the regular files whose names are exactly of this form, of
// this host, and whose process no longer runs (kill(pid, 0) fails with ESRCH). It never
// follows a link, never removes anything else, and a sweep that fails changes nothing but
// the files it has already removed. A folder shared over the network with other machines is
// safe: a name of another host is never taken for a dead process's. Where the host cannot
// be told apart from others with certainty, nothing is swept.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_set>

struct FileSystemCalls;

// Who writes under a temporary name: the hash of the host's name and of its process
// namespace. `certain` is false when either could not be read, so that processes of two
// hosts or namespaces might share the hash; such a host writes names but sweeps none.
struct HostIdentity {
    std::uint64_t hash = 0;
    bool certain = false;
};

// Reads this host's identity from the system (gethostname and /proc/self/ns/pid).
HostIdentity ThisHost();

struct TemporaryName {
    std::uint64_t host = 0;
    pid_t pid = 0;
    std::uint64_t random = 0;  // the low 48 bits are kept
};

constexpr std::size_t kTemporaryNameLength = 54;

std::string FormatTemporaryName(const TemporaryName& name);
// The parts of a name of exactly the form above with a pid of 1 or more; nothing for any
// other name.
std::optional<TemporaryName> ParseTemporaryName(const std::string& name);

// Sweeps each folder it is asked about once: a batch writes thousands of files into one
// folder, and reading the folder at every save would make the batch quadratic. Safe to use
// from several threads at once. A folder is known by the path the saves name it by; two
// paths to one folder sweep it twice, which costs a read and nothing else.
class LeftoverSweeper {
public:
    explicit LeftoverSweeper(const HostIdentity& host = ThisHost()) : m_host(host) {}
    LeftoverSweeper(const LeftoverSweeper&) = delete;
    LeftoverSweeper& operator=(const LeftoverSweeper&) = delete;

    const HostIdentity& Host() const { return m_host; }

    // Sweeps `folder` (through `calls`: opendir to read it, unlinkat to remove) the first
    // time it is named; afterwards returns at once. Another thread that names the folder
    // while it is swept does not wait for the sweep.
    void SweepOnce(const std::string& folder, const FileSystemCalls& calls);

private:
    void Sweep(const std::string& folder, const FileSystemCalls& calls) const;

    const HostIdentity m_host;
    std::mutex m_mutex;                       // guards m_swept
    std::unordered_set<std::string> m_swept;  // folders swept or being swept
};

// The sweeper that FileReplacement uses unless given another. It is one object for the
// whole process because that is what it promises: each folder read at most once per
// process, however many windows, batches and threads save into it.
LeftoverSweeper& ProcessLeftoverSweeper();
