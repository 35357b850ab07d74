// FUZZ_CHECK: a property every input must keep. A broken one prints where and why and
// aborts, which libFuzzer records as a failing input and a replay test reports as a
// failed test. Active in every build type: the checks are the point of the harness.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FUZZ_CHECK(condition, ...)                                                                \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, "  " __VA_ARGS__);                                               \
            std::fprintf(stderr, "\n");                                                           \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

// Bitwise equality of doubles: NaNs with the same payload are equal, 0 and -0 are not.
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
