// One data file's whole job, as kurvalin-fit does it for every file: load it, take the
// start (given or estimated), fit, and write what was asked for, the graph and the
// result file, into a RunRecord and a list of the failures met on the way.
//
// A single run and a batch both go through FitFile, so a file fitted in a batch gives
// the same record, the same result file and the same graph, bit for bit, as the same
// file fitted alone. FitFile writes only the files it is told to and the worker it is
// given: threads that each own a FitWorker can fit files in parallel.
#pragma once

#include "CommandLine.h"
#include "FitWorkspace.h"
#include "RunReport.h"
#include "SolveFit.h"
#include "Status.h"

#include <memory>
#include <string>
#include <vector>

// The working memory of one thread of fits, made once and used for file after file:
// the workspace (some 200 KB) and the fit's scratch space (its tables, the estimate's).
struct FitWorker {
    FitWorker();
    std::unique_ptr<FitWorkspace> workspace;
    FitScratch scratch;
};

// Where a file's outputs go; an empty path: not written.
struct FileOutputs {
    std::string resultPath;  // written only after a successful fit
    std::string plotPath;    // written whenever the file was loaded
};

// The exit statuses of kurvalin-fit, from best to worst.
constexpr int kExitFitted = 0;
constexpr int kExitNotFitted = 1;
constexpr int kExitTrouble = 2;

struct FileFit {
    RunRecord record;
    // What went wrong, in the order it happened: the refusal of the file, the fit's
    // failure, a graph or result file that could not be written.
    std::vector<Status> failures;
    int exitCode = kExitFitted;
};

// Fits the file at `path` with the options' settings and writes `outputs`. `progress`
// (may be empty) receives the progress text of every iteration as it happens.
FileFit FitFile(const std::string& path, const FitOptions& options, const FileOutputs& outputs,
                FitWorker& worker, const FitProgress& progress);
