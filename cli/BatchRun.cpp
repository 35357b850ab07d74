#include "BatchRun.h"

#include "FileFit.h"
#include "FileList.h"
#include "Messages.h"
#include "OrderedWork.h"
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
    Complain(folder + ": フォルダーを作れませんでした");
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

    FileList list(options.dataPaths);
    if (!options.filesFrom.empty()) {
        const Status opened = list.Open(options.filesFrom);
        if (!opened.ok()) {
            Complain(options.filesFrom + ": " + MessageText(opened));
            return kExitTrouble;
        }
    }
    if (!MakeOutputFolders(options)) return kExitTrouble;

    const bool tsv = options.reportFormat == FitOptions::ReportFormat::Tsv;
    ReplacingWriter report;
    const bool reporting = !options.reportPath.empty();
    if (reporting) {
        const Status opened = report.Open(options.reportPath);
        if (!opened.ok()) {
            Complain(options.reportPath + ": " + MessageText(opened));
            return kExitTrouble;
        }
        if (tsv) report.Write(ReportTsvHeader());
    }

    const int jobs = options.jobs > 0 ? options.jobs : DefaultJobs();
    // Each thread's working memory, made by the thread at its first file.
    std::vector<std::unique_ptr<FitWorker>> workers(static_cast<std::size_t>(jobs));
    OutputNames names;
    const bool naming = !options.outputDir.empty() || !options.plotDir.empty();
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
        const bool more = list.Next(item.path);
        total = list.Total().value_or(-1);
        if (!more) return false;
        if (naming) {
            const std::string stem = names.Next(item.path);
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
            for (const Status& failure : fit.failures) {
                Complain(fit.record.file + ": " + MessageText(failure));
            }
        }
        if (reporting) report.Write(result.reportLine);
    };
    const std::function<void()> tick = [&] { bar.Update(done, knownTotal()); };

    // Enough finished records waiting to keep every thread busy while one file takes
    // much longer than the others; a few kilobytes each.
    const std::size_t window = 16 * static_cast<std::size_t>(jobs) + 16;
    RunInOrder<BatchItem, BatchResult>(jobs, window, next, work, deliver, tick);
    bar.Finish(done, knownTotal());

    if (!list.status().ok()) {
        Complain(options.filesFrom + ": " + MessageText(list.status()));
        exitCode = kExitTrouble;
    }
    if (reporting) {
        const Status written = report.Commit();
        if (!written.ok()) {
            Complain(options.reportPath + ": " + MessageText(written));
            exitCode = kExitTrouble;
        }
    }
    return exitCode;
}
