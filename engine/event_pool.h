// Storage for event records. A unit's event list allocates one node per event; freed nodes
// are kept on a free list of the thread that frees them and handed out again, so the audio
// thread stops reaching the heap once it has seen the busiest moment of a patch (and not at
// all when its list was stocked beforehand with ReserveEventBlocks).
//
// Any thread; each thread has its own free list, so no lock is taken. A block may be freed
// on another thread than the one that took it.
#pragma once

#include <cstddef>
#include <memory>

namespace md {

// Blocks of this size or smaller come from the free lists; larger ones from the heap.
inline constexpr std::size_t kEventBlockSize = 64;

void* AllocateEventBlock(std::size_t bytes);
void FreeEventBlock(void* p, std::size_t bytes);
// Puts blocks on the calling thread's free list until it holds at least `count`.
void ReserveEventBlocks(std::size_t count);
// Blocks on the calling thread's free list.
std::size_t FreeEventBlockCount();

// The allocator of the event lists.
template <class T>
struct EventAllocator {
    using value_type = T;
    EventAllocator() = default;
    template <class U>
    EventAllocator(const EventAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateEventBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeEventBlock(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const EventAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace md
