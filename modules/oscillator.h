// "Oscillator" (ug_oscillator2): wavetable oscillator with sine, saw, ramp, triangle and
// pulse waves, white and pink noise, phase modulation and hard sync.
//
// The table waves read a band-limited table chosen for the current pitch (richer tables for
// lower notes), cross-fading over 20 samples when the choice changes. Hard sync restarts the
// phase at the sub-sample time of each rising zero crossing of "Sync", optionally
// cross-fading the 4 samples after each restart. The output runs for as long as the module
// exists: an oscillator never sleeps.
//
// ListInterface and Open are setup; the rest runs on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ug_base.h"
#include "modules/osc_pitch.h"
#include "modules/wavetables.h"

namespace md {

class ug_oscillator2 : public ug_base {
public:
    enum {
        pn_pitch,
        pn_pulse_width,
        pn_waveform,
        pn_audio_out,
        pn_sync,
        pn_phase_mod,
        pn_freq_scale,
        pn_pm_depth,
        pn_smooth_peaks,
        pn_sync_xfade,
    };
    enum Waveform : int16_t {
        kSine,
        kSaw,
        kRamp,
        kTriangle,
        kPulse,
        kWhiteNoise,
        kPinkNoise,
    };
    static constexpr int kTableFadeSamples = 20;
    static constexpr int kSyncFadeSamples = 4;
    // A moving pitch chooses its table when the sample clock passes a multiple of this.
    static constexpr int kTableSelectInterval = 64;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Fills the shared tables if needed, picks the table for the current pitch (a fade from
    // the richest table runs first) and starts the output running.
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

private:
    using Routine = void (ug_oscillator2::*)(int offset, int count);

    // Everything a render pass changes; the sync cross-fade renders twice from one snapshot.
    struct RenderState {
        uint32_t phase = 0;      // free-running phase minus the phase-mod offset
        uint32_t pm_offset = 0;  // last applied Phase Mod x PM Depth x 2^32
        const Uwavetable* previous = nullptr;
        const Uwavetable* current = nullptr;
        const float* render_data = nullptr;  // the previous table's data until a fade ends
        uint32_t fade_bound = 1;             // the current table stays for increments in
        uint32_t upper_bound = 0;            // fade_bound .. upper_bound
        int table_fade_count = 0;
        Routine core = nullptr;   // the waveform loop
        Routine inner = nullptr;  // the core, or the table fade around it
    };

    void Start();
    void ChooseTableSet();
    void SelectTable(uint32_t increment);
    void ChooseRoutines();
    Routine CoreFor(bool pitch_runs, bool pm_runs, bool pw_runs) const;
    uint32_t IncrementAt(int index) const;
    void SyncReset(int index, float fraction);
    void RenderSyncStretch(int offset, int count);

    // Process routines.
    template <bool kRamp, bool kPulse, int kPitch, bool kPmRuns, bool kPwRuns>
    void Core(int offset, int count);
    void TableFade(int offset, int count);
    // Streaming Pitch: the inner routine in stretches between the table choices.
    void StreamingPitch(int offset, int count);
    // StreamingPitch or the inner routine, as the Pitch state asks.
    void Render(int offset, int count);
    void SyncProcess(int offset, int count);
    void WhiteNoise(int offset, int count);
    void PinkNoise(int offset, int count);

    // Plug buffers and values.
    float* pitch_ = nullptr;
    float* pulse_width_ = nullptr;
    float* out_ = nullptr;
    float* sync_ = nullptr;
    float* phase_mod_ = nullptr;
    float* pm_depth_ = nullptr;
    int16_t waveform_ = kSaw;
    int16_t freq_scale_ = kVoltPerOctave;
    uint8_t smooth_peaks_ = 1;
    uint8_t sync_xfade_ = 1;

    PitchConverter pitch_converter_;
    const Wavetables* tables_ = nullptr;
    const WavetableSet* table_set_ = nullptr;  // null for noise
    RenderState r_;
    uint32_t increment_ = 0;     // for a static Pitch
    uint32_t pulse_offset_ = 0;  // for a static Pulse Width
    uint32_t sync_phase_diff_ = 0;
    int sync_fade_count_ = 0;
    bool sync_low_ = true;  // Sync is at or below 0 V
    float last_sync_ = 0.0f;
    float pink_[6] = {};
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kOscillatorDescriptions[] = {
    {"Oscillator", ModuleCategory::kSoundSources, ModuleSide::kAudio,
     "The main sound source: sine, saw, ramp, triangle and pulse waves, and white and pink noise, "
     "at the pitch on \"Pitch\" (1 V per octave, 5 V being the A at 440 Hz). The waves are "
     "band-limited, so high notes stay clean. Phase modulation and hard sync give bell-like and "
     "biting sounds."},
};

}  // namespace md
