// Storage for event records: the nodes of the units' event lists and their extra blocks.
// Each engine owns one pool, reserved when the engine starts; its units take their event
// records from it and give them back, so processing reaches the heap only when a moment is
// busier than the reserve, and never because the host moved processing to another thread.
//
// Threads: a pool is used by one thread at a time: the engine's audio thread while the
// engine runs, the setup thread while it doesn't. No lock.
#pragma once

#include <cstddef>

namespace md {

class EventProcessor;

// Blocks of this size or smaller come from the pool; larger ones from the heap.
inline constexpr std::size_t kEventBlockSize = 64;

class EventPool {
public:
    EventPool() = default;
    // Every block taken must have come back: the free blocks are released.
    ~EventPool();
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;

    // Setup (allocates): puts blocks on the free list until it holds at least `count`.
    void Reserve(std::size_t count);
    // A block of at least `bytes`: from the free list when it fits a pool block and one is
    // free, else from the heap (a pool block that later comes back stays in the pool).
    void* Allocate(std::size_t bytes);
    void Free(void* p, std::size_t bytes) noexcept;
    std::size_t free_count() const { return count_; }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    FreeBlock* head_ = nullptr;
    std::size_t count_ = 0;
};

// A block from `pool`, or from the heap when it is null.
void* AllocateEventBlock(EventPool* pool, std::size_t bytes);
void FreeEventBlock(EventPool* pool, void* p, std::size_t bytes) noexcept;

// The pool of the engine `owner` belongs to; null (the heap) while it has none.
EventPool* EventPoolOf(const EventProcessor* owner);

// The allocator of an event list: it takes its blocks from the list owner's engine pool.
template <class T>
class EventAllocator {
public:
    using value_type = T;
    explicit EventAllocator(const EventProcessor* owner = nullptr) noexcept : owner_(owner) {}
    template <class U>
    EventAllocator(const EventAllocator<U>& other) noexcept : owner_(other.owner()) {}

    T* allocate(std::size_t n) {
        return static_cast<T*>(AllocateEventBlock(EventPoolOf(owner_), n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        FreeEventBlock(EventPoolOf(owner_), p, n * sizeof(T));
    }
    const EventProcessor* owner() const noexcept { return owner_; }
    template <class U>
    bool operator==(const EventAllocator<U>& other) const noexcept {
        return EventPoolOf(owner_) == EventPoolOf(other.owner());
    }

private:
    const EventProcessor* owner_;
};

}  // namespace md
