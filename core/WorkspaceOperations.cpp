#include "WorkspaceOperations.h"

Status LoadDataFile(FitWorkspace& ws, const std::string& path, FileAccess access)
{
    return ws.m_fileFormat == kFormatPairs ? ReadPairFile(ws, path, access)
                                           : ReadSampleFile(ws, path, access);
}

Status FitCurve(FitWorkspace& ws, const FitProgress& progress)
{
    const Status status = RunFit(ws, progress);
    if (status.ok()) ws.m_fitDone = 1;
    return status;
}

Status FitCurve(FitWorkspace& ws, const FitProgress& progress, FitTables& tables)
{
    const Status status = RunFit(ws, progress, tables);
    if (status.ok()) ws.m_fitDone = 1;
    return status;
}
