// Helpers for the module tests: a scripted source unit, an engine started at a chosen
// sample rate, and measurements on rendered output (level, frequency, sine fit, spectrum).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_core.h"
#include "engine/engine_test_types.h"
#include "support/offline_engine.h"

namespace md::test {

// "Test Function Source": "Signal Out" streams fn(sample time) from the start; the test can
// hold it at a constant (ST_STATIC, then sleep) and let it stream again, between engine calls.
class FunctionSource : public ug_base {
public:
    enum { pn_out };
    float* out = nullptr;
    std::function<float(uint32_t)> fn;
    float level = 0.0f;

    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<FunctionSource>();
    }
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(&out, DR_OUT, PT_AUDIO, "Signal Out"));
    }
    void Open() override {
        ug_base::Open();
        SetProcess(&FunctionSource::Stream);
        plug(pn_out)->TransmitState(position, ST_RUN);
    }
    // Test thread, between engine calls: from now on a constant.
    void Hold(float value) {
        Wake();
        level = value;
        SetProcess(&FunctionSource::Constant);
        ResetStaticCount();
        plug(pn_out)->TransmitState(position, ST_STATIC);
    }
    // Test thread, between engine calls: from now on fn again.
    void Stream() {
        Wake();
        SetProcess(&FunctionSource::Stream);
        plug(pn_out)->TransmitState(position, ST_RUN);
    }

private:
    void Stream(int offset, int count) {
        for (int i = 0; i < count; ++i) {
            out[offset + i] = fn ? fn(position + static_cast<uint32_t>(i)) : 0.0f;
        }
    }
    void Constant(int offset, int count) {
        std::fill(out + offset, out + offset + count, level);
        CountStaticSamples(count);
    }
};

inline constexpr const char* kFunctionSource = "Test Function Source";

inline void RegisterModuleTestTypes() {
    RegisterEngineTestTypes();
    if (Registry().FindModule(kFunctionSource) == nullptr) {
        RegisterTestType<FunctionSource>(kFunctionSource, 0);
    }
}

// An engine running a patch text, with shortcuts for the scripted sources and recording.
class Rig {
public:
    explicit Rig(std::string_view patch, float rate = 44100.0f, int host_block = 512) {
        RegisterModuleTestTypes();
        engine_ = std::make_unique<OfflineEngine>(host_block, rate);
        ok_ = engine_->LoadText(patch) && engine_->Start();
        EXPECT_TRUE(ok_) << engine_->error();
    }
    ~Rig() { engine_.reset(); }

    bool ok() const { return ok_; }
    OfflineEngine& engine() { return *engine_; }
    FunctionSource* Source(std::string_view title) {
        return dynamic_cast<FunctionSource*>(engine_->Unit(title));
    }
    UPlug* Record(std::string_view title, std::string_view plug) {
        UPlug* p = engine_->Plug(title, plug);
        EXPECT_NE(p, nullptr) << title << "." << plug;
        if (p) engine_->Record(p);
        return p;
    }
    const std::vector<float>& Recorded(UPlug* p) const { return engine_->Recorded(p); }
    void Run(int n) { engine_->Run(n); }
    void At(uint32_t time, std::function<void(Rig&)> action) {
        engine_->AtTime(time, [this, action](OfflineEngine&) { action(*this); });
    }
    // Whether the unit is still in the engine's active list (false once it sleeps).
    bool Active(std::string_view title) { return engine_->engine().IsLinked(engine_->Unit(title)); }

private:
    std::unique_ptr<OfflineEngine> engine_;
    bool ok_ = false;
};

// A volts value as patch text writes it.
inline std::string Volts(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

// The pitch voltage of a frequency at 1 V/octave (5 V = 440 Hz).
inline double PitchVolts(double hz) {
    return 5.0 + std::log2(hz / 440.0);
}

// --- measurements ----------------------------------------------------------------------------

inline std::span<const float> Window(const std::vector<float>& x, size_t from, size_t n) {
    from = std::min(from, x.size());
    return std::span<const float>(x).subspan(from, std::min(n, x.size() - from));
}

inline double Rms(std::span<const float> x) {
    double s = 0.0;
    for (float v : x) s += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(s / static_cast<double>(x.size()));
}

inline double Mean(std::span<const float> x) {
    double s = 0.0;
    for (float v : x) s += v;
    return x.empty() ? 0.0 : s / static_cast<double>(x.size());
}

inline double Db(double ratio) {
    return 20.0 * std::log10(std::max(ratio, 1e-30));
}

// Frequency from the rising zero crossings (linearly interpolated) of a periodic signal.
inline double ZeroCrossingHz(std::span<const float> x, double rate) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] <= 0.0f && x[i] > 0.0f) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * rate / (last - first);
}

// Least-squares fit of a sin(w t) + b cos(w t) + c over the span, t counted from `t0`:
// amplitude and phase (radians) of the component at `hz` relative to sin.
struct SineFit {
    double amplitude;
    double phase;
};

inline SineFit FitSine(std::span<const float> x, double hz, double rate, double t0) {
    double m[3][4] = {};
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * hz * (t0 + static_cast<double>(i)) / rate;
        const double basis[3] = {std::sin(w), std::cos(w), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
            m[r][3] += basis[r] * x[i];
        }
    }
    for (int p = 0; p < 3; ++p) {  // Gauss-Jordan on the 3x3 normal equations
        for (int r = 0; r < 3; ++r) {
            if (r == p) continue;
            const double f = m[r][p] / m[p][p];
            for (int c = 0; c < 4; ++c) m[r][c] -= f * m[p][c];
        }
    }
    const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1];
    return {std::hypot(a, b), std::atan2(b, a)};
}

// Magnitude spectrum of the first power-of-two samples of x, scaled so a sine of amplitude A
// peaks at A. The 4-term Blackman-Harris window keeps side lobes below -92 dB (main lobe
// +-4 bins); with `deep` the 7-term one keeps them below -180 dB (main lobe +-7 bins), for
// measuring very faint components.
inline std::vector<double> Spectrum(std::span<const float> x, bool deep = false) {
    static constexpr double kFour[] = {0.35875, 0.48829, 0.14128, 0.01168};
    static constexpr double kSeven[] = {0.27105140069342, 0.43329793923448, 0.21812299954311,
                                        0.06592544638803, 0.01081174209837, 0.00077658482522,
                                        0.00001388721735};
    const std::span<const double> terms =
        deep ? std::span<const double>(kSeven) : std::span<const double>(kFour);
    size_t n = 1;
    while (n * 2 <= x.size()) n *= 2;
    std::vector<std::complex<double>> a(n);
    double window_sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        double w = 0.0;
        for (size_t k = 0; k < terms.size(); ++k)
            w += (k % 2 ? -1.0 : 1.0) * terms[k] * std::cos(k * t);
        a[i] = x[i] * w;
        window_sum += w;
    }
    for (size_t i = 1, j = 0; i < n; ++i) {  // bit reversal
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
    std::vector<double> mag(n / 2);
    for (size_t i = 0; i < n / 2; ++i) mag[i] = 2.0 * std::abs(a[i]) / window_sum;
    return mag;
}

// The largest magnitude within +-`spread` bins of frequency hz.
inline double PeakNear(const std::vector<double>& mag, double hz, double rate, int spread = 4) {
    const double bin_hz = rate / (2.0 * static_cast<double>(mag.size()));
    const auto centre = static_cast<long>(std::lround(hz / bin_hz));
    double best = 0.0;
    for (long b = centre - spread; b <= centre + spread; ++b) {
        if (b >= 0 && b < static_cast<long>(mag.size()))
            best = std::max(best, mag[static_cast<size_t>(b)]);
    }
    return best;
}

// Amplitude of the component at exactly `hz`: a DFT at that frequency under the same window,
// so there is no loss between bins, and neighbours more than 4 bins away leak below -92 dB.
inline double ToneLevel(std::span<const float> x, double hz, double rate) {
    const auto n = static_cast<double>(x.size());
    std::complex<double> sum = 0.0;
    double window_sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / n;
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        const double phase = -2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        sum += x[i] * w * std::complex<double>(std::cos(phase), std::sin(phase));
        window_sum += w;
    }
    return 2.0 * std::abs(sum) / window_sum;
}

// Summed power of the bins between lo and hi Hz.
inline double BandPower(const std::vector<double>& mag, double lo, double hi, double rate) {
    const double bin_hz = rate / (2.0 * static_cast<double>(mag.size()));
    double p = 0.0;
    for (size_t b = static_cast<size_t>(lo / bin_hz); b < mag.size() && b * bin_hz < hi; ++b) {
        p += mag[b] * mag[b];
    }
    return p;
}

}  // namespace md::test
