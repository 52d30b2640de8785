/*
 * Implements the slider unit: the plugs it lists, binding its output, and the conversions between
 * its stored value in volts and a normalised 0..1 position, a byte stream and the document's
 * value. Each conversion that can change the value reports whether it did, and OutputValue steps
 * the output to a tenth of the value.
 */
#include "modules/slider.h"

#include <algorithm>
#include <cmath>

#include "document/control.h"

namespace md {

namespace {

constexpr const char* kAppearances =
    "None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),Plain Button, "
    "Small Knob, Small Button, Small Button (Toggle)";

}  // namespace

std::unique_ptr<ug_base> ug_slider::CreateInstance() const {
    return std::make_unique<ug_slider>();
}

// The plugs are listed in the order of the pn_ enum in slider.h, and the control plug set follows
// them.
void ug_slider::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_AUDIO, "Signal Out", "0"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_FLOAT, "Lo Value", "0", "", 0, "The value at the bottom (or left) of the control's travel", &lo_));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_FLOAT, "Hi Value", "10", "", 0, "The value at the top (or right) of the control's travel", &hi_));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Appearance", "1", kAppearances, 0, "How the control looks on the panel", &appearance_));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_BOOL, "Show Readout", "0", "", 0, "Shows the value as text beside the control", &show_readout_));
    // clang-format on
    ListControlPlugs(list);
}

// The signal output is bound before the base class's Open runs.
void ug_slider::Open() {
    BindOutput(pn_signal_out);
    ug_control::Open();
}

// A zero span gives 0, and so does a NaN ratio. For example, with lo 0, hi 10 and value 12.5, x is
// 1.25 and is clamped to 1.
float ug_slider::Normalised() const {
    const double span = static_cast<double>(hi_) - lo_;
    if (span == 0.0) return 0.0f;
    const double x = (value_ - lo_) / span;
    return std::isnan(x) ? 0.0f : static_cast<float>(std::clamp(x, 0.0, 1.0));
}

// Returns whether the value changed. For example, with lo 2, hi 6 and x 0.25, the value becomes 2
// + 4 × 0.25 = 3.
bool ug_slider::TakeNormalised(float x) {
    if (std::isnan(x)) return false;
    // As the panel maps it, so both sides agree on the value a normalised position gives.
    const double v = lo_ + (static_cast<double>(hi_) - lo_) * std::clamp(x, 0.0f, 1.0f);
    if (v == value_) return false;
    value_ = v;
    return true;
}

bool ug_slider::ReadValue(my_input_stream& in) {
    double v = 0.0;
    // A failed read, a non-finite number or an unchanged value leaves value_ as it was and returns
    // false.
    if (in.read(&v, sizeof v) != 0 || !std::isfinite(v) || v == value_) return false;
    value_ = v;
    return true;
}

void ug_slider::WriteValue(my_output_stream& out) const {
    out.write(&value_, sizeof value_);
}

void ug_slider::TakeDocumentValue(const CControl& doc) {
    const double v = doc.DoubleValue(doc.ValueSlot());
    // A non-finite document value becomes 0.
    value_ = std::isfinite(v) ? v : 0.0;
}

void ug_slider::OutputValue(uint32_t time) {
    // The output carries a tenth of the value: 5 V gives 0.5.
    StepTo(time, static_cast<float>(value_ * 0.1));
}

}  // namespace md
