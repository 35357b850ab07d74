// The settings' values at the start of every run, and the ranges the window's controls
// offer for them.
//
// The workspace, the window's initial positions, the command line's defaults and its
// usage text all take these numbers from here; the README and the help page state them
// in words and a test holds those words against these values.
#pragma once

#include <array>

constexpr int kDefaultCurveWidth = 50;
constexpr int kDefaultPointSize = 50;
constexpr std::array<double, 4> kDefaultInitParam{1.0, 1.0, 0.0, 0.0};  // a, b, c, d
constexpr int kDefaultBinCount = 500;
constexpr int kDefaultIterLimit = 200;
constexpr double kDefaultConvPercent = 1.0;

// The bin counts that counting accepts.
constexpr int kMinBinCount = 20;
constexpr int kMaxBinCount = 2000;

// The arrows of the up-down controls stay within these; the fields themselves take any
// integer.
constexpr int kMinLineWidth = 1;  // point size and curve width
constexpr int kMaxLineWidth = 300;
constexpr int kMinIterLimitSpin = 1;
constexpr int kMaxIterLimitSpin = 4000;

// The bin slider runs from kMinBinCount to kMaxBinCount.
constexpr int kBinSliderPageSize = 100;
constexpr int kBinSliderLineSize = 1;
