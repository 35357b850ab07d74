// The data files of a run, one at a time: first those named on the command line, then
// the lines of the list that --files-from names ("-": standard input).
//
// The list is read as it is used, a line at a time, so a list of any length takes the
// same memory and a pipe (find … | kurvalin-fit --files-from -) starts the fits at
// once. A line is a name exactly as written, up to its line end (a line feed, or a
// carriage return and a line feed); empty lines are skipped. The number of names is
// known at once when the list is a regular file (it is counted first), until more names
// come than were counted (a list that grows while it is read); from a pipe, and then, it
// is known when the list ends.
#pragma once

#include "Status.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class FileList {
public:
    // The names given on the command line; the list, if any, is opened by Open.
    explicit FileList(std::vector<std::string> paths);
    ~FileList();
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;

    // Opens the list at `listPath` ("-": standard input). OpenFailed when it cannot be
    // opened, or read to count its lines. A list in a regular file is read through at
    // once, and `visit` (when given) sees each of its names then, in order.
    Status Open(const std::string& listPath,
                const std::function<void(const std::string&)>& visit = {});

    // The next name; false at the end, or when reading the list failed (see status()).
    bool Next(std::string& path);

    // OpenFailed once reading the list has failed; the names before it were given.
    Status status() const { return m_status; }

    // How many names there are, when known.
    std::optional<long long> Total() const { return m_total; }

private:
    std::vector<std::string> m_paths;
    std::size_t m_nextPath = 0;
    std::FILE* m_list = nullptr;
    bool m_ownsList = false;
    char* m_line = nullptr;  // getline's buffer, kept from line to line
    std::size_t m_lineCapacity = 0;
    long long m_given = 0;
    std::optional<long long> m_total;
    Status m_status;
};
