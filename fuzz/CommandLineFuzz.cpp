// Harness: the command-line parser on any argument vector.
//
// Input: the arguments, separated by zero bytes (as the kernel hands them over, so no
// argument can hold one), at most 64 of them.
//
// Properties: the parser is a pure function (a second parse of the same arguments gives
// the same answer, options and message); a refusal gives a reason, of one line unless it
// quotes an argument that holds a line end; an accepted command line either asks for help or the
// version, or names a data file and keeps every setting within what the options allow (the layout,
// the bin count, the plot's size, the report's format); the guard against outputs that
// overwrite inputs or each other lets no such output through that the very paths show.
#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "CommandLine.h"
#include "OutputGuard.h"
#include "OutputNames.h"
#include "Settings.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool SameOptions(const FitOptions& a, const FitOptions& b)
{
    return a.layout == b.layout && a.binCount == b.binCount &&
           std::memcmp(&a.initParam, &b.initParam, sizeof a.initParam) == 0 &&
           a.estimateStart == b.estimateStart && a.iterLimit == b.iterLimit &&
           SameBits(a.convPercent, b.convPercent) && a.outputPath == b.outputPath &&
           a.quiet == b.quiet && a.plotPath == b.plotPath && a.plotWidth == b.plotWidth &&
           a.plotHeight == b.plotHeight && a.pointSize == b.pointSize &&
           a.curveWidth == b.curveWidth && a.applyX == b.applyX && a.applyY == b.applyY &&
           std::memcmp(&a.xRange, &b.xRange, sizeof a.xRange) == 0 &&
           std::memcmp(&a.yRange, &b.yRange, sizeof a.yRange) == 0 && a.showData == b.showData &&
           a.showCurve == b.showCurve && a.reportPath == b.reportPath &&
           a.reportFormat == b.reportFormat && a.help == b.help && a.version == b.version &&
           a.method == b.method && a.filesFrom == b.filesFrom && a.jobs == b.jobs &&
           a.outputDir == b.outputDir && a.plotDir == b.plotDir && a.noProgress == b.noProgress &&
           a.dataPaths == b.dataPaths;
}

// The refusals of outputs that would overwrite an input or another output: whatever the
// guard lets through has no output written twice, nor over a data file or the list, as
// far as the very same path (in a folder that exists) shows it; and it judges the same
// twice.
void CheckOutputGuard(const FitOptions& options)
{
    std::vector<std::string> outputs;
    for (const std::string* path : {&options.reportPath, &options.outputPath, &options.plotPath}) {
        if (!path->empty() && *path != "-") outputs.push_back(*path);
    }
    std::vector<std::string> inputs;
    for (const std::string& path : options.dataPaths) {
        if (path != "-") inputs.push_back(path);
    }
    if (!options.filesFrom.empty() && options.filesFrom != "-") inputs.push_back(options.filesFrom);
    OutputGuard guard(options), again(options);
    std::string reason = guard.CheckFixed();
    FUZZ_CHECK(reason == again.CheckFixed(), "the guard judges the same outputs twice otherwise");
    OutputNames names, namesAgain;
    const bool naming = !options.outputDir.empty() || !options.plotDir.empty();
    for (const std::string& path : options.dataPaths) {
        if (!reason.empty()) break;
        const std::string stem = naming ? names.Next(path) : std::string();
        reason = guard.CheckFile(path, stem, names);
        FUZZ_CHECK(reason == again.CheckFile(path, naming ? namesAgain.Next(path) : "", namesAgain),
                   "the guard judges the same file twice otherwise");
        if (!options.outputDir.empty())
            outputs.push_back(JoinPath(options.outputDir, stem + ".result.txt"));
        if (!options.plotDir.empty()) outputs.push_back(JoinPath(options.plotDir, stem + ".svg"));
    }
    if (!reason.empty()) {
        FUZZ_CHECK(reason.find('\n') == std::string::npos, "a refusal of two lines: '%s'",
                   reason.c_str());
        return;
    }
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        if (!IdentityOf(outputs[k]).known) continue;
        for (std::size_t j = 0; j < k; ++j) {
            FUZZ_CHECK(outputs[j] != outputs[k], "two outputs are '%s'", outputs[k].c_str());
        }
        for (const std::string& input : inputs) {
            FUZZ_CHECK(input != outputs[k], "the output '%s' is an input", input.c_str());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    std::vector<std::string> args;
    while (!input.empty() && args.size() < 64) args.emplace_back(input.TakeUntil('\0'));

    FitOptions first, second;
    std::string firstError, secondError;
    const bool ok = ParseCommandLine(args, first, firstError);
    const bool okAgain = ParseCommandLine(args, second, secondError);
    FUZZ_CHECK(ok == okAgain && firstError == secondError && SameOptions(first, second),
               "two parses of the same arguments differ");

    if (!ok) {
        // A reason quotes the argument it is about as written, so it takes a second line
        // only when an argument holds a line end.
        bool argumentWithLineEnd = false;
        for (const std::string& arg : args) {
            argumentWithLineEnd = argumentWithLineEnd || arg.find('\n') != std::string::npos;
        }
        FUZZ_CHECK(!firstError.empty() &&
                       (argumentWithLineEnd || firstError.find('\n') == std::string::npos),
                   "a refusal without a one-line reason: '%s'", firstError.c_str());
        return 0;
    }
    FUZZ_CHECK(firstError.empty(), "an accepted command line with a message: '%s'",
               firstError.c_str());
    if (first.help || first.version) return 0;
    FUZZ_CHECK(first.layout == kFormatSamples || first.layout == kFormatPairs, "layout %d",
               first.layout);
    FUZZ_CHECK(first.binCount >= kMinBinCount && first.binCount <= kMaxBinCount, "%d bins",
               first.binCount);
    FUZZ_CHECK(first.plotWidth >= 3 && first.plotWidth <= 10000 && first.plotHeight >= 3 &&
                   first.plotHeight <= 10000,
               "a plot of %d x %d", first.plotWidth, first.plotHeight);
    FUZZ_CHECK(std::isfinite(first.convPercent), "a threshold that is not finite");
    for (double v : first.initParam) FUZZ_CHECK(std::isfinite(v), "a start that is not finite");
    // Every data file is one of the arguments, and there is something to fit.
    FUZZ_CHECK(!first.dataPaths.empty() || !first.filesFrom.empty(), "no data file");
    for (const std::string& path : first.dataPaths) {
        bool named = false;
        for (const std::string& arg : args) named = named || arg == path;
        FUZZ_CHECK(named, "the data file '%s' is none of the arguments", path.c_str());
    }
    CheckOutputGuard(first);
    return 0;
}
