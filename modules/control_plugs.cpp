/*
 * The value is kept normalised. Automation values are clamped to 0..1 before they are taken, and
 * each new value is stepped onto Signal Out.
 */
#include "modules/control_plugs.h"

#include <algorithm>
#include <cmath>

namespace md {

std::unique_ptr<ug_base> ug_control_plugs::CreateInstance() const {
    return std::make_unique<ug_control_plugs>();
}

void ug_control_plugs::ListInterface(InterfaceList& list) {
    ListControlPlugs(list);
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_AUDIO, "Signal Out", "0", "", 0,
                                         "The controller's value, 0 to 10 Volts"));
}

void ug_control_plugs::Open() {
    // This comes before the base Open, because that call already puts the document's value on the
    // output.
    BindOutput(pn_signal_out);
    ug_control::Open();
}

bool ug_control_plugs::TakeNormalised(float x) {
    // A NaN is refused here, since clamping would not turn it into a number.
    if (std::isnan(x)) return false;
    x = std::clamp(x, 0.0f, 1.0f);
    // When the value is unchanged, false is returned, so the base neither steps the output nor
    // reports the value.
    if (x == value_) return false;
    value_ = x;
    return true;
}

void ug_control_plugs::OutputValue(uint32_t time) {
    StepTo(time, value_);
}

}  // namespace md
