/*
 * Implements the two older panel switches. Both take their position from an enum input or from a
 * normalised controller value, and TakeNormalised reports whether the position actually changed.
 * OutputValue then pushes the result out. The on/off switch steps its single output through the
 * stepped-control base. The changeover picks a process function that copies the selected input and
 * passes that input's stream state on to "Signal Out".
 */
#include "modules/switch_v1.h"

#include <algorithm>

namespace md {

namespace {

constexpr const char* kOnOff = "Off,On";
constexpr const char* kInputs = "Input 1,Input 2";

}  // namespace

// ---- Switch -----------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_obs_USwitch_v1::CreateInstance() const {
    return std::make_unique<ug_obs_USwitch_v1>();
}

void ug_obs_USwitch_v1::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_AUDIO, "Signal Out", "0", "", 0, "10 Volts when the switch is on"));
    list.push_back(InterfaceObject::Make(&position_, DR_IN, PT_ENUM, "Position", "0", kOnOff, 0, "Switch position"));
    // clang-format on
    ListControlPlugs(list);
}

void ug_obs_USwitch_v1::Open() {
    // The plug must be bound before the base Open, because that Open puts the first value out
    // through it.
    BindOutput(pn_signal_out);
    ug_control::Open();
    // Puts the current position out at the unit's current time, so "Signal Out" starts at 0 V or
    // 10 V.
    OutputValue(position);
}

void ug_obs_USwitch_v1::OnPlugStateChange(uint32_t time, UConnection* connection,
                                          StreamState state) {
    ug_control::OnPlugStateChange(time, connection, state);
    // Only a change arriving at the Position plug re-sends the value; a null connection or any
    // other plug is left to the base.
    if (connection != nullptr && connection->to == plug(pn_position)) OutputValue(time);
}

bool ug_obs_USwitch_v1::TakeNormalised(float x) {
    // Strictly above one half counts as on: x = 0.7 gives 1, x = 0.5 gives 0. The result is false
    // when the position is unchanged.
    const auto p = static_cast<int16_t>(x > 0.5f ? 1 : 0);
    if (p == position_) return false;
    position_ = p;
    return true;
}

void ug_obs_USwitch_v1::OutputValue(uint32_t time) {
    // 1.0 is 10 V, so on gives 10 V and off gives 0 V.
    StepTo(time, on() ? 1.0f : 0.0f);
}

// ---- Switch2 ----------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_obs_USwitch2_v1::CreateInstance() const {
    return std::make_unique<ug_obs_USwitch2_v1>();
}

void ug_obs_USwitch2_v1::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&in_[0], DR_IN, PT_AUDIO, "Input 1", "0", "", 0, "Carried while the switch is at Input 1"));
    list.push_back(InterfaceObject::Make(&in_[1], DR_IN, PT_AUDIO, "Input 2", "0", "", 0, "Carried while the switch is at Input 2"));
    list.push_back(InterfaceObject::Make(&position_, DR_IN, PT_ENUM, "Position", "0", kInputs, 0, "Switch position"));
    list.push_back(InterfaceObject::Make(&out_, DR_OUT, PT_AUDIO, "Signal Out", "0"));
    // clang-format on
    ListControlPlugs(list);
}

void ug_obs_USwitch2_v1::Open() {
    // This unit has no stepped output to bind; OutputValue only chooses a process function and
    // forwards a state.
    ug_control::Open();
    OutputValue(position);
}

void ug_obs_USwitch2_v1::OnPlugStateChange(uint32_t time, UConnection* connection,
                                           StreamState state) {
    ug_control::OnPlugStateChange(time, connection, state);
    if (connection == nullptr) return;
    const UPlug* to = connection->to;
    // selected() is 0 or 1, so this watches Position and whichever of "Input 1" or "Input 2" is
    // carried; a state change on the other input does not reach the output.
    if (to == plug(pn_position) || to == plug(pn_input1 + selected())) OutputValue(time);
}

bool ug_obs_USwitch2_v1::TakeNormalised(float x) {
    const auto p = static_cast<int16_t>(x > 0.5f ? 1 : 0);
    if (p == position_) return false;
    position_ = p;
    return true;
}

void ug_obs_USwitch2_v1::OutputValue(uint32_t time) {
    // A streaming input is copied every block. A constant one is copied while the static count
    // runs down, and that count is reset first so the countdown starts from this change.
    const bool runs = plug(pn_input1 + selected())->state == ST_RUN;
    if (runs) {
        SetProcess(&ug_obs_USwitch2_v1::Pass);
    } else {
        ResetStaticCount();
        SetProcess(&ug_obs_USwitch2_v1::PassConstant);
    }
    // The output takes the carried input's state: running if it runs, static otherwise.
    plug(pn_signal_out)->TransmitState(time, runs ? ST_RUN : ST_STATIC);
}

void ug_obs_USwitch2_v1::Pass(int offset, int count) {
    const float* in = in_[selected()];
    // With either buffer unbound nothing is written.
    if (in == nullptr || out_ == nullptr) return;
    std::copy_n(in + offset, count, out_ + offset);
}

void ug_obs_USwitch2_v1::PassConstant(int offset, int count) {
    Pass(offset, count);
    CountStaticSamples(count);
}

}  // namespace md
