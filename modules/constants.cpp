/*
 * Fixed Values announces its outputs as static once at start and then sleeps for good.
 * FloatToVolts aims a ramped output at the Float In value times 0.1. It sets a new target whenever
 * that plug changes, and it sleeps once the ramp's Process returns false.
 */
#include "modules/constants.h"

namespace md {

// ---- Fixed Values ---------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_fixed_values::CreateInstance() const {
    return std::make_unique<ug_fixed_values>();
}

void ug_fixed_values::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    constexpr int32_t kSpareValueFlags = kRenamable | kSpare | kTakesConnectedValue | kSparePlugin;  // 0x6c
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_AUDIO, "Spare Value", "0", "",
                                         kSpareValueFlags, "Pre-Set Voltage"));
}

void ug_fixed_values::Open() {
    ug_base::Open();
    for (const auto& p : plugs) {
        // Each output is marked static from the start, so downstream modules read it as a constant
        // and never expect a stream from it.
        if (p->IsOutput()) p->TransmitState(position, ST_STATIC);
    }
    // The outputs never change once written, so there is nothing to process.
    SetProcess(&ug_base::SleepProcess);
}

// ---- FloatToVolts -----------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_float_to_volts::CreateInstance() const {
    return std::make_unique<ug_float_to_volts>();
}

void ug_float_to_volts::ListInterface(InterfaceList& list) {
    // The same plugs as the type's record, which binds no members: values are read from the
    // plugs.
    // clang-format off
    list.push_back(InterfaceObject::Make(nullptr, DR_IN,  PT_ENUM,  "Smoothing", "2", "None,Fast (4 samp),Smooth (30ms)"));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN,  PT_FLOAT, "Float In"));
    list.push_back(InterfaceObject::Make(nullptr,     DR_OUT, PT_AUDIO, "Volts Out"));
    // clang-format on
}

int ug_float_to_volts::RampLength() const {
    switch (plug(pn_smoothing)->EnumValue()) {
        case kSmoothingNone:
            return 0;
        case kSmoothingFast:
            return 4;
        default:
            // Both Smooth and any unknown list value end up here; at 48000 Hz this gives 48000 /
            // 32 = 1500 samples, about 31 ms.
            return static_cast<int>(sample_rate() / 32.0f);
    }
}

void ug_float_to_volts::Open() {
    ug_base::Open();
    out_.Bind(plug(pn_volts_out));
    // The ramp length of 0 makes the output start at the target with no glide; a Float In of 5
    // gives 0.5 at once.
    out_.SetTarget(position, plug(pn_float_in)->FloatValue() * 0.1f, 0);
    SetProcess(&ug_float_to_volts::Process);
}

void ug_float_to_volts::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState) {
    // A state change from any other plug, or one without a connection (a Smoothing change alone),
    // does not set a new target.
    if (!connection || connection->to != plug(pn_float_in)) return;
    out_.SetTarget(time, plug(pn_float_in)->FloatValue() * 0.1f, RampLength());
    // The module may be asleep from a settled ramp, so the loop is installed again to run the new
    // ramp.
    SetProcess(&ug_float_to_volts::Process);
}

void ug_float_to_volts::Process(int offset, int count) {
    // The next Float In change, through OnPlugStateChange, wakes it again.
    if (!out_.Process(position, offset, count)) SetProcess(&ug_base::SleepProcess);
}

}  // namespace md
