// "1 Pole LP" (ug_filter_1pole) and "1 Pole HP" (ug_filter_1pole_hp): a one-pole low-pass,
// 6 dB/octave above "Pitch"; the high-pass gives the input minus that low-pass.
//
// Setup: ListInterface, Open. Everything else: audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "modules/filter_base.h"

namespace md {

class ULookup;

class ug_filter_1pole : public ug_filter_base {
public:
    enum { pn_signal_in = pn_signal, pn_pitch, pn_output, pn_freq_scale };

    ug_filter_1pole() : ug_filter_1pole(false) {}
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

protected:
    explicit ug_filter_1pole(bool high_pass) : high_pass_(high_pass) {}

private:
    void ChooseRoutine() override;
    void ClearNonFinite() override;
    bool AtRest(float x) const override;
    void RestAt(float x) override;

    template <bool kKhz>
    float Pole(float pitch) const;
    template <bool kHighPass, bool kPitchRuns, bool kKhz>
    void Process(int offset, int count);

    const bool high_pass_;
    float* pitch_ = nullptr;
    float* out_ = nullptr;
    int16_t freq_scale_ = 0;
    const ULookup* pole_table_ = nullptr;
    float radians_per_hz_ = 0.0f;
    float max_hz_ = 0.0f;
    float a_ = 0.0f;            // the pole
    float one_minus_a_ = 1.0f;  // kept beside it; the loops use the form in + a (y - in)
    float y_ = 0.0f;
};

class ug_filter_1pole_hp : public ug_filter_1pole {
public:
    ug_filter_1pole_hp() : ug_filter_1pole(true) {}
    std::unique_ptr<ug_base> CreateInstance() const override;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kOnePoleDescriptions[] = {
    {"1 Pole LP", ModuleCategory::kFilters, ModuleSide::kAudio,
     "A gentle one-pole low-pass (6 dB per octave) above \"Pitch\": tames brightness, or smooths a "
     "control signal."},
    {"1 Pole HP", ModuleCategory::kFilters, ModuleSide::kAudio,
     "A gentle one-pole high-pass (6 dB per octave) below \"Pitch\": removes rumble and offsets."},
};

}  // namespace md
