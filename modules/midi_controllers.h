// "Controllers" (ug_midi_controllers): MIDI to voltages. Four "Type" settings choose
// controllers whose values (14 bits: the controller's own message sets bits 7-13, controller
// + 32 sets bits 0-6 for controllers below 32) drive the four "Controller" outputs, full
// scale (MSB 127, LSB 0) at 10 V; channel pressure drives "Aftertouch" (127 = 10 V) and pitch
// bend "Bender" (-10 V .. +10 V). Each output ramps to its new value in a straight line over
// 1/60 s and the unit sleeps once every ramp has arrived.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ramped_output.h"
#include "modules/midi_device.h"

namespace md {

class ug_midi_controllers : public ug_midi_device {
public:
    static constexpr int kTypes = 4;
    enum {
        pn_midi_in_plug,
        pn_channel_plug,
        pn_type_first,  // four "Type" plugs
        pn_aftertouch = pn_type_first + kTypes,
        pn_bender,
        pn_controller_first,  // four "Controller" outputs
    };
    // A 14-bit value of kFullScale (MSB 127, LSB 0) is 1.0 (10 V).
    static constexpr float kControllerScale = 0.00006151575f;  // 1 / 16256

    ug_midi_controllers();

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Resets the 14-bit values; every output starts at 0.
    void Open() override;

    // The 14-bit value of "Type" plug t (0..3).
    uint16_t value(int t) const { return values_[static_cast<size_t>(t)]; }

protected:
    void OnMidiData(uint32_t time, uint32_t message) override;

private:
    void Process(int offset, int count);
    void MoveTo(uint32_t time, RampedOutput& out, float value);

    std::array<int16_t, kTypes> types_{1, 2, 3, 4};
    std::array<float*, 2 + kTypes> outs_{};  // "Aftertouch", "Bender", the "Controller"s
    std::array<uint16_t, kTypes> values_{};
    // In plug order: "Aftertouch", "Bender", then the four "Controller" outputs.
    std::array<RampedOutput, 2 + kTypes> ramps_;
    int ramp_length_ = 735;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kControllersDescriptions[] = {
    {"Controllers", ModuleCategory::kMidi, ModuleSide::kAudio,
     "Turns MIDI into voltages: four controllers of your choice (\"Type\"), channel aftertouch and "
     "pitch bend each drive an output, full scale being 10 V (-10 V to +10 V for the bend), "
     "gliding smoothly to each new value."},
};

}  // namespace md
