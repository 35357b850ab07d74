// The system's own message texts for every failure of the core: loading, counting,
// fitting and saving. The window and the command-line tool both show these words.
#pragma once

#include "Status.h"

#include <string>

// The text (UTF-8) for a failed status; empty for Ok.
std::string MessageText(const Status& status);
