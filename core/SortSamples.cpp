#include "SortSamples.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Maps a double to an unsigned key with the same order: positive values get their sign
// bit set, negative ones have every bit inverted.
std::uint64_t Key(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t(1) << 63);
}

double Value(std::uint64_t key)
{
    std::uint64_t bits = (key >> 63) != 0 ? key & ~(std::uint64_t(1) << 63) : ~key;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

void SortSamples(std::vector<double>& values)
{
    const std::size_t n = values.size();
    if (n < 2) return;
    std::vector<std::uint64_t> keys(n), scratch(n);
    std::array<std::array<std::uint32_t, 256>, 8> counts{};
    for (std::size_t i = 0; i < n; ++i) {
        keys[i] = Key(values[i]);
        for (int pass = 0; pass < 8; ++pass) ++counts[pass][(keys[i] >> (8 * pass)) & 0xFF];
    }
    // Least significant byte first; a pass in which every key has the same byte moves
    // nothing and is skipped.
    for (int pass = 0; pass < 8; ++pass) {
        std::array<std::uint32_t, 256>& count = counts[pass];
        if (count[(keys[0] >> (8 * pass)) & 0xFF] == n) continue;
        std::uint32_t offset = 0;
        for (std::uint32_t& c : count) {
            const std::uint32_t here = c;
            c = offset;
            offset += here;
        }
        for (std::size_t i = 0; i < n; ++i)
            scratch[count[(keys[i] >> (8 * pass)) & 0xFF]++] = keys[i];
        keys.swap(scratch);
    }
    for (std::size_t i = 0; i < n; ++i) values[i] = Value(keys[i]);
}
