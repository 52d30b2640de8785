/*
 * Counts the heap allocations made on the calling thread while an AllocationCounter is alive.
 * Without ThreadSanitizer, this file replaces every global operator new and delete, so each new
 * goes through Allocate, which adds to the count while counting is on. Under ThreadSanitizer, a
 * malloc hook counts instead, and that hook also sees plain malloc calls. The flag and the count
 * are per thread, so other threads' allocations never show.
 */
#include "support/allocation_counter.h"

#include <cstdlib>
#include <new>

// ThreadSanitizer's runtime defines operator new and delete itself, so under it the
// allocator's malloc hook does the counting (it sees every heap allocation, new or malloc).
#if defined(__SANITIZE_THREAD__)
#define MD_COUNT_BY_HOOK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MD_COUNT_BY_HOOK 1
#endif
#endif

#ifdef MD_COUNT_BY_HOOK
#include <sanitizer/allocator_interface.h>
#endif

namespace {
// Both values are thread_local, so a counter sees only the allocations of the thread that created
// it.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
}  // namespace

#ifdef MD_COUNT_BY_HOOK
namespace {
// Called for each allocation the sanitizer's allocator makes. Frees are ignored, so the figure is
// allocations made, not blocks still live.
void OnMalloc(const volatile void*, std::size_t) {
    if (counting) ++allocations;
}
void OnFree(const volatile void*) {}
// Runs the install during static initialisation; the int exists only so the call has somewhere to
// happen.
[[maybe_unused]] const int hooks_installed =
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace
#else
namespace {
// Counts before allocating, so a failed request is counted too. With size 100 and alignment 64 the
// size is rounded up to (100 + 63) / 64 * 64 = 128.
void* Allocate(std::size_t size, std::size_t alignment) {
    if (counting) ++allocations;
    // A zero-size request still gets its own block, because operator new must return a distinct
    // non-null pointer.
    if (size == 0) size = 1;
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else {
        // aligned_alloc wants a size that is a multiple of the alignment.
        p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    // Throws as the throwing forms of new must; the nothrow forms below catch this and return null
    // instead.
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

// The plain forms ask for max_align_t alignment, which always takes the malloc branch.
void* operator new(std::size_t size) {
    return Allocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size) {
    return Allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t a) {
    return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return Allocate(size, static_cast<std::size_t>(a));
}
// The nothrow forms too (the standard library's temporary buffers use them), so that every
// block this file hands out is freed by the matching function.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size, alignof(std::max_align_t));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size, static_cast<std::size_t>(a));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return operator new(size, a, std::nothrow);
}
// Every delete form calls std::free, which releases blocks from both malloc and aligned_alloc, so
// the size and alignment arguments go unused.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
#endif

namespace md::test {

// Zeroes this thread's count and then turns counting on. Nested counters share the one count: an
// inner one resets it, and whichever is destroyed first stops counting for all of them.
AllocationCounter::AllocationCounter() {
    allocations = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter() {
    counting = false;
}

// The count keeps its value after the counter is destroyed, until the next counter on this thread
// resets it.
std::size_t AllocationCounter::count() const {
    return allocations;
}

}  // namespace md::test
