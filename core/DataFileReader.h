// Loading a data file into the workspace.
//
// Two layouts: raw samples (every number one sample, counted into bins afterwards) and
// counted pairs (numbers taken two at a time as x and y; an odd last x gets y = 0).
//
// A load is all or nothing: the file is read into a scratch buffer and checked in full
// before anything of the workspace changes. A file that cannot be opened or read, holds
// text that is not a number, a number beyond the range of a double, more values than
// the limit, or no number at all, is refused and leaves the workspace as it was. The
// reader stops at the first such problem in file order.
//
// What may be read is the caller's to say. The window reads regular files only: a FIFO,
// a device or a folder is refused at once, without waiting on it. The command line also
// reads pipes, as Unix tools do: a FIFO or a pipe named by path (as the shell's
// <(command) gives it), and standard input for the path "-". It never reads a device.
#pragma once

#include "FitWorkspace.h"
#include "Status.h"

#include <string>

enum class FileAccess {
    RegularFilesOnly,  // anything else is OpenFailed, without blocking
    AllowPipes,        // also FIFOs and pipes (waiting for a FIFO's writer); "-" is stdin
};

// Reads raw samples from the file at `path`, sorts them and counts them into
// m_binCount bins (CountHistogram). On success m_rawPoints/m_rawCount hold the sorted
// samples (y = 0) and the bins are the points, with their ranges and axis settings. A
// bin count outside kMinBinCount … kMaxBinCount is CountFailed, and changes nothing.
Status ReadSampleFile(FitWorkspace& ws, const std::string& path,
                      FileAccess access = FileAccess::RegularFilesOnly);

// Reads (x, y) pairs from the file at `path`; at most kPointLimit pairs. On success the
// sorted pairs are both the raw entries and the points; the ranges span them and the
// axis settings equal the ranges.
Status ReadPairFile(FitWorkspace& ws, const std::string& path,
                    FileAccess access = FileAccess::RegularFilesOnly);

// Sorts entries 0 .. m_rawCount - 1 of m_rawPoints ascending by x with the selection
// sort whose order among equal x the pairs keep: at each position the first smallest
// entry from there on is exchanged into place.
void SortRawByX(FitWorkspace& ws);
