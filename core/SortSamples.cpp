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

// Each digit's count turned into the place where its first value goes.
template <std::size_t Digits>
void StartsFromCounts(std::array<std::uint32_t, Digits>& count)
{
    std::uint32_t offset = 0;
    for (std::uint32_t& c : count) {
        const std::uint32_t here = c;
        c = offset;
        offset += here;
    }
}

// Samples spread over their range, as a peak's are, are sorted by where they lie
// between the smallest and the largest: that place as a 22-bit number, which never
// decreases as the value grows, takes two radix passes of 11 bits where the values'
// bits take seven of 8. Each pass works out the places again, by the same operations,
// and moves the values themselves. Values with the same place (a few, for 10000 samples
// in 4 million places) keep their order; a last insertion pass puts those in order, and
// moves nothing else. Repeats, far outliers that crowd the rest onto a few places, and
// values that are not finite leave the sort to the radix passes on the bits (false,
// with the values in some order): the insertion pass gives up after kMovesPerValue
// moves a value on average.
constexpr int kPlaceBits = 11;
constexpr std::uint32_t kPlaceDigits = 1u << kPlaceBits;
constexpr int kPlacePasses = 2;
constexpr std::size_t kMovesPerValue = 8;

bool SortByPlace(std::vector<double>& values)
{
    const std::size_t n = values.size();
    if (n > 0xFFFFFFFF) return false;
    // Four lanes, so that no comparison waits for the one before it. There is no NaN:
    // an infinity shows in the smallest or the largest.
    double low[4], high[4];
    for (int l = 0; l < 4; ++l) low[l] = high[l] = values[0];
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int l = 0; l < 4; ++l) {
            const double v = values[i + l];
            low[l] = v < low[l] ? v : low[l];
            high[l] = v > high[l] ? v : high[l];
        }
    }
    for (; i < n; ++i) {
        const double v = values[i];
        low[0] = v < low[0] ? v : low[0];
        high[0] = v > high[0] ? v : high[0];
    }
    const double lo = std::min({low[0], low[1], low[2], low[3]});
    const double hi = std::max({high[0], high[1], high[2], high[3]});
    const double span = hi - lo;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(span > 0.0) || !std::isfinite(span)) {
        return false;
    }
    // Below 2^22 after rounding, for every value up to hi.
    const double scale = 4194240.0 / span;
    if (!std::isfinite(scale)) return false;
    auto place = [lo, scale](double v) { return static_cast<std::uint32_t>((v - lo) * scale); };
    std::array<std::array<std::uint32_t, kPlaceDigits>, kPlacePasses> counts{};
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t p = place(values[k]);
        ++counts[0][p & (kPlaceDigits - 1)];
        ++counts[1][p >> kPlaceBits];
    }
    std::vector<double> scratch(n);
    double* in = values.data();
    double* out = scratch.data();
    for (int pass = 0; pass < kPlacePasses; ++pass) {
        std::array<std::uint32_t, kPlaceDigits>& count = counts[pass];
        const int shift = pass * kPlaceBits;
        auto digit = [&](double v) { return (place(v) >> shift) & (kPlaceDigits - 1); };
        if (count[digit(in[0])] == n) continue;
        StartsFromCounts(count);
        for (std::size_t k = 0; k < n; ++k) out[count[digit(in[k])]++] = in[k];
        std::swap(in, out);
    }
    if (in != values.data()) std::copy(in, in + n, values.data());
    // The same place for different values: put in order by their keys, so that minus
    // zero comes before zero as in the radix passes on the bits.
    double* const v = values.data();
    std::size_t moves = 0;
    const std::size_t budget = kMovesPerValue * n;
    for (std::size_t k = 1; k < n; ++k) {
        const double value = v[k];
        const std::uint64_t key = Key(value);
        std::size_t j = k;
        for (; j > 0 && Key(v[j - 1]) > key; --j) v[j] = v[j - 1];
        v[j] = value;
        moves += k - j;
        if (moves > budget) return false;
    }
    return true;
}

}  // namespace

void SortSamples(std::vector<double>& values)
{
    const std::size_t n = values.size();
    if (n < 2) return;
    if (SortByPlace(values)) return;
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
        StartsFromCounts(count);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t key = load(in, i);
            store(out, count[(key >> (8 * pass)) & 0xFF]++, key);
        }
        from = 1 - from;
    }
    for (std::size_t i = 0; i < n; ++i) values[i] = Value(load(buffers[from], i));
}
