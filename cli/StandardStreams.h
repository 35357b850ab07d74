// The process's standard streams, made safe to write and to check.
//
// A program started with a standard stream closed (`kurvalin-fit … >&-`) would give that
// descriptor to the next file it opens, and its progress texts or its report would land
// in a data file or a result file. GuardStandardStreams, called first, puts /dev/null on
// any of the three that is closed and remembers that standard output was: whatever is
// then written there counts as lost, and the run says so and fails.
#pragma once

#include <string>

void GuardStandardStreams();

// Whether standard output was closed when the program started.
bool StandardOutputClosed();

// Standard output for the texts of one run: every write checked, and the stream flushed
// and closed at the end, so that a full device or a closed output is never taken for
// success.
class StandardOutput {
public:
    void Write(const std::string& text);
    // Flushes and closes standard output when anything was written to it; false when
    // anything written was lost.
    bool Finish();

private:
    bool m_used = false;
    bool m_failed = false;
};
