#include "ResultFileWriter.h"

#include "FileReplacer.h"
#include "GaussFit.h"
#include "NumberFormat.h"

#include <algorithm>

std::string ResultFileText(const FitWorkspace& ws)
{
    std::string text;
    text.reserve(128 + static_cast<std::size_t>(ws.m_pointCount) * 48);
    text += "a*exp(-(x-c)*(x-c)/2/b/b)+d\r\n";
    text += "a\tb\tc\td\r\n";
    for (int k = 0; k < 4; ++k) {
        AppendLe(text, ws.m_param[k]);
        text += k < 3 ? "\t" : "\r\n";
    }
    text += "data_x\tdata_y\tgauss_y\r\n";
    const int count = std::min(ws.m_pointCount, kPointLimit);
    for (int i = 0; i < count; ++i) {
        const DataPoint& p = ws.m_points[i];
        AppendLe(text, p.x);
        text += '\t';
        AppendLe(text, p.y);
        text += '\t';
        AppendLe(text, GaussModel(p.x, ws.m_param));
        text += "\r\n";
    }
    return text;
}

Status WriteResultFile(const FitWorkspace& ws, const std::string& path)
{
    return ReplaceFile(path, ResultFileText(ws));
}
