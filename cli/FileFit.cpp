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
#include <cstdio>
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
    ws.m_fitWindow = options.fitWindow;
    ws.m_fitRange = options.fitRange;
    ws.m_fixed = options.fixed;
    ws.m_linearBaseline = options.linearBaseline;
    ws.m_initSlope = options.initSlope;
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
        fit.failures.push_back({FailureStep::ReadData, loaded, path});
        fit.exitCode = kExitTrouble;
        return fit;
    }
    const FitRequest request{options.method, options.estimateStart, options.binModel,
                             options.intervals, options.fixedValues};
    const FitSummary summary = SolveFit(ws, request, progress, worker.scratch);
    RecordFit(record, summary);
    if (!summary.m_status.ok()) {
        fit.failures.push_back({FailureStep::Fit, summary.m_status, path});
        // Data the method cannot fit (more points than a fit takes, counts that are not
        // whole, pairs for the unbinned fit): the file is refused, nothing is drawn or
        // saved.
        if (record.outcome == RunOutcome::Refused) {
            fit.exitCode = kExitTrouble;
            return fit;
        }
        fit.exitCode = kExitNotFitted;
    }
    // Each output the record says was asked for is either written or named as lost.
    auto lost = [&](FailureStep step, const Status& status, const std::string& output) {
        const FileFailure failure{step, status, output};
        if (record.outputMessage.empty()) record.outputMessage = OutputFailureText(failure);
        fit.failures.push_back(failure);
        fit.exitCode = kExitTrouble;
    };
    if (!outputs.plotPath.empty()) {
        const Status plotted = WritePlot(ws, options, outputs.plotPath);
        record.plotted = plotted.ok();
        if (!plotted.ok()) lost(FailureStep::WriteGraph, plotted, outputs.plotPath);
    }
    if (summary.m_status.ok() && !outputs.resultPath.empty()) {
        const Status saved = WriteResultFile(ws, outputs.resultPath);
        record.saved = saved.ok();
        if (!saved.ok()) lost(FailureStep::WriteResult, saved, outputs.resultPath);
    }
    return fit;
}

std::string ShownName(const std::string& path)
{
    std::string shown;
    for (const char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            shown += "\\\\";
            break;
        case '\t':
            shown += "\\t";
            break;
        case '\n':
            shown += "\\n";
            break;
        case '\r':
            shown += "\\r";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", byte);
                shown += hex;
            } else {
                shown += c;
            }
        }
    }
    return shown;
}

std::string OutputFailureText(const FileFailure& failure)
{
    const bool opening = failure.status.code() == StatusCode::OpenFailed;
    switch (failure.step) {
    case FailureStep::WriteResult:
        return opening ? "結果ファイルが開けませんでした" : "結果ファイルに書き込めませんでした";
    case FailureStep::WriteGraph:
        return opening ? "グラフのファイルが開けませんでした"
                       : "グラフのファイルに書き込めませんでした";
    default:
        return MessageText(failure.status);
    }
}

std::string FailureText(const FileFailure& failure, bool oneLine)
{
    std::string text = failure.step == FailureStep::Fit
                           ? MessageText(failure.status)
                           : ShownName(failure.path) + ": " + OutputFailureText(failure);
    if (oneLine) std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::string ReportFailureText(const std::string& path, const Status& status)
{
    if (path == "-") return "標準出力: 報告を書き込めませんでした";
    return ShownName(path) + ": " +
           (status.code() == StatusCode::OpenFailed ? "報告のファイルが開けませんでした"
                                                    : "報告のファイルに書き込めませんでした");
}
