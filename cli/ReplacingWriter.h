// A file written in pieces that replaces its target only when it is complete: the
// batch's report, which grows by one record per data file and is never held whole in
// memory.
//
// The promise is ReplaceFile's (FileReplacer.h): the pieces go to a new file with a
// unique name in the target's folder, which replaces the target only after every
// write, the flush to disk and the close have succeeded; a replaced file keeps its
// permissions; a symbolic link has the file it points to replaced. Until Commit the
// old file stays as it was; a writer abandoned or failed leaves no temporary file.
// Standard output ("-") is written directly instead, piece by piece.
#pragma once

#include "Status.h"

#include <string>

class ReplacingWriter {
public:
    ReplacingWriter() = default;
    ~ReplacingWriter();  // removes the temporary file unless committed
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

    int m_fd = -1;
    bool m_toStdout = false;
    bool m_failed = false;
    bool m_keepMode = false;
    unsigned m_mode = 0;
    std::string m_target;
    std::string m_tempPath;
    std::string m_buffer;  // pieces gathered into writes of some 64 KB
};
