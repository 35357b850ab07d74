// Replacing a file's content without ever destroying a good file.
//
// The content goes to a new file with a unique name in the target's folder, which
// replaces the target only after every write, the flush to disk and the close have
// succeeded. A replaced file keeps its permissions; a target that is a symbolic link has
// the file it points to replaced, not the link. On failure the old file stays as it
// was and no temporary file is left behind.
#pragma once

#include "Status.h"

#include <string>

// OpenFailed when the file cannot be created or an existing target cannot be written
// to; WriteFailed when a write, the flush, the close or the final rename fails.
Status ReplaceFile(const std::string& path, const std::string& content);
