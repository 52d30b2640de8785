/*
 * Runs a panel list control whose value is one entry of a list. The document supplies the current
 * value and the list's entry values at setup. Automation and stored state convert to and from that
 * value, and each new value goes out on Choice as a static change. Normalised and TakeNormalised
 * depend on entries_, which TakeDocumentValue fills.
 */
#include "modules/list_entry.h"

#include <algorithm>
#include <cmath>

#include "document/control.h"
#include "document/it_enum_list.h"

namespace md {

namespace {

constexpr const char* kAppearances =
    "Combo Box=0, LED Stack, Labeled LED Stack, Selector, Button Stack, Rotary Switch, Rotary "
    "(No Text), Up/Down Select";

}  // namespace

std::unique_ptr<ug_base> ug_combobox::CreateInstance() const {
    return std::make_unique<ug_combobox>();
}

void ug_combobox::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&choice_, DR_OUT, PT_ENUM, "Choice", "0", "", 0, "The value of the chosen entry"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Appearance", "0", kAppearances, 0, "How the list looks on the panel", &appearance_));
    // clang-format on
    ListControlPlugs(list);
}

void ug_combobox::Open() {
    ug_control::Open();
    SetProcess(&ug_base::SleepProcess);  // the output only changes with events
}

float ug_combobox::Normalised() const {
    const auto n = static_cast<int>(entries_.size());
    // With fewer than two entries there is no span to divide by, so the position is 0, and a value
    // missing from the list also gives 0. For four entries, the third (index 2) gives 2/3.
    if (n < 2) return 0.0f;
    const auto it = std::find(entries_.begin(), entries_.end(), value_);
    if (it == entries_.end()) return 0.0f;
    return static_cast<float>(it - entries_.begin()) / static_cast<float>(n - 1);
}

bool ug_combobox::TakeNormalised(float x) {
    const auto n = static_cast<double>(entries_.size());
    if (entries_.empty() || std::isnan(x)) return false;
    // Splits 0..1 into n equal shares, and the small subtraction keeps x = 1 on the last entry.
    // For n = 4, x = 0.5 gives floor(1.999995) = 1, the second entry.
    const auto index =
        static_cast<size_t>(std::clamp(std::floor((n - 0.00001) * x), 0.0, n - 1.0));
    if (entries_[index] == value_) return false;
    value_ = entries_[index];
    return true;
}

bool ug_combobox::ReadValue(my_input_stream& in) {
    const auto v = static_cast<int16_t>(in.read_int());
    if (v == value_) return false;
    value_ = v;
    return true;
}

void ug_combobox::WriteValue(my_output_stream& out) const {
    out.write_int(value_);
}

void ug_combobox::TakeDocumentValue(const CControl& doc) {
    // The value is taken as stored, even when it is not one of the list's entries.
    value_ = static_cast<int16_t>(doc.IntValue(doc.ValueSlot()));
    entries_.clear();
    it_enum_list list(doc.GetMetaText());
    for (list.First(); !list.IsDone(); list.Next()) {
        entries_.push_back(static_cast<int16_t>(list.CurrentItem().value));
    }
}

void ug_combobox::OutputValue(uint32_t time) {
    choice_ = value_;
    plug(pn_choice)->TransmitState(time, ST_STATIC);
}

}  // namespace md
