// KURVALIN_FIT_CLONES: marks a loop function to be compiled twice, for AVX2 and for the
// default x86-64 instruction set, the processor choosing at load time. Both clones
// compute every value by the same operations in the same order (vector lanes round as
// single operations do, and nothing is fused), so they agree bit for bit. The build
// option KURVALIN_VECTOR_CLONES=OFF compiles the default clone only, so that tests on an
// AVX2 machine run it too.
#pragma once

#if KURVALIN_VECTOR_CLONES && defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define KURVALIN_FIT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KURVALIN_FIT_CLONES
#endif
