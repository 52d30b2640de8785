// "Patch Select" (ug_patch_sel): selects programs of its container from MIDI. A program
// change (status 0xC0..0xCF) on "MIDI In" whose program differs from the last one is
// recorded and reported to the module's document object, which selects that program on its
// container; every program change received also leaves on "MIDI Out".
//
// Plugs: "Channel", "MIDI In" (the MIDI-device base), then "MIDI Out".
//
// The report travels on the application's DSP-to-GUI queue (kProgramChangeMessage with the
// program as int32), so the audio thread neither waits nor takes a lock, and the document is
// only touched on the GUI thread when the idle step reads the message.
#pragma once

#include <cstdint>
#include <memory>

#include "document/drawing_modules.h"
#include "document/module_info.h"
#include "engine/message_stream.h"
#include "modules/midi_device.h"

namespace md {

class lock_free_fifo;

class ug_patch_sel : public ug_midi_device {
public:
    enum { pn_midi_out = pn_device_plug_count };

    // The DSP-to-GUI message to the document object: int32 program.
    static constexpr int32_t kProgramChangeMessage = Ctl_PatchSel::kProgramChangeMessage;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Setup side of opening: finds the DSP-to-GUI queue and the document object's handle.
    void Open() override;

    // The program last received; -1 before the first.
    int32_t last_program() const { return last_program_; }

protected:
    void OnMidiData(uint32_t time, uint32_t message) override;

private:
    int32_t last_program_ = -1;
    lock_free_fifo* gui_queue_ = nullptr;  // null without an application
    int32_t document_handle_ = 0;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kPatchSelectDescriptions[] = {
    {"Patch Select", ModuleCategory::kMidi, ModuleSide::kAudio,
     "Changes its container's patch (program) when a MIDI program change arrives, and passes the "
     "program changes on from \"MIDI Out\"."},
};

}  // namespace md
