// "Parametric EQ" (ug_filter_eq_parametric): peaking equaliser. "Boost/Cut" lifts or cuts
// the band around "Pitch" by 10 dB per volt; "Resonance" sets the bandwidth (1 octave per
// volt). "Mode" is listed but has no effect.
//
// Setup: ListInterface, Open. Everything else: audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "modules/filter_base.h"

namespace md {

class ug_filter_eq_parametric : public ug_filter_base {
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
    // Normalised by a0.
    struct Coefficients {
        float b0, b1, b2, a1, a2;
    };

    void ChooseRoutine() override;
    void ClearNonFinite() override;
    bool AtRest(float x) const override;
    void RestAt(float x) override;

    template <bool kKhz>
    Coefficients Compute(float pitch, float resonance, float boost_cut) const;
    // With kPerSample the coefficients follow Pitch, Resonance and Boost/Cut sample by sample.
    template <bool kPerSample, bool kKhz>
    void Process(int offset, int count);

    float* pitch_ = nullptr;
    float* resonance_ = nullptr;
    float* out_ = nullptr;
    int16_t mode_ = 0;
    float* boost_cut_ = nullptr;
    int16_t freq_scale_ = 0;

    float radians_per_hz_ = 0.0f;
    float min_hz_ = 0.0f;
    float max_hz_ = 0.0f;
    Coefficients c_ = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float x1_ = 0.0f, x2_ = 0.0f, y1_ = 0.0f, y2_ = 0.0f;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kEqDescriptions[] = {
    {"Parametric EQ", ModuleCategory::kFilters, ModuleSide::kAudio,
     "A peaking equaliser: lifts or cuts the band around \"Pitch\" by 10 dB per volt of "
     "\"Boost/Cut\", its width set by \"Resonance\" (1 octave per volt)."},
};

}  // namespace md
