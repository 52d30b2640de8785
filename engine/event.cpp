#include "engine/event.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "engine/event_pool.h"

namespace md {

namespace {

// An extra block is a pool block whose first bytes remember the pool, so the record can
// give it back without knowing its engine.
constexpr std::size_t kExtraHeader = kEventBlockSize - kEventExtraSize;
static_assert(kExtraHeader >= sizeof(EventPool*) && kExtraHeader % alignof(std::max_align_t) == 0);

}  // namespace

void EventExtraDelete::operator()(std::byte* p) const noexcept {
    if (!p) return;
    std::byte* block = p - kExtraHeader;
    EventPool* pool;
    std::memcpy(&pool, block, sizeof pool);
    FreeEventBlock(pool, block, kEventBlockSize);
}

EventExtra MakeEventExtra(EventPool* pool) {
    auto* block = static_cast<std::byte*>(AllocateEventBlock(pool, kEventBlockSize));
    std::memcpy(block, &pool, sizeof pool);
    return EventExtra(block + kExtraHeader);
}

float UEvent::FloatValue() const {
    return std::bit_cast<float>(value);
}

void UEvent::SetFloatValue(float f) {
    value = std::bit_cast<int32_t>(f);
}

}  // namespace md
