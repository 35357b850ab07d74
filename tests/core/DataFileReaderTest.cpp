#include "DataFileReader.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>

#include <random>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Exact equality, found by the standard algorithms through the type's own namespace.
static bool operator==(const DataPoint& a, const DataPoint& b) { return a.x == b.x && a.y == b.y; }

namespace {

std::vector<DataPoint> Points(const FitWorkspace& ws)
{
    return std::vector<DataPoint>(ws.m_points.begin(), ws.m_points.begin() + ws.m_pointCount);
}

std::vector<DataPoint> Raw(const FitWorkspace& ws)
{
    return std::vector<DataPoint>(ws.m_rawPoints.begin(), ws.m_rawPoints.end());
}

std::string Repeat(const std::string& item, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += item;
    return text;
}

class DataFileReader : public testing::Test {
protected:
    Status LoadPairs(const std::string& content)
    {
        return ReadPairFile(*ws, dir.Write("pairs.txt", content));
    }
    Status LoadSamples(const std::string& content)
    {
        return ReadSampleFile(*ws, dir.Write("samples.txt", content));
    }

    TempDir dir;
    std::unique_ptr<FitWorkspace> ws = std::make_unique<FitWorkspace>();
};

TEST_F(DataFileReader, PairsReadAlikeWhateverTheLineSplit)
{
    ASSERT_TRUE(LoadPairs("1 10\n2 20\n3 30\n").ok());
    std::vector<DataPoint> byLine = Points(*ws);
    ASSERT_TRUE(LoadPairs("1 10 2 20 3 30").ok());
    EXPECT_EQ(Points(*ws), byLine);
    EXPECT_EQ(byLine, (std::vector<DataPoint>{{1, 10}, {2, 20}, {3, 30}}));
}

TEST_F(DataFileReader, PairsAreSortedAndSetRangesAndAxes)
{
    ASSERT_TRUE(LoadPairs("3 -5\n2 7.5\n1.5e3 2\n-2E-4 0.25\n").ok());
    EXPECT_EQ(Points(*ws), (std::vector<DataPoint>{{-0.0002, 0.25}, {2, 7.5}, {3, -5}, {1500, 2}}));
    EXPECT_EQ(ws->m_rawCount, 4);
    EXPECT_EQ(ws->m_xMin, -0.0002);
    EXPECT_EQ(ws->m_xMax, 1500.0);
    EXPECT_EQ(ws->m_xRange, 1500.0 - -0.0002);
    EXPECT_EQ(ws->m_yMin, -5.0);
    EXPECT_EQ(ws->m_yMax, 7.5);
    EXPECT_EQ(ws->m_yRange, 12.5);
    EXPECT_EQ(ws->m_axisXMin, ws->m_xMin);
    EXPECT_EQ(ws->m_axisXMax, ws->m_xMax);
    EXPECT_EQ(ws->m_axisYMin, ws->m_yMin);
    EXPECT_EQ(ws->m_axisYMax, ws->m_yMax);
}

TEST_F(DataFileReader, OddCountEndsWithAZeroY)
{
    ASSERT_TRUE(LoadPairs("1 5\n2 6\n3").ok());
    EXPECT_EQ(Points(*ws), (std::vector<DataPoint>{{1, 5}, {2, 6}, {3, 0}}));
    EXPECT_EQ(ws->m_yMin, 0.0);
}

TEST_F(DataFileReader, EqualXKeepTheSelectionSortOrder)
{
    // Position 0 takes (1, 30) by exchange with position 2, which carries (2, 10) behind
    // (2, 20): a stable sort would keep (2, 10) first.
    ASSERT_TRUE(LoadPairs("2 10\n2 20\n1 30\n").ok());
    EXPECT_EQ(Points(*ws), (std::vector<DataPoint>{{1, 30}, {2, 20}, {2, 10}}));
}

TEST_F(DataFileReader, SamplesAreSortedWithZeroYAndClearedTail)
{
    ASSERT_TRUE(LoadSamples("5 6 7 8 9 10").ok());
    ASSERT_TRUE(LoadSamples("3\n-1\n2\n0\n").ok());
    std::vector<DataPoint> expected(kRawCapacity);
    expected[0] = {-1, 0};
    expected[1] = {0, 0};
    expected[2] = {2, 0};
    expected[3] = {3, 0};
    EXPECT_EQ(ws->m_rawCount, 4);
    EXPECT_EQ(Raw(*ws), expected);
    EXPECT_EQ(ws->m_pointCount, ws->m_binCount);  // counted into bins
}

TEST_F(DataFileReader, NumbersFollowTheScanGrammar)
{
    // "1-2" is two numbers, "1.5.5" is 1.5 and .5; signs, a trailing point and an
    // exponent; a number too small for a double reads as zero.
    ASSERT_TRUE(LoadSamples("1-2 1.5.5 +4. -.25 6e+1 1e-400").ok());
    std::vector<double> xs;
    for (int i = 0; i < ws->m_rawCount; ++i) xs.push_back(ws->m_rawPoints[i].x);
    EXPECT_EQ(xs, (std::vector<double>{-2, -0.25, 0, 0.5, 1, 1.5, 4, 60}));
}

TEST_F(DataFileReader, NumbersAcrossReadsAndVeryLongNumbers)
{
    // 11-byte lines: the file is read in pieces that end inside numbers. One number has
    // 30000 digits, longer than a piece.
    std::string text = "1" + std::string(30000, '0') + "e-30000\n";
    for (int i = 0; i < 6000; ++i) text += std::to_string(100000 + i) + ".25\n";
    ASSERT_TRUE(LoadSamples(text).ok());
    ASSERT_EQ(ws->m_rawCount, 6001);
    EXPECT_EQ(ws->m_rawPoints[0].x, 1.0);
    for (int i = 0; i < 6000; ++i) ASSERT_EQ(ws->m_rawPoints[i + 1].x, 100000 + i + 0.25) << i;
}

TEST_F(DataFileReader, ByteOrderMarkLineEndsAndCtrlZ)
{
    ASSERT_TRUE(LoadPairs("\xEF\xBB\xBF"
                          "1 2\r\n3 4\r5 6\n\x1A"
                          "7 8 junk")
                    .ok());
    EXPECT_EQ(Points(*ws), (std::vector<DataPoint>{{1, 2}, {3, 4}, {5, 6}}));
}

TEST_F(DataFileReader, LimitsAreInclusive)
{
    ASSERT_TRUE(LoadSamples(Repeat("1.5\n", kRawCapacity)).ok());
    EXPECT_EQ(ws->m_rawCount, kRawCapacity);
    ASSERT_TRUE(LoadPairs(Repeat("1 2\n", kPointLimit)).ok());
    EXPECT_EQ(ws->m_pointCount, kPointLimit);
}

TEST_F(DataFileReader, MissingFileAndFolderCannotBeOpened)
{
    EXPECT_EQ(ReadSampleFile(*ws, dir.File("none.txt")), Status::Error(StatusCode::OpenFailed));
    EXPECT_EQ(ReadPairFile(*ws, dir.path().string()), Status::Error(StatusCode::OpenFailed));
}

// Runs `body` in a child process that an alarm ends after five seconds, so that a read
// that blocks fails the test instead of hanging it. The child's exit code, or -1 when a
// signal ended it.
template <class Body>
int InChildWithWatchdog(Body body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(5);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int CodeOf(const Status& status) { return static_cast<int>(status.code()); }

// Files that are not regular files are refused at once: a FIFO without a writer would
// block the open and every read forever, a device may never end.
struct SpecialCase {
    const char* name;
    std::string (*make)(const TempDir& dir);
};

void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

class SpecialFile : public testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialFile, IsRefusedWithoutBlocking)
{
    TempDir dir;
    const std::string path = GetParam().make(dir);
    const int code = InChildWithWatchdog([&] {
        auto ws = std::make_unique<FitWorkspace>();
        return CodeOf(ReadPairFile(*ws, path));
    });
    EXPECT_EQ(code, CodeOf(Status::Error(StatusCode::OpenFailed)));
    const int sampleCode = InChildWithWatchdog([&] {
        auto ws = std::make_unique<FitWorkspace>();
        return CodeOf(ReadSampleFile(*ws, path));
    });
    EXPECT_EQ(sampleCode, CodeOf(Status::Error(StatusCode::OpenFailed)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecialFile,
    testing::Values(SpecialCase{"FifoWithoutWriter",
                                [](const TempDir& dir) {
                                    const std::string path = dir.File("fifo");
                                    if (mkfifo(path.c_str(), 0600) != 0) std::abort();
                                    return path;
                                }},
                    SpecialCase{"Folder", [](const TempDir& dir) { return dir.path().string(); }},
                    SpecialCase{"DevNull", [](const TempDir&) { return std::string("/dev/null"); }},
                    SpecialCase{"DevZero",
                                [](const TempDir&) { return std::string("/dev/zero"); }}),
    [](const testing::TestParamInfo<SpecialCase>& info) { return info.param.name; });

// In AllowPipes mode the same special files are refused, but for a FIFO, which is read.
class SpecialFileForCommandLine : public testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialFileForCommandLine, IsRefusedWithoutBlocking)
{
    TempDir dir;
    const std::string path = GetParam().make(dir);
    const int code = InChildWithWatchdog([&] {
        auto ws = std::make_unique<FitWorkspace>();
        return CodeOf(ReadPairFile(*ws, path, FileAccess::AllowPipes));
    });
    EXPECT_EQ(code, CodeOf(Status::Error(StatusCode::OpenFailed)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecialFileForCommandLine,
    testing::Values(SpecialCase{"Folder", [](const TempDir& dir) { return dir.path().string(); }},
                    SpecialCase{"DevNull", [](const TempDir&) { return std::string("/dev/null"); }},
                    SpecialCase{"DevZero",
                                [](const TempDir&) { return std::string("/dev/zero"); }}),
    [](const testing::TestParamInfo<SpecialCase>& info) { return info.param.name; });

const char kPipedPairs[] = "3 30\n1 10\n2 20\n";

// 0 when the workspace holds the three pairs of kPipedPairs, sorted.
int PipedPairsLoaded(const Status& status, const FitWorkspace& ws)
{
    if (!status.ok()) return 10 + CodeOf(status);
    const std::vector<DataPoint> expected{{1, 10}, {2, 20}, {3, 30}};
    return Points(ws) == expected ? 0 : 99;
}

// A pipe whose write end holds kPipedPairs and is closed; the read end is returned.
int FilledPipe()
{
    int ends[2];
    if (pipe(ends) != 0) std::abort();
    if (write(ends[1], kPipedPairs, sizeof kPipedPairs - 1) != sizeof kPipedPairs - 1) {
        std::abort();
    }
    close(ends[1]);
    return ends[0];
}

// A FIFO given by name is read as cat reads it: the reader waits for a writer that comes
// only later, and reads what it writes.
TEST(DataFileReaderPipes, FifoIsReadWhenItsWriterComesLater)
{
    TempDir dir;
    const std::string path = dir.File("fifo");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        alarm(5);  // the open waits for a reader, which may have gone already
        usleep(200 * 1000);
        const int fd = open(path.c_str(), O_WRONLY);
        const bool ok = fd >= 0 && write(fd, kPipedPairs, sizeof kPipedPairs - 1) ==
                                       static_cast<ssize_t>(sizeof kPipedPairs - 1);
        _exit(ok ? 0 : 1);
    }
    const int code = InChildWithWatchdog([&] {
        auto ws = std::make_unique<FitWorkspace>();
        return PipedPairsLoaded(ReadPairFile(*ws, path, FileAccess::AllowPipes), *ws);
    });
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A pipe as the shell's <(command) names it: a path in /dev/fd.
TEST(DataFileReaderPipes, PipeNamedByPathIsReadOnlyWhenPipesAreAllowed)
{
    const int code = InChildWithWatchdog([] {
        const std::string path = "/dev/fd/" + std::to_string(FilledPipe());
        auto ws = std::make_unique<FitWorkspace>();
        return PipedPairsLoaded(ReadPairFile(*ws, path, FileAccess::AllowPipes), *ws);
    });
    EXPECT_EQ(code, 0);
    const int windowCode = InChildWithWatchdog([] {
        const std::string path = "/dev/fd/" + std::to_string(FilledPipe());
        auto ws = std::make_unique<FitWorkspace>();
        return CodeOf(ReadPairFile(*ws, path));
    });
    EXPECT_EQ(windowCode, CodeOf(Status::Error(StatusCode::OpenFailed)));
}

TEST(DataFileReaderPipes, DashReadsStandardInput)
{
    const int code = InChildWithWatchdog([] {
        if (dup2(FilledPipe(), STDIN_FILENO) != STDIN_FILENO) return 98;
        auto ws = std::make_unique<FitWorkspace>();
        return PipedPairsLoaded(ReadPairFile(*ws, "-", FileAccess::AllowPipes), *ws);
    });
    EXPECT_EQ(code, 0);
    // Samples too, and standard input is still open afterwards.
    const int samples = InChildWithWatchdog([] {
        if (dup2(FilledPipe(), STDIN_FILENO) != STDIN_FILENO) return 98;
        auto ws = std::make_unique<FitWorkspace>();
        Status status = ReadSampleFile(*ws, "-", FileAccess::AllowPipes);
        if (!status.ok()) return 10 + CodeOf(status);
        if (ws->m_rawCount != 6 || fcntl(STDIN_FILENO, F_GETFD) < 0) return 99;
        return 0;
    });
    EXPECT_EQ(samples, 0);
}

// For the window "-" is a file of that name like any other.
TEST_F(DataFileReader, DashIsAFileNameForTheWindow)
{
    const std::string path = dir.Write("-", kPipedPairs);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    Status status = ReadPairFile(*ws, "-");
    std::filesystem::current_path(before);
    EXPECT_EQ(PipedPairsLoaded(status, *ws), 0);
    EXPECT_TRUE(ReadPairFile(*ws, path, FileAccess::AllowPipes).ok());
}

// A refused file, in either layout, changes nothing of what was loaded before.
struct RefusedCase {
    const char* name;
    int layout;
    std::string content;
    Status expected;
    int bins = kDefaultBinCount;  // the bin count the samples would be counted into
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedFile : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFile, IsReportedAndChangesNothing)
{
    TempDir dir;
    auto ws = std::make_unique<FitWorkspace>();
    ASSERT_TRUE(ReadPairFile(*ws, dir.Write("good.txt", "4 1\n1 3\n2 9\n")).ok());
    ws->m_axisXMax = 42.0;  // as the user typed it, not yet applied
    ws->m_fileName = "good.txt";
    const FitWorkspace before = *ws;

    const RefusedCase& c = GetParam();
    ws->m_binCount = c.bins;
    const std::string path = dir.Write("bad.txt", c.content);
    Status status = c.layout == kFormatPairs ? ReadPairFile(*ws, path) : ReadSampleFile(*ws, path);

    EXPECT_EQ(status, c.expected);
    EXPECT_EQ(Raw(*ws), Raw(before));
    EXPECT_EQ(ws->m_rawCount, before.m_rawCount);
    EXPECT_EQ(Points(*ws), Points(before));
    EXPECT_EQ(ws->m_pointCount, before.m_pointCount);
    EXPECT_EQ(ws->m_xMin, before.m_xMin);
    EXPECT_EQ(ws->m_xMax, before.m_xMax);
    EXPECT_EQ(ws->m_xRange, before.m_xRange);
    EXPECT_EQ(ws->m_yMin, before.m_yMin);
    EXPECT_EQ(ws->m_yMax, before.m_yMax);
    EXPECT_EQ(ws->m_yRange, before.m_yRange);
    EXPECT_EQ(ws->m_axisXMax, 42.0);
    EXPECT_EQ(ws->m_axisXMin, before.m_axisXMin);
    EXPECT_EQ(ws->m_axisYMax, before.m_axisYMax);
    EXPECT_EQ(ws->m_axisYMin, before.m_axisYMin);
    EXPECT_EQ(ws->m_fileName, "good.txt");
}

std::string RefusedName(const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; }

Status NotANumberAt(int line) { return Status::AtLine(StatusCode::NotANumber, line); }
Status TooLargeAt(int line) { return Status::AtLine(StatusCode::NumberTooLarge, line); }
const Status kNoData = Status::Error(StatusCode::NoData);

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFile,
    testing::Values(
        RefusedCase{"HeaderLine", kFormatPairs, "x y\n1 2\n", NotANumberAt(1)},
        RefusedCase{"WordAfterNumbers", kFormatSamples, "1\n2\nabc\n", NotANumberAt(3)},
        RefusedCase{"DecimalComma", kFormatSamples, "1\n2,5\n", NotANumberAt(2)},
        RefusedCase{"ExponentWithoutDigits", kFormatSamples, "1\n\n2e\n3\n", NotANumberAt(3)},
        RefusedCase{"SignedExponentWithoutDigits", kFormatPairs, "1 1e+\r\n", NotANumberAt(1)},
        RefusedCase{"LoneSign", kFormatSamples, "1\r\n2\r\n- 3\r\n", NotANumberAt(3)},
        RefusedCase{"CarriageReturnLines", kFormatSamples, "1\r2\r\r4x\r", NotANumberAt(4)},
        RefusedCase{"CrLfCountsOnce", kFormatSamples, "1\r\n\r\n.\r\n", NotANumberAt(3)},
        RefusedCase{"ByteOrderMarkNotAtStart", kFormatSamples, "1 \xEF\xBB\xBF", NotANumberAt(1)},
        RefusedCase{"NulByte", kFormatSamples, std::string("1\n\0\n", 4), NotANumberAt(2)},
        RefusedCase{"HexadecimalForm", kFormatSamples, "0x10", NotANumberAt(1)},
        RefusedCase{"Infinity", kFormatSamples, "1 inf", NotANumberAt(1)},
        RefusedCase{"TooLarge", kFormatSamples, "1\n\n  1e309\n", TooLargeAt(3)},
        RefusedCase{"TooLargeNegativeY", kFormatPairs, "1 2\n3\n-1e400", TooLargeAt(3)},
        RefusedCase{"FirstProblemWins", kFormatSamples, "1e999 x", TooLargeAt(1)},
        RefusedCase{"Empty", kFormatSamples, "", kNoData},
        RefusedCase{"OnlyWhiteSpace", kFormatPairs, " \t\r\n\v\f\n", kNoData},
        RefusedCase{"OnlyByteOrderMark", kFormatPairs, "\xEF\xBB\xBF", kNoData},
        RefusedCase{"NumbersAfterCtrlZ", kFormatSamples,
                    "\x1A"
                    "1 2 3",
                    kNoData},
        RefusedCase{"TooManySamples", kFormatSamples, Repeat("7 ", kRawCapacity + 1),
                    Status::TooMuch(kRawCapacity)},
        // Reading stops at the number past the limit: the word after it is never met.
        RefusedCase{"TooManySamplesStopsThere", kFormatSamples,
                    Repeat("7\n", kRawCapacity + 1) + "junk", Status::TooMuch(kRawCapacity)},
        RefusedCase{"TooManyPairs", kFormatPairs, Repeat("1 2\n", kPointLimit + 1),
                    Status::TooMuch(kPointLimit)},
        RefusedCase{"TooManyPairsByAnOddX", kFormatPairs, Repeat("1 2\n", kPointLimit) + "5",
                    Status::TooMuch(kPointLimit)},
        // Good samples, but no histogram of that many bins: refused before any is kept.
        RefusedCase{"TooFewBins", kFormatSamples, "1\n2\n3\n",
                    Status::Error(StatusCode::CountFailed), kMinBinCount - 1},
        RefusedCase{"TooManyBins", kFormatSamples, "1\n2\n3\n",
                    Status::Error(StatusCode::CountFailed), kMaxBinCount + 1}),
    RefusedName);

// The selection sort as written out plainly, for comparison.
std::vector<DataPoint> SelectionSorted(std::vector<DataPoint> v)
{
    for (std::size_t i = 0; i < v.size(); ++i) {
        std::size_t k = i;
        for (std::size_t j = i + 1; j < v.size(); ++j) {
            if (v[j].x < v[k].x) k = j;
        }
        std::swap(v[i], v[k]);
    }
    return v;
}

// Already ascending input is left as it is, which is what the full sort does with it;
// any other input, with ties and not-a-number x among it, is sorted as before.
TEST(SortRawByX, AgreesWithTheSelectionSortOnAnyOrder)
{
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const int n = 1 + static_cast<int>(random() % 40);
        std::vector<DataPoint> v;
        for (int i = 0; i < n; ++i) {
            v.push_back({static_cast<double>(random() % 6), static_cast<double>(i)});
        }
        if (round % 3 == 0)
            std::stable_sort(v.begin(), v.end(), [](auto a, auto b) { return a.x < b.x; });
        if (round % 7 == 0) v[random() % n].x = std::nan("");
        auto ws = std::make_unique<FitWorkspace>();
        std::copy(v.begin(), v.end(), ws->m_rawPoints.begin());
        ws->m_rawCount = n;
        SortRawByX(*ws);
        const std::vector<DataPoint> expected = SelectionSorted(v);
        for (int i = 0; i < n; ++i) {
            const DataPoint& got = ws->m_rawPoints[i];
            ASSERT_TRUE(
                got.y == expected[i].y &&
                (got.x == expected[i].x || (std::isnan(got.x) && std::isnan(expected[i].x))))
                << "round " << round << " entry " << i;
        }
    }
}

}  // namespace
