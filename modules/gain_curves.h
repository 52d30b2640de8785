// Gain curves shared by the gain modules: the response curves of "VCA" (also the volume law
// of "Pan") and the cross-fade laws of "Pan" and "X-Mix".
//
// Formulas serve static controls; streaming controls read shared 514-entry tables (entry i
// at control i / 512, interpolated) for 0..1 and the formula above 1. Tables are made on
// first use by a module's Open (setup); reading them is safe on the audio thread.
#pragma once

#include <algorithm>
#include <cstdint>

#include "modules/lookup_table.h"

namespace md {

// "Response Curve" values of "VCA".
enum VcaCurve : int16_t {
    kCurveDecibelOld = 0,
    kCurveExponential = 1,
    kCurveLinear = 2,
    kCurveDecibel = 3,
};

// A curve value from a patch; anything unknown plays as the default, Exponential.
inline int ValidVcaCurve(int value) {
    return value >= kCurveDecibelOld && value <= kCurveDecibel ? value : kCurveExponential;
}

// The curve's formula for a control value v (sample units, 1.0 = 10 V; below 0 reads as 0).
float VcaCurveGain(int curve, float v);

// The shared table of a curve (null for Linear, which needs none). Setup only.
const ULookup* VcaCurveTable(int curve);

// The gain for a streaming control: the table up to 1 (negative values read entry 0, which
// is silence), the formula above.
template <int kCurve>
inline float VcaStreamGain(const ULookup* table, float v) {
    if constexpr (kCurve == kCurveLinear) {
        return std::max(v, 0.0f);
    } else {
        return v <= 1.0f ? table->Lookup(v) : VcaCurveGain(kCurve, v);
    }
}

// "Fade Law" values of "Pan" and "X-Mix".
enum FadeLaw : int16_t {
    kFadeEqualIntensity = 0,  // gain = x
    kFadeEqualPower = 1,      // gain = sin(x * pi / 2)
    kFadeSquareRoot = 2,      // gain = sqrt(x)
};

inline int ValidFadeLaw(int value) {
    return value >= kFadeEqualIntensity && value <= kFadeSquareRoot ? value : kFadeEqualPower;
}

// Fade position of a pan or mix control: 1 at -5 V, 0 at +5 V, limited to 0..1.
inline float FadePosition(float control) {
    return std::clamp(0.5f - control, 0.0f, 1.0f);
}

// The fade-law tables, taken at a module's Open.
class FadeCurves {
public:
    // Setup only.
    void Open();

    template <int kLaw>
    float Gain(float x) const {
        if constexpr (kLaw == kFadeEqualIntensity) {
            return x;
        } else if constexpr (kLaw == kFadeEqualPower) {
            return sine_->Lookup(x);
        } else {
            return root_->Lookup(x);
        }
    }
    float Gain(int law, float x) const;

private:
    const ULookup* sine_ = nullptr;
    const ULookup* root_ = nullptr;
};

}  // namespace md
