#include "engine/event_pool.h"

#include <gtest/gtest.h>

#include <list>
#include <thread>
#include <vector>

#include "engine/event.h"
#include "support/allocation_counter.h"

namespace md {
namespace {

TEST(EventPool, AStockedThreadKeepsItsEventsOffTheHeap) {
    std::thread([] {
        ReserveEventBlocks(64);
        EXPECT_GE(FreeEventBlockCount(), 64u);
        std::size_t allocations = 0;
        {
            test::AllocationCounter counter;
            std::list<UEvent, EventAllocator<UEvent>> events;
            for (int round = 0; round < 3; ++round) {
                for (uint32_t t = 0; t < 60; ++t) events.emplace_back(t, UET_MIDI);
                events.front().extra = MakeEventExtra(16);
                events.clear();
            }
            allocations = counter.count();
        }
        EXPECT_EQ(allocations, 0u);
        // Larger requests are not the pool's: they go to the heap and back.
        void* big = AllocateEventBlock(kEventBlockSize + 1);
        FreeEventBlock(big, kEventBlockSize + 1);
    }).join();
}

TEST(EventPool, BlocksFreedOnAnotherThreadServeThatThread) {
    std::vector<void*> blocks;
    for (int i = 0; i < 10; ++i) blocks.push_back(AllocateEventBlock(kEventBlockSize));
    std::thread([&blocks] {
        const std::size_t before = FreeEventBlockCount();
        for (void* b : blocks) FreeEventBlock(b, kEventBlockSize);
        EXPECT_EQ(FreeEventBlockCount(), before + blocks.size());
        test::AllocationCounter counter;
        for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i] = AllocateEventBlock(8);
        EXPECT_EQ(counter.count(), 0u);
        for (void* b : blocks) FreeEventBlock(b, 8);
    }).join();
}

}  // namespace
}  // namespace md
