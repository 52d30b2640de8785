/*
 * Holds the button's on/off state, taken from automation, stored values or the document object,
 * and writes it back out; OutputValue turns it into a step to 1.0 or 0.0 on "Signal Out".
 */
#include "modules/push_button.h"

#include "document/control.h"

namespace md {

std::unique_ptr<ug_base> ug_obs_UPushButton::CreateInstance() const {
    return std::make_unique<ug_obs_UPushButton>();
}

void ug_obs_UPushButton::ListInterface(InterfaceList& list) {
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_AUDIO, "Signal Out", "0", "", 0,
                                         "10 Volts while the button is on"));
    ListControlPlugs(list);
}

void ug_obs_UPushButton::Open() {
    BindOutput(pn_signal_out);
    ug_control::Open();
}

// 0.5 stays off and 0.51 turns on; true only when the state actually changes.
bool ug_obs_UPushButton::TakeNormalised(float x) {
    const bool on = x > 0.5f;
    if (on == on_) return false;
    on_ = on;
    return true;
}

bool ug_obs_UPushButton::ReadValue(my_input_stream& in) {
    // Any nonzero integer reads as on.
    const bool on = in.read_int() != 0;
    if (on == on_) return false;
    on_ = on;
    return true;
}

void ug_obs_UPushButton::WriteValue(my_output_stream& out) const {
    out.write_int(on_ ? 1 : 0);
}

void ug_obs_UPushButton::TakeDocumentValue(const CControl& doc) {
    on_ = doc.IntValue(doc.ValueSlot()) != 0;
}

void ug_obs_UPushButton::OutputValue(uint32_t time) {
    StepTo(time, on_ ? 1.0f : 0.0f);
}

}  // namespace md
