// kurvalin-fit on many files: every data file of the command line and of the list
// fitted on its own with the same options, on several threads, with everything written
// in the order of the input.
//
// For each file, in input order: its failures on standard error ("kurvalin-fit: FILE:
// message"), its record in the report (JSON Lines: one object a line; TSV: one header
// line, then one row a file), its result file in --output-dir and its graph in
// --plot-dir under the names OutputNames gives. The progress texts are not printed; a
// progress bar is drawn on standard error when it is a terminal. What is written does
// not depend on the number of threads or their timing. A file that cannot be read or
// fitted never stops the others. Memory does not grow with the number of files (but for
// the names taken, OutputNames.h): one workspace per thread and a bounded window of
// finished records waiting for their turn.
#pragma once

#include "CommandLine.h"

// Makes the folders --output-dir and --plot-dir name (with their parents) when they do
// not exist yet, for a single run as for a batch; false, after saying why on standard
// error, when one cannot be made.
bool MakeOutputFolders(const FitOptions& options);

// The threads to use when -j is not given: one per core this process may run on.
int DefaultJobs();

// Runs the batch and returns the exit status: the worst of the files' (0 fitted, 1 a
// fit reached its limit or diverged, 2 a file refused, unreadable or not written), and
// 2 when the list, an output folder or the report failed.
int RunBatch(const FitOptions& options);
