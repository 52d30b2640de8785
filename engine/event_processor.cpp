#include "engine/event_processor.h"

#include <utility>

namespace md {

int32_t SettleEventOffset(int32_t delta, int32_t frames) {
    if (delta < 0) return 0;
    if (delta >= frames && delta - frames >= kLateEventWindow) return frames > 0 ? frames - 1 : 0;
    return delta;
}

void EventProcessor::InsertEvent(UEvent&& event) {
    // An event for a time this object has already processed happens as soon as possible: at
    // position. So no event lies before position, and none so far ahead that the order of
    // the pending events on the wrapping clock becomes ambiguous.
    const int32_t ahead = Ahead(event.time, position);
    if (ahead < 0) {
        event.time = position;
    } else if (static_cast<uint32_t>(ahead) > kMaxEventLead) {
        event.time = position + kMaxEventLead;
    }
    events.Insert(std::move(event));
}

}  // namespace md
