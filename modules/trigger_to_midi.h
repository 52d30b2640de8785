// "Trigger to MIDI" (ug_cv_midi): voltages to notes. Each rise of "Gate" above 0 V sends a
// note-on whose key comes from "Pitch" (1 V per octave with 5 V the A at key 69, or 1 V per
// kHz) and whose velocity comes from "Velocity" (10 V = 127); each fall to 0 V or below sends
// the note-off of that key. A gate that streams is scanned sample by sample, so every
// crossing counts at its own sample; a static gate is looked at once per change.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

class ug_cv_midi : public ug_base {
public:
    enum { pn_gate, pn_pitch, pn_velocity, pn_channel, pn_midi_out, pn_freq_scale };
    enum FreqScale : int16_t { kVoltPerOctave = 0, kVoltPerKhz = 1 };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    // The key a "Pitch" sample stands for, limited to 0..127 (NaN gives 0).
    static int NoteOf(float pitch, int freq_scale);
    // The velocity of a "Velocity" sample, limited to 1..127.
    static int VelocityOf(float velocity);

private:
    void Choose(uint32_t time);
    void ScanGate(int offset, int count);
    // Looks at the gate value at one sample and sends a note when it crossed.
    void Evaluate(uint32_t time, int offset);

    float* gate_ = nullptr;
    float* pitch_ = nullptr;
    float* velocity_ = nullptr;
    int16_t channel_ = 0;
    int16_t freq_scale_ = kVoltPerOctave;

    bool gate_high_ = false;
    int last_note_ = 0;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kTriggerToMidiDescriptions[] = {
    {"Trigger to MIDI", ModuleCategory::kMidi, ModuleSide::kAudio,
     "Turns voltages into MIDI notes: each rise of \"Gate\" sends a note whose key comes from "
     "\"Pitch\" and whose velocity from \"Velocity\", and each fall its note-off. For playing a "
     "hosted plug-in or another note source from voltages."},
};

}  // namespace md
