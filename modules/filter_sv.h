// "SV Filter" (ug_filter_sv): state-variable filter with low-pass, high-pass, band-pass and
// band-reject outputs. "Resonance" narrows the band around the cutoff; the frequency
// coefficient is limited per resonance so the loop stays stable.
//
// Each sample waits for the one before it, so one filter leaves most of the processor idle.
// SV filters with fixed coefficients that come next to each other in the active list (the
// voices of a polyphonic patch) therefore run their slices together, four to a vector, with
// the same operations per sample as alone: a filter sounds the same whatever runs beside it.
//
// Setup: ListInterface, Open. Everything else: audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "modules/filter_base.h"

namespace md {

class ULookup;

class ug_filter_sv : public ug_filter_base {
public:
    enum {
        pn_signal_in = pn_signal,
        pn_pitch,
        pn_resonance,
        pn_low_pass,
        pn_hi_pass,
        pn_band_pass,
        pn_band_reject,
        pn_freq_scale,
    };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;
    // A slice this filter runs with the filters after it in the active list, or one such a
    // filter has already run for it; otherwise the plain slice.
    void ProcessSlice(int n) override;

private:
    // The outputs a fixed-coefficient loop writes.
    enum class Taps { kLowPass, kHighPass, kAll };
    static constexpr int kMaxLanes = 16;  // filters in one shared slice

    bool CanShareSlice(int n) const;
    // The lanes' slices of n samples from the current time, in vectors of four filters; the
    // first lane is this filter. `count` is a multiple of four.
    void RunSharedSlice(ug_filter_sv* const* lanes, int count, int n);
    template <Taps kTaps, int kGroups>
    static void RunLanes(ug_filter_sv* const* lanes, int offset, int count);

    void ChooseRoutine() override;
    void ClearNonFinite() override;
    bool AtRest(float x) const override;
    void RestAt(float x) override;

    void LoadLowPass();
    void UpdateCutoff();
    void UpdateResonance();
    template <bool kKhz>
    float CutoffCoefficient(float pitch) const;
    float Damping(float r) const;
    float Limit(float r) const;

    // All four outputs; with kPerSample the coefficients follow Pitch and Resonance.
    template <bool kPerSample, bool kKhz>
    void General(int offset, int count);
    // Only "Low Pass" is connected; with kPitchRuns F follows Pitch.
    template <bool kPitchRuns, bool kKhz>
    void LowPassOnly(int offset, int count);
    // Only "Hi Pass" is connected and Pitch is static.
    void HighPassOnly(int offset, int count);

    float* pitch_ = nullptr;
    float* resonance_ = nullptr;
    float* lp_out_ = nullptr;
    float* hp_out_ = nullptr;
    float* bp_out_ = nullptr;
    float* br_out_ = nullptr;
    int16_t freq_scale_ = 0;

    const ULookup* cutoff_table_ = nullptr;
    const ULookup* limit_table_ = nullptr;
    float radians_per_hz_ = 0.0f;
    bool low_pass_only_ = false;
    bool high_pass_only_ = false;
    float l_ = 0.0f;  // low-pass state
    float b_ = 0.0f;  // band-pass state
    float f_ = 0.0f;  // frequency coefficient
    float q_ = 2.0f;  // damping, 2 - 2 x resonance
    float f_max_ = 0.78f;

    // Every input's source comes before this filter in a slice, so a filter ahead of it in
    // the active list may run its slice (set at Open).
    bool inputs_ahead_ = false;
    // This slice (the one starting at lane_time_) was run by a filter ahead in the list.
    bool lane_done_ = false;
    uint32_t lane_time_ = 0;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kSvFilterDescriptions[] = {
    {"SV Filter", ModuleCategory::kFilters, ModuleSide::kAudio,
     "A resonant state-variable filter with low-pass, high-pass, band-pass and band-reject outputs "
     "at once. \"Pitch\" sets the cutoff (1 V per octave, 5 V being 440 Hz) and \"Resonance\" the "
     "emphasis around it. The workhorse filter of a subtractive voice."},
};

}  // namespace md
