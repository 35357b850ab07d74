// The memory of kurvalin-fit: every C++ allocation of the process is served from one
// arena of 2 MiB that the kernel may back with a single huge page.
//
// A run lives a few milliseconds and needs some 400 KiB (the workspace, the numbers
// read, the sort's scratch, the fit's tables). Touching that many fresh 4 KiB pages
// costs more than all the arithmetic of the job, one page fault each; one huge page
// costs one fault. The arena only grows and is never given back: the process ends first.
//
// It keeps the promises of the operators it replaces: every allocation, of size 0 too,
// has an address of its own; every address is aligned as asked; a request that cannot
// be met calls the new-handler and then throws std::bad_alloc (the nothrow forms return
// a null pointer instead). What does not fit in the arena, or needs more alignment than
// its 2 MiB, comes from malloc or posix_memalign. Threads may allocate at once: the
// arena's fill mark moves by compare-and-swap.
//
// Not built into sanitizer builds of kurvalin-fit, whose own allocator must see every
// allocation; ProcessArenaTest checks this file in every build.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::size_t kArenaSize = std::size_t(2) << 20;
constexpr std::size_t kDefaultAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// The arena's first byte, aligned to its size, or null when it could not be mapped.
unsigned char* MapArena()
{
    // Twice the size, to cut out a piece aligned to the huge page size.
    void* mapped = mmap(nullptr, 2 * kArenaSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kArenaSize - 1) & ~(kArenaSize - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t end = start + 2 * kArenaSize;
    if (end > aligned + kArenaSize) {
        munmap(reinterpret_cast<void*>(aligned + kArenaSize), end - aligned - kArenaSize);
    }
    unsigned char* base = reinterpret_cast<unsigned char*>(aligned);
    madvise(base, kArenaSize, MADV_HUGEPAGE);
    return base;
}

// Mapped by the first allocation (a thread-safe local static: mapping allocates nothing).
unsigned char* ArenaBase()
{
    static unsigned char* const base = MapArena();
    return base;
}

std::atomic<std::size_t> g_used{0};

// `size` bytes at a multiple of `alignment` (a power of two) from the arena, or null.
void* FromArena(std::size_t size, std::size_t alignment)
{
    if (alignment > kArenaSize) return nullptr;  // the base is aligned to no more
    unsigned char* const base = ArenaBase();
    if (base == nullptr) return nullptr;
    std::size_t used = g_used.load(std::memory_order_relaxed);
    for (;;) {
        // used ≤ kArenaSize and alignment ≤ kArenaSize: nothing here overflows.
        const std::size_t start = (used + alignment - 1) & ~(alignment - 1);
        if (start > kArenaSize || size > kArenaSize - start) return nullptr;
        if (g_used.compare_exchange_weak(used, start + size, std::memory_order_relaxed)) {
            return base + start;
        }
    }
}

bool InArena(const void* p)
{
    const unsigned char* base = ArenaBase();
    const unsigned char* q = static_cast<const unsigned char*>(p);
    return base != nullptr && q >= base && q < base + kArenaSize;
}

// One attempt, without the new-handler: from the arena, else from the C allocator.
void* TryAllocate(std::size_t size, std::size_t alignment)
{
    if (void* p = FromArena(size, alignment)) return p;
    if (alignment <= kDefaultAlignment) return std::malloc(size);
    void* p = nullptr;
    const std::size_t a = std::max(alignment, sizeof(void*));
    return posix_memalign(&p, a, size) == 0 ? p : nullptr;
}

// What a throwing operator new does: retry after each call of the new-handler, and
// throw std::bad_alloc once there is none.
void* Allocate(std::size_t size, std::size_t alignment)
{
    // Size 0 takes one byte, so that every allocation has an address of its own.
    size = std::max<std::size_t>(size, 1);
    for (;;) {
        if (void* p = TryAllocate(size, alignment)) return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept
{
    try {
        return Allocate(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void Release(void* p) noexcept
{
    if (p != nullptr && !InArena(p)) std::free(p);
}

}  // namespace

// For ProcessArenaTest: whether p lies in the arena.
bool ProcessArenaHolds(const void* p) { return InArena(p); }

void* operator new(std::size_t size) { return Allocate(size, kDefaultAlignment); }
void* operator new[](std::size_t size) { return Allocate(size, kDefaultAlignment); }
void* operator new(std::size_t size, std::align_val_t a)
{
    return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size, kDefaultAlignment);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size, kDefaultAlignment);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
