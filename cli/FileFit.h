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

// The step of a data file's job that failed, and the file it failed on.
enum class FailureStep {
    ReadData,     // the data file: not opened, not read, or refused
    Fit,          // the fit: its limit, a divergence, data the method cannot fit
    WriteResult,  // the result file
    WriteGraph,   // the graph's SVG file
};

struct FileFailure {
    FailureStep step = FailureStep::ReadData;
    Status status;
    std::string path;  // the data file, the result file or the graph
};

struct FileFit {
    RunRecord record;
    // What went wrong, in the order it happened: the refusal of the file, the fit's
    // failure, a graph or result file that could not be written.
    std::vector<FileFailure> failures;
    int exitCode = kExitFitted;
};

// A name as a message shows it: control characters (a carriage return would hide what
// came before it on a terminal) written as \r, \n, \t or \xHH, and a backslash as \\.
std::string ShownName(const std::string& path);

// The text of a failure, for standard error: the file's name and what failed, in the
// system's own words, on one line when `oneLine` (a batch), else as the window shows a
// fit's message (its hint on a line of its own). A fit's failure names no file: the run
// has one, or the batch names it before.
std::string FailureText(const FileFailure& failure, bool oneLine);

// The text of an output's failure without its path: what the record says.
std::string OutputFailureText(const FileFailure& failure);

// The text of a report that could not be written to `path` ("-": standard output).
std::string ReportFailureText(const std::string& path, const Status& status);

// What is said when the progress texts could not be written to standard output.
constexpr const char* kStandardOutputFailedText = "標準出力: 書き込めませんでした";

// Fits the file at `path` with the options' settings and writes `outputs`. `progress`
// (may be empty) receives the progress text of every iteration as it happens.
FileFit FitFile(const std::string& path, const FitOptions& options, const FileOutputs& outputs,
                FitWorker& worker, const FitProgress& progress);
