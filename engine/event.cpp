#include "engine/event.h"

#include <new>

#include "engine/event_pool.h"

#include <bit>

namespace md {

void EventExtraDelete::operator()(std::byte* p) const noexcept {
    FreeEventBlock(p, kEventBlockSize);
}

EventExtra MakeEventExtra(std::size_t bytes) {
    if (bytes > kEventBlockSize) throw std::bad_alloc();  // extras are a few words at most
    return EventExtra(static_cast<std::byte*>(AllocateEventBlock(kEventBlockSize)));
}

float UEvent::FloatValue() const {
    return std::bit_cast<float>(value);
}

void UEvent::SetFloatValue(float f) {
    value = std::bit_cast<int32_t>(f);
}

}  // namespace md
