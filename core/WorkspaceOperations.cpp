#include "WorkspaceOperations.h"

#include "DataFileReader.h"

Status LoadDataFile(FitWorkspace& ws, const std::string& path)
{
    return ws.m_fileFormat == kFormatPairs ? ReadPairFile(ws, path) : ReadSampleFile(ws, path);
}

Status FitCurve(FitWorkspace& ws, const FitProgress& progress)
{
    Status status = RunFit(ws, progress);
    if (status.ok()) ws.m_fitDone = 1;
    return status;
}
