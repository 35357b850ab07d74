/*
 * Builds the result file's text from the fitted workspace and saves it through ReplaceFile: a
 * formula line, a header and value line for a, b, c and d, an optional e and m line, then one x, y
 * and model-value line per fitted point.
 */
#include "ResultFileWriter.h"

#include "FileReplacer.h"
#include "FitWindow.h"
#include "GeneralLeastSquares.h"
#include "GaussFit.h"
#include "NumberFormat.h"

#include <algorithm>

std::string ResultFileText(const FitWorkspace& ws)
{
    std::string text;
    // Only a capacity hint: about 48 characters per point line plus the header lines.
    text.reserve(128 + static_cast<std::size_t>(ws.m_pointCount) * 48);
    text += ws.m_linearBaseline ? "a*exp(-(x-c)*(x-c)/2/b/b)+d+e*(x-m)\r\n"
                                : "a*exp(-(x-c)*(x-c)/2/b/b)+d\r\n";
    text += "a\tb\tc\td\r\n";
    for (int k = 0; k < 4; ++k) {
        AppendLe(text, ws.m_param[k]);
        text += k < 3 ? "\t" : "\r\n";
    }
    if (ws.m_linearBaseline) {
        // The slope and the x it is measured from, on a line of their own.
        text += "e\t";
        AppendLe(text, ws.m_slope);
        text += "\tm\t";
        AppendLe(text, ws.m_slopeCentre);
        text += "\r\n";
    }
    text += "data_x\tdata_y\tgauss_y\r\n";
    const FittedSpan span = FittedPoints(ws);
    // No more than kPointLimit point lines are written, however many the fit window holds.
    const int count = std::min(span.count, kPointLimit);
    for (int i = 0; i < count; ++i) {
        const DataPoint& p = ws.m_points[span.first + i];
        AppendLe(text, p.x);
        text += '\t';
        AppendLe(text, p.y);
        text += '\t';
        AppendLe(text, CurveValue(ws, p.x));
        text += "\r\n";
    }
    return text;
}

Status WriteResultFile(const FitWorkspace& ws, const std::string& path)
{
    return ReplaceFile(path, ResultFileText(ws));
}
