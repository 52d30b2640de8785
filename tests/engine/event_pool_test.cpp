#include "engine/event_pool.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/engine_core.h"
#include "engine/event.h"
#include "engine/test_units.h"
#include "support/allocation_counter.h"

namespace md {
namespace {

// A unit that only counts what reaches it.
class Counter : public ug_base {
public:
    int handled = 0;
    int callbacks = 0;
    std::unique_ptr<ug_base> CreateInstance() const override { return std::make_unique<Counter>(); }
    void HandleEvent(UEvent* e) override {
        if (e->type == UET_MIDI) ++handled;
        ug_base::HandleEvent(e);
    }
    void Tick() { ++callbacks; }
};

// Events posted to a unit and handled, with a scheduled callback (an event with an extra
// block) among them.
void Busy(EngineCore& engine, Counter& unit) {
    for (uint32_t t = 0; t < 50; ++t) unit.AddEvent(UEvent(engine.now + t, UET_MIDI), true);
    unit.RunAt(engine.now + 3, &Counter::Tick);
    engine.RunSlices(64);
}

TEST(EventPool, AnEnginesEventsComeFromItsPoolOnWhicheverThreadRunsIt) {
    EngineCore engine(64);
    engine.event_pool().Reserve(64);
    auto unit = test::MakeUnit<Counter>(engine, 0);
    unit->Open();
    Busy(engine, *unit);  // the list's first use
    const std::size_t free_blocks = engine.event_pool().free_count();

    // The host moves processing between its threads: none of them reaches the heap.
    for (int round = 0; round < 4; ++round) {
        std::size_t allocations = 1;
        std::thread([&] {
            test::AllocationCounter counter;
            Busy(engine, *unit);
            allocations = counter.count();
        }).join();
        EXPECT_EQ(allocations, 0u) << "round " << round;
    }
    EXPECT_EQ(unit->handled, 5 * 50);
    EXPECT_EQ(unit->callbacks, 5);
    EXPECT_EQ(engine.event_pool().free_count(), free_blocks) << "every record came back";
}

TEST(EventPool, AnExhaustedPoolTakesFromTheHeapAndKeepsWhatComesBack) {
    EventPool pool;
    pool.Reserve(2);
    void* a = pool.Allocate(kEventBlockSize);
    void* b = pool.Allocate(8);
    void* c = pool.Allocate(kEventBlockSize);  // beyond the reserve
    EXPECT_EQ(pool.free_count(), 0u);
    pool.Free(a, kEventBlockSize);
    pool.Free(b, 8);
    pool.Free(c, kEventBlockSize);
    EXPECT_EQ(pool.free_count(), 3u);
    // Larger requests are not the pool's: they go to the heap and back.
    void* big = pool.Allocate(kEventBlockSize + 1);
    pool.Free(big, kEventBlockSize + 1);
    EXPECT_EQ(pool.free_count(), 3u);

    // An extra block returns to the pool it came from, wherever it is freed.
    EventExtra extra = MakeEventExtra(&pool);
    EXPECT_EQ(pool.free_count(), 2u);
    std::thread([&extra] { extra.reset(); }).join();
    EXPECT_EQ(pool.free_count(), 3u);
}

}  // namespace
}  // namespace md
