#include "BatchRun.h"

#include "BatchInterrupts.h"
#include "FileFit.h"
#include "FileList.h"
#include "Messages.h"
#include "OrderedWork.h"
#include "OutputGuard.h"
#include "OutputNames.h"
#include "ProgressBar.h"
#include "ReplacingWriter.h"
#include "RunReport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct BatchItem {
    std::string path;
    FileOutputs outputs;
};

// A file's fit and its line of the report, made by the thread that fitted it: the
// thread that writes the report in order only writes.
struct BatchResult {
    FileFit fit;
    std::string reportLine;
};

void Complain(const std::string& text)
{
    const std::string line = "kurvalin-fit: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// The folder is made (with its parents) when it does not exist yet.
bool MakeFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (std::filesystem::is_directory(folder, error)) return true;
    Complain(ShownName(folder) + ": フォルダーを作れませんでした");
    return false;
}

}  // namespace

bool MakeOutputFolders(const FitOptions& options)
{
    return (options.outputDir.empty() || MakeFolder(options.outputDir)) &&
           (options.plotDir.empty() || MakeFolder(options.plotDir));
}

int DefaultJobs()
{
    int cores = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMaxJobs);
}

int RunBatch(const FitOptions& options)
{
    // Each file's buffers (the numbers read, the sort's scratch) are freed and asked for
    // again at the next file. Freed memory stays with the process instead of going back
    // to the system after every file, which would fault it in, zeroed, again: that was
    // most of the system time of a batch. What is kept is what one file of each thread
    // needs, well below the bound.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Before any other thread: every thread of the batch holds the signals that stop it.
    BatchInterrupts interrupts;

    if (!MakeOutputFolders(options)) return kExitTrouble;
    const bool naming = !options.outputDir.empty() || !options.plotDir.empty();

    // No output may overwrite a data file or another output. The data files known before
    // the run (the command line's, and a list in a regular file, read through to count
    // it) are looked at now, with the stems they will get; a list from a pipe's as they
    // come.
    OutputGuard guard(options);
    std::string clash = guard.CheckFixed();
    OutputNames foreseen;
    const auto foresee = [&](const std::string& path) {
        if (clash.empty())
            clash = guard.CheckFile(path, naming ? foreseen.Next(path) : "", foreseen);
    };
    const bool guarding = guard.Guarding();
    if (guarding) {
        for (const std::string& path : options.dataPaths) foresee(path);
    }
    FileList list(options.dataPaths);
    if (!options.filesFrom.empty()) {
        const Status opened = list.Open(options.filesFrom,
                                        guarding ? std::function<void(const std::string&)>(foresee)
                                                 : std::function<void(const std::string&)>());
        if (!opened.ok()) {
            Complain(ShownName(options.filesFrom) + ": " + MessageText(opened));
            return kExitTrouble;
        }
    }
    if (!clash.empty()) {
        Complain(clash);
        return kExitTrouble;
    }
    // The names looked at already; those after them (a list from a pipe, or names added
    // to a list after it was counted) are looked at as they come.
    const long long foreseenCount = list.Total().value_or(
        static_cast<long long>(options.dataPaths.size()));
    long long taken = 0;

    const bool tsv = options.reportFormat == FitOptions::ReportFormat::Tsv;
    const bool reportToStdout = options.reportPath == "-";
    ReplacingWriter report;
    const bool reporting = !options.reportPath.empty();
    if (reporting) {
        const Status opened = report.Open(options.reportPath);
        if (!opened.ok()) {
            Complain(ReportFailureText(options.reportPath, opened));
            return kExitTrouble;
        }
        if (tsv) report.Write(ReportTsvHeader());
    }

    const int jobs = options.jobs > 0 ? options.jobs : DefaultJobs();
    // Each thread's working memory, made by the thread at its first file.
    std::vector<std::unique_ptr<FitWorker>> workers(static_cast<std::size_t>(jobs));
    OutputNames names;
    // The number of files as far as it is known (−1: not yet); read by the progress
    // bar while a thread reads the list.
    std::atomic<long long> total(list.Total().value_or(-1));
    long long done = 0;
    int exitCode = kExitFitted;
    ProgressBar bar(stderr, !options.noProgress && isatty(STDERR_FILENO) == 1);
    auto knownTotal = [&]() -> std::optional<long long> {
        const long long n = total.load();
        return n >= 0 ? std::optional<long long>(n) : std::nullopt;
    };

    const std::function<bool(BatchItem&)> next = [&](BatchItem& item) {
        // Interrupted: no more files; those under way finish.
        if (!clash.empty() || interrupts.Signal() != 0) return false;
        const bool more = list.Next(item.path);
        total = list.Total().value_or(-1);
        if (!more) return false;
        const std::string stem = naming ? names.Next(item.path) : std::string();
        if (guarding && ++taken > foreseenCount) {
            // A clash found now stops the run before anything of this file is written.
            clash = guard.CheckFile(item.path, stem, names);
            if (!clash.empty()) return false;
        }
        if (naming) {
            if (!options.outputDir.empty()) {
                item.outputs.resultPath = JoinPath(options.outputDir, stem + ".result.txt");
            }
            if (!options.plotDir.empty()) {
                item.outputs.plotPath = JoinPath(options.plotDir, stem + ".svg");
            }
        }
        return true;
    };
    const std::function<BatchResult(int, BatchItem&)> work = [&](int thread, BatchItem& item) {
        std::unique_ptr<FitWorker>& worker = workers[static_cast<std::size_t>(thread)];
        if (!worker) worker = std::make_unique<FitWorker>();
        BatchResult result{FitFile(item.path, options, item.outputs, *worker, FitProgress()), {}};
        if (reporting) {
            result.reportLine = tsv ? ReportTsvRow(result.fit.record)
                                    : ReportJson(result.fit.record, -1);
        }
        return result;
    };
    const std::function<void(BatchResult&)> deliver = [&](BatchResult& result) {
        const FileFit& fit = result.fit;
        ++done;
        exitCode = std::max(exitCode, fit.exitCode);
        if (!fit.failures.empty()) {
            bar.Clear();
            for (const FileFailure& failure : fit.failures) {
                // One line a failure, each naming its data file.
                Complain(failure.step == FailureStep::ReadData
                             ? FailureText(failure, true)
                             : ShownName(fit.record.file) + ": " + FailureText(failure, true));
            }
        }
        if (reporting) {
            // A record on the terminal never glues onto the bar.
            if (reportToStdout) bar.Clear();
            report.Write(result.reportLine);
        }
    };
    const std::function<void()> tick = [&] { bar.Update(done, knownTotal()); };

    // Enough finished records waiting to keep every thread busy while one file takes
    // much longer than the others; a few kilobytes each.
    const std::size_t window = 16 * static_cast<std::size_t>(jobs) + 16;
    RunInOrder<BatchItem, BatchResult>(jobs, window, next, work, deliver, tick);
    bar.Finish(done, knownTotal());

    if (!list.status().ok()) {
        Complain(ShownName(options.filesFrom) + ": " + MessageText(list.status()));
        exitCode = kExitTrouble;
    }
    if (!clash.empty()) {
        bar.Clear();
        Complain(clash);
        exitCode = kExitTrouble;
        // The report could be the data file that clashed: it is not written.
        return exitCode;
    }
    if (interrupts.Signal() != 0) {
        bar.Clear();
        Complain("中断しました（終えたファイル: " + std::to_string(done) + "）");
    }
    // The report of an interrupted batch holds every file finished, in input order.
    if (reporting) {
        const Status written = report.Commit();
        if (!written.ok()) {
            Complain(ReportFailureText(options.reportPath, written));
            exitCode = kExitTrouble;
        }
    }
    if (interrupts.Signal() != 0) return interrupts.EndAsSignalled();
    return exitCode;
}
