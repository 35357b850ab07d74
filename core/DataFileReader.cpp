#include "DataFileReader.h"

#include "CountHistogram.h"
#include "NumberScanner.h"
#include "SortSamples.h"
#include "WorkspaceRanges.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Waits until a FIFO opened before its writer has one that has written or gone. Without
// the wait a read finds no writer yet and takes that for the end of the data.
void WaitForWriter(int fd)
{
    struct pollfd request = {fd, POLLIN, 0};
    while (poll(&request, 1, -1) < 0 && errno == EINTR) {
    }
}

// Opens the data file for reading as `access` allows. The open itself never waits (a
// FIFO's open would wait for a writer); what the descriptor turns out to be decides
// whether it is read, and only then does reading block again.
FilePtr OpenDataFile(const std::string& path, FileAccess access)
{
    int fd = -1;
    if (access == FileAccess::AllowPipes && path == "-") {
        // A copy of standard input: closing the file leaves standard input open, and
        // its flags, which the copy shares, are not touched.
        fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return FilePtr();
    } else {
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return FilePtr();
        struct stat st;
        const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        const bool pipe = !regular && access == FileAccess::AllowPipes && S_ISFIFO(st.st_mode);
        // Of the flags that F_SETFL changes, the open above set only O_NONBLOCK: setting
        // none clears it, without asking for the flags first.
        if (!(regular || pipe) || fcntl(fd, F_SETFL, 0) < 0) {
            close(fd);
            return FilePtr();
        }
        if (pipe) WaitForWriter(fd);
    }
    FilePtr file(fdopen(fd, "rb"));
    if (!file) {
        close(fd);
        return file;
    }
    // The scanner reads in chunks of its own: a buffer of the stream's would only be
    // allocated, after a call for the file's block size, and copied through.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return file;
}

// Maps a scanner result other than Number to the refusal it stands for.
Status Refusal(NumberScanner::Result result, const NumberScanner& scanner)
{
    switch (result) {
    case NumberScanner::Result::NotANumber:
        return Status::AtLine(StatusCode::NotANumber, scanner.line());
    case NumberScanner::Result::TooLarge:
        return Status::AtLine(StatusCode::NumberTooLarge, scanner.line());
    case NumberScanner::Result::ReadError:
        return Status::Error(StatusCode::OpenFailed);
    default:
        return Status::Ok();
    }
}

// Reads every number of the file, refusing the file as soon as `limit` values of
// `perEntry` numbers each would be exceeded.
Status ReadNumbers(const std::string& path, FileAccess access, int perEntry, int limit,
                   std::vector<double>& out)
{
    FilePtr file = OpenDataFile(path, access);
    if (!file) return Status::Error(StatusCode::OpenFailed);
    NumberScanner scanner(file.get());
    const std::size_t maxNumbers = static_cast<std::size_t>(limit) * perEntry;
    for (;;) {
        // Runs of common numbers straight into place, up to the limit; the item after
        // a run, and the one beyond the limit, go the general way.
        if (out.size() < maxNumbers) {
            const std::size_t before = out.size();
            const std::size_t room = std::min<std::size_t>(maxNumbers - before, 4096);
            out.resize(before + room);
            const std::size_t got = scanner.NextRun(out.data() + before, room);
            out.resize(before + got);
            if (got > 0) continue;
        }
        double value = 0.0;
        NumberScanner::Result result = scanner.Next(value);
        if (result == NumberScanner::Result::End) break;
        if (result != NumberScanner::Result::Number) return Refusal(result, scanner);
        // The first number of entry limit + 1 is where the file becomes too long.
        if (out.size() == maxNumbers) return Status::TooMuch(limit);
        out.push_back(value);
    }
    if (out.empty()) return Status::Error(StatusCode::NoData);
    return Status::Ok();
}

// Puts new raw entries in place and clears the entries the previous load left behind
// them, so that every entry after the last one loaded is (0, 0).
void CommitRawCount(FitWorkspace& ws, int count)
{
    for (int i = count; i < ws.m_rawCount; ++i) ws.m_rawPoints[i] = DataPoint();
    ws.m_rawCount = count;
}

}  // namespace

Status ReadSampleFile(FitWorkspace& ws, const std::string& path, FileAccess access)
{
    std::vector<double> samples;
    samples.reserve(kRawCapacity);
    Status status = ReadNumbers(path, access, 1, kRawCapacity, samples);
    if (!status.ok()) return status;

    // Counting refuses a bin count out of range, and it comes after the samples are in
    // place: refused here, before they are, the load stays all or nothing.
    if (ws.m_binCount < kMinBinCount || ws.m_binCount > kMaxBinCount) {
        return Status::Error(StatusCode::CountFailed);
    }

    // Samples carry no y, so any ordering of equal values gives the same histogram;
    // a linear sort stands in for the selection order that pairs need.
    SortSamples(samples);

    const int count = static_cast<int>(samples.size());
    for (int i = 0; i < count; ++i) ws.m_rawPoints[i] = DataPoint{samples[i], 0.0};
    CommitRawCount(ws, count);
    // At least one finite sample and a bin count in range: counting cannot fail here.
    if (CountHistogram(ws) != 1) return Status::Error(StatusCode::CountFailed);
    return Status::Ok();
}

Status ReadPairFile(FitWorkspace& ws, const std::string& path, FileAccess access)
{
    std::vector<double> numbers;
    numbers.reserve(2 * kPointLimit);
    Status status = ReadNumbers(path, access, 2, kPointLimit, numbers);
    if (!status.ok()) return status;

    const int count = static_cast<int>((numbers.size() + 1) / 2);
    for (int i = 0; i < count; ++i) {
        std::size_t k = 2 * static_cast<std::size_t>(i);
        ws.m_rawPoints[i] = DataPoint{numbers[k], k + 1 < numbers.size() ? numbers[k + 1] : 0.0};
    }
    CommitRawCount(ws, count);
    SortRawByX(ws);

    ws.m_pointCount = count;
    std::copy(ws.m_rawPoints.begin(), ws.m_rawPoints.begin() + count, ws.m_points.begin());

    SetXRange(ws, ws.m_points[0].x, ws.m_points[count - 1].x);
    SpanPointsY(ws);
    ProposeAxes(ws);
    return Status::Ok();
}

void SortRawByX(FitWorkspace& ws)
{
    // Strict comparisons: among equal x the entry nearest the front is chosen. The
    // exchange can carry an entry behind others with the same x, so the order of equal
    // x is this sort's own, and the fit's sums and the result file follow it.
    const int n = ws.m_rawCount;
    // Pairs are mostly written in ascending x already. Then every position holds the
    // first smallest of the entries from it on, and the sort exchanges each entry with
    // itself: nothing to do. A not-a-number x fails the test and takes the full sort.
    bool ascending = true;
    for (int i = 0; i + 1 < n && ascending; ++i) {
        ascending = ws.m_rawPoints[i].x <= ws.m_rawPoints[i + 1].x;
    }
    if (ascending) return;
    for (int i = 0; i < n; ++i) {
        int k = i;
        double m = ws.m_rawPoints[i].x;
        for (int j = i + 1; j < n; ++j) {
            if (ws.m_rawPoints[j].x < m) {
                k = j;
                m = ws.m_rawPoints[j].x;
            }
        }
        std::swap(ws.m_rawPoints[i], ws.m_rawPoints[k]);
    }
}
