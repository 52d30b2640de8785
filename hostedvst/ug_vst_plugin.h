// ug_vst_plugin: the unit of a "VST Plugin" module. It hands its audio inputs to the hosted
// library's processing call and the library's outputs to its audio outputs, turns the MIDI
// arriving at "MIDI In" into VstMidiEvents delivered before each call (with sample offsets),
// sends the MIDI the library produces out of "MIDI Out", and with "MIDI Automation" on turns
// control changes (NRPN and RPN data entry included) into values of the library's parameters.
//
// Threads: ListInterface and plug set-up on the setup thread; Open and Close on the setup
// thread with processing stopped; everything else on the audio thread, which allocates
// nothing: the event records, the pending-MIDI list and the controller lists are made at Open.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/module_info.h"
#include "engine/ug_base.h"
#include "platform/vst2_abi.h"

namespace md {

class Ctl_VST_Plugin;
class parameter_vst;
class VST_Wrapper;

// Calls f(message, delta_frames) for each MIDI event of a block a hosted library sent: the
// status and two data bytes packed low byte first, as the engine's MIDI plugs carry them.
// Other kinds of event are passed over.
template <class F>
void ForEachMidiMessage(const vst::VstEvents* events, F&& f) {
    const int32_t n = events->numEvents;
    vst::VstEvent* const* slots = vst::EventPointers(events);
    for (int32_t i = 0; i < n; ++i) {
        const vst::VstEvent* e = slots[i];
        if (e == nullptr || e->type != vst::kVstMidiType) continue;
        const auto* m = reinterpret_cast<const vst::VstMidiEvent*>(e);
        const uint32_t message =
            static_cast<uint8_t>(m->midiData[0]) |
            (static_cast<uint32_t>(static_cast<uint8_t>(m->midiData[1])) << 8) |
            (static_cast<uint32_t>(static_cast<uint8_t>(m->midiData[2])) << 16);
        f(message, m->deltaFrames);
    }
}

class ug_vst_plugin : public ug_base {
public:
    enum {
        pn_midi_in,
        pn_channel,
        pn_midi_out,
        pn_signal_in,
        pn_signal_out,
        pn_replacing_fix,
        pn_alignment_fix,
        pn_midi_automation
    };
    // The event type of a control change waiting for automation (controller in a, value in
    // value).
    static constexpr int32_t kControllerEvent = 15;
    // Samples per library call on the aligned paths.
    static constexpr int kAlignedFrames = 32;
    // MIDI messages held between arrival and delivery, and delivered per call; beyond these
    // a message is dropped (the audio thread does not allocate).
    static constexpr size_t kPendingCapacity = 4096;
    static constexpr size_t kEventCapacity = 1024;

    ug_vst_plugin();
    ~ug_vst_plugin() override;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void Close() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;
    void PostMidi(uint32_t time, uint32_t message, UPlug* plug) override;
    void HandleEvent(UEvent* e) override;
    // Kind 8: the controller assignments changed; the lists are rebuilt.
    void OnUiNotify(int kind, int value) override;
    // The library's outputs never settle by themselves: the unit never sleeps.
    bool CanSleep() override { return false; }

    // From the host callback, inside the library's processing call (audio thread).
    void MidiFromLibrary(const vst::VstEvents* events);

    int input_count() const { return static_cast<int>(inputs_.size()); }
    int output_count() const { return static_cast<int>(outputs_.size()); }

private:
    void Choose();
    template <bool kReplacing>
    void ProcessDirect(int offset, int count);
    template <bool kReplacing>
    void ProcessAligned(int offset, int count);
    template <bool kReplacing>
    void CallLibrary(int frames);
    void DeliverMidi(uint32_t begin, int length);
    // Sends on what the library sent from outside its processing since the last call.
    void SendQueuedLibraryMidi();
    void BuildControllerLists();
    void ApplyController(int controller, int value);

    Ctl_VST_Plugin* module_ = nullptr;
    VST_Wrapper* wrapper_ = nullptr;
    vst::AEffect* effect_ = nullptr;

    // Bound plug values.
    int16_t channel_ = -1;
    bool replacing_fix_ = false;
    bool alignment_fix_ = false;
    bool midi_automation_ = false;
    UPlug* midi_out_ = nullptr;

    // The event block handed to effProcessEvents: count, reserved, then pointers.
    std::vector<vst::VstEvent*> event_block_;
    std::vector<vst::VstMidiEvent> event_records_;

    struct Pending {
        uint32_t time;
        uint32_t message;
    };
    std::vector<Pending> pending_;  // a ring of kPendingCapacity
    size_t pending_head_ = 0;
    size_t pending_size_ = 0;

    std::vector<float*> inputs_;  // the plugs' sample buffers, in plug order
    std::vector<float*> outputs_;
    std::vector<float*> call_inputs_;  // what the library is handed
    std::vector<float*> call_outputs_;
    std::vector<float> staging_;          // 64 samples per input, then per output
    int staged_ = 0;                      // input samples staged (0..31)
    int read_position_ = kAlignedFrames;  // output staging read position (0..32)

    int16_t nrpn_ = -1;
    int16_t rpn_ = -1;
    std::array<std::vector<parameter_vst*>, 128> controller_lists_;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kHostedPluginDescriptions[] = {
    {"VST Plugin", ModuleCategory::kPlugins, ModuleSide::kAudio,
     "Runs a VST 2.x effect or instrument inside the patch: its audio and MIDI in and out, its "
     "parameters (which MIDI controllers can move) and its programs and bank files. Its own "
     "editor, or a table of its parameters, shows in a \"Sub Panel\". Name the library with "
     "library \"NAME\" in patch text."},
};

}  // namespace md
