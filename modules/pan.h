// "Pan" (ug_pan) and "X-Mix" (ug_cross_fade), which share the cross-fade laws of
// FadeCurves.
//
// Pan: Left Out = g(x) x v x Input, Right Out = g(1 - x) x v x Input, with x = 0.5 - Pan
// limited to 0..1 (all left at -5 V, all right at +5 V), g the chosen fade law and v the
// Decibel-curve gain of Volume (unity at 10 V). X-Mix: Signal Out = g(1 - x) x Input A +
// g(x) x Input B with x from Mix (all A at +5 V, all B at -5 V).
//
// Gains are computed per sample only while a control streams; with everything static the
// outputs are constants and the module sleeps.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ug_base.h"
#include "modules/gain_curves.h"

namespace md {

class ug_pan : public ug_base {
public:
    enum { pn_input, pn_pan, pn_left_out, pn_right_out, pn_volume, pn_fade_law };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

private:
    using Loop = void (ug_pan::*)(int offset, int count);
    template <int kLaw>
    static constexpr std::array<Loop, 8> LoopsFor();

    void Choose(uint32_t time);
    void ProcessConstant(int offset, int count);
    template <int kLaw, bool kPanStreams, bool kVolumeStreams, bool kInputStreams>
    void Process(int offset, int count);

    float* input_ = nullptr;
    float* pan_ = nullptr;
    float* left_ = nullptr;
    float* right_ = nullptr;
    float* volume_ = nullptr;
    int16_t fade_law_ = kFadeEqualPower;

    FadeCurves fade_;
    const ULookup* volume_table_ = nullptr;
    float left_gain_ = 0.0f;  // fade-law gains of a static Pan
    float right_gain_ = 0.0f;
    float volume_gain_ = 0.0f;  // of a static Volume
    float left_constant_ = 0.0f;
    float right_constant_ = 0.0f;
};

class ug_cross_fade : public ug_base {
public:
    enum { pn_input_a, pn_input_b, pn_mix, pn_signal_out, pn_fade_law };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

private:
    template <int kLaw, bool kMixStreams>
    void Process(int offset, int count);
    template <int kLaw>
    void ChooseLoop(bool mix_streams);
    void Choose(uint32_t time);
    void ProcessConstant(int offset, int count);

    float* input_a_ = nullptr;
    float* input_b_ = nullptr;
    float* mix_ = nullptr;
    float* out_ = nullptr;
    int16_t fade_law_ = kFadeEqualPower;

    FadeCurves fade_;
    float gain_a_ = 0.0f;  // of a static Mix
    float gain_b_ = 0.0f;
    float constant_ = 0.0f;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kPanDescriptions[] = {
    {"Pan", ModuleCategory::kLevelAndMixing, ModuleSide::kAudio,
     "Places a mono signal between \"Left Out\" and \"Right Out\": -5 V on \"Pan\" is hard left, "
     "+5 V hard right. \"Fade Law\" keeps the loudness even across the middle, and \"Volume\" sets "
     "the level (10 V for unity)."},
    {"X-Mix", ModuleCategory::kLevelAndMixing, ModuleSide::kAudio,
     "Cross-fades between two signals: +5 V on \"Mix\" gives all of \"Input A\", -5 V all of "
     "\"Input B\", and the voltages between blend them by the chosen fade law."},
};

}  // namespace md
