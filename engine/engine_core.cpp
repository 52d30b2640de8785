#include "engine/engine_core.h"

#include <algorithm>

#include "engine/ug_base.h"

namespace md {

namespace {

// Cache lines of a unit object that a slice usually touches: the list links and clock, the
// process function and the first members of the unit's own class.
constexpr int kPrefetchLines = 4;

// Orders Insert looks at in the table before it walks the active list instead.
constexpr size_t kOrderScan = 256;

}  // namespace

EngineCore::EngineCore(int block, float sample_rate)
    : block_(block > 0 ? block : 1), sample_rate_(sample_rate) {
    engine = this;
}

EngineCore::~EngineCore() {
    while (head_) Remove(static_cast<ug_base*>(head_));
    // The engine's own events go back to the pool while it still exists.
    events.clear();
}

bool EngineCore::IsLinked(const ug_base* unit) const {
    return unit->previous != nullptr || head_ == unit;
}

ug_base* EngineCore::ActiveHead() const {
    return static_cast<ug_base*>(head_);
}

void EngineCore::ReserveSortOrders(int largest) {
    last_of_order_.assign(static_cast<size_t>(std::max(largest, -1) + 1), nullptr);
    // Units linked before the table existed are entered now.
    for (EventProcessor* p = head_; p; p = p->next) {
        if (InOrderTable(p->sort_order)) last_of_order_[static_cast<size_t>(p->sort_order)] = p;
    }
}

bool EngineCore::InOrderTable(int order) const {
    return order >= 0 && static_cast<size_t>(order) < last_of_order_.size();
}

void EngineCore::Insert(ug_base* unit) {
    if (IsLinked(unit)) return;
    const int order = unit->sort_order;
    // The unit goes after the last unit whose order is at least its own. In the table, that
    // is the last unit of the nearest order at or above its own that has any.
    EventProcessor* prev = nullptr;
    bool found = false;
    if (InOrderTable(order)) {
        const size_t end = std::min(last_of_order_.size(), static_cast<size_t>(order) + kOrderScan);
        for (size_t o = static_cast<size_t>(order); o < end; ++o) {
            if (last_of_order_[o]) {
                prev = last_of_order_[o];
                found = true;
                break;
            }
        }
    }
    EventProcessor* cur = found ? prev->next : head_;
    if (!found) {
        // The walk: none of the orders looked at has a unit, so this is a short one unless
        // the orders just above the unit's own are unusually sparse.
        while (cur && cur->sort_order >= order) {
            prev = cur;
            cur = cur->next;
        }
    }
    if (InOrderTable(order)) last_of_order_[static_cast<size_t>(order)] = unit;
    unit->previous = prev;
    unit->next = cur;
    if (prev) {
        prev->next = unit;
    } else {
        head_ = unit;
    }
    if (cur) cur->previous = unit;

    // A unit placed after the one now processing still gets its turn in this slice.
    if (processing && cur == walk_next_ && unit->sort_order <= processing->sort_order) {
        walk_next_ = unit;
    }
    const bool turn_over = processing && processing->sort_order < unit->sort_order;
    unit->CatchUp(turn_over ? slice_end : now);
}

void EngineCore::Remove(ug_base* unit) {
    if (!IsLinked(unit)) return;
    if (InOrderTable(unit->sort_order)) {
        EventProcessor*& last = last_of_order_[static_cast<size_t>(unit->sort_order)];
        if (last == unit) {
            EventProcessor* before = unit->previous;
            last = before && before->sort_order == unit->sort_order ? before : nullptr;
        }
    }
    if (walk_next_ == unit) walk_next_ = unit->next;
    if (unit->previous) {
        unit->previous->next = unit->next;
    } else {
        head_ = unit->next;
    }
    if (unit->next) unit->next->previous = unit->previous;
    unit->previous = nullptr;
    unit->next = nullptr;
}

void EngineCore::RunSlices(int n) {
    host_block_start = now;
    uint32_t boundary = sub_block_start + static_cast<uint32_t>(block_);
    do {
        uint32_t d = boundary - now;
        if (d == 0) {
            sub_block_start = boundary;
            boundary += static_cast<uint32_t>(block_);
            d = static_cast<uint32_t>(block_);
        }
        if (n < static_cast<int>(d)) d = static_cast<uint32_t>(n > 0 ? n : 0);
        slice_end = now + d;
        // Units may sleep, wake or suspend each other during the walk; Insert and Remove
        // keep walk_next_ pointing at the unit whose turn comes next.
        for (EventProcessor* p = head_; p;) {
            auto* unit = static_cast<ug_base*>(p);
            processing = unit;
            walk_next_ = unit->next;
            // With many units their objects fall out of the first-level cache between
            // slices: the next one is fetched while this one runs.
            if (walk_next_) {
                const char* ahead = reinterpret_cast<const char*>(walk_next_);
                for (int line = 0; line < kPrefetchLines; ++line) {
                    __builtin_prefetch(ahead + 64 * line);
                }
            }
            unit->ProcessSlice(static_cast<int>(d));
            p = walk_next_;
        }
        processing = nullptr;
        walk_next_ = nullptr;
        now += d;
        n -= static_cast<int>(d);
    } while (n > 0);
}

void EngineCore::ResetClock() {
    while (head_) Remove(static_cast<ug_base*>(head_));
    now = 0;
    sub_block_start = 0;
    slice_end = 0;
    host_block_start = 0;
    processing = nullptr;
}

}  // namespace md
