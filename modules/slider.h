// "Slider" (ug_slider): a panel control whose value, in volts between "Lo Value" and "Hi
// Value", is its output signal. Knobs, sliders and buttons on the panel are all sliders with
// another "Appearance". Automation maps 0..1 linearly onto Lo Value..Hi Value.
//
// Plugs: "Signal Out", "Lo Value", "Hi Value", "Appearance", "Show Readout", then the control
// plug set.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "modules/stepped_control.h"

namespace md {

class ug_slider : public ug_stepped_control {
public:
    enum { pn_signal_out, pn_lo_value, pn_hi_value, pn_appearance, pn_show_readout };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

    double value() const { return value_; }

protected:
    float Normalised() const override;
    bool TakeNormalised(float x) override;
    bool ReadValue(my_input_stream& in) override;
    void WriteValue(my_output_stream& out) const override;
    void TakeDocumentValue(const CControl& doc) override;
    void OutputValue(uint32_t time) override;

private:
    double value_ = 0.0;  // volts
    float lo_ = 0.0f;
    float hi_ = 10.0f;
    int16_t appearance_ = 1;  // panel settings: carried, not used by the engine
    uint8_t show_readout_ = 0;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kSliderDescriptions[] = {
    {"Slider", ModuleCategory::kPanelControls, ModuleSide::kAudio,
     "The knob, fader or button of the panel: its value, between \"Lo Value\" and \"Hi Value\" "
     "volts, is its output voltage. The host sees it as an automatable parameter, and a MIDI "
     "controller can move it; \"Appearance\" chooses how it looks."},
};

}  // namespace md
