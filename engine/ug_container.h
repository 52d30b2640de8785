// ug_container: the DSP object of a document container. It owns the units of its voices
// and opens and closes them with itself; it does no audio work of its own.
// ug_io_mod: the unit of a container's IO module, and the container's constant source (the
// engine's own ug_io_mod, flags 0x41) whose outputs feed inputs that carry a fixed value.
//
// Setup thread while the graph is built; Open and Close run with processing stopped.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/module_info.h"
#include "engine/automation.h"
#include "engine/ug_base.h"
#include "engine/voice_list.h"

namespace md {

class ug_io_mod;

class ug_container : public VoiceList, public ug_base {
public:
    enum { pn_spare, pn_polyphony, pn_midi_automation, pn_show_controls };

    ug_container();
    // Destroys the voices (and every unit in them) before the container's own plugs, and
    // clears the document modules' links to the units that go.
    ~ug_container() override;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Joins the active list (and leaves it again at the first slice: a container only
    // sleeps), then opens every unit of every voice in list order, each with the engine and
    // its voice number as handle.
    void Open() override;
    // Closes itself, then every unit of every voice.
    void Close() override;

    // The constant source of this container, null until the first fixed value needs one.
    ug_io_mod* constant_source() const;

    // kProgramChangeMessage: the scope's automator gets a program-change event now.
    void OnGuiMessage(int32_t id, my_input_stream* stream) override;

    // Setup: takes over a DSP-side object of the graph that is no unit (the DSP side of a
    // patch memory whose program scope this container is); it goes with the container.
    void Keep(std::unique_ptr<dsp_msg_target> object);

    // ---- MIDI automation (set at setup, read on the audio thread) ----
    // The automator whose "Hidden Output" feeds the controls, and its output unit; null
    // without a "MIDI Automator" in the container.
    ug_base* automation_input = nullptr;
    automation_output* automation_out = nullptr;
    // The controls that answer to each controller number (NRPN and RPN controls in the list
    // of data entry).
    // Each list has room for every learnable control of the container, so moving a control
    // to another list (learn, a new assignment) allocates nothing.
    std::array<std::vector<ug_base*>, 128> controller_lists;
    // The control waiting to learn the next controller that arrives; audio thread.
    ug_base* learning_control = nullptr;
    // The DSP side of the patch memory of the programs this container is the scope of.
    controller_receiver* patch_controllers = nullptr;

    // Reports its units give the user once per engine (a bit per kind, chosen by the
    // modules: a wave file that can't be opened, ...). Setup and GUI thread.
    uint32_t reported_once = 0;

    float* spare = nullptr;
    bool midi_automation = false;  // document-side settings, bound to scratch values here
    int16_t show_controls = 0;

private:
    std::vector<std::unique_ptr<dsp_msg_target>> kept_;
};

class ug_io_mod : public ug_base {
public:
    enum { pn_spare };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Its outputs hold values written at setup (or by the GUI), so it only sleeps.
    void Open() override;

    // Constant source: appends an output of `type` (buffer allocated for audio) and returns
    // it. Setup only.
    UPlug* AddConstantOutput(DataType type, uint8_t plug_flags);

    float* spare = nullptr;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kContainerDescriptions[] = {
    {"Container", ModuleCategory::kStructure, ModuleSide::kAudio,
     "Holds a part of the patch: its modules, their connections and its panel. With a note source "
     "inside it plays polyphonically, \"Polyphony\" voices at most. The patch's first container is "
     "the plug-in itself: its pins are the host's audio and MIDI inputs and outputs."},
    {"IO Mod", ModuleCategory::kStructure, ModuleSide::kAudio,
     "The inside face of a container's pins: what enters the container comes out of it, and what "
     "is connected to it leaves the container. Patch text makes one, named io, when a block needs "
     "it."},
};

}  // namespace md
