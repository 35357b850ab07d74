// FitWorkspace: the one record of a run.
//
// It holds the numbers of the last data file, the points that are plotted, fitted and
// saved, the plot ranges, the model parameters and the user's settings. Every core and
// graph operation reads and writes it directly; it has no operations of its own.
// The arrays are zero-filled at construction, so "every entry after the last one loaded
// is (0, 0)" holds from the start and no operation ever reads an undefined value.
#pragma once

#include "Settings.h"

#include <array>
#include <string>
#include <vector>

struct DataPoint {
    double x = 0.0;
    double y = 0.0;
};

// Entries of m_rawPoints: values (raw samples) or pairs held from one file.
constexpr int kRawCapacity = 10000;
// Points that are plotted, fitted and saved; also the largest bin count.
constexpr int kPointLimit = 2000;
static_assert(kMaxBinCount <= kPointLimit, "every bin is one point");

// Layouts of a data file, as the file-format chooser sets m_fileFormat.
constexpr int kFormatSamples = 0;
constexpr int kFormatPairs = 1;

struct FitWorkspace {
    // Data group: filled by loading, counting and fitting.
    std::array<DataPoint, kRawCapacity> m_rawPoints{};
    int m_rawCount = 0;
    int m_fileFormat = kFormatSamples;
    double m_xMax = 0.0;
    double m_xMin = 0.0;
    double m_xRange = 0.0;
    double m_yMax = 0.0;
    double m_yMin = 0.0;
    double m_yRange = 0.0;
    // The points that are plotted, fitted and saved: at most kPointLimit.
    std::array<DataPoint, kPointLimit> m_points{};
    int m_pointCount = 0;
    std::array<double, 4> m_param{};  // a, b, c, d
    int m_fitDone = 0;
    // The sloped baseline's e, and the x it is measured from (the mean x of the points
    // fitted): the model is then GaussModel(x) + e·(x − m). Both 0 for a constant one.
    double m_slope = 0.0;
    double m_slopeCentre = 0.0;
    // Each point's σ, for a weighted fit (entry i belongs to m_points[i]); empty: none.
    std::vector<double> m_sigma;

    // Settings group: exchanged with the window's fields.
    int m_curveWidth = kDefaultCurveWidth;
    int m_pointSize = kDefaultPointSize;
    std::string m_fileName;
    std::array<double, 4> m_initParam = kDefaultInitParam;  // a, b, c, d
    double m_axisXMax = 0.0;
    double m_axisXMin = 0.0;
    double m_axisYMax = 0.0;
    double m_axisYMin = 0.0;
    int m_binCount = kDefaultBinCount;
    int m_iterLimit = kDefaultIterLimit;
    double m_convPercent = kDefaultConvPercent;
    // Only the points with m_fitRange[0] ≤ x ≤ m_fitRange[1] are fitted (and saved).
    bool m_fitWindow = false;
    std::array<double, 2> m_fitRange{};
    // Parameters a, b, c, d, e held at their start by the fit.
    std::array<bool, 5> m_fixed{};
    // The baseline d + e·(x − m) instead of d, e starting from m_initSlope.
    bool m_linearBaseline = false;
    double m_initSlope = 0.0;
};
