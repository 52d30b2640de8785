// The sample clock, the active list and the slice loop: what a unit needs of the engine.
// The engine object derives from this and adds the host-facing work around it.
// Everything here runs on the audio thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/event_budget.h"
#include "engine/event_pool.h"
#include "engine/event_processor.h"

namespace md {

class ug_base;

// Units hold a pointer to their engine: destroy them before the engine.
//
// Each engine has its own sub-block length and sample rate, fixed when it is made: units
// read them from their engine, so two plug-in instances running on two threads at once never
// see each other's values.
class EngineCore : public EventProcessor {
public:
    static constexpr int kDefaultBlock = 96;
    static constexpr float kDefaultSampleRate = 44100.0f;

    // `block` is the sub-block length: every audio buffer holds that many samples.
    explicit EngineCore(int block = kDefaultBlock, float sample_rate = kDefaultSampleRate);
    ~EngineCore() override;

    int block() const { return block_; }
    float sample_rate() const { return sample_rate_; }
    // The records of every event of this engine's units. Setup thread while the engine does
    // not run, audio thread while it does.
    EventPool& event_pool() { return event_pool_; }

    // Setup: makes room to index units of sort orders 0 to `largest`, so that Insert finds a
    // unit's place without walking the active list. Units outside that range are still
    // placed right, by a walk.
    void ReserveSortOrders(int largest);

    // Active list, ordered by descending sort_order; equal orders keep insertion order.
    // Insert also catches the unit's time up: to the slice end when its turn in the
    // current slice is already over, else to now. Inserting a linked unit is a no-op. A
    // unit's sort order does not change while it is linked.
    void Insert(ug_base* unit);
    // Unlinks a unit; a no-op for one that is not linked.
    void Remove(ug_base* unit);
    bool IsLinked(const ug_base* unit) const;
    ug_base* ActiveHead() const;

    // Processes n samples in slices that never cross a sub-block boundary, giving every
    // active unit each slice in list order. n == 0 still runs one empty slice.
    void RunSlices(int n);

    // Resets all clocks to 0 (engine start).
    void ResetClock();

    uint32_t now = 0;
    uint32_t sub_block_start = 0;  // buffer index 0 corresponds to this time
    uint32_t slice_end = 0;
    uint32_t host_block_start = 0;
    ug_base* processing = nullptr;  // unit in its ProcessSlice, null between units
    // What the units may post of MIDI per sub-block (see EventBudget).
    EventBudget midi_budget;

private:
    bool InOrderTable(int order) const;

    const int block_;
    const float sample_rate_;
    // Declared before anything that could hold events, so that it goes last.
    EventPool event_pool_;
    EventProcessor* head_ = nullptr;
    EventProcessor* walk_next_ = nullptr;  // next unit of the running slice walk
    // Per sort order within the reserved range, the last linked unit of that order, or null.
    std::vector<EventProcessor*> last_of_order_;
};

}  // namespace md
