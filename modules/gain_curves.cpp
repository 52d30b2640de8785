#include "modules/gain_curves.h"

#include <cmath>

namespace md {

namespace {

constexpr int kTableSize = 514;  // 0..512 plus one entry for the interpolating read

// Builds a shared table on first use: entry i = f(i / 512).
template <class F>
const ULookup* SharedCurve(const char* name, F f) {
    auto* t = static_cast<ULookup*>(CreateSharedLookupTable(name, -1, kLookupFloat));
    if (!t->filled.load(std::memory_order_acquire)) {
        t->Resize(kTableSize);
        for (int i = 0; i < kTableSize; ++i) t->data()[i] = f(i);
        t->filled.store(true, std::memory_order_release);
    }
    return t;
}

}  // namespace

float VcaCurveGain(int curve, float v) {
    const double r = std::max(v, 0.0f);
    switch (curve) {
        case kCurveDecibelOld: {
            double c = (r - 1.0) * 5.0;
            if (c < -4.0) c = (c + 4.0) * 3.0 - 4.0;  // steeper below -80 dB
            return static_cast<float>(std::pow(10.0, c));
        }
        case kCurveLinear:
            return static_cast<float>(r);
        case kCurveDecibel: {
            double c = (r - 1.0) * 3.8888888;
            if (c < -3.5) c = (c + 3.5) * 2.0 - 3.5;  // steeper below -35 dB
            return static_cast<float>(std::pow(10.0, c * 0.5));
        }
        case kCurveExponential:
        default: {
            // e^(-3(1 - r)) shifted and scaled so that 0 gives 0 and 1 gives 1.
            const double floor = std::exp(-3.0);
            return static_cast<float>((std::exp(-3.0 * (1.0 - r)) - floor) / (1.0 - floor));
        }
    }
}

const ULookup* VcaCurveTable(int curve) {
    // The decibel curves never reach 0 by formula; their tables start at exact silence.
    switch (curve) {
        case kCurveDecibelOld:
            return SharedCurve("db Curve - old", [](int i) {
                return i == 0 ? 0.0f : VcaCurveGain(kCurveDecibelOld, i / 512.0f);
            });
        case kCurveDecibel:
            return SharedCurve("db Curve", [](int i) {
                return i == 0 ? 0.0f : VcaCurveGain(kCurveDecibel, i / 512.0f);
            });
        case kCurveExponential:
            return SharedCurve("UVCA Trunc Exp Curve",
                               [](int i) { return VcaCurveGain(kCurveExponential, i / 512.0f); });
        default:
            return nullptr;
    }
}

void FadeCurves::Open() {
    sine_ = SharedCurve("Sin Equal Power Curve", [](int i) {
        return static_cast<float>(std::sin(i * 0.0030679617));  // pi / 1024 per entry
    });
    root_ = SharedCurve("Equal Power Curve",
                        [](int i) { return static_cast<float>(std::sqrt(i / 512.0)); });
}

float FadeCurves::Gain(int law, float x) const {
    switch (law) {
        case kFadeEqualIntensity:
            return Gain<kFadeEqualIntensity>(x);
        case kFadeSquareRoot:
            return Gain<kFadeSquareRoot>(x);
        default:
            return Gain<kFadeEqualPower>(x);
    }
}

}  // namespace md
