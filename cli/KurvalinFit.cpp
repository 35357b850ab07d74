// kurvalin-fit: the window's job without the window. Loads one data file (counting raw
// samples into bins), fits the model from the given initial values or from a start
// estimated from the data, prints the progress text of every iteration and, after a
// successful fit, writes the result file. On request it also writes the graph of the
// last state as an SVG file and a report of the run (JSON or TSV) for scripts.
//
// Standard output carries the progress texts and nothing else (or the report, when it
// is sent there); failures go to standard error in the system's own words. Exit status: 0 fitted (and saved), 1 the fit
// reached its limit or diverged, 2 bad options or a file that could not be read,
// was refused, or could not be written.

#include "CommandLine.h"
#include "DrawGraph.h"
#include "FileReplacer.h"
#include "KurvalinVersion.h"
#include "FitStatistics.h"
#include "Messages.h"
#include "RecordingCanvas.h"
#include "ResultFileWriter.h"
#include "RunReport.h"
#include "StartEstimate.h"
#include "SvgCanvas.h"
#include "WorkspaceRanges.h"
#include "WorkspaceOperations.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kExitFitted = 0;
constexpr int kExitNotFitted = 1;
constexpr int kExitTrouble = 2;

void ReportFailure(const Status& status)
{
    std::string text = "kurvalin-fit: " + MessageText(status) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void WriteOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The graph as the window would draw it now, with the axis values applied first as
// its apply button does.
Status WritePlot(FitWorkspace& ws, const FitOptions& options)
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
    return ReplaceFile(options.plotPath, graph.Document());
}

RunOutcome OutcomeOf(const Status& fitted)
{
    switch (fitted.code()) {
    case StatusCode::Ok: return RunOutcome::Converged;
    case StatusCode::LimitReached: return RunOutcome::Limit;
    case StatusCode::Diverged: return RunOutcome::Diverged;
    default: return RunOutcome::Refused;
    }
}

// The report of the run, to its file (replaced safely) or to standard output.
Status WriteReport(const RunRecord& record, const FitOptions& options)
{
    const std::string text = options.reportFormat == FitOptions::ReportFormat::Tsv
                                 ? ReportTsvHeader() + ReportTsvRow(record)
                                 : ReportJson(record, 2);
    if (options.reportPath != "-") return ReplaceFile(options.reportPath, text);
    WriteOut(text);
    std::fflush(stdout);
    return Status::Ok();
}

}  // namespace

int main(int argc, char** argv)
{
    FitOptions options;
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr,
                     "kurvalin-fit: %s\n使い方は kurvalin-fit --help で表示されます。\n",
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

    auto ws = std::make_unique<FitWorkspace>();
    ws->m_fileFormat = options.layout;
    ws->m_binCount = options.binCount;
    ws->m_initParam = options.initParam;
    ws->m_iterLimit = options.iterLimit;
    ws->m_convPercent = options.convPercent;
    ws->m_pointSize = options.pointSize;
    ws->m_curveWidth = options.curveWidth;

    RunRecord record;
    record.file = options.dataPath;
    record.layout = options.layout;
    record.bins = options.binCount;
    record.start = options.initParam;
    record.startEstimated = options.estimateStart;

    // Pipes as Unix tools read them: <(command), and "-" for standard input.
    Status loaded = LoadDataFile(*ws, options.dataPath, FileAccess::AllowPipes);
    if (!loaded.ok()) {
        ReportFailure(loaded);
        record.message = MessageText(loaded);
        if (!options.reportPath.empty()) {
            Status reported = WriteReport(record, options);
            if (!reported.ok()) ReportFailure(reported);
        }
        return kExitTrouble;
    }
    if (options.estimateStart) ws->m_initParam = EstimateStart(*ws);
    record.start = ws->m_initParam;

    // Standard output carries the progress texts, unless the report goes there.
    const bool showProgress = options.reportPath != "-";
    std::string last;
    Status fitted = FitCurve(*ws, [&](const std::string& text) {
        ++record.iterations;
        if (options.quiet) {
            last = text;
        } else if (showProgress) {
            WriteOut(text);
        }
    });
    if (options.quiet && showProgress) WriteOut(last);
    std::fflush(stdout);
    record.outcome = OutcomeOf(fitted);
    record.message = MessageText(fitted);
    record.parameters = ws->m_param;
    record.statistics = ComputeFitStatistics(*ws, ws->m_param);

    int exitCode = fitted.ok() ? kExitFitted : kExitNotFitted;
    if (!fitted.ok()) {
        ReportFailure(fitted);
        if (fitted.code() == StatusCode::TooMuchData) return kExitTrouble;
    }
    if (!options.plotPath.empty()) {
        Status plotted = WritePlot(*ws, options);
        if (!plotted.ok()) {
            ReportFailure(plotted);
            exitCode = kExitTrouble;
        }
    }
    if (fitted.ok() && !options.outputPath.empty()) {
        Status saved = WriteResultFile(*ws, options.outputPath);
        if (!saved.ok()) {
            ReportFailure(saved);
            exitCode = kExitTrouble;
        }
    }
    if (!options.reportPath.empty()) {
        Status reported = WriteReport(record, options);
        if (!reported.ok()) {
            ReportFailure(reported);
            exitCode = kExitTrouble;
        }
    }
    return exitCode;
}
