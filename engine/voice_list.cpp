#include "engine/voice_list.h"

#include <algorithm>

#include "engine/ug_base.h"

namespace md {

Voice::Voice(int number) : number_(number) {}

Voice::~Voice() {
    // Last added first, the reverse of construction. Each unit drops its connections as
    // it goes, so the order is not needed for safety.
    while (!modules_.empty()) modules_.pop_back();
}

ug_base* Voice::Add(std::unique_ptr<ug_base> unit) {
    modules_.push_back(std::move(unit));
    return modules_.back().get();
}

void Voice::SortByOrder() {
    std::vector<std::unique_ptr<ug_base>> sorted;
    sorted.reserve(modules_.size());
    for (auto& unit : modules_) {
        const int order = unit->sort_order;
        auto at = std::find_if(sorted.begin(), sorted.end(),
                               [order](const auto& u) { return u->sort_order >= order; });
        sorted.insert(at, std::move(unit));
    }
    modules_ = std::move(sorted);
}

VoiceList::VoiceList() {
    voices_.push_back(std::make_unique<Voice>(0));
}

VoiceList::~VoiceList() {
    DestroyVoices();
}

void VoiceList::DestroyVoices() {
    while (!voices_.empty()) voices_.pop_back();
}

}  // namespace md
