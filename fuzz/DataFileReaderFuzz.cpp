// Harness: loading a data file of any content, in either layout, through the
// all-or-nothing load (ReadSampleFile, ReadPairFile) on a real file descriptor.
//
// Input: byte 0 chooses the layout (bit 0: pairs) and the workspace before the load
// (bit 1: one full of leftovers, else a fresh one); bytes 1–2 the bin count (any of the
// counts counting accepts); byte 3 a repeat r: the file is the rest of the input, written
// once when r < 128, else 1 + (r − 128)² times (at most 256 KiB), so that the limits on
// values and pairs and the reader's chunk boundaries are within a fuzzer's reach.
//
// The file lives in a memfd and is read through /proc/self/fd, so every load opens,
// checks and reads a regular file as the window's does, without touching a disk.
// Properties: the outcome is what the reference reading of the text predicts (the first
// refusal in file order with its line, too many values, no data, or success); a refused
// load changes nothing in the workspace; a successful one holds exactly the file's values
// (sorted, at most the capacity), consistent ranges, and leaves the settings alone.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "ReferenceNumbers.h"
#include "WorkspaceChecks.h"

#include "DataFileReader.h"
#include "Settings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kMaxFileSize = std::size_t(1) << 18;

// The outcome the reference reading predicts, and the values read on success.
Status Expected(const std::string& text, int perEntry, int limit, std::vector<double>& values)
{
    const std::size_t maxNumbers = static_cast<std::size_t>(limit) * perEntry;
    for (const ReferenceItem& item : ReferenceScan(text)) {
        switch (item.kind) {
        case ReferenceItem::Number:
            if (values.size() == maxNumbers) return Status::TooMuch(limit);
            values.push_back(item.value);
            break;
        case ReferenceItem::NotANumber:
            return Status::AtLine(StatusCode::NotANumber, item.line);
        case ReferenceItem::TooLarge:
            return Status::AtLine(StatusCode::NumberTooLarge, item.line);
        case ReferenceItem::End:
            return values.empty() ? Status::Error(StatusCode::NoData) : Status::Ok();
        }
    }
    return Status::Ok();
}

bool PairLess(const DataPoint& a, const DataPoint& b)
{
    // Bit patterns decide, so that 0 and -0 sort apart and equal pairs are equal.
    std::uint64_t ax, ay, bx, by;
    std::memcpy(&ax, &a.x, 8);
    std::memcpy(&ay, &a.y, 8);
    std::memcpy(&bx, &b.x, 8);
    std::memcpy(&by, &b.y, 8);
    return ax != bx ? ax < bx : ay < by;
}

void CheckSamples(const FitWorkspace& ws, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    FUZZ_CHECK(ws.m_rawCount == static_cast<int>(values.size()), "%d samples of %zu", ws.m_rawCount,
               values.size());
    for (int i = 0; i < ws.m_rawCount; ++i) {
        // Equal values may come in any order (0 and -0 among them).
        FUZZ_CHECK(ws.m_rawPoints[i].x == values[i] && SameBits(ws.m_rawPoints[i].y, 0.0),
                   "sample %d is (%.17g, %.17g), not %.17g", i, ws.m_rawPoints[i].x,
                   ws.m_rawPoints[i].y, values[i]);
    }
    FUZZ_CHECK(ws.m_pointCount == ws.m_binCount, "%d points for %d bins", ws.m_pointCount,
               ws.m_binCount);
    FUZZ_CHECK(SameBits(ws.m_xMin, ws.m_rawPoints[0].x) &&
                   SameBits(ws.m_xMax, ws.m_rawPoints[ws.m_rawCount - 1].x),
               "the x range is not that of the samples");
    double counted = 0.0;
    for (int k = 0; k < ws.m_pointCount; ++k) {
        const double y = ws.m_points[k].y;
        FUZZ_CHECK(y >= 0.0 && y == static_cast<int>(y), "bin %d counts %.17g", k, y);
        counted += y;
    }
    FUZZ_CHECK(counted <= ws.m_rawCount, "%.0f counted of %d samples", counted, ws.m_rawCount);
}

void CheckPairs(const FitWorkspace& ws, const std::vector<double>& values)
{
    std::vector<DataPoint> pairs;
    for (std::size_t k = 0; k < values.size(); k += 2) {
        pairs.push_back(DataPoint{values[k], k + 1 < values.size() ? values[k + 1] : 0.0});
    }
    const int count = static_cast<int>(pairs.size());
    FUZZ_CHECK(ws.m_rawCount == count && ws.m_pointCount == count, "%d raw, %d points, of %d",
               ws.m_rawCount, ws.m_pointCount, count);
    FUZZ_CHECK(count <= kPointLimit, "%d pairs", count);
    for (int i = 0; i + 1 < count; ++i) {
        FUZZ_CHECK(ws.m_rawPoints[i].x <= ws.m_rawPoints[i + 1].x, "pairs %d, %d out of order", i,
                   i + 1);
    }
    FUZZ_CHECK(
        std::memcmp(ws.m_rawPoints.data(), ws.m_points.data(), sizeof(DataPoint) * count) == 0,
        "the points are not the sorted pairs");
    std::vector<DataPoint> loaded(ws.m_rawPoints.begin(), ws.m_rawPoints.begin() + count);
    std::sort(pairs.begin(), pairs.end(), PairLess);
    std::sort(loaded.begin(), loaded.end(), PairLess);
    FUZZ_CHECK(std::memcmp(pairs.data(), loaded.data(), sizeof(DataPoint) * count) == 0,
               "the loaded pairs are not those of the file");
    FUZZ_CHECK(
        SameBits(ws.m_xMin, ws.m_points[0].x) && SameBits(ws.m_xMax, ws.m_points[count - 1].x),
        "the x range is not that of the pairs");
}

class MemoryFile {
public:
    MemoryFile() : m_fd(memfd_create("kurvalin-fuzz", MFD_CLOEXEC))
    {
        FUZZ_CHECK(m_fd >= 0, "memfd_create failed");
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    const std::string& Write(const std::string& text)
    {
        FUZZ_CHECK(ftruncate(m_fd, 0) == 0, "ftruncate failed");
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = pwrite(m_fd, text.data() + done, text.size() - done, done);
            FUZZ_CHECK(n > 0, "pwrite failed");
            done += static_cast<std::size_t>(n);
        }
        return m_path;
    }

private:
    int m_fd;
    std::string m_path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryFile file;
    static const auto before = std::make_unique<FitWorkspace>();
    static const auto ws = std::make_unique<FitWorkspace>();

    FuzzInput input(data, size);
    const std::uint8_t mode = input.TakeByte();
    const bool pairs = (mode & 1) != 0;
    *before = FitWorkspace();
    if (mode & 2) FillWithLeftovers(*before);
    before->m_binCount = kMinBinCount + input.TakeU16() % (kMaxBinCount - kMinBinCount + 1);
    const unsigned r = input.TakeByte();
    const std::string_view body = input.TakeRest();
    std::string text;
    const unsigned repeats = r < 128 ? 1 : 1 + (r - 128) * (r - 128);
    for (unsigned k = 0; k < repeats && text.size() + body.size() <= kMaxFileSize; ++k) {
        text += body;
    }
    *ws = *before;

    const Status status = pairs ? ReadPairFile(*ws, file.Write(text))
                                : ReadSampleFile(*ws, file.Write(text));
    std::vector<double> values;
    const Status expected = pairs ? Expected(text, 2, kPointLimit, values)
                                  : Expected(text, 1, kRawCapacity, values);
    FUZZ_CHECK(status == expected, "status %d (%lld), the reference says %d (%lld)",
               int(status.code()), (long long)status.line(), int(expected.code()),
               (long long)expected.line());
    if (!status.ok()) {
        FUZZ_CHECK(SameWorkspace(*ws, *before), "a refused load changed the workspace");
        return 0;
    }
    FUZZ_CHECK(SameSettingsButAxes(*ws, *before), "a load changed the settings");
    FUZZ_CHECK(std::memcmp(&ws->m_param, &before->m_param, sizeof ws->m_param) == 0 &&
                   ws->m_fitDone == before->m_fitDone && ws->m_fileFormat == before->m_fileFormat,
               "a load changed the fit or the layout");
    CheckLoadedRanges(*ws);
    if (pairs) {
        CheckPairs(*ws, values);
    } else {
        CheckSamples(*ws, std::move(values));
    }
    return 0;
}
