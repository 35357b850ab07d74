// FuzzInput: the bytes of one fuzzing input, taken apart into the values a harness needs.
//
// Every Take* call consumes bytes from the front and never fails: past the end it gives
// zeros, so any input, however short, is a complete case. The decoding is simple and
// fixed, so that make_corpus.py can write inputs that mean something: a double is a
// selector byte and then its payload (see TakeDouble), integers are little-endian.
// Harnesses build with g++ (the replay tests) as well as clang (libFuzzer), so this
// replaces clang's FuzzedDataProvider.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_pos == m_size; }

    std::uint8_t TakeByte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    std::uint16_t TakeU16()
    {
        const unsigned low = TakeByte();
        return static_cast<std::uint16_t>(low | (unsigned(TakeByte()) << 8));
    }

    std::uint64_t TakeU64()
    {
        std::uint64_t v = 0;
        for (int k = 0; k < 8; ++k) v |= std::uint64_t(TakeByte()) << (8 * k);
        return v;
    }

    // Any 32-bit integer.
    std::int32_t TakeInt()
    {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= std::uint32_t(TakeByte()) << (8 * k);
        std::int32_t out;
        std::memcpy(&out, &v, sizeof out);
        return out;
    }

    // Any double. The selector byte s chooses how the rest is read:
    //   s < 64     the next 8 bytes are the bit pattern (every double, NaNs included);
    //   s < 192    a signed 16-bit integer divided by 2^(s % 8): small values such as a
    //              peak's data have, so that fits and plots meet real work;
    //   otherwise  one of the values at the edges (kSpecial[s % 16]).
    double TakeDouble()
    {
        const std::uint8_t s = TakeByte();
        if (s < 64) {
            const std::uint64_t bits = TakeU64();
            double v;
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
        if (s < 192) {
            const std::int16_t n = static_cast<std::int16_t>(TakeU16());
            return static_cast<double>(n) / static_cast<double>(1 << (s % 8));
        }
        return Special(s % 16);
    }

    // The bytes up to the next `separator` (which is consumed), or to the end.
    std::string_view TakeUntil(char separator)
    {
        const std::size_t start = m_pos;
        while (m_pos < m_size && m_data[m_pos] != static_cast<std::uint8_t>(separator)) ++m_pos;
        std::string_view out(reinterpret_cast<const char*>(m_data) + start, m_pos - start);
        if (m_pos < m_size) ++m_pos;
        return out;
    }

    // Every byte not yet taken.
    std::string_view TakeRest()
    {
        std::string_view out(reinterpret_cast<const char*>(m_data) + m_pos, m_size - m_pos);
        m_pos = m_size;
        return out;
    }

    static double Special(int k)
    {
        using L = std::numeric_limits<double>;
        const double table[16] = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  L::infinity(),
                                  -L::infinity(),
                                  L::quiet_NaN(),
                                  -L::quiet_NaN(),
                                  L::max(),
                                  -L::max(),
                                  L::min(),
                                  L::denorm_min(),
                                  1e300,
                                  -1e-300,
                                  0.5,
                                  L::signaling_NaN()};
        return table[k];
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};
