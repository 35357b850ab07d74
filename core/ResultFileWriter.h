// Writing the result file: the formula, the parameter names and values, the column
// names, then one line per fitted point (those of the fit window when there is one) with
// x, y and the model's value at x. A linear baseline adds "+e*(x-m)" to the formula and
// a line "e<TAB>value<TAB>m<TAB>value" after the values. Numbers in the
// "%le" form, fields separated by tabs, every line ending in CR LF. Saving goes through
// ReplaceFile, so a failed save never destroys a good file.
#pragma once

#include "FitWorkspace.h"
#include "Status.h"

#include <string>

// The whole content of the result file for the workspace's m_param and points.
std::string ResultFileText(const FitWorkspace& ws);

// Writes the result file to `path` (full path); fails as ReplaceFile does.
Status WriteResultFile(const FitWorkspace& ws, const std::string& path);
