// "Soundfont Player" (ug_sample_player2): a note source playing its module's SoundFont bank,
// one voice per note. Each MIDI channel plays the preset of its slot (bank select and program
// change per channel; channel 10 starts on the drum bank 128). A voice plays the zone its key
// and velocity find, at the key's pitch with the channel's bend, through a four-stage volume
// envelope (attack, decay, sustain, release) taken from the zone.
//
// Threads: ListInterface at setup, Open at engine start (the bank file may load there), the
// rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ug_notesource.h"
#include "modules/soundfont_user.h"

namespace md {

class ug_sample_player2 : public ug_notesource, public ug_soundfont_user {
public:
    enum {
        pn_sp_midi_in,
        pn_left_out,
        pn_right_out,
        pn_bank,
        pn_patch,
    };
    enum Stage : int32_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3, kIdle = 4 };

    // The envelope's time parameter for a time in timecents, and the ramp length in samples
    // it gives (2^(timecents / 1200) seconds, at least 1).
    static float TimeParameter(int timecents) { return (static_cast<float>(timecents) + 8000.0f) / 1200.0f; }
    static double RampSamples(float parameter, float sample_rate);

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void Close() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;
    // Kind 9: a new bank (every voice ends); kind 1: every slot takes the stored selection.
    void OnUiNotify(int kind, int value) override;

    Stage stage() const { return stage_; }
    float level() const { return level_; }

protected:
    void OnBankSelect(int channel, int bank) override;
    void OnProgramChange(int channel, int program) override;
    void OnNoteOn(uint32_t time, int channel, int key, int velocity) override;
    void OnNoteOff(uint32_t time, int velocity) override;
    void OnNoteKill(uint32_t time) override;
    void OnBend(uint32_t time, float bend) override;

private:
    // Writes zeros; sleeps once a block of them is out.
    void Zeros(int offset, int count);
    // The voice ended: zeros to the end of this call, then the outputs stop.
    void Ending(int offset, int count);
    template <bool kStereo>
    void Play(int offset, int count);

    // Starts the note a voice plays (a new one, or the one a stolen voice waited to fade).
    void StartNote(uint32_t time, int channel, int key, int velocity);
    // Moves the envelope to its next stage (to release with `release`).
    void NextStage(bool release = false);
    void Ramp(float target, float parameter);
    void EndVoice();
    // An event's time, or this unit's own time when the event's lies behind it: a stage
    // never starts in the past.
    uint32_t NotBefore(uint32_t time) const;
    void ComputeIncrement();
    // Applies a selection change to this unit and its copies.
    template <class Change>
    void ForEveryVoice(Change&& change);

    float* left_ = nullptr;
    float* right_ = nullptr;
    int16_t bank_plug_ = 0;
    int16_t patch_plug_ = 0;

    Stage stage_ = kIdle;
    float level_ = 0.0f;
    float step_ = 0.0f;
    uint32_t stage_end_ = 0;  // sample clock at which the stage changes
    bool has_end_ = false;    // the stage has an end time
    uint32_t stage_time_ = 0;  // the time of the stage change being made
    float attack_ = 0.4f;
    float decay_ = 0.8f;
    float sustain_ = 0.3f;
    float release_ = 0.0f;
    int key_ = 0;
    int channel_of_note_ = 0;
    float bend_ = 0.0f;
    const Jzone* zone_ = nullptr;

    // A note that takes over a sounding voice waits for the old note to fade.
    bool pending_ = false;
    int pending_channel_ = 0;
    int pending_key_ = 0;
    int pending_velocity_ = 0;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kSoundFontPlayerDescriptions[] = {
    {"Soundfont Player", ModuleCategory::kMediaFiles, ModuleSide::kAudio,
     "A whole sampled instrument: plays a SoundFont 2 bank from MIDI, one voice per note with the "
     "bank's envelopes, each MIDI channel its own program (channel 10 the drums). The bank file is "
     "the module's value in each patch (control_value in patch text); a General MIDI bank makes it "
     "a band."},
};

}  // namespace md
