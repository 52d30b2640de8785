/*
 * Runs one biquad peaking section over the signal, with its five coefficients designed from Pitch,
 * Resonance and Boost/Cut. OnPlugStateChange designs the coefficients once, from the inputs'
 * current values, whenever a control plug or Freq Scale changes. ChooseRoutine then picks a
 * Process loop that either keeps those coefficients or redesigns them every sample while a control
 * input streams. Process carries the four delays and the last coefficients between slices in
 * members, which ClearNonFinite, AtRest and RestAt reset, test and park at a constant input.
 */
#include "modules/filter_eq.h"

#include <algorithm>
#include <cmath>

#include "modules/denormal.h"
#include "modules/filter_tables.h"

namespace md {

std::unique_ptr<ug_base> ug_filter_eq_parametric::CreateInstance() const {
    return std::make_unique<ug_filter_eq_parametric>();
}

// Entries follow the order of the pn_ enum that the rest of the class compares plug indices
// against.
void ug_filter_eq_parametric::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&signal_, DR_IN, PT_AUDIO, "Signal", "0", "", 0x200));
    list.push_back(InterfaceObject::Make(&pitch_, DR_IN, PT_AUDIO, "Pitch", "5", "", 0x1, "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable"));
    list.push_back(InterfaceObject::Make(&resonance_, DR_IN, PT_AUDIO, "Resonance", "5", "", 0x1, "Emphasises the Cutoff frequency"));
    list.push_back(InterfaceObject::Make(&out_, DR_OUT, PT_AUDIO, "Output", "0"));
    list.push_back(InterfaceObject::Make(&mode_, DR_IN, PT_ENUM, "Mode", "0", "4 Pole LP", 0, "Not used at present"));
    list.push_back(InterfaceObject::Make(&boost_cut_, DR_IN, PT_AUDIO, "Boost/Cut", "0", "10,-10,10,-10", 0x1, "For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT"));
    // Freq Scale has no buffer: its value lands in freq_scale_, where 1 selects the 1 V/kHz curve
    // and any other value selects 1 V/octave.
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Freq Scale", "0", "1 Volt/Octave, 1 Volt/kHz ", 0, "Switches between 1 Volt per Octave or 1 Volt per kHz response.", &freq_scale_));
    // clang-format on
}

void ug_filter_eq_parametric::Open() {
    // Two pi over the sample rate turns a centre in Hz into the angle w. Capping the centre at
    // 0.49 of the rate keeps w just below pi, where sin w, a divisor in Compute, reaches 0.
    radians_per_hz_ = 6.2831855f / sample_rate();
    min_hz_ = 1.0f;
    max_hz_ = sample_rate() * 0.49f;
    ug_filter_base::Open();
    SetOutputs({pn_output});
    settled_ = true;
    x1_ = x2_ = y1_ = y2_ = 0.0f;
    // The per-sample loop at 1 V/octave runs until ChooseRoutine installs the loop that matches
    // the plugs' stream states.
    SetProcess(&ug_filter_eq_parametric::Process<true, false>);
}

void ug_filter_eq_parametric::OnPlugStateChange(uint32_t time, UConnection* connection,
                                                StreamState) {
    const int p = connection->to->Index();
    if (p == pn_pitch || p == pn_resonance || p == pn_boost_cut || p == pn_freq_scale) {
        // The design uses the inputs' values at the current buffer position, and the
        // fixed-coefficient loop keeps using the c_ made here.
        const int i = BufferOffset();
        c_ = freq_scale_ == 1 ? Compute<true>(pitch_[i], resonance_[i], boost_cut_[i])
                              : Compute<false>(pitch_[i], resonance_[i], boost_cut_[i]);
    }
    FilterPlugChange(time, p == pn_signal);
}

template <bool kKhz>
ug_filter_eq_parametric::Coefficients ug_filter_eq_parametric::Compute(float pitch, float resonance,
                                                                       float boost_cut) const {
    // Kept where the design stays finite and stable: a centre inside the audio band, a
    // bandwidth of at least 0, a gain within +-100 dB.
    float hz = PitchToHz(pitch, kKhz);
    // Written as !(hz > min) so that a NaN pitch also falls to the minimum.
    if (!(hz > min_hz_)) hz = min_hz_;
    if (hz > max_hz_) hz = max_hz_;
    // NaN reads as flat, and anything beyond plus or minus 1 is held there.
    const float gain_volts = std::isnan(boost_cut) ? 0.0f : std::clamp(boost_cut, -1.0f, 1.0f);
    float octaves = resonance * 10.0f;
    // Bandwidth in octaves, 10 per unit. A negative or NaN value becomes 0, which makes alpha 0,
    // so the numerator equals the denominator and the section passes the signal unchanged.
    if (!(octaves > 0.0f)) octaves = 0.0f;
    const double w = static_cast<double>(hz * radians_per_hz_);
    // a is 10^(dB/40) with 100 dB per unit: 0.1 gives 10 dB and a ≈ 1.78. At 0, a = 1 gives b0 = 1
    // and b2 = a2, which is flat.
    const double a = std::pow(10.0, gain_volts * 100.0 * 0.025);
    const double sin_w = std::sin(w);
    // The cap of 30 keeps sinh finite when sin w gets small near the band edges.
    const double arg = std::min(0.34657359027997264 * octaves * w / sin_w, 30.0);
    const double alpha = sin_w * std::sinh(arg);
    const double cos_w = std::cos(w);
    // Every term is divided by a0 so the loop needs no leading denominator. The order is b0, b1,
    // b2, a1, a2, with b1 equal to a1.
    const double a0 = 1.0 + alpha / a;
    return {static_cast<float>((1.0 + alpha * a) / a0), static_cast<float>(-2.0 * cos_w / a0),
            static_cast<float>((1.0 - alpha * a) / a0), static_cast<float>(-2.0 * cos_w / a0),
            static_cast<float>((1.0 - alpha / a) / a0)};
}

void ug_filter_eq_parametric::ChooseRoutine() {
    // Any coefficient input streaming moves the coefficients sample by sample.
    const bool per_sample = plug(pn_pitch)->state == ST_RUN ||
                            plug(pn_resonance)->state == ST_RUN ||
                            plug(pn_boost_cut)->state == ST_RUN;
    // With fixed coefficients, kKhz is never used inside Process, so one instantiation serves both
    // scales.
    if (!per_sample) {
        SetProcess(&ug_filter_eq_parametric::Process<false, false>);
    } else if (freq_scale_ == 1) {
        SetProcess(&ug_filter_eq_parametric::Process<true, true>);
    } else {
        SetProcess(&ug_filter_eq_parametric::Process<true, false>);
    }
}

template <bool kPerSample, bool kKhz>
void ug_filter_eq_parametric::Process(int offset, int count) {
    const float* in = signal_ + offset;
    const float* pitch = pitch_ + offset;
    const float* res = resonance_ + offset;
    const float* gain = boost_cut_ + offset;
    float* out = out_ + offset;
    // Coefficients and delays are copied to locals and written back after the loop, so the state
    // carries across slices. A fixed loop that follows a per-sample slice continues from that
    // slice's last design.
    Coefficients c = c_;
    float x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
    for (int i = 0; i < count; ++i) {
        if constexpr (kPerSample) c = Compute<kKhz>(pitch[i], res[i], gain[i]);
        const float x = in[i];
        const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        // Only the stored feedback value is flushed; the output sample keeps the unflushed y.
        y1 = FlushDenormal(y);
        out[i] = y;
    }
    x1_ = x1, x2_ = x2, y1_ = y1, y2_ = y2;
    c_ = c;
}

void ug_filter_eq_parametric::ClearNonFinite() {
    if (std::isfinite(x1_) && std::isfinite(x2_) && std::isfinite(y1_) && std::isfinite(y2_)) {
        return;
    }
    // One non-finite delay is enough to reset all four to zero.
    x1_ = x2_ = y1_ = y2_ = 0.0f;
}

bool ug_filter_eq_parametric::AtRest(float x) const {
    // The gain at DC is 1: at rest every delay holds the input.
    return std::fabs(x1_ - x) + std::fabs(x2_ - x) + std::fabs(y1_ - x) + std::fabs(y2_ - x) <
           1e-6f;
}

// Parks every delay exactly on the input, so processing resumes without a transient, and reports x
// as the output's rest value.
void ug_filter_eq_parametric::RestAt(float x) {
    x1_ = x2_ = y1_ = y2_ = x;
    rest_values_[0] = x;
}

}  // namespace md
