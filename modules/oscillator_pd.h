// "Phase Dist Osc" (ug_oscillator_pd): a cosine read through a piecewise-linear phase map.
// "Modulation Depth" bends the map, from a pure cosine at 0 V towards sharp shapes at 10 V.
// "Wave1" and "Wave2" alternate cycle by cycle ("None" plays Wave1 every cycle). The three
// resonant shapes instead sweep a faster cosine under a window that restarts every cycle.
// A pitch whose fundamental would alias gives silence. The output always runs.
//
// ListInterface and Open are setup; the rest runs on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ug_base.h"
#include "modules/osc_pitch.h"

namespace md {

class ug_oscillator_pd : public ug_base {
public:
    enum { pn_pitch, pn_mod_depth, pn_audio_out, pn_wave1, pn_wave2, pn_freq_scale };
    static constexpr int kMaxBreakpoints = 12;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

private:
    struct Breakpoint {
        float position;  // at depth 0
        float slope;     // position change per unit of depth
        float value;     // phase (cycles) of the cosine, or the window of a resonant shape
    };
    // One wave of the cycle list: breakpoints first .. last.
    struct Slot {
        int first;
        int last;
        bool resonant;
    };

    void BuildBreakpoints();
    void SetIncrement(uint32_t increment);
    void ChooseRoutine();
    void NextSlot();

    template <int kPitch>
    void Run(int offset, int count);
    // Renders from sample i until the phase wraps or the call ends; returns the next index.
    template <bool kResonant, int kPitch>
    int RunCycle(int offset, int i, int count);
    void Muted(int offset, int count);

    float* pitch_ = nullptr;
    float* mod_depth_ = nullptr;
    float* out_ = nullptr;
    int16_t wave1_ = 0;
    int16_t wave2_ = 0;
    int16_t freq_scale_ = kVoltPerOctave;

    PitchConverter pitch_converter_;
    const float* cosine_ = nullptr;
    uint32_t limit_ = 0;  // the cosine table's upper bound: above it the fundamental aliases
    uint32_t phase_ = 0;
    uint32_t increment_ = 0;
    bool muted_ = false;
    float dc_ = 0.0f;       // DC blocker state
    float dc_coef_ = 0.0f;  // about 7 Hz at this sample rate
    Breakpoint breakpoints_[kMaxBreakpoints] = {};
    Slot slots_[2] = {};
    int slot_count_ = 1;
    int slot_ = 0;
    int segment_ = 0;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kPhaseDistDescriptions[] = {
    {"Phase Dist Osc", ModuleCategory::kSoundSources, ModuleSide::kAudio,
     "A phase-distortion oscillator: a cosine bent by \"Modulation Depth\" from a pure tone "
     "towards bright saw- and pulse-like waves, two wave shapes alternating cycle by cycle, and "
     "three resonant shapes. Sweeping the depth with an envelope sounds like a filter sweep "
     "without a filter."},
};

}  // namespace md
