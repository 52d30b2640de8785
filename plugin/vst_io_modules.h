// The engine's two host-facing modules: "VST Input" (ug_vst_in) hands the host's input
// buffers and MIDI to the patch, "VST Output" (ug_vst_out) copies the patch's audio into the
// host's output buffers and collects its MIDI for the host.
//
// Setup (ListInterface, Open, Close) runs with processing stopped; everything else on the
// audio thread inside the effect's process call.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

class ug_vst_in;
class ug_vst_out;

// The output's passes over a buffer, each telling whether one of its `count` samples is
// infinite or not a number: `copy` copies `in` to `out` on the way, `check` only looks (`out`
// unused). No branch per sample. Any thread.
struct FinitePasses {
    bool (*copy)(float* out, const float* in, int count);
    bool (*check)(float* out, const float* in, int count);
};
// The passes any processor runs, and the fastest this one runs (256-bit vectors where it has
// them; asks the processor).
FinitePasses BaselineFinitePasses();
FinitePasses FinitePassesForThisProcessor();

// What the I/O modules need of the effect object that owns the running engine.
class VstIoOwner {
public:
    virtual ~VstIoOwner() = default;
    // Set by a module at Open, cleared (null) at Close.
    virtual void SetInputModule(ug_vst_in* module) = 0;
    virtual void SetOutputModule(ug_vst_out* module) = 0;
    // True when the host overwrites its output buffers, false when it adds into them.
    virtual bool IsReplacing() const = 0;
};

class ug_vst_in : public ug_base {
public:
    enum { pn_midi_out, pn_first_audio };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void Close() override;

    // Audio thread, before each run: host channel i feeds audio plug i + 1. Channels the
    // module has no plug for are never read; plugs without a channel carry silence.
    void SetInputPointers(float* const* inputs, int channel_count);
    // Audio thread: sends a message from "MIDI Out" `delta` samples after this module's
    // current time.
    void SendMidi(int delta, uint32_t message);
    // Audio thread: a host's MIDI event with its offset into a process call of `frames`
    // samples, settled by SettleEventOffset (no event before the call or hours after it).
    void SendHostMidi(int32_t delta, int32_t frames, uint32_t message);

private:
    void CopyIn(int offset, int count);

    std::vector<float*> host_;     // one per audio plug, advanced as slices are copied
    std::vector<float*> buffers_;  // the audio plugs' buffers
    VstIoOwner* owner_ = nullptr;
};

class ug_vst_out : public ug_base {
public:
    enum { pn_midi_in, pn_first_audio };

    // An outgoing MIDI message at its absolute sample time.
    struct MidiEntry {
        uint32_t time;
        uint32_t message;
    };
    // Messages kept between two reads by the effect object; more are dropped.
    static constexpr size_t kMidiCapacity = 4096;

    ug_vst_out();

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void Close() override;
    void HandleEvent(UEvent* e) override;

    // Audio thread, before each run: audio plug i + 1 goes to host channel i.
    void SetOutputPointers(float* const* outputs, int channel_count);
    // Called for every MIDI message arriving on "MIDI In".
    void OnMidiData(uint32_t time, uint32_t message);

    // The messages not yet handed to the host, oldest first.
    std::span<const MidiEntry> PendingMidi() const;
    // The first `count` pending messages were handed over.
    void ConsumeMidi(size_t count);

private:
    void ChooseCopy(int offset, int count);
    // The host's outputs are always finite: a sample that is not (a division by 0 V, a
    // hosted library's NaN) goes out as 0, told to the user once per engine start.
    template <bool kAdding>
    void CopyOut(int offset, int count);
    template <bool kAdding>
    void CopyFinite(float* out, const float* in, int count);

    std::vector<float*> host_;
    std::vector<const float*> buffers_;
    std::vector<MidiEntry> midi_;  // capacity reserved: appending never allocates
    size_t midi_read_ = 0;
    bool told_non_finite_ = false;
    FinitePasses passes_{};  // for this processor, chosen at Open
    VstIoOwner* owner_ = nullptr;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kHostIoDescriptions[] = {
    {"VST Input", ModuleCategory::kStructure, ModuleSide::kAudio,
     "The engine's input from the host: it hands the host's audio and MIDI to the pins of the "
     "patch's container. The runtime makes it; patches do not place it."},
    {"VST Output", ModuleCategory::kStructure, ModuleSide::kAudio,
     "The engine's output to the host: it passes the patch's audio and MIDI from the pins of the "
     "patch's container to the host. The runtime makes it; patches do not place it."},
};

}  // namespace md
