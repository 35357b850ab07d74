// The memory of kurvalin-fit: every C++ allocation of the process is served from one
// arena of 2 MiB that the kernel may back with a single huge page.
//
// A run lives a few milliseconds and needs some 400 KiB (the workspace, the numbers
// read, the sort's scratch). Touching that many fresh 4 KiB pages costs more than all
// the arithmetic of the job, one page fault each; one huge page costs one fault. The
// arena only grows and is never given back: the process ends first. Allocations that
// do not fit fall back to malloc. The program is single-threaded.
//
// Not built into sanitizer builds, whose own allocator must see every allocation.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::size_t kArenaSize = std::size_t(2) << 20;

unsigned char* g_base = nullptr;
std::size_t g_used = 0;
bool g_tried = false;

void MapArena()
{
    g_tried = true;
    // Twice the size, to cut out a piece aligned to the huge page size.
    void* mapped = mmap(nullptr, 2 * kArenaSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kArenaSize - 1) & ~(kArenaSize - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t end = start + 2 * kArenaSize;
    if (end > aligned + kArenaSize) {
        munmap(reinterpret_cast<void*>(aligned + kArenaSize), end - aligned - kArenaSize);
    }
    g_base = reinterpret_cast<unsigned char*>(aligned);
    madvise(g_base, kArenaSize, MADV_HUGEPAGE);
}

void* FromArena(std::size_t size, std::size_t alignment)
{
    if (!g_tried) MapArena();
    if (g_base == nullptr) return nullptr;
    const std::size_t start = (g_used + alignment - 1) & ~(alignment - 1);
    if (start > kArenaSize || size > kArenaSize - start) return nullptr;
    g_used = start + size;
    return g_base + start;
}

bool InArena(const void* p)
{
    const unsigned char* q = static_cast<const unsigned char*>(p);
    return g_base != nullptr && q >= g_base && q < g_base + kArenaSize;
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
