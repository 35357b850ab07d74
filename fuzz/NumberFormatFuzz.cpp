// Harness: the printed number forms of any double, against the slow reference.
//
// Input: 8 bytes, the double's bit pattern (little-endian), then a byte read as a signed
// precision for FormatG (any: below 1 counts as 1, above 17 as 17). Properties: FormatLe
// and FormatG equal ReferenceLe and ReferenceG (exact decimal expansion, 17 digits, then
// half-up) byte for byte; AppendLe appends exactly FormatLe's text; the window's
// precision 15 and the largest, 17, agree with the reference too.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "ReferenceFormat.h"

#include "NumberFormat.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

void CheckG(double value, int precision)
{
    const std::string got = FormatG(value, precision);
    const std::string expected = ReferenceG(value, precision);
    FUZZ_CHECK(got == expected, "FormatG(%.17g, %d) is '%s', the reference '%s'", value, precision,
               got.c_str(), expected.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint64_t bits = input.TakeU64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    const int precision = static_cast<std::int8_t>(input.TakeByte());

    const std::string le = FormatLe(value);
    const std::string expected = ReferenceLe(value);
    FUZZ_CHECK(le == expected, "FormatLe(%.17g) is '%s', the reference '%s'", value, le.c_str(),
               expected.c_str());
    std::string appended = "x=";
    AppendLe(appended, value);
    FUZZ_CHECK(appended == "x=" + le, "AppendLe wrote '%s'", appended.c_str());

    CheckG(value, precision);
    CheckG(value, 15);
    CheckG(value, 17);
    return 0;
}
