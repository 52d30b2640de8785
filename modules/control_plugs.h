// "Control Plugs" (ug_control_plugs): the control plug set on its own, with the value of the
// controller assigned to it as a signal. It turns a MIDI controller of the container's "MIDI
// Automator" into a voltage (0..10 V for the 14-bit value 0..16256) without a panel control.
//
// Plugs: the control plug set, then "Signal Out".
#pragma once

#include <memory>

#include "document/module_info.h"
#include "modules/stepped_control.h"

namespace md {

class ug_control_plugs : public ug_stepped_control {
public:
    enum { pn_signal_out = pn_control_plug_count };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

    float value() const { return value_; }

protected:
    float Normalised() const override { return value_; }
    bool TakeNormalised(float x) override;
    void OutputValue(uint32_t time) override;

private:
    float value_ = 0.0f;  // normalised
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kControlPlugsDescriptions[] = {
    {"Control Plugs", ModuleCategory::kMidi, ModuleSide::kAudio,
     "Turns the MIDI controller assigned to it through the container's \"MIDI Automator\" into a "
     "voltage (0 V to 10 V), without a control on the panel."},
};

}  // namespace md
