// "MIDI Monitor" (ug_midi_monitor): writes one line of text per MIDI message that reaches it
// ("C10 Note On  ( 60,100)") to its document module's text display. Controller messages are
// named from the controller list.
//
// The lines travel on the application's DSP-to-GUI queue (Ctl_tty::kAppendTextMessage), so
// the audio thread neither waits nor allocates; a line that does not fit in the queue is
// dropped.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "document/module_info.h"
#include "modules/midi_device.h"
#include "modules/tty_output.h"

namespace md {


// Controller names for the monitor's lines, indexed by controller number: the names of the
// controller list, and "%3d" of the number where the list has none. Any thread.
class ControllerNames {
public:
    static constexpr size_t kNameLength = 32;  // with the terminating zero
    ControllerNames();
    const char* operator[](int controller) const {
        return names_[static_cast<size_t>(controller)].data();
    }

private:
    std::array<std::array<char, kNameLength>, 128> names_{};
};

class ug_midi_monitor : public ug_midi_device {
public:
    enum { pn_midi_in_plug, pn_channel_plug };
    static constexpr size_t kLineLength = 64;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Finds the display's queue and writes "Sound ON".
    void Open() override;

    // The line for one message, "\n" included, into `out` (cut to fit); its length.
    static size_t FormatLine(const ControllerNames& names, uint32_t message,
                             std::span<char> out);

protected:
    void OnMidiData(uint32_t time, uint32_t message) override;

private:

    ControllerNames names_;
    TtyOutput tty_;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kMidiMonitorDescriptions[] = {
    {"MIDI Monitor", ModuleCategory::kMeters, ModuleSide::kAudio,
     "Lists the MIDI that reaches it as lines of text on the panel, one per message with its "
     "channel, kind and data: for finding out what a controller or a sequencer really sends."},
};

}  // namespace md
