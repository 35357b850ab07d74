// The batch's report, which grows by one record per data file and is never held whole
// in memory: pieces gathered into large writes of a FileReplacement (FileReplacer.h),
// which replaces the target only when the report is complete. Standard output ("-") is
// written directly instead, piece by piece.
#pragma once

#include "FileReplacer.h"
#include "Status.h"

#include <string>

class ReplacingWriter {
public:
    ReplacingWriter() = default;
    ReplacingWriter(const ReplacingWriter&) = delete;
    ReplacingWriter& operator=(const ReplacingWriter&) = delete;

    // Starts the file at `path`; OpenFailed as ReplaceFile fails to open.
    Status Open(const std::string& path);
    // Appends; the first failure is kept and returned by Commit.
    void Write(const std::string& text);
    // Puts the file in place; WriteFailed when a write, the flush, the close or the
    // rename failed.
    Status Commit();

private:
    void Flush();

    bool m_open = false;
    bool m_toStdout = false;
    bool m_stdoutFailed = false;
    FileReplacement m_file;
    std::string m_buffer;  // pieces gathered into writes of some 64 KB
};
