#include "FileFit.h"

#include "DrawGraph.h"
#include "FileReplacer.h"
#include "FitStatistics.h"
#include "Messages.h"
#include "RecordingCanvas.h"
#include "ResultFileWriter.h"
#include "SvgCanvas.h"
#include "WorkspaceOperations.h"
#include "WorkspaceRanges.h"

#include <algorithm>
#include <new>

namespace {

// The graph as the window would draw it now, with the axis values applied first as
// its apply button does.
Status WritePlot(FitWorkspace& ws, const FitOptions& options, const std::string& path)
{
    if (options.applyX || options.applyY) {
        // An axis without a range of its own keeps the data's.
        ProposeAxes(ws);
        if (options.applyX) {
            ws.m_axisXMin = options.xRange[0];
            ws.m_axisXMax = options.xRange[1];
        }
        if (options.applyY) {
            ws.m_axisYMin = options.yRange[0];
            ws.m_axisYMax = options.yRange[1];
        }
        ApplyAxes(ws);
    }
    RecordingCanvas formula(168, 48);  // the picture is not part of the SVG
    SvgCanvas graph(options.plotWidth, options.plotHeight);
    DrawGraph(ws, formula, graph, GraphVisibility{options.showData, options.showCurve});
    return ReplaceFile(path, graph.Document());
}

// A new workspace's state with the options' settings. The workspace of the previous
// file is made anew in the same memory, which stays the thread's: nothing of that file
// (points past the new count, m_fitDone, axes) can reach this one, and no temporary
// copy of some 200 KB is made.
void PrepareWorkspace(FitWorkspace& ws, const FitOptions& options)
{
    ws.~FitWorkspace();
    new (&ws) FitWorkspace();
    ws.m_fileFormat = options.layout;
    ws.m_binCount = options.binCount;
    ws.m_initParam = options.initParam;
    ws.m_iterLimit = options.iterLimit;
    ws.m_convPercent = options.convPercent;
    ws.m_pointSize = options.pointSize;
    ws.m_curveWidth = options.curveWidth;
}

}  // namespace

FitWorker::FitWorker() : workspace(new FitWorkspace) {}

FileFit FitFile(const std::string& path, const FitOptions& options, const FileOutputs& outputs,
                FitWorker& worker, const FitProgress& progress)
{
    FitWorkspace& ws = *worker.workspace;
    PrepareWorkspace(ws, options);

    FileFit fit;
    RunRecord& record = fit.record;
    record.file = path;
    record.layout = options.layout;
    record.bins = options.binCount;
    record.start = options.initParam;
    record.startEstimated = options.estimateStart;

    // A name with a NUL byte (possible in a list) names no file; the system would open
    // the part before the NUL instead. Standard input that carries the list of files
    // holds no data file.
    const bool opens = path.find('\0') == std::string::npos &&
                       !(path == "-" && options.filesFrom == "-");
    Status loaded = opens ? LoadDataFile(ws, path, FileAccess::AllowPipes)
                          : Status::Error(StatusCode::OpenFailed);
    if (!loaded.ok()) {
        record.message = MessageText(loaded);
        fit.failures.push_back(loaded);
        fit.exitCode = kExitTrouble;
        return fit;
    }
    const FitSummary summary = SolveFit(ws, FitRequest{options.method, options.estimateStart},
                                        progress, worker.scratch);
    RecordFit(record, summary);
    if (!summary.m_status.ok()) {
        fit.failures.push_back(summary.m_status);
        // Data the method cannot fit (more points than a fit takes, counts that are not
        // whole, pairs for the unbinned fit): the file is refused, nothing is drawn or
        // saved.
        if (record.outcome == RunOutcome::Refused) {
            fit.exitCode = kExitTrouble;
            return fit;
        }
        fit.exitCode = kExitNotFitted;
    }
    if (!outputs.plotPath.empty()) {
        Status plotted = WritePlot(ws, options, outputs.plotPath);
        if (!plotted.ok()) {
            fit.failures.push_back(plotted);
            fit.exitCode = kExitTrouble;
        }
    }
    if (summary.m_status.ok() && !outputs.resultPath.empty()) {
        Status saved = WriteResultFile(ws, outputs.resultPath);
        if (!saved.ok()) {
            fit.failures.push_back(saved);
            fit.exitCode = kExitTrouble;
        }
    }
    return fit;
}
