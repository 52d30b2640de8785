// "All Pass" (ug_filter_allpass): second-order all-pass. Every frequency passes at full
// level; the phase turns through 360 degrees around "Pitch", within a band whose width
// "Resonance" sets.
//
// Setup: ListInterface, Open. Everything else: audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "modules/filter_base.h"

namespace md {

class ULookup;

class ug_filter_allpass : public ug_filter_base {
public:
    enum { pn_signal_in = pn_signal, pn_pitch, pn_resonance, pn_output, pn_freq_scale };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

private:
    struct Coefficients {
        float c1;
        float c2;
    };

    void ChooseRoutine() override;
    void ClearNonFinite() override;
    bool AtRest(float x) const override;
    void RestAt(float x) override;

    template <bool kKhz>
    Coefficients Compute(float pitch, float resonance) const;
    // The state both delays hold when a constant x has passed for long: x / (1 - c1 + c2).
    float RestState(float x) const;
    // With kPerSample the coefficients follow Pitch and Resonance sample by sample.
    template <bool kPerSample, bool kKhz>
    void Process(int offset, int count);

    float* pitch_ = nullptr;
    float* resonance_ = nullptr;
    float* out_ = nullptr;
    int16_t freq_scale_ = 0;
    const ULookup* a_table_ = nullptr;
    const ULookup* b_table_ = nullptr;
    float inverse_rate_ = 0.0f;
    float min_e_ = 0.0f;  // the lowest centre frequency over the sample rate
    float c1_ = 0.0f;
    float c2_ = 0.0f;
    float s1_ = 0.0f;
    float s2_ = 0.0f;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kAllPassDescriptions[] = {
    {"All Pass", ModuleCategory::kFilters, ModuleSide::kAudio,
     "Passes every frequency at full level but turns their phase around \"Pitch\", within a band "
     "whose width \"Resonance\" sets. Mixed with the dry signal it makes the notches of a phaser."},
};

}  // namespace md
