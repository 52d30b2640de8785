// MIDI automation of a container's controls.
//
// "MIDI Automator" (ug_midi_automator) reads controller messages on "MIDI In" and hands them
// on: to the container's controls that follow the controller (as kControllerValueEvent with
// the normalised value, at the message's time) and to the patch memory of its program scope
// (by controller id). Controllers 0-31 are 14 bits wide: their MSB and their LSB (controller +
// 32) update one register, and each half sends the register's whole value. Controllers
// 98/99 and 100/101 select an NRPN or RPN number for data entry (6 and 38).
// Plugs: "Channel", "MIDI In", "MIDI Out", "Hidden Output", "Send All On Patch Change".
//
// "MIDI Automator Output" (ug_midi_automator_out) is built next to each automator and sends
// controller messages when a control or a patch parameter changes; connections from the
// automator's "MIDI Out" leave from its "MIDI Out". A value goes out as the MSB and, for
// controllers below 32, the LSB of its 14-bit form; an (N)RPN control first selects its
// number.
// Plugs: "Channel", "Hidden Input", "MIDI Out", "Hidden Output".
//
// The hidden plugs only order the units: automator before the controls, the controls before
// the output.
//
// Threads: ListInterface and Open at setup; the rest on the audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/automation.h"
#include "modules/midi_device.h"

namespace md {

class ug_midi_automator : public ug_midi_device {
public:
    enum { pn_midi_out = pn_device_plug_count, pn_hidden_out, pn_send_all };
    static constexpr uint16_t kNotSet = 0xFFFF;
    // The largest 14-bit value a controller sends (127 in the MSB, 0 in the LSB); it reads
    // as 1.0.
    static constexpr int32_t kFullScale = 16256;

    ug_midi_automator();

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Passes the channel to the output; with "Send All On Patch Change" on, every control
    // sends its value once the engine runs.
    void Open() override;
    // A program change starts a send-all pass (when "Send All On Patch Change" is on).
    void HandleEvent(UEvent* e) override;

    uint16_t controller_register(int controller) const { return registers_[controller]; }
    uint16_t nrpn() const { return nrpn_; }
    uint16_t rpn() const { return rpn_; }

    // The patch-memory controller id of controller `c` with the present (N)RPN selection.
    int32_t PatchControllerId(int c) const;

protected:
    void OnMidiData(uint32_t time, uint32_t message) override;

private:
    // Every control of the container sends its value through the automation output.
    void SendAll();
    // The container's waiting control takes controller `c` (data entry: the (N)RPN selected).
    void Learn(int c);

    std::array<uint16_t, 32> registers_{};
    uint16_t nrpn_ = kNotSet;
    uint16_t rpn_ = kNotSet;
    uint8_t send_all_ = 0;
};

class ug_midi_automator_out : public ug_base, public automation_output {
public:
    enum { pn_channel, pn_hidden_in, pn_midi_out, pn_hidden_out };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

    // automation_output
    void SendController(int32_t controller, int32_t number, float normalised,
                        uint32_t time) override;
    bool SendsOnPatchChange() const override { return send_on_patch_change_; }

    // Setup, from the automator: its channel (-1, all, sends on the first) and setting.
    void Configure(int channel, bool send_on_patch_change);

private:
    void Send(uint32_t time, int controller, int value) const;

    int16_t channel_ = 0;
    bool send_on_patch_change_ = false;
    bool sent_ = false;  // last_send_ holds a time
    uint32_t last_send_ = 0;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kMidiAutomatorDescriptions[] = {
    {"MIDI Automator", ModuleCategory::kMidi, ModuleSide::kAudio,
     "Lets MIDI controllers move the panel controls and patch parameters of its container, and "
     "sends a controller message when one of them changes. Put one in a container and its knobs "
     "offer MIDI learn (right-click a knob)."},
    {"MIDI Automator Output", ModuleCategory::kStructure, ModuleSide::kAudio,
     "The sending half of a \"MIDI Automator\", made beside it: it sends the controller messages "
     "of changed controls and patch parameters. Patches do not place it themselves."},
};

}  // namespace md
