// "Moog Filter" (ug_filter_biquad, also built for the retired "Filter2 obsolete" and
// "Filter obs"): four-pole ladder low-pass with resonance feedback and a soft-saturating
// last stage. "Mode" and "Boost/Cut" are listed but have no effect.
//
// Its settle check differs from the other filters: it looks 50 samples after a plug change
// that found it settled, then every 4 sub-blocks, and rests once its last output block is
// constant.
//
// Setup: ListInterface, Open. Everything else: audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "modules/filter_base.h"

namespace md {

class ULookup;

class ug_filter_biquad : public ug_filter_base {
public:
    enum {
        pn_signal_in = pn_signal,
        pn_pitch,
        pn_resonance,
        pn_output,
        pn_mode,
        pn_boost_cut,
        pn_freq_scale,
    };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

private:
    struct Coefficients {
        float k;
        float p;
        float r;  // resonance x scale
    };

    void ChooseRoutine() override;
    void StartSettleCheck() override;
    void SettleCheck() override;
    void ClearNonFinite() override;
    bool AtRest(float x) const override;
    void RestAt(float x) override;
    void Check() { SettleCheck(); }

    template <bool kKhz>
    Coefficients Compute(float pitch, float resonance) const;
    // With kPerSample the coefficients follow Pitch and Resonance sample by sample.
    template <bool kPerSample, bool kKhz>
    void Process(int offset, int count);

    float* pitch_ = nullptr;
    float* resonance_ = nullptr;
    float* out_ = nullptr;
    int16_t mode_ = 0;
    float* boost_cut_ = nullptr;
    int16_t freq_scale_ = 0;

    const ULookup* scale_table_ = nullptr;
    const ULookup* kp_table_ = nullptr;
    float inverse_rate_ = 0.0f;
    float max_hz_ = 0.0f;
    Coefficients c_ = {-1.0f, 0.0f, 0.0f};
    float x_prev_ = 0.0f;
    float y1_ = 0.0f, y1_prev_ = 0.0f;
    float y2_ = 0.0f, y2_prev_ = 0.0f;
    float y3_ = 0.0f, y3_prev_ = 0.0f;
    float y4_ = 0.0f;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kLadderFilterDescriptions[] = {
    {"Moog Filter", ModuleCategory::kFilters, ModuleSide::kAudio,
     "A four-pole ladder low-pass (24 dB per octave) with resonance and a softly saturating last "
     "stage: a warm, thick filter for basses and leads. \"Pitch\" sets the cutoff, 1 V per "
     "octave."},
    {"Filter2 obsolete", ModuleCategory::kRetired, ModuleSide::kAudio,
     "Kept so that old patches naming it load: it is built as a \"Moog Filter\"."},
    {"Filter obs", ModuleCategory::kRetired, ModuleSide::kAudio,
     "Kept so that old patches naming it load: it is built as a \"Moog Filter\"."},
};

}  // namespace md
