#include "CommandLine.h"

#include "NumberScanner.h"

#include <climits>
#include <cmath>
#include <getopt.h>

namespace {

bool ParseInt(const char* text, int& value)
{
    // A whole decimal integer with an optional sign, within 32 bits.
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p == '\0') return false;
    long long v = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// Exactly N numbers separated by commas.
template <std::size_t N>
bool ParseNumberList(const std::string& text, std::array<double, N>& values)
{
    std::array<double, N> parsed{};
    std::string::size_type start = 0;
    for (std::size_t k = 0; k < N; ++k) {
        const bool last = k + 1 == N;
        std::string::size_type comma = text.find(',', start);
        if (last == (comma != std::string::npos)) return false;
        std::string item = text.substr(start, last ? std::string::npos : comma - start);
        if (!ParseWholeNumber(item, parsed[k])) return false;
        start = comma + 1;
    }
    values = parsed;
    return true;
}

// "WxH", each side 3 to 10000 pixels.
bool ParseSize(const std::string& text, int& width, int& height)
{
    std::string::size_type x = text.find('x');
    if (x == std::string::npos) return false;
    int w = 0, h = 0;
    if (!ParseInt(text.substr(0, x).c_str(), w) || !ParseInt(text.substr(x + 1).c_str(), h)) {
        return false;
    }
    if (w < 3 || w > 10000 || h < 3 || h > 10000) return false;
    width = w;
    height = h;
    return true;
}

enum LongOnly {
    kPlot = 256, kPlotSize, kPointSize, kCurveWidth, kXRange, kYRange, kNoData, kNoCurve,
};

}  // namespace

bool ParseCommandLine(int argc, char** argv, FitOptions& options, std::string& error)
{
    static const option kLong[] = {
        {"layout", required_argument, nullptr, 'l'},
        {"bins", required_argument, nullptr, 'n'},
        {"init", required_argument, nullptr, 'i'},
        {"limit", required_argument, nullptr, 'm'},
        {"converge", required_argument, nullptr, 'p'},
        {"output", required_argument, nullptr, 'o'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"plot", required_argument, nullptr, kPlot},
        {"plot-size", required_argument, nullptr, kPlotSize},
        {"point-size", required_argument, nullptr, kPointSize},
        {"curve-width", required_argument, nullptr, kCurveWidth},
        {"x-range", required_argument, nullptr, kXRange},
        {"y-range", required_argument, nullptr, kYRange},
        {"no-data", no_argument, nullptr, kNoData},
        {"no-curve", no_argument, nullptr, kNoCurve},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":l:n:i:m:p:o:qhV", kLong, nullptr)) != -1) {
        const std::string value = optarg != nullptr ? optarg : "";
        switch (c) {
        case 'l':
            if (value == "samples") {
                options.layout = kFormatSamples;
            } else if (value == "pairs") {
                options.layout = kFormatPairs;
            } else {
                error = "--layout は samples か pairs です: " + value;
                return false;
            }
            break;
        case 'n':
            if (!ParseInt(value.c_str(), options.binCount) ||
                options.binCount < kMinBinCount || options.binCount > kMaxBinCount) {
                error = "--bins は 20 から 2000 までの整数です: " + value;
                return false;
            }
            break;
        case 'i':
            if (!ParseNumberList(value, options.initParam)) {
                error = "--init は 4 つの数値 A,B,C,D です: " + value;
                return false;
            }
            break;
        case 'm':
            if (!ParseInt(value.c_str(), options.iterLimit)) {
                error = "--limit は整数です: " + value;
                return false;
            }
            break;
        case 'p':
            if (!ParseWholeNumber(value, options.convPercent)) {
                error = "--converge は数値です: " + value;
                return false;
            }
            break;
        case 'o':
            if (value.empty()) {
                error = "--output にファイル名がありません";
                return false;
            }
            options.outputPath = value;
            break;
        case 'q':
            options.quiet = true;
            break;
        case kPlot:
            if (value.empty()) {
                error = "--plot にファイル名がありません";
                return false;
            }
            options.plotPath = value;
            break;
        case kPlotSize:
            if (!ParseSize(value, options.plotWidth, options.plotHeight)) {
                error = "--plot-size は 幅x高さ (3〜10000) です: " + value;
                return false;
            }
            break;
        case kPointSize:
            if (!ParseInt(value.c_str(), options.pointSize)) {
                error = "--point-size は整数です: " + value;
                return false;
            }
            break;
        case kCurveWidth:
            if (!ParseInt(value.c_str(), options.curveWidth)) {
                error = "--curve-width は整数です: " + value;
                return false;
            }
            break;
        case kXRange:
            if (!ParseNumberList(value, options.xRange)) {
                error = "--x-range は 2 つの数値 最小値,最大値 です: " + value;
                return false;
            }
            options.applyX = true;
            break;
        case kYRange:
            if (!ParseNumberList(value, options.yRange)) {
                error = "--y-range は 2 つの数値 最小値,最大値 です: " + value;
                return false;
            }
            options.applyY = true;
            break;
        case kNoData:
            options.showData = false;
            break;
        case kNoCurve:
            options.showCurve = false;
            break;
        case 'h':
            options.help = true;
            return true;
        case 'V':
            options.version = true;
            return true;
        case ':':
            error = std::string("オプションに値がありません: ") + argv[optind - 1];
            return false;
        default:
            error = "知らないオプションです: " +
                    (optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                 : std::string(argv[optind - 1]));
            return false;
        }
    }
    if (optind >= argc) {
        error = "データファイルがありません";
        return false;
    }
    if (argc - optind > 1) {
        error = std::string("データファイルは 1 つだけです: ") + argv[optind + 1];
        return false;
    }
    options.dataPath = argv[optind];
    return true;
}

std::string UsageText()
{
    return "使い方: kurvalin-fit [オプション] データファイル\n"
           "データにガウス関数 y = a*exp(-(x-c)*(x-c)/2/b/b)+d をフィットし、\n"
           "計算のたびに経過を表示して、結果をファイルに保存します。\n"
           "\n"
           "  -l, --layout samples|pairs   データファイルの形式 (既定 samples)\n"
           "                               samples: y データ (まだカウントしていないもの)\n"
           "                               pairs:   (x, y) データ (カウントしてあるもの)\n"
           "  -n, --bins N                 y データを数える分割数、20〜2000 (既定 500)\n"
           "  -i, --init A,B,C,D           a, b, c, d の初期値 (既定 1,1,0,0)\n"
           "  -m, --limit N                計算限界 (既定 200)\n"
           "  -p, --converge P             収束条件、％ (既定 1)\n"
           "  -o, --output FILE            収束したら結果をファイルに保存する\n"
           "  -q, --quiet                  最後の計算の経過だけを表示する\n"
           "      --plot FILE.svg          最後の状態のグラフを SVG ファイルに保存する\n"
           "                               (収束しなくても、読み込んだデータを描く)\n"
           "      --plot-size WxH          グラフの大きさ、ピクセル (既定 369x348)\n"
           "      --point-size N           点の太さ (既定 50)\n"
           "      --curve-width N          線の太さ (既定 50)\n"
           "      --x-range MIN,MAX        X軸の最小値と最大値を適用してから描く\n"
           "      --y-range MIN,MAX        Y軸の最小値と最大値を適用してから描く\n"
           "      --no-data                データを表示しない\n"
           "      --no-curve               計算結果を表示しない\n"
           "  -h, --help                   この使い方を表示する\n"
           "  -V, --version                バージョンを表示する\n"
           "\n"
           "終了状態: 0 収束した、1 計算限界に達したか発散した、\n"
           "          2 オプションの誤り、またはファイルが読めない・書けない\n";
}
