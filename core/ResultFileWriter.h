// Writing the result file: the formula, the parameter names and values, the column
// names, then one line per point with x, y and the model's value at x. Numbers in the
// "%le" form, fields separated by tabs, every line ending in CR LF.
//
// Saving never destroys a good file: the text goes to a new file with a unique name in
// the target's folder, which replaces the target only after every write, the flush to
// disk and the close have succeeded. A replaced file keeps its permissions; a target
// that is a symbolic link has the file it points to replaced, not the link.
#pragma once

#include "FitWorkspace.h"
#include "Status.h"

#include <string>

// The whole content of the result file for the workspace's m_param and points.
std::string ResultFileText(const FitWorkspace& ws);

// Writes the result file to `path` (full path). OpenFailed when the file cannot be
// created or an existing target cannot be written to; WriteFailed when a write, the
// flush, the close or the final rename fails, leaving any old file as it was.
Status WriteResultFile(const FitWorkspace& ws, const std::string& path);
