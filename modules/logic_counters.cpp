/*
 * Implements the counters and the shift register on the ramped logic base. Each OnLevels call
 * updates a small state from the change mask, then sets every output from that state. The input
 * plugs are listed first, in the order InputPlugs and the mask numbers use.
 */
#include "modules/logic_counters.h"

#include <string>

namespace md {

namespace {

using namespace plug_flag;

// kSecond is Reset for the counters but Input for the shift register, whose Reset is kThird.
enum { kClock, kSecond, kThird };  // input numbers in the change masks

void ListClockAndReset(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_AUDIO, "Clock", "0", "", kAudioDefault));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_AUDIO, "Reset", "0", "", kAudioDefault));
    // clang-format on
}

void ListBits(InterfaceList& list, int count) {
    for (int b = 0; b < count; ++b) {
        list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_AUDIO, "B" + std::to_string(b)));
    }
}

}  // namespace

// ---- step counters ------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_logic_counter::CreateInstance() const {
    return std::make_unique<ug_logic_counter>();
}

void ug_logic_counter::ListInterface(InterfaceList& list) {
    ListClockAndReset(list);
    // A single spare Out. The step range is however many audio outputs exist at Open.
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_AUDIO, "Out", "", "", kSpare));
}

void ug_logic_counter::OnLevels(uint32_t time, uint32_t changed) {
    const int n = output_count();
    // With no outputs there is nothing to wrap by.
    if (n == 0) return;
    // Reset wins when both rise at one sample, and Clock is ignored while Reset is high. With
    // three outputs, a clock at step 2 gives (2 + 1) % 3 = 0.
    if (Rose(changed, kSecond)) {
        step_ = 0;
    } else if (Rose(changed, kClock) && !High(kSecond) && (time != 0 || ClockAtStart())) {
        step_ = (step_ + 1) % n;
    }
    for (int k = 0; k < n; ++k) SetOutput(time, k, k == step_);
}

std::unique_ptr<ug_base> ug_logic_counter2::CreateInstance() const {
    return std::make_unique<ug_logic_counter2>();
}

std::unique_ptr<ug_base> ug_logic_decade::CreateInstance() const {
    return std::make_unique<ug_logic_decade>();
}

void ug_logic_decade::ListInterface(InterfaceList& list) {
    ListClockAndReset(list);
    ListBits(list, 10);
}

// ---- binary counter -----------------------------------------------------------------------

std::unique_ptr<ug_base> ug_logic_Bin_Count::CreateInstance() const {
    return std::make_unique<ug_logic_Bin_Count>();
}

void ug_logic_Bin_Count::ListInterface(InterfaceList& list) {
    ListClockAndReset(list);
    ListBits(list, 8);
}

void ug_logic_Bin_Count::OnLevels(uint32_t time, uint32_t changed) {
    // A Clock edge at time 0 never counts here. A count of 5 shows B0 and B2 high.
    if (Rose(changed, kSecond)) {
        count_ = 0;
    } else if (Rose(changed, kClock) && !High(kSecond) && time != 0) {
        ++count_;
    }
    for (int b = 0; b < output_count(); ++b) SetOutput(time, b, (count_ >> b & 1u) != 0);
}

// ---- shift register -----------------------------------------------------------------------

std::unique_ptr<ug_base> ug_logic_shift::CreateInstance() const {
    return std::make_unique<ug_logic_shift>();
}

void ug_logic_shift::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_AUDIO, "Clock", "0", "", kAudioDefault));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_AUDIO, "Input", "0", "", kAudioDefault));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_AUDIO, "Reset", "0", "", kAudioDefault));
    // clang-format on
    ListBits(list, 10);
}

void ug_logic_shift::OnLevels(uint32_t time, uint32_t changed) {
    if (Rose(changed, kThird)) {
        bits_ = 0;
    } else if (Rose(changed, kClock)) {
        // Input's level is already updated if it changed at the same sample as Clock. Bits 101
        // with Input high become 1011, and bits beyond the outputs stay in bits_ unseen.
        bits_ = (bits_ << 1) | (High(kSecond) ? 1u : 0u);
    }
    for (int b = 0; b < output_count(); ++b) SetOutput(time, b, (bits_ >> b & 1u) != 0);
}

}  // namespace md
