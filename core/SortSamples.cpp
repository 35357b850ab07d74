#include "SortSamples.h"

#include <algorithm>
#include <array>
#include <cmath>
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

// Samples spread over their range, as a peak's are, go by distribution: into one
// bucket each, on average, by where they lie between the smallest and the largest,
// then each bucket's few in order. (v − lo)·scale never decreases as v grows, so the
// buckets are in order of the values. More than kMostInBucket in a bucket (repeated
// values, or a far outlier that crowds the rest into a few buckets) leaves the sort to
// the radix passes; false then, with the values untouched.
constexpr std::uint32_t kMostInBucket = 48;

bool SortByDistribution(std::vector<double>& values)
{
    const std::size_t n = values.size();
    // Four lanes, so that no comparison waits for the one before it.
    double low[4], high[4];
    bool finite = true;
    for (int l = 0; l < 4; ++l) low[l] = high[l] = values[0];
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int l = 0; l < 4; ++l) {
            const double v = values[i + l];
            finite &= std::isfinite(v);
            low[l] = v < low[l] ? v : low[l];
            high[l] = v > high[l] ? v : high[l];
        }
    }
    for (; i < n; ++i) {
        const double v = values[i];
        finite &= std::isfinite(v);
        low[0] = v < low[0] ? v : low[0];
        high[0] = v > high[0] ? v : high[0];
    }
    const double lo = std::min({low[0], low[1], low[2], low[3]});
    const double hi = std::max({high[0], high[1], high[2], high[3]});
    const double span = hi - lo;
    if (!finite || !(span > 0.0) || !std::isfinite(span)) return false;
    const std::uint32_t buckets = static_cast<std::uint32_t>(n);
    const double scale = buckets / span;
    if (!std::isfinite(scale)) return false;

    std::vector<std::uint32_t> bucket(n);
    std::vector<std::uint32_t> start(buckets + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const double place = (values[i] - lo) * scale;
        const std::uint32_t b = std::min(static_cast<std::uint32_t>(place), buckets - 1);
        bucket[i] = b;
        ++start[b + 1];
    }
    for (std::uint32_t b = 0; b < buckets; ++b) {
        if (start[b + 1] > kMostInBucket) return false;
        start[b + 1] += start[b];
    }
    std::vector<std::uint64_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) keys[start[bucket[i]]++] = Key(values[i]);
    // Each key is at most kMostInBucket − 1 places from its own.
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint64_t key = keys[i];
        std::size_t j = i;
        for (; j > 0 && keys[j - 1] > key; --j) keys[j] = keys[j - 1];
        keys[j] = key;
    }
    for (std::size_t i = 0; i < n; ++i) values[i] = Value(keys[i]);
    return true;
}

}  // namespace

void SortSamples(std::vector<double>& values)
{
    const std::size_t n = values.size();
    if (n < 2) return;
    if (SortByDistribution(values)) return;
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
