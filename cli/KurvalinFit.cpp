// kurvalin-fit: the window's job without the window. Loads one data file (counting raw
// samples into bins), fits the model from the given initial values or from a start
// estimated from the data, prints the progress text of every iteration and, after a
// successful fit, writes the result file. On request it also writes the graph of the
// last state as an SVG file and a report of the run (JSON or TSV) for scripts.
// Several data files, or a list of them, are a batch (BatchRun.h): each file fitted on
// its own, on several threads, one report record a file.
//
// Standard output carries the progress texts and nothing else (or the report, when it
// is sent there); failures go to standard error in the system's own words. Exit status:
// 0 fitted (and saved), 1 the fit reached its limit or diverged, 2 bad options or a
// file that could not be read, was refused, or could not be written; for a batch, the
// worst of its files.

#include "BatchRun.h"
#include "CommandLine.h"
#include "FileFit.h"
#include "FileReplacer.h"
#include "KurvalinVersion.h"
#include "Messages.h"
#include "OutputGuard.h"
#include "OutputNames.h"
#include "RunReport.h"
#include "StandardStreams.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Complain(const std::string& text)
{
    const std::string line = "kurvalin-fit: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void WriteOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The report of the run, to its file (replaced safely) or to standard output.
Status WriteReport(const RunRecord& record, const FitOptions& options, StandardOutput& out)
{
    const std::string text = options.reportFormat == FitOptions::ReportFormat::Tsv
                                 ? ReportTsvHeader() + ReportTsvRow(record)
                                 : ReportJson(record, 2);
    if (options.reportPath != "-") return ReplaceFile(options.reportPath, text);
    out.Write(text);
    return Status::Ok();
}

// One file, with its progress texts on standard output.
int RunSingle(const FitOptions& options)
{
    const std::string& path = options.dataPaths.front();
    FileOutputs outputs{options.outputPath, options.plotPath};
    if (!MakeOutputFolders(options)) return kExitTrouble;
    OutputNames names;
    std::string stem;
    if (!options.outputDir.empty() || !options.plotDir.empty()) {
        stem = names.Next(path);
        if (!options.outputDir.empty()) {
            outputs.resultPath = JoinPath(options.outputDir, stem + ".result.txt");
        }
        if (!options.plotDir.empty()) outputs.plotPath = JoinPath(options.plotDir, stem + ".svg");
    }
    // No output may overwrite the data file or another output: refused before anything
    // is read or written.
    OutputGuard guard(options);
    std::string clash = guard.CheckFixed();
    if (clash.empty()) clash = guard.CheckFile(path, stem, names);
    if (!clash.empty()) {
        Complain(clash);
        return kExitTrouble;
    }

    // Standard output carries the progress texts, unless the report goes there.
    const bool showProgress = options.reportPath != "-";
    StandardOutput out;
    std::string last;
    FitWorker worker;
    FileFit fit = FitFile(path, options, outputs, worker, [&](const std::string& text) {
        if (options.quiet) {
            last = text;
        } else if (showProgress) {
            out.Write(text);
        }
    });
    if (options.quiet && showProgress && !last.empty()) out.Write(last);
    for (const FileFailure& failure : fit.failures) Complain(FailureText(failure, false));

    int exitCode = fit.exitCode;
    if (!options.reportPath.empty()) {
        Status reported = WriteReport(fit.record, options, out);
        if (!reported.ok()) {
            Complain(ReportFailureText(options.reportPath, reported));
            exitCode = kExitTrouble;
        }
    }
    // Whatever went to standard output is the run's output too: lost, the run failed.
    if (!out.Finish()) {
        Complain(options.reportPath == "-"
                     ? ReportFailureText("-", Status::Error(StatusCode::WriteFailed))
                     : std::string(kStandardOutputFailedText));
        exitCode = kExitTrouble;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv)
{
    GuardStandardStreams();
    FitOptions options;
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "kurvalin-fit: %s\n使い方は kurvalin-fit --help で表示されます。\n",
                     error.c_str());
        return kExitTrouble;
    }
    if (options.help) {
        WriteOut(UsageText());
        return kExitFitted;
    }
    if (options.version) {
        WriteOut(std::string("kurvalin-fit ") + kVersionText + "\n");
        return kExitFitted;
    }
    return options.IsBatch() ? RunBatch(options) : RunSingle(options);
}
