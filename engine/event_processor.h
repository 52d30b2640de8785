// Base of every unit and of the engine: a time-ordered event list, the links of the
// engine's active list and the unit's own sample clock.
#pragma once

#include <cstdint>

#include "engine/event.h"
#include "engine/event_list.h"
#include "engine/event_pool.h"

namespace md {

class EngineCore;

// An event handed over with a process call of `frames` samples (from the host, or from a
// hosted library) at `delta` samples into the call: an offset before the call is taken as its
// start; one beyond the call keeps its exact time up to kLateEventWindow samples ahead (a
// host handing over the next call's events early); further out it is a broken offset, taken
// as the call's last sample. Any thread.
inline constexpr int32_t kLateEventWindow = 1 << 16;
int32_t SettleEventOffset(int32_t delta, int32_t frames);

class EventProcessor {
public:
    using EventList = md::EventList;

    // The furthest ahead of position an event may lie: about six hours at 48 kHz, far beyond
    // anything a unit schedules, and half the clock's range, so that the pending events are
    // always in order on the wrapping clock.
    static constexpr uint32_t kMaxEventLead = 1u << 30;

    EventProcessor() = default;
    virtual ~EventProcessor() = default;
    EventProcessor(const EventProcessor&) = delete;
    EventProcessor& operator=(const EventProcessor&) = delete;

    // Pending events, earliest first; equal times stay in insertion order. Their records
    // come from the engine's pool once `engine` is set (it never changes after that).
    EventList events{EventAllocator<UEvent>(this)};
    uint32_t flags = 0;                  // ug_flag bits
    bool asleep = false;                 // left the active list by itself
    EventProcessor* previous = nullptr;  // active-list links, owned by the engine
    EventProcessor* next = nullptr;
    uint32_t position = 0;  // absolute time up to which this object has been processed
    EngineCore* engine = nullptr;
    int sort_order = -1;  // -1 not computed, -2 being computed

    // Inserts an event in time order: O(1) when its time is not earlier than the last
    // pending one's, O(log n) otherwise. An event before position is moved to position, one
    // more than kMaxEventLead ahead to that distance. Audio thread.
    void InsertEvent(UEvent&& event);
    bool HasEvents() const { return !events.empty(); }
};

}  // namespace md
