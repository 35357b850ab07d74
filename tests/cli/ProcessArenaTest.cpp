// kurvalin-fit's replacement of the global operator new and delete (cli/ProcessArena.cpp),
// linked into this test program so that everything here, GoogleTest included, allocates
// through it, as kurvalin-fit does. Built in every build, sanitizer builds too.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <thread>
#include <vector>

bool ProcessArenaHolds(const void* p);  // defined beside the operators

// Under AddressSanitizer, malloc of an impossible size is to fail as the C library's
// does, returning null, instead of ending the program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

constexpr std::size_t kArenaSize = std::size_t(2) << 20;

bool AlignedTo(const void* p, std::size_t alignment)
{
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

TEST(ProcessArena, SmallAllocationsComeFromTheArena)
{
    void* p = ::operator new(40);
    EXPECT_TRUE(ProcessArenaHolds(p));
    auto vector = std::make_unique<std::vector<int>>(1000, 7);
    EXPECT_TRUE(ProcessArenaHolds(vector->data()));
    ::operator delete(p);
}

TEST(ProcessArena, EveryAllocationOfSizeZeroHasItsOwnAddress)
{
    std::set<void*> seen;
    for (int i = 0; i < 4; ++i) {
        void* scalar = ::operator new(0);
        void* array = ::operator new[](0);
        void* aligned = ::operator new(0, std::align_val_t(64));
        void* nothrow = ::operator new(0, std::nothrow);
        for (void* p : {scalar, array, aligned, nothrow}) {
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(ProcessArenaHolds(p));
            EXPECT_TRUE(seen.insert(p).second) << "address given twice: " << p;
        }
    }
    // The objects of `new T[0]` are distinct objects as well.
    char* a = new char[0];
    char* b = new char[0];
    EXPECT_NE(a, b);
    delete[] a;
    delete[] b;
}

TEST(ProcessArena, ThreadsAllocatingAtOnceGetSeparateMemory)
{
    // Two threads fill blocks with their own byte; a block shared by both would show
    // the other's byte afterwards.
    constexpr int kBlocks = 2000;
    std::vector<unsigned char*> blocks[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = std::thread([&blocks, t] {
            blocks[t].reserve(kBlocks);
            for (int i = 0; i < kBlocks; ++i) {
                auto* p = static_cast<unsigned char*>(::operator new(24));
                std::memset(p, t + 1, 24);
                blocks[t].push_back(p);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    int spoiled = 0;
    for (int t = 0; t < 2; ++t) {
        for (unsigned char* p : blocks[t]) {
            for (int k = 0; k < 24; ++k) spoiled += p[k] != t + 1;
        }
    }
    EXPECT_EQ(spoiled, 0);
    EXPECT_TRUE(ProcessArenaHolds(blocks[0].back()));
    EXPECT_TRUE(ProcessArenaHolds(blocks[1].back()));
    for (auto& list : blocks) {
        for (unsigned char* p : list) ::operator delete(p);
    }
}

class ArenaAlignment : public testing::TestWithParam<std::size_t> {};

TEST_P(ArenaAlignment, IsHonouredAfterAnOddSizedAllocation)
{
    const std::size_t alignment = GetParam();
    void* odd = ::operator new(3);  // leaves the fill mark on an odd address
    void* p = ::operator new(24, std::align_val_t(alignment));
    EXPECT_TRUE(AlignedTo(p, alignment)) << p;
    std::memset(p, 0xAB, 24);
    ::operator delete(p, std::align_val_t(alignment));
    void* q = ::operator new[](5, std::align_val_t(alignment), std::nothrow);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(AlignedTo(q, alignment)) << q;
    ::operator delete[](q, std::align_val_t(alignment), std::nothrow);
    ::operator delete(odd);
}

// Up to the arena's own alignment, and beyond it (served by posix_memalign).
INSTANTIATE_TEST_SUITE_P(Alignments, ArenaAlignment,
                         testing::Values(std::size_t(8), std::size_t(32), std::size_t(64),
                                         std::size_t(4096), kArenaSize, 2 * kArenaSize,
                                         8 * kArenaSize));

TEST(ProcessArena, WhatDoesNotFitComesFromMallocAndIsFreed)
{
    void* big = ::operator new(kArenaSize + 1);
    EXPECT_FALSE(ProcessArenaHolds(big));
    std::memset(big, 1, kArenaSize + 1);
    ::operator delete(big);

    // Fill what is left of the arena; allocations go on, each with its own address.
    std::vector<void*> blocks;
    void* last = nullptr;
    do {
        last = ::operator new(64 * 1024);
        blocks.push_back(last);
    } while (ProcessArenaHolds(last) && blocks.size() < 100);
    EXPECT_FALSE(ProcessArenaHolds(last));
    std::set<void*> distinct(blocks.begin(), blocks.end());
    EXPECT_EQ(distinct.size(), blocks.size());
    for (void* p : blocks) ::operator delete(p);
}

int g_handlerCalls = 0;

void GiveUp()
{
    ++g_handlerCalls;
    std::set_new_handler(nullptr);
}

TEST(ProcessArena, AnImpossibleRequestCallsTheHandlerThenThrows)
{
    // Read at run time, so that the compiler takes the sizes as they come.
    volatile std::size_t largest = SIZE_MAX;
    const std::size_t huge = largest - 4096;
    g_handlerCalls = 0;
    std::set_new_handler(GiveUp);
    EXPECT_THROW((void)::operator new(huge), std::bad_alloc);
    EXPECT_EQ(g_handlerCalls, 1);
    // Rounding a huge size up to the alignment must not wrap around to a small one.
    EXPECT_THROW((void)::operator new(largest, std::align_val_t(64)), std::bad_alloc);
    EXPECT_THROW((void)::operator new[](huge, std::align_val_t(8 * kArenaSize)), std::bad_alloc);
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new(largest, std::align_val_t(64), std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](largest, std::align_val_t(64), std::nothrow), nullptr);
    EXPECT_EQ(g_handlerCalls, 1);
}

}  // namespace
