/*
 * Picks the reader for a load by m_fileFormat, and runs a fit either in tables allocated here on
 * the heap and freed on return or in tables the caller supplies.
 */
#include "WorkspaceOperations.h"

#include <memory>

Status LoadDataFile(FitWorkspace& ws, const std::string& path, FileAccess access)
{
    // Any m_fileFormat other than kFormatPairs goes to the sample reader.
    return ws.m_fileFormat == kFormatPairs ? ReadPairFile(ws, path, access)
                                           : ReadSampleFile(ws, path, access);
}

Status FitCurve(FitWorkspace& ws, const FitProgress& progress)
{
    // Default-initialised, not zero-filled: the fit writes every entry it reads.
    const std::unique_ptr<FitTables> tables(new FitTables);
    return FitCurve(ws, progress, *tables);
}

Status FitCurve(FitWorkspace& ws, const FitProgress& progress, FitTables& tables)
{
    const Status status = RunFit(ws, progress, tables);
    if (status.ok()) ws.m_fitDone = 1;
    return status;
}
