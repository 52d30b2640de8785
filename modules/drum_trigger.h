// "Drum Trigger" (ug_drum_trigger): a note source that turns MIDI drum notes into a trigger
// and a velocity voltage per drum. Kick, snare, hi-hat, cow bell, three toms, clap, crash,
// tambourine, ride and four user drums (their keys set by "User1 Note #" .. "User4 Note #");
// the hi-hat's three keys (closed, pedal, open) also set "Hi Hat Decay" from the matching
// input, for an envelope's decay.
//
// Each drum's outputs (trigger, velocity, and the decay for the hi-hat) are a group. At graph
// building every group that feeds a unit of the container becomes a voice of its own and the
// units it feeds move into that voice (so an envelope there hears its drum's notes cut short);
// a drum whose group feeds nothing ignores its keys. The voices are not copies of one
// another: this unit plays every drum itself.
//
// A note raises the drum's trigger to 10 V 3 samples after dropping it to 0 (so a repeat
// shows as a new edge), and the velocity output slides to velocity / 127 over 4 samples. The
// trigger stays high for at least 20 ms, however soon the note-off comes.
//
// Threads: ListInterface and the voice numbering at setup; the rest on the audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ramped_output.h"
#include "engine/ug_notesource.h"

namespace md {

class ug_drum_trigger : public ug_notesource {
public:
    enum {
        pn_open_hh_decay = pn_notesource_plug_count,  // 2
        pn_pedal_hh_decay,
        pn_close_hh_decay,
        pn_kick_trig,
        pn_kick_vel,
        pn_snare_trig,
        pn_snare_vel,
        pn_hihat_trig,
        pn_hihat_vel,
        pn_hihat_decay,
        pn_cowbell_trig,
        pn_cowbell_vel,
        pn_tom1_trig,
        pn_tom1_vel,
        pn_tom2_trig,
        pn_tom2_vel,
        pn_tom3_trig,
        pn_tom3_vel,
        pn_clap_trig,
        pn_clap_vel,
        pn_crash_trig,
        pn_crash_vel,
        pn_tamb_trig,
        pn_tamb_vel,
        pn_ride_trig,
        pn_ride_vel,
        pn_user1_trig,
        pn_user1_vel,
        pn_user2_trig,
        pn_user2_vel,
        pn_user1_note,
        pn_user2_note,
        pn_user3_note,
        pn_user4_note,
        pn_user3_trig,
        pn_user3_vel,
        pn_user4_trig,
        pn_user4_vel,
    };
    static constexpr int kDrums = 15;
    static constexpr int kUserDrums = 4;
    static constexpr int kKeyTableSize = 58;

    ug_drum_trigger();

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void HandleEvent(UEvent* e) override;

    bool IsPolyphonic() const override { return false; }
    int OutputGroupCount() const override { return kDrums; }
    int OutputGroupOf(int plug_index) const override;
    void SetGroupVoice(int group, int voice) override;

    // The table key a MIDI key plays (user drums: their slot 0..3), or -1 when it plays none.
    int MapKey(int key) const;
    // The drum voice of a drum (-1: none). Valid after graph building.
    int DrumVoice(int drum) const { return drums_[static_cast<size_t>(drum)].voice; }

protected:
    void DecodeNoteOn(uint32_t time, int channel, int key, int velocity) override;
    void DecodeNoteOff(uint32_t time, int channel, int key, int velocity) override;
    void OnNoteOn(uint32_t time, int channel, int key, int velocity) override;
    // A drum's sound is not cut short.
    void OnNoteKill(uint32_t /*time*/) override {}

private:
    // Own event types: the trigger of drum `a` rises, or falls (value: the note-on time the
    // fall belongs to).
    static constexpr int32_t kTriggerRise = 30;
    static constexpr int32_t kTriggerFall = 31;

    struct Drum {
        int key = -1;    // table key (user drums: slot 0..3)
        int voice = -1;  // drum voice number; -1 none
        int trig_plug = 0;
        int vel_plug = 0;
        uint32_t note_on_time = 0;
        bool started = false;
        RampedOutput trigger{RampedOutput::kStep, 1};
        RampedOutput velocity{RampedOutput::kLinear, 4};
    };

    void Process(int offset, int count);
    void Run() { SetProcess(&ug_drum_trigger::Process); }
    void StartTrigger(uint32_t time, int table_key, int velocity);
    void EndTrigger(uint32_t time, int table_key);

    std::array<Drum, kDrums> drums_{};
    std::array<int, kKeyTableSize> key_table_{};
    std::array<int16_t, kUserDrums> user_notes_{62, 64, 70, 37};
    float* decay_inputs_[3] = {nullptr, nullptr, nullptr};
    std::array<float*, 2 * kDrums + 1> outputs_{};
    RampedOutput decay_{RampedOutput::kStep, 1};
    float decay_value_ = -1.0f;
    uint32_t min_trigger_ = 882;  // 20 ms in samples
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kDrumTriggerDescriptions[] = {
    {"Drum Trigger", ModuleCategory::kSequencers, ModuleSide::kAudio,
     "Turns MIDI drum notes into a trigger and a velocity voltage per drum: kick, snare, hi-hat, "
     "cow bell, three toms, clap, crash, tambourine, ride and four drums of your choice. Each drum "
     "and the modules it drives become a voice of their own, so a drum sound is cut short only by "
     "its own notes."},
};

}  // namespace md
