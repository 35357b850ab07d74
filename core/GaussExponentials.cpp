#include "GaussExponentials.h"

#include "VectorClones.h"

#include <cstdint>
#include <cstring>

// t = k·ln 2 + r with k whole and |r| ≤ ln 2 / 2; e^r by its Taylor series to r¹³/13!,
// whose first omitted term is below 10⁻¹⁷; 2^k put together from its bits. Every
// operation rounds as written (nothing is fused, and lanes of a vector round as single
// operations do), so both clones give the same bits.
KURVALIN_FIT_CLONES
void GaussExponentials(const double* u, int count, double c, double half, double* out)
{
    constexpr double kInvLn2 = 1.4426950408889634;
    constexpr double kLn2High = 0x1.62e42fefa3800p-1;  // ln 2 to 42 bits: k·kLn2High is exact
    constexpr double kLn2Low = 0x1.ef35793c76730p-45;
    constexpr double kShift = 0x1.8p52;  // adding it rounds to a whole number
    constexpr std::uint64_t kShiftBits = 0x4338000000000000;
    for (int i = 0; i < count; ++i) {
        const double du = u[i] - c;
        const double t = -du * du * half;
        const double shifted = t * kInvLn2 + kShift;
        const double k = shifted - kShift;
        const double r = (t - k * kLn2High) - k * kLn2Low;
        double p = 1.0 / 6227020800.0;
        p = p * r + 1.0 / 479001600.0;
        p = p * r + 1.0 / 39916800.0;
        p = p * r + 1.0 / 3628800.0;
        p = p * r + 1.0 / 362880.0;
        p = p * r + 1.0 / 40320.0;
        p = p * r + 1.0 / 5040.0;
        p = p * r + 1.0 / 720.0;
        p = p * r + 1.0 / 120.0;
        p = p * r + 1.0 / 24.0;
        p = p * r + 1.0 / 6.0;
        p = p * r + 0.5;
        p = p * r + 1.0;
        p = p * r + 1.0;
        std::uint64_t bits;
        std::memcpy(&bits, &shifted, sizeof bits);
        const std::uint64_t scaleBits = (bits - kShiftBits + 1023) << 52;
        double scale;
        std::memcpy(&scale, &scaleBits, sizeof scale);
        out[i] = p * scale;
    }
}
