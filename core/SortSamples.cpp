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
    // The keys take the values' own storage, and one scratch array holds every other
    // pass; both are reached as bytes, so keys and values may share the memory.
    std::vector<std::uint64_t> scratch(n);
    unsigned char* buffers[2] = {reinterpret_cast<unsigned char*>(values.data()),
                                 reinterpret_cast<unsigned char*>(scratch.data())};
    auto load = [](const unsigned char* buffer, std::size_t i) {
        std::uint64_t key;
        std::memcpy(&key, buffer + 8 * i, 8);
        return key;
    };
    auto store = [](unsigned char* buffer, std::size_t i, std::uint64_t key) {
        std::memcpy(buffer + 8 * i, &key, 8);
    };

    std::array<std::array<std::uint32_t, 256>, 8> counts{};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = Key(values[i]);
        store(buffers[0], i, key);
        for (int pass = 0; pass < 8; ++pass) ++counts[pass][(key >> (8 * pass)) & 0xFF];
    }
    // Least significant byte first; a pass in which every key has the same byte moves
    // nothing and is skipped.
    int from = 0;
    for (int pass = 0; pass < 8; ++pass) {
        std::array<std::uint32_t, 256>& count = counts[pass];
        const unsigned char* in = buffers[from];
        unsigned char* out = buffers[1 - from];
        if (count[(load(in, 0) >> (8 * pass)) & 0xFF] == n) continue;
        std::uint32_t offset = 0;
        for (std::uint32_t& c : count) {
            const std::uint32_t here = c;
            c = offset;
            offset += here;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t key = load(in, i);
            store(out, count[(key >> (8 * pass)) & 0xFF]++, key);
        }
        from = 1 - from;
    }
    for (std::size_t i = 0; i < n; ++i) values[i] = Value(load(buffers[from], i));
}
