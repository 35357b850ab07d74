// The options of kurvalin-fit and their parsing.
//
// Option values are numbers in the data files' own grammar, each the whole token.
#pragma once

#include "FitWorkspace.h"

#include <array>
#include <string>
#include <vector>

struct FitOptions {
    int layout = kFormatSamples;
    int binCount = 500;
    std::array<double, 4> initParam{1.0, 1.0, 0.0, 0.0};
    int iterLimit = 200;
    double convPercent = 1.0;
    std::string outputPath;  // empty: no result file
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::string dataPath;
};

// Parses argv. On failure returns false with a one-line reason (Japanese) in `error`.
bool ParseCommandLine(int argc, char** argv, FitOptions& options, std::string& error);

// The usage text for --help, in Japanese.
std::string UsageText();
