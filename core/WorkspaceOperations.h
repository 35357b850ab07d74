// The jobs that the window and the command-line tool both run on the workspace, each
// assembled once: loading a data file in the layout m_fileFormat names, and fitting
// with the curve marked done when the fit succeeds.
#pragma once

#include "DataFileReader.h"
#include "FitWorkspace.h"
#include "GaussFit.h"
#include "Status.h"

#include <string>

// Raw samples (read, sorted and counted into m_binCount bins) or counted pairs, as
// m_fileFormat says. All or nothing, as the reader is; m_fileName is not touched. The
// window reads regular files only; the command line also reads pipes and "-".
Status LoadDataFile(FitWorkspace& ws, const std::string& path,
                    FileAccess access = FileAccess::RegularFilesOnly);

// RunFit, and on its success m_fitDone = 1, so the graph draws the curve of m_param.
// A failed fit leaves m_fitDone as it was: the curve of an earlier fit stays.
Status FitCurve(FitWorkspace& ws, const FitProgress& progress);
// The same in the caller's tables, for a run of many fits.
Status FitCurve(FitWorkspace& ws, const FitProgress& progress, FitTables& tables);
