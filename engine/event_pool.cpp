/*
 * Keeps free blocks, each kEventBlockSize bytes, in a singly linked list threaded through the
 * blocks themselves. Allocate pops from it and Free pushes back onto it, up to kMaxFreeBlocks;
 * past that, or for larger requests, the heap is used. The free functions send a request to the
 * pool, or to the heap when there is none. Free must get the same byte count that Allocate got,
 * because that count decides where a block goes.
 */
#include "engine/event_pool.h"

#include <new>

#include "engine/engine_core.h"

namespace md {

namespace {

// Beyond this many free blocks, returned blocks go back to the heap: a burst must not keep
// its memory for the life of the engine.
constexpr std::size_t kMaxFreeBlocks = 1 << 16;

}  // namespace

EventPool::~EventPool() {
    while (head_) {
        FreeBlock* b = head_;
        head_ = b->next;
        ::operator delete(b);
    }
}

void EventPool::Reserve(std::size_t count) {
    // Stops at kMaxFreeBlocks even when more are asked for, since Free would refuse to keep any
    // extra blocks anyway.
    while (count_ < count && count_ < kMaxFreeBlocks) {
        auto* b = static_cast<FreeBlock*>(::operator new(kEventBlockSize));
        b->next = head_;
        head_ = b;
        ++count_;
    }
}

void* EventPool::Allocate(std::size_t bytes) {
    if (bytes > kEventBlockSize) return ::operator new(bytes);
    if (FreeBlock* b = head_) {
        head_ = b->next;
        --count_;
        return b;
    }
    return ::operator new(kEventBlockSize);
}

void EventPool::Free(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    // A larger block came from operator new(bytes), not from the list, so it cannot be reused as a
    // pool block.
    if (bytes > kEventBlockSize || count_ >= kMaxFreeBlocks) {
        ::operator delete(p);
        return;
    }
    auto* b = static_cast<FreeBlock*>(p);
    b->next = head_;
    head_ = b;
    ++count_;
}

void* AllocateEventBlock(EventPool* pool, std::size_t bytes) {
    if (pool) return pool->Allocate(bytes);
    // Rounding small requests up to a full block lets a block taken before the owner had an engine
    // go back to that engine's pool later as a whole block.
    return ::operator new(bytes > kEventBlockSize ? bytes : kEventBlockSize);
}

void FreeEventBlock(EventPool* pool, void* p, std::size_t bytes) noexcept {
    if (pool) {
        pool->Free(p, bytes);
    } else {
        ::operator delete(p);
    }
}

EventPool* EventPoolOf(const EventProcessor* owner) {
    return owner && owner->engine ? &owner->engine->event_pool() : nullptr;
}

}  // namespace md
