// "Soundfont Oscillator" (ug_osc_sf): plays one zone of its module's SoundFont bank at a time.
// A rising "Gate" starts a note: "Pitch" (1 V per octave, 5 V = A 440) chooses the key and
// the playback rate, "Velocity" the velocity split; the preset is slot 0's ("Bank", "Patch").
// A new note replaces the sounding one. Mono zones drive both outputs; stereo zones play the
// right sample on "Right" and the left on "Left (mono)".
//
// Threads: ListInterface at setup, Open at engine start (the bank file may load there), the
// rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ug_base.h"
#include "modules/soundfont_user.h"

namespace md {

class ug_osc_sf : public ug_base, public ug_soundfont_user {
public:
    enum {
        pn_unused,
        pn_bank,
        pn_patch,
        pn_gate,
        pn_pitch,
        pn_velocity,
        pn_left_out,
        pn_right_out,
        pn_ignore_program_change,
    };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void Close() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;
    // Kind 9: a new bank (the voice stops); kind 1: slot 0 takes the stored bank and preset.
    void OnUiNotify(int kind, int value) override;

    // The key a pitch value (sample units, 0.5 = 5 V = key 69) chooses, 0..127.
    static int KeyOf(float pitch);
    // The velocity a "Velocity" value (1.0 = 10 V = 127) chooses, 0..127.
    static int VelocityOf(float velocity);
    // The pitch value at which a zone plays at the sample's own rate.
    static double ReferencePitch(const ZoneSample& sample, const Jzone& zone);

private:
    using Renderer = void (ug_osc_sf::*)(int offset, int count);

    // Watches the gate over the block and renders between its rising edges.
    void Process(int offset, int count);
    void Silence(int offset, int count);
    template <bool kStereo, bool kPitchStreams>
    void Play(int offset, int count);
    void ChooseRenderer();
    // Starts a note at buffer index `offset` with the inputs' values there.
    void StartNote(int offset);
    void StopNote(int offset);
    // The increment for the pitch value `pitch` on the playing zone.
    uint32_t IncrementAt(float pitch) const;
    // The process function: gate watching while notes can start, sleep otherwise.
    void ChooseProcess();

    int16_t bank_ = 0;
    int16_t patch_ = 0;
    float* gate_ = nullptr;
    float* pitch_ = nullptr;
    float* velocity_ = nullptr;
    float* left_ = nullptr;
    float* right_ = nullptr;
    uint8_t ignore_program_change_ = 1;

    Renderer render_ = &ug_osc_sf::Silence;
    bool gate_high_ = false;
    double reference_pitch_ = 0.5;  // the playing zone's
    double rate_ratio_ = 1.0;       // the sample's rate over the engine's
    const Jzone* zone_ = nullptr;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kSoundFontOscDescriptions[] = {
    {"Soundfont Oscillator", ModuleCategory::kMediaFiles, ModuleSide::kAudio,
     "A sampled sound in place of an oscillator: plays one note of a SoundFont instrument "
     "(\"Bank\", \"Patch\") from \"Gate\", \"Pitch\" and \"Velocity\", inside a voice of your own "
     "making."},
};

}  // namespace md
