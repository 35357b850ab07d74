// The memory of kurvalin-fit: every C++ allocation of the process is served from one
// arena of 2 MiB that the kernel may back with a single huge page.
//
// A run lives a few milliseconds and needs some 400 KiB (the workspace, the numbers
// read, the sort's scratch). Touching that many fresh 4 KiB pages costs more than all
// the arithmetic of the job, one page fault each; one huge page costs one fault. The
// arena only grows and is never given back: the process ends first. Allocations that
// do not fit fall back to malloc. A batch allocates from several threads: the arena is
// mapped once (a function-local static, which the language makes thread-safe and which
// allocates nothing) and its pieces are handed out by an atomic bump of the used size.
//
// Not built into sanitizer builds, whose own allocator must see every allocation.

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::size_t kArenaSize = std::size_t(2) << 20;

std::atomic<std::size_t> g_used{0};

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

unsigned char* Base()
{
    static unsigned char* const base = MapArena();
    return base;
}

void* FromArena(std::size_t size, std::size_t alignment)
{
    unsigned char* base = Base();
    if (base == nullptr) return nullptr;
    std::size_t used = g_used.load(std::memory_order_relaxed);
    for (;;) {
        const std::size_t start = (used + alignment - 1) & ~(alignment - 1);
        if (start > kArenaSize || size > kArenaSize - start) return nullptr;
        if (g_used.compare_exchange_weak(used, start + size, std::memory_order_relaxed)) {
            return base + start;
        }
    }
}

bool InArena(const void* p)
{
    const unsigned char* base = Base();
    const unsigned char* q = static_cast<const unsigned char*>(p);
    return base != nullptr && q >= base && q < base + kArenaSize;
}

void* Allocate(std::size_t size, std::size_t alignment)
{
    if (void* p = FromArena(size, alignment)) return p;
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size != 0 ? size : 1)
                  : std::aligned_alloc(alignment, (size + alignment - 1) & ~(alignment - 1));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void Release(void* p) noexcept
{
    if (p != nullptr && !InArena(p)) std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__); }
void* operator new[](std::size_t size) { return Allocate(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__); }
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
    try {
        return Allocate(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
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
