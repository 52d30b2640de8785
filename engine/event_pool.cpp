#include "engine/event_pool.h"

#include <new>

namespace md {

namespace {

// More than this many free blocks on one thread go back to the heap.
constexpr std::size_t kMaxFreeBlocks = 1 << 16;

struct FreeBlock {
    FreeBlock* next;
};

struct FreeList {
    FreeBlock* head = nullptr;
    std::size_t count = 0;
    ~FreeList() {
        while (head) {
            FreeBlock* b = head;
            head = b->next;
            ::operator delete(b);
        }
    }
};

FreeList& ThreadFreeList() {
    thread_local FreeList list;
    return list;
}

}  // namespace

void* AllocateEventBlock(std::size_t bytes) {
    if (bytes > kEventBlockSize) return ::operator new(bytes);
    FreeList& list = ThreadFreeList();
    if (FreeBlock* b = list.head) {
        list.head = b->next;
        --list.count;
        return b;
    }
    return ::operator new(kEventBlockSize);
}

void FreeEventBlock(void* p, std::size_t bytes) {
    if (!p) return;
    FreeList& list = ThreadFreeList();
    if (bytes > kEventBlockSize || list.count >= kMaxFreeBlocks) {
        ::operator delete(p);
        return;
    }
    auto* b = static_cast<FreeBlock*>(p);
    b->next = list.head;
    list.head = b;
    ++list.count;
}

void ReserveEventBlocks(std::size_t count) {
    FreeList& list = ThreadFreeList();
    while (list.count < count && list.count < kMaxFreeBlocks) {
        auto* b = static_cast<FreeBlock*>(::operator new(kEventBlockSize));
        b->next = list.head;
        list.head = b;
        ++list.count;
    }
}

std::size_t FreeEventBlockCount() {
    return ThreadFreeList().count;
}

}  // namespace md
