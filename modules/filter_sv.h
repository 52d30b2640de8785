// "SV Filter" (ug_filter_sv): state-variable filter with low-pass, high-pass, band-pass and
// band-reject outputs. "Resonance" narrows the band around the cutoff; the frequency
// coefficient is limited per resonance so the loop stays stable.
//
// Setup: ListInterface, Open. Everything else: audio thread.
#pragma once

#include <cstdint>
#include <memory>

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

private:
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
};

}  // namespace md
