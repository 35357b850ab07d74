/*
 * Turns the program's argument list into a FitOptions, and writes the usage text, from one table
 * of option rows. Each row carries its short and long names, the name of its value (null for a
 * flag), its help and default text, and a lambda that parses the value into the options.
 * OptionTable builds that table once; FindShort and FindLong look rows up in it. ParseCommandLine
 * walks the arguments, applies each row's lambda as it meets the option, and only after every
 * argument has been read checks the combinations that conflict. Any failure comes back as false,
 * with the message in the error string.
 */
#include "CommandLine.h"

#include "NumberScanner.h"
#include "NumberText.h"

#include <algorithm>

namespace {

// Both overloads go through ExchangeText, so the table can build help and message text from a
// double default or an int limit alike.
std::string Text(double value) { return ExchangeText(value); }
std::string Text(int value) { return ExchangeText(value); }

// Exactly N numbers separated by commas.
template <std::size_t N>
bool ParseNumberList(std::string_view text, std::array<double, N>& values)
{
    // The numbers go into a local array and reach `values` only when all N are read, so a failed
    // parse leaves the caller's array as it was. The --init row relies on this when it tries four
    // numbers and then five.
    std::array<double, N> parsed{};
    std::string_view::size_type start = 0;
    for (std::size_t k = 0; k < N; ++k) {
        const bool last = k + 1 == N;
        const std::string_view::size_type comma = text.find(',', start);
        // Every item but the last must be followed by a comma, and the last must not be. With N =
        // 2, "1,2,3" fails at k = 1, which finds a comma at 3, and "1" fails at k = 0, which finds
        // none.
        if (last == (comma != std::string_view::npos)) return false;
        const std::string_view item = text.substr(start,
                                                  last ? std::string_view::npos : comma - start);
        if (!ParseWholeNumber(item, parsed[k])) return false;
        // After the last item `comma` is npos and `start` wraps around, but the loop ends before
        // `start` is used again.
        start = comma + 1;
    }
    values = parsed;
    return true;
}

// "WxH", each side kMinPlotSide to kMaxPlotSide pixels.
constexpr int kMinPlotSide = 3;
constexpr int kMaxPlotSide = 10000;

bool ParseSize(std::string_view text, int& width, int& height)
{
    // The split is at the first 'x', so for "640x480x2" the height text is "480x2", and that text
    // must parse whole on its own.
    const std::string_view::size_type x = text.find('x');
    if (x == std::string_view::npos) return false;
    int w = 0, h = 0;
    if (!ParseWholeInt(text.substr(0, x), w) || !ParseWholeInt(text.substr(x + 1), h)) {
        return false;
    }
    // Width and height are written only when both sides are in range, so a refused size leaves the
    // previous one in place.
    if (w < kMinPlotSide || w > kMaxPlotSide || h < kMinPlotSide || h > kMaxPlotSide) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

// Stores the message and returns false, so a parser can refuse with a single `return Fail(...)`.
bool Fail(std::string& error, std::string text)
{
    error = std::move(text);
    return false;
}

// "NAME[=VALUE],...": each of a, b, c, d, e at most once, VALUE a number.
bool ParseFixed(std::string_view text, FitOptions& options, std::string& error)
{
    // Collected locally and written to the options only after every item has parsed, so a refused
    // --fix changes nothing.
    std::array<bool, 5> fixed{};
    std::array<std::optional<double>, 5> values{};
    // A copy of the whole value, so that every message shows what was typed and not only the item
    // that failed.
    const std::string whole(text);
    std::string_view::size_type start = 0;
    while (true) {
        const std::string_view::size_type comma = text.find(',', start);
        const std::string_view item = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::string_view::size_type equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        static constexpr std::string_view kNames = "abcde";
        // The index is the letter's place in "abcde", so a is 0 and e is 4; the checks in
        // ParseCommandLine read fixed[0] and fixed[4] the same way.
        const std::string_view::size_type k = name.size() == 1 ? kNames.find(name[0])
                                                               : std::string_view::npos;
        // An empty item fails here too: "a,,b", a trailing comma and an empty value all give an
        // empty name.
        if (k == std::string_view::npos) {
            return Fail(error, "--fix の変数は a, b, c, d, e です: " + whole);
        }
        if (fixed[k]) return Fail(error, "--fix に同じ変数が 2 回あります: " + whole);
        fixed[k] = true;
        // Without '=' the value stays nullopt, and the help gives that as "held at its initial
        // value"; "b=2.5" stores 2.5.
        if (equals != std::string_view::npos) {
            double value = 0.0;
            if (!ParseWholeNumber(item.substr(equals + 1), value)) {
                return Fail(error, "--fix の値は数値です: " + whole);
            }
            values[k] = value;
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    options.fixed = fixed;
    options.fixedValues = values;
    return true;
}

std::vector<OptionRow> BuildTable()
{
    // The default texts come from a default-built FitOptions, so the help always shows the
    // defaults the struct really has.
    const FitOptions defaults;
    const std::string init = Text(defaults.initParam[0]) + "," + Text(defaults.initParam[1]) + "," +
                             Text(defaults.initParam[2]) + "," + Text(defaults.initParam[3]);
    const std::string bins = Text(kMinBinCount) + "〜" + Text(kMaxBinCount);
    return {
        {'l', "layout", "samples|pairs",
         "データファイルの形式\n"
         "samples: y データ (まだカウントしていないもの)\n"
         "pairs:   (x, y) データ (カウントしてあるもの)",
         "samples",
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (v == "samples") {
                 o.layout = kFormatSamples;
             } else if (v == "pairs") {
                 o.layout = kFormatPairs;
             } else {
                 return Fail(e, "--layout は samples か pairs です: " + std::string(v));
             }
             return true;
         }},
        {'n', "bins", "N", "y データを数える分割数、" + bins, Text(defaults.binCount),
         [](std::string_view v, FitOptions& o, std::string& e) {
             int n = 0;
             if (!ParseWholeInt(v, n) || n < kMinBinCount || n > kMaxBinCount) {
                 return Fail(e, "--bins は " + Text(kMinBinCount) + " から " + Text(kMaxBinCount) +
                                    " までの整数です: " + std::string(v));
             }
             o.binCount = n;
             return true;
         }},
        {'i', "init", "A,B,C,D[,E]|auto",
         "a, b, c, d (傾いたベースラインでは e も) の初期値\n"
         "auto: データから推定する",
         init,
         [](std::string_view v, FitOptions& o, std::string& e) {
             // Assigning true also returns true, the lambda's success. The numbers of an earlier
             // --init stay in place; a later --init with numbers turns estimation off again at the
             // end of the lambda.
             if (v == "auto") return o.estimateStart = true;
             std::array<double, 5> five{};
             // Four numbers are tried first. A failed try writes nothing, so the five-number try
             // starts from the old values. Four numbers also clear any slope an earlier --init
             // gave.
             if (ParseNumberList(v, o.initParam)) {
                 o.initSlopeGiven = false;
                 o.initSlope = 0.0;
             } else if (ParseNumberList(v, five)) {
                 o.initParam = {five[0], five[1], five[2], five[3]};
                 o.initSlope = five[4];
                 o.initSlopeGiven = true;
             } else {
                 return Fail(e,
                             "--init は 4 つの数値 A,B,C,D (傾いたベースラインでは 5 つ "
                             "A,B,C,D,E) か auto です: " +
                                 std::string(v));
             }
             // Written only after numbers were accepted, so with several --init options the last
             // one decides between auto and given numbers.
             o.estimateStart = false;
             return true;
         }},
        {'\0', "method", "ls|poisson|unbinned",
         "フィットのしかた\n"
         "ls:       最小二乗法 (y が 0 の点は使わない)\n"
         "poisson:  ポアソン最尤法 (空の区間も使う。y は 0 以上の整数)\n"
         "unbinned: ビンに分けない最尤法 (y データだけ)",
         FitMethodKey(defaults.method),
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (!FitMethodFromKey(v, o.method)) {
                 return Fail(e, "--method は ls か poisson か unbinned です: " + std::string(v));
             }
             return true;
         }},
        {'\0', "bin-model", "point|integral",
         "区間の期待値 (ls と poisson で y データを数えたとき)\n"
         "point:    区間の点 (サンプルの平均、空なら中央) でのモデルの値\n"
         "integral: 区間にわたるモデルの平均",
         BinModelKey(defaults.binModel),
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (!BinModelFromKey(v, o.binModel)) {
                 return Fail(e, "--bin-model は point か integral です: " + std::string(v));
             }
             return true;
         }},
        {'\0', "fit-range", "LO,HI", "x が LO 以上 HI 以下の点だけをフィットする", "",
         [](std::string_view v, FitOptions& o, std::string& e) {
             std::array<double, 2> range{};
             // The test is written as a negated ≤ so that bounds which do not compare (NaN) are
             // refused along with reversed ones; equal bounds are allowed.
             if (!ParseNumberList(v, range) || !(range[0] <= range[1])) {
                 return Fail(e, "--fit-range は 2 つの数値 下限,上限 (下限 ≤ 上限) です: " +
                                    std::string(v));
             }
             o.fitRange = range;
             return o.fitWindow = true;
         }},
        {'\0', "fix", "NAME[=VALUE],...",
         "変数を初期値 (または VALUE) のまま固定する\n"
         "NAME: a, b, c, d (傾いたベースラインでは e も)",
         "", [](std::string_view v, FitOptions& o, std::string& e) { return ParseFixed(v, o, e); }},
        {'\0', "baseline", "constant|linear",
         "ベースライン\n"
         "constant: 一定 (d)\n"
         "linear:   傾いた直線 (d + e*(x-m)、m はフィットする点の x の平均)",
         "constant",
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (v == "constant") {
                 o.linearBaseline = false;
             } else if (v == "linear") {
                 o.linearBaseline = true;
             } else {
                 return Fail(e, "--baseline は constant か linear です: " + std::string(v));
             }
             return true;
         }},
        {'\0', "intervals", nullptr,
         "収束したとき、プロファイル尤度の 68.27 % 信頼区間を報告に書く", "",
         [](std::string_view, FitOptions& o, std::string&) { return o.intervals = true; }},
        {'m', "limit", "N", "計算限界", Text(defaults.iterLimit),
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (!ParseWholeInt(v, o.iterLimit)) {
                 return Fail(e, "--limit は整数です: " + std::string(v));
             }
             return true;
         }},
        {'p', "converge", "P", "収束条件、％", Text(defaults.convPercent),
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (!ParseWholeNumber(v, o.convPercent)) {
                 return Fail(e, "--converge は数値です: " + std::string(v));
             }
             return true;
         }},
        {'o', "output", "FILE", "収束したら結果をファイルに保存する", "",
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (v.empty()) return Fail(e, "--output にファイル名がありません");
             o.outputPath = v;
             return true;
         }},
        {'\0', "report", "FILE",
         "実行の報告 (パラメータ、標準誤差、適合度) をファイルに書く\n"
         "(- なら標準出力に書き、経過は表示しない)",
         "",
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (v.empty()) return Fail(e, "--report にファイル名がありません");
             o.reportPath = v;
             return true;
         }},
        {'\0', "report-format", "json|tsv", "報告の形式", "json",
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (v == "json") {
                 o.reportFormat = FitOptions::ReportFormat::Json;
             } else if (v == "tsv") {
                 o.reportFormat = FitOptions::ReportFormat::Tsv;
             } else {
                 return Fail(e, "--report-format は json か tsv です: " + std::string(v));
             }
             return true;
         }},
        {'q', "quiet", nullptr, "最後の計算の経過だけを表示する", "",
         [](std::string_view, FitOptions& o, std::string&) { return o.quiet = true; }},
        {'\0', "plot", "FILE.svg",
         "最後の状態のグラフを SVG ファイルに保存する\n"
         "(収束しなくても、読み込んだデータを描く)",
         "",
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (v.empty()) return Fail(e, "--plot にファイル名がありません");
             o.plotPath = v;
             return true;
         }},
        {'\0', "plot-size", "WxH", "グラフの大きさ、ピクセル",
         Text(defaults.plotWidth) + "x" + Text(defaults.plotHeight),
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (!ParseSize(v, o.plotWidth, o.plotHeight)) {
                 return Fail(e, "--plot-size は 幅x高さ (" + Text(kMinPlotSide) + "〜" +
                                    Text(kMaxPlotSide) + ") です: " + std::string(v));
             }
             return true;
         }},
        {'\0', "point-size", "N", "点の太さ", Text(defaults.pointSize),
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (!ParseWholeInt(v, o.pointSize)) {
                 return Fail(e, "--point-size は整数です: " + std::string(v));
             }
             return true;
         }},
        {'\0', "curve-width", "N", "線の太さ", Text(defaults.curveWidth),
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (!ParseWholeInt(v, o.curveWidth)) {
                 return Fail(e, "--curve-width は整数です: " + std::string(v));
             }
             return true;
         }},
        {'\0', "x-range", "MIN,MAX", "X軸の最小値と最大値を適用してから描く", "",
         [](std::string_view v, FitOptions& o, std::string& e) {
             // ParseNumberList writes o.xRange only on success, and applyX is set only then, so a
             // refused range draws nothing from a half-read pair.
             if (!ParseNumberList(v, o.xRange)) {
                 return Fail(e, "--x-range は 2 つの数値 最小値,最大値 です: " + std::string(v));
             }
             return o.applyX = true;
         }},
        {'\0', "y-range", "MIN,MAX", "Y軸の最小値と最大値を適用してから描く", "",
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (!ParseNumberList(v, o.yRange)) {
                 return Fail(e, "--y-range は 2 つの数値 最小値,最大値 です: " + std::string(v));
             }
             return o.applyY = true;
         }},
        {'\0', "no-data", nullptr, "データを表示しない", "",
         [](std::string_view, FitOptions& o, std::string&) {
             o.showData = false;
             return true;
         }},
        {'\0', "no-curve", nullptr, "計算結果を表示しない", "",
         [](std::string_view, FitOptions& o, std::string&) {
             o.showCurve = false;
             return true;
         }},
        {'\0', "files-from", "LIST",
         "データファイルの名前を LIST から 1 行に 1 つずつ読む\n"
         "(- なら標準入力から。空の行は飛ばす)",
         "",
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (v.empty()) return Fail(e, "--files-from にファイル名がありません");
             o.filesFrom = v;
             return true;
         }},
        {'j', "jobs", "N", "複数のファイルを並行してフィットするスレッドの数、1〜" + Text(kMaxJobs),
         "使えるコアの数",
         [](std::string_view v, FitOptions& o, std::string& e) {
             int n = 0;
             // The default shown is a phrase, not a number: without -j, RunBatch takes
             // options.jobs only when it is above 0 and otherwise uses DefaultJobs.
             if (!ParseWholeInt(v, n) || n < 1 || n > kMaxJobs) {
                 return Fail(e, "--jobs は 1 から " + Text(kMaxJobs) +
                                    " までの整数です: " + std::string(v));
             }
             o.jobs = n;
             return true;
         }},
        {'\0', "output-dir", "DIR",
         "収束したファイルの結果を DIR に保存する\n"
         "(名前はデータファイルの名前から。拡張子を除いて .result.txt)",
         "",
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (v.empty()) return Fail(e, "--output-dir にフォルダー名がありません");
             o.outputDir = v;
             return true;
         }},
        {'\0', "plot-dir", "DIR",
         "ファイルごとに最後の状態のグラフを DIR に保存する\n"
         "(名前はデータファイルの名前から。拡張子を除いて .svg)",
         "",
         [](std::string_view v, FitOptions& o, std::string& e) {
             if (v.empty()) return Fail(e, "--plot-dir にフォルダー名がありません");
             o.plotDir = v;
             return true;
         }},
        {'\0', "no-progress", nullptr, "複数のファイルの進み具合を端末に表示しない", "",
         [](std::string_view, FitOptions& o, std::string&) { return o.noProgress = true; }},
        {'h', "help", nullptr, "この使い方を表示する", "",
         [](std::string_view, FitOptions& o, std::string&) { return o.help = true; }},
        {'V', "version", nullptr, "バージョンを表示する", "",
         [](std::string_view, FitOptions& o, std::string&) { return o.version = true; }},
    };
}

// The check for '\0' keeps rows that have no short name from matching a NUL character in an
// argument.
const OptionRow* FindShort(char name)
{
    for (const OptionRow& option : OptionTable()) {
        if (option.shortName != '\0' && option.shortName == name) return &option;
    }
    return nullptr;
}

// The option a long name stands for: the exact name, else the one option it abbreviates.
// `ambiguous` tells an abbreviation of several apart from no match.
const OptionRow* FindLong(std::string_view name, bool& ambiguous)
{
    ambiguous = false;
    const OptionRow* found = nullptr;
    for (const OptionRow& option : OptionTable()) {
        const std::string_view full = option.longName;
        // An exact name wins at once even when it begins other names: "plot" is --plot, although
        // --plot-size and --plot-dir start with it too.
        if (full == name) return &option;
        // Any other name the text begins counts as a match: "plot-s" finds only --plot-size, while
        // "out" finds --output and --output-dir and so is ambiguous. An empty name, from "--=x",
        // matches every row.
        if (full.substr(0, name.size()) == name) {
            if (found != nullptr) ambiguous = true;
            found = &option;
        }
    }
    return ambiguous ? nullptr : found;
}

}  // namespace

const std::vector<OptionRow>& OptionTable()
{
    // Built on first use (this initialization is thread-safe in C++11) and kept for the life of
    // the program, so the row pointers that FindShort and FindLong return stay valid.
    static const std::vector<OptionRow> table = BuildTable();
    return table;
}

bool ParseCommandLine(const std::vector<std::string>& args, FitOptions& options, std::string& error)
{
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is a data file (standard input), as is every argument after "--" and every
        // argument that does not begin with '-'.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        // The option named by this argument, and its value if the argument holds one.
        const OptionRow* option = nullptr;
        std::string_view value;
        bool hasValue = false;
        std::string written;  // the option as the user wrote it, for messages
        if (arg[1] == '-') {
            const std::string::size_type equals = arg.find('=');
            // When there is no '=', `equals - 2` is huge, so the name runs to the end of the
            // argument, and `written` below becomes the whole argument.
            const std::string_view name = std::string_view(arg).substr(2, equals - 2);
            bool ambiguous = false;
            option = FindLong(name, ambiguous);
            if (ambiguous) return Fail(error, "あいまいなオプションです: " + arg);
            if (option == nullptr) return Fail(error, "知らないオプションです: " + arg);
            written = arg.substr(0, equals);
            if (equals != std::string::npos) {
                // "--output=" counts as a value, an empty one, which the row's own lambda then
                // refuses; only a flag refuses '=' here.
                if (option->valueName == nullptr) {
                    return Fail(error, written + " は値をとりません: " + arg);
                }
                value = std::string_view(arg).substr(equals + 1);
                hasValue = true;
            }
        } else {
            // A cluster of short options; one that takes a value takes the rest of the
            // argument, or the next argument.
            for (std::size_t j = 1; j < arg.size(); ++j) {
                // Example "-qn50": 'q' is a flag that is not last, so it is applied at once; 'n'
                // takes a value, "50" is the rest, and it is applied below. In "-qh", 'h' is last
                // and is left for the single apply below.
                option = FindShort(arg[j]);
                written = std::string("-") + arg[j];
                if (option == nullptr) return Fail(error, "知らないオプションです: " + written);
                if (option->valueName != nullptr) {
                    if (j + 1 < arg.size()) {
                        value = std::string_view(arg).substr(j + 1);
                        hasValue = true;
                    }
                    break;
                }
                if (j + 1 == arg.size()) break;
                // The flag lambdas in the table all return true, so their result is not checked
                // here.
                option->apply({}, options, error);
                // Help or version ends parsing at once, so that missing data files or later
                // mistakes never keep the usage from being shown.
                if (options.help || options.version) return true;
            }
        }

        if (option->valueName != nullptr && !hasValue) {
            if (i + 1 == args.size()) {
                return Fail(error, "オプションに値がありません: " + written);
            }
            // The next argument is taken whatever it looks like, so "--init -1,2,3,4" and "-n 50"
            // both work.
            value = args[++i];
        }
        if (!option->apply(value, options, error)) return false;
        if (options.help || options.version) return true;
    }

    // These checks come after every argument has been read, so the order of the options does not
    // matter: "--fix e --baseline linear" is accepted. When several checks fail, the first in this
    // order gives the message.
    if (files.empty() && options.filesFrom.empty()) {
        return Fail(error, "データファイルがありません");
    }
    if (options.filesFrom == "-" && std::find(files.begin(), files.end(), "-") != files.end()) {
        return Fail(error,
                    "標準入力はファイル一覧 (--files-from -) とデータ (-) の両方には使えません");
    }
    options.dataPaths = std::move(files);
    if (!options.outputPath.empty() && !options.outputDir.empty()) {
        return Fail(error, "-o (--output) と --output-dir は一緒に使えません");
    }
    if (!options.plotPath.empty() && !options.plotDir.empty()) {
        return Fail(error, "--plot と --plot-dir は一緒に使えません");
    }
    const bool held = std::any_of(options.fixed.begin(), options.fixed.end(),
                                  [](bool f) { return f; });
    // fixed[4] is e, the slope of the linear baseline, which only exists with --baseline linear.
    if (!options.linearBaseline && (options.fixed[4] || options.initSlopeGiven)) {
        return Fail(error, "e (--fix e、--init の 5 つ目の値) は --baseline linear のときだけです");
    }
    if (options.linearBaseline &&
        (options.method != FitMethod::LeastSquares || options.binModel != BinModel::Point)) {
        return Fail(error, "--baseline linear は --method ls で --bin-model point のときだけです");
    }
    if (held && options.fixed[0] && options.method == FitMethod::Unbinned) {
        return Fail(
            error,
            "--method unbinned では a を固定できません (フィットする変数はピークの数 s です)");
    }
    // Left to IsBatch, which is called after dataPaths has been filled, so a list from
    // --files-from counts as well as the files given on the command line.
    if (options.IsBatch() && !options.outputPath.empty()) {
        return Fail(error,
                    "-o (--output) はファイルが 1 つのときだけです。"
                    "複数のファイルには --output-dir を使ってください");
    }
    if (options.IsBatch() && !options.plotPath.empty()) {
        return Fail(error,
                    "--plot はファイルが 1 つのときだけです。"
                    "複数のファイルには --plot-dir を使ってください");
    }
    return true;
}

std::string UsageText()
{
    // Names in a column of this width, then the description.
    constexpr std::size_t kNameColumn = 29;
    std::string text =
        "使い方: kurvalin-fit [オプション] データファイル...\n"
        "データにガウス関数 y = a*exp(-(x-c)*(x-c)/2/b/b)+d をフィットし、\n"
        "計算のたびに経過を表示して、結果をファイルに保存します。\n"
        "ファイルが複数なら、それぞれを同じオプションで別々にフィットし、\n"
        "経過は表示せず、報告にはファイルごとに 1 行を入力の順に書きます。\n"
        "\n";
    for (const OptionRow& option : OptionTable()) {
        // Options without a short name get four spaces in place of "-x, ", so that all the long
        // names start in the same column.
        std::string names = option.shortName != '\0' ? std::string("-") + option.shortName + ", "
                                                     : std::string("    ");
        names += std::string("--") + option.longName;
        if (option.valueName != nullptr) names += std::string(" ") + option.valueName;
        // Pads the names to 29 columns, or when they are longer adds one space, so a description
        // never touches the names.
        names.resize(std::max(kNameColumn, names.size() + 1), ' ');

        std::string help = option.help;
        // find gives npos when the help has no newline, and the min turns that into the end of the
        // text; the default is inserted at the end of the first line.
        const std::string::size_type lineEnd = std::min(help.find('\n'), help.size());
        if (!option.defaultText.empty()) help.insert(lineEnd, " (既定 " + option.defaultText + ")");
        std::string indented;
        for (char c : help) {
            indented += c;
            // Later help lines are indented by the two leading spaces plus the name column, 31 in
            // all, so they line up under the first line.
            if (c == '\n') indented += std::string(2 + kNameColumn, ' ');
        }
        text += "  " + names + indented + "\n";
    }
    text +=
        "\n"
        "終了状態: 0 収束した、1 計算限界に達したか発散した、\n"
        "          2 オプションの誤り、またはファイルが読めない・書けない\n"
        "          (複数のファイルでは、いちばん悪かったファイルの状態)\n";
    return text;
}
