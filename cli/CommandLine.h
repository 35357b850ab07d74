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

    // The graph as an SVG file; empty: no plot.
    std::string plotPath;
    int plotWidth = 369;   // the window's graph control: 211 × 214 dialog units
    int plotHeight = 348;
    int pointSize = 50;
    int curveWidth = 50;
    bool applyX = false;   // apply xRange as the window's axis button does
    bool applyY = false;
    std::array<double, 2> xRange{};  // min, max
    std::array<double, 2> yRange{};
    bool showData = true;
    bool showCurve = true;

    bool help = false;
    bool version = false;
    std::string dataPath;
};

// Parses argv. On failure returns false with a one-line reason (Japanese) in `error`.
bool ParseCommandLine(int argc, char** argv, FitOptions& options, std::string& error);

// The usage text for --help, in Japanese.
std::string UsageText();
