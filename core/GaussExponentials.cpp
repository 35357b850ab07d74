#include "GaussExponentials.h"

#include "VectorClones.h"

#include <cstdint>
#include <cstring>

namespace {

// e^t: t = k·ln 2 + r with k whole and |r| ≤ ln 2 / 2; e^r by its Taylor series to
// r¹³/13!, whose first omitted term is below 10⁻¹⁷, in Estrin's order; 2^k put together
// from its bits. Every operation rounds as written (nothing is fused, and lanes of a
// vector round as single operations do), so every clone and the scalar form give the
// same bits.
__attribute__((always_inline)) inline double Exponential(double t)
{
    constexpr double kInvLn2 = 1.4426950408889634;
    constexpr double kLn2High = 0x1.62e42fefa3800p-1;  // ln 2 to 42 bits: k·kLn2High is exact
    constexpr double kLn2Low = 0x1.ef35793c76730p-45;
    constexpr double kShift = 0x1.8p52;  // adding it rounds to a whole number
    constexpr std::uint64_t kShiftBits = 0x4338000000000000;
    const double shifted = t * kInvLn2 + kShift;
    const double k = shifted - kShift;
    const double r = (t - k * kLn2High) - k * kLn2Low;
    // Estrin's scheme: pairs of terms, then pairs of those, so that the products wait
    // on each other four deep instead of thirteen.
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const double q0 = 1.0 + r;
    const double q1 = 0.5 + r * (1.0 / 6.0);
    const double q2 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const double q3 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const double q4 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const double q5 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
    const double q6 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
    const double s0 = q0 + r2 * q1;
    const double s1 = q2 + r2 * q3;
    const double s2 = q4 + r2 * q5;
    const double p = (s0 + r4 * s1) + r8 * (s2 + r4 * q6);
    std::uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    const std::uint64_t scaleBits = (bits - kShiftBits + 1023) << 52;
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    return p * scale;
}

}  // namespace

KURVALIN_FIT_CLONES
void GaussExponentials(const double* u, int count, double c, double half, double* out)
{
    for (int i = 0; i < count; ++i) {
        const double du = u[i] - c;
        out[i] = Exponential(-du * du * half);
    }
}

double GaussExponential(double t) { return Exponential(t); }
