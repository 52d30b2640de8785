/*
 * Maps a voltage to an entry of the list that "List Out" drives, with hysteresis. Open reads the
 * entry values from the document before the first pick. Evaluate picks an index and sets the
 * window [lo_, hi_] that keeps it, sending the value only when it changes. With a streaming input,
 * ProcessStream calls Evaluate only for samples outside that window.
 */
#include "modules/voltage_to_list.h"

#include <algorithm>
#include <limits>

#include "document/it_enum_list.h"
#include "document/module.h"
#include "document/plug.h"

namespace md {

std::unique_ptr<ug_base> ug_voltage_to_enum::CreateInstance() const {
    return std::make_unique<ug_voltage_to_enum>();
}

void ug_voltage_to_enum::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_,    DR_IN,  PT_AUDIO, "Signal in", "0", "", plug_flag::kNoAudioDefault, "Input signal"));
    list.push_back(InterfaceObject::Make(&list_out_, DR_OUT, PT_ENUM,  "List Out",  "0"));
    // clang-format on
}

void ug_voltage_to_enum::ReadList() {
    // With no document module, or no plug for List Out, values_ stays empty and Evaluate never
    // chooses.
    values_.clear();
    if (!document_module) return;
    for (const auto& p : document_module->plugs()) {
        if (p->descriptor_index() != pn_list_out) continue;
        // An output's meta text is the list of what it drives.
        it_enum_list list(p->GetMetaText());
        for (list.First(); !list.IsDone(); list.Next()) {
            values_.push_back(static_cast<int16_t>(list.CurrentItem().value));
        }
        // Only the first plug for List Out is read.
        return;
    }
}

void ug_voltage_to_enum::Open() {
    ReadList();
    // index_ of -1 forces Evaluate to pick even when x lies in an old window.
    index_ = -1;
    ug_base::Open();
    // announce sends the first value even when it equals the default list_out_.
    Evaluate(position, input_[BufferOffset()], true);
    SetProcess(&ug_base::SleepProcess);
}

void ug_voltage_to_enum::OnPlugStateChange(uint32_t time, UConnection*, StreamState state) {
    // A change is evaluated at once; only a streaming input keeps being scanned afterwards.
    Evaluate(time, input_[BufferOffset()], false);
    if (state == ST_RUN) {
        SetProcess(&ug_voltage_to_enum::ProcessStream);
    } else {
        SetProcess(&ug_base::SleepProcess);
    }
}

void ug_voltage_to_enum::Evaluate(uint32_t time, float x, bool announce) {
    const int n = static_cast<int>(values_.size());
    if (n == 0 || x != x) return;  // no list, or NaN: nothing to choose
    // Inside the present window nothing changes, which is what keeps a value near a boundary from
    // chattering.
    if (index_ >= 0 && !(x < lo_ || x > hi_)) return;
    // Example with 3 entries: x = 0.3 gives 2 x 0.3 + 0.5 = 1.1, so index 1. Its window is (1 -
    // 1/3) / 3 = 0.222 to (1 + 4/3) / 3 = 0.778, so only below 0.222 or above 0.778 is a new index
    // picked.
    const float place = static_cast<float>(n - 1) * x + 0.5f;
    // Negative places give the first entry, and places past the end are held at the last.
    const int i = place >= 0.0f ? static_cast<int>(std::min(place, static_cast<float>(n - 1))) : 0;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float nf = static_cast<float>(n);
    index_ = i;
    // Infinite edges: the first entry never loses to a lower input, nor the last to a higher one.
    lo_ = i == 0 ? -kInf : (static_cast<float>(i) - 0.33333334f) / nf;
    hi_ = i == n - 1 ? kInf : (static_cast<float>(i) + 1.33333334f) / nf;
    const int16_t value = values_[static_cast<size_t>(i)];
    if (value != list_out_ || announce) {
        list_out_ = value;
        plug(pn_list_out)->TransmitState(time, ST_STATIC);
    }
}

void ug_voltage_to_enum::ProcessStream(int offset, int count) {
    const float* x = input_ + offset;
    for (int i = 0; i < count; ++i) {
        // A change is timed at the first sample that leaves the window.
        if (x[i] < lo_ || x[i] > hi_) Evaluate(position + static_cast<uint32_t>(i), x[i], false);
    }
}

}  // namespace md
