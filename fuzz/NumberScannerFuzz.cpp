// Harness: the number scanner on any text.
//
// Input: one mode byte, then the text. Bit 0 of the mode puts kChunk − (mode >> 1)
// spaces in front of the text, so that its numbers straddle the end of the scanner's
// first chunk of a file. The text is scanned three ways: from memory, through a file
// (fmemopen, read in chunks) and by the reference reading (ReferenceNumbers.h). All
// three must give the same items: the same numbers bit for bit, the same refusal at the
// same line, the same end. The file is also read as the reader reads it, in runs
// (NextRun, of 1 + (mode >> 1) % 7 numbers at most) with Next for the items between.
// ParseWholeNumber must agree with the reference's reading of a whole token.
#include "FuzzCheck.h"
#include "ReferenceNumbers.h"

#include "NumberScanner.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The scanner's items in the reference's form, up to the first that is not a number.
std::vector<ReferenceItem> Scan(NumberScanner& scanner, std::size_t most = SIZE_MAX)
{
    std::vector<ReferenceItem> items;
    while (items.size() < most) {
        double value = 0.0;
        const NumberScanner::Result result = scanner.Next(value);
        ReferenceItem item{ReferenceItem::Number, value, scanner.line()};
        switch (result) {
        case NumberScanner::Result::Number:
            items.push_back(item);
            continue;
        case NumberScanner::Result::End:
            item.kind = ReferenceItem::End;
            break;
        case NumberScanner::Result::NotANumber:
            item.kind = ReferenceItem::NotANumber;
            break;
        case NumberScanner::Result::TooLarge:
            item.kind = ReferenceItem::TooLarge;
            break;
        case NumberScanner::Result::ReadError:
            FUZZ_CHECK(false, "a read error from memory");
        }
        item.value = 0.0;
        items.push_back(item);
        return items;
    }
    return items;
}

// The items as the reader takes them: runs of numbers, and Next where a run stops. Only
// the last number of a run has a known line (kNoLine for the others).
constexpr std::int64_t kNoLine = -1;

std::vector<ReferenceItem> ScanByRuns(NumberScanner& scanner, std::size_t room)
{
    std::vector<ReferenceItem> items;
    std::vector<double> run(room);
    for (;;) {
        const std::size_t got = scanner.NextRun(run.data(), room);
        for (std::size_t k = 0; k < got; ++k) {
            items.push_back(
                {ReferenceItem::Number, run[k], k + 1 == got ? scanner.line() : kNoLine});
        }
        if (got > 0) continue;
        std::vector<ReferenceItem> one = Scan(scanner, 1);
        items.insert(items.end(), one.begin(), one.end());
        if (one.back().kind != ReferenceItem::Number) return items;
    }
}

void ExpectSameItems(const std::vector<ReferenceItem>& expected,
                     const std::vector<ReferenceItem>& got, const char* how)
{
    FUZZ_CHECK(expected.size() == got.size(), "%s: %zu items, the reference has %zu", how,
               got.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        FUZZ_CHECK(expected[k].kind == got[k].kind, "%s: item %zu is of kind %d, not %d", how, k,
                   int(got[k].kind), int(expected[k].kind));
        FUZZ_CHECK(SameBits(expected[k].value, got[k].value), "%s: item %zu is %.17g, not %.17g",
                   how, k, got[k].value, expected[k].value);
        if (expected[k].kind != ReferenceItem::End && got[k].line != kNoLine) {
            FUZZ_CHECK(expected[k].line == got[k].line, "%s: item %zu at line %lld, not %lld", how,
                       k, (long long)got[k].line, (long long)expected[k].line);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    std::string text;
    if (mode & 1) text.assign(NumberScanner::kChunk - (mode >> 1), ' ');
    text.append(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<ReferenceItem> expected = ReferenceScan(text);

    NumberScanner fromMemory(text);
    ExpectSameItems(expected, Scan(fromMemory), "from memory");

    if (!text.empty()) {
        std::FILE* file = fmemopen(text.data(), text.size(), "rb");
        FUZZ_CHECK(file != nullptr, "fmemopen failed");
        NumberScanner fromFile(file);
        ExpectSameItems(expected, Scan(fromFile), "from a file");
        std::fclose(file);

        file = fmemopen(text.data(), text.size(), "rb");
        FUZZ_CHECK(file != nullptr, "fmemopen failed");
        NumberScanner byRuns(file);
        ExpectSameItems(expected, ScanByRuns(byRuns, 1 + (mode >> 1) % 7), "in runs");
        std::fclose(file);
    }

    double whole = 12345.0, reference = 0.0;
    const bool parsed = ParseWholeNumber(text, whole);
    const bool referenceParsed = ReferenceWholeNumber(text, reference);
    FUZZ_CHECK(parsed == referenceParsed, "ParseWholeNumber says %d", int(parsed));
    if (parsed) {
        FUZZ_CHECK(SameBits(whole, reference), "ParseWholeNumber gives %.17g, not %.17g", whole,
                   reference);
    } else {
        FUZZ_CHECK(whole == 12345.0, "a refused whole number changed the value");
    }
    return 0;
}
