#include "modules/filter_sv.h"

#include <algorithm>
#include <cmath>

#include "modules/denormal.h"
#include "modules/filter_tables.h"
#include "modules/lookup_table.h"

namespace md {

namespace {

constexpr float kMaxResonance = 0.9992f;

}  // namespace

std::unique_ptr<ug_base> ug_filter_sv::CreateInstance() const {
    return std::make_unique<ug_filter_sv>();
}

void ug_filter_sv::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&signal_, DR_IN, PT_AUDIO, "Signal", "0", "", 0x200));
    list.push_back(InterfaceObject::Make(&pitch_, DR_IN, PT_AUDIO, "Pitch", "5", "", 0x1, "Controls the Filter's 'Cutoff'. 1 Volt per Octave"));
    list.push_back(InterfaceObject::Make(&resonance_, DR_IN, PT_AUDIO, "Resonance", "5", "", 0x1, "Emphasises the Cutoff frequency"));
    list.push_back(InterfaceObject::Make(&lp_out_, DR_OUT, PT_AUDIO, "Low Pass", "0"));
    list.push_back(InterfaceObject::Make(&hp_out_, DR_OUT, PT_AUDIO, "Hi Pass", "0"));
    list.push_back(InterfaceObject::Make(&bp_out_, DR_OUT, PT_AUDIO, "Band Pass", "0"));
    list.push_back(InterfaceObject::Make(&br_out_, DR_OUT, PT_AUDIO, "Band Reject", "0"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Freq Scale", "0", "1 Volt/Octave, 1 Volt/kHz ", 0, "Switches between 1 Volt per Octave or 1 Volt per kHz response.", &freq_scale_));
    // clang-format on
}

void ug_filter_sv::Open() {
    cutoff_table_ = SvCutoffTable(sample_rate());
    limit_table_ = SvResonanceLimitTable();
    radians_per_hz_ = 6.2831855f / sample_rate();
    ug_filter_base::Open();
    SetOutputs({pn_low_pass, pn_hi_pass, pn_band_pass, pn_band_reject});
    settled_ = true;
    l_ = 0.0f;
    b_ = 0.0f;
    // Which outputs are wired does not change while the engine runs.
    const auto wired = [this](int p) { return !plug(p)->connections.empty(); };
    low_pass_only_ = !wired(pn_hi_pass) && !wired(pn_band_pass) && !wired(pn_band_reject);
    high_pass_only_ = !wired(pn_low_pass) && !wired(pn_band_pass) && !wired(pn_band_reject);
    UpdateResonance();
    UpdateCutoff();
    SetProcess(&ug_filter_sv::General<true, false>);
    RunAt(position, &ug_filter_sv::LoadLowPass);
}

void ug_filter_sv::LoadLowPass() {
    // A constant input starts with the low-pass state already there: no start-up transient.
    if (!SignalRuns()) l_ = SignalNow();
}

void ug_filter_sv::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState) {
    const int p = connection->to->Index();
    if (p == pn_resonance) UpdateResonance();
    if (p == pn_pitch || p == pn_resonance || p == pn_freq_scale) UpdateCutoff();
    FilterPlugChange(time, p == pn_signal);
}

template <bool kKhz>
float ug_filter_sv::CutoffCoefficient(float pitch) const {
    if constexpr (!kKhz) {
        if (pitch >= 0.0f) return cutoff_table_->Lookup(std::min(pitch, 1.0f));
    }
    const float hz = PitchToHz(pitch, kKhz);
    return (hz > 0.0f ? hz : 0.0f) * radians_per_hz_;
}

float ug_filter_sv::Damping(float r) const {
    return r > 0.0f ? 2.0f - 2.0f * std::min(r, kMaxResonance) : 2.0f;
}

float ug_filter_sv::Limit(float r) const {
    const float clamped = r > 0.0f ? std::min(r, kMaxResonance) : 0.0f;  // NaN reads 0
    return limit_table_->data()[static_cast<int>(512.0f * clamped)];
}

void ug_filter_sv::UpdateResonance() {
    const float r = resonance_[BufferOffset()];
    q_ = Damping(r);
    f_max_ = Limit(r);
    f_ = std::min(f_, f_max_);
}

void ug_filter_sv::UpdateCutoff() {
    const float x = pitch_[BufferOffset()];
    const float f = freq_scale_ == 1 ? CutoffCoefficient<true>(x) : CutoffCoefficient<false>(x);
    f_ = std::min(std::max(f, 0.00001f), f_max_);
}

void ug_filter_sv::ChooseRoutine() {
    const bool pitch_runs = plug(pn_pitch)->state == ST_RUN;
    const bool khz = freq_scale_ == 1;
    if (plug(pn_resonance)->state == ST_RUN) {
        SetProcess(khz ? &ug_filter_sv::General<true, true> : &ug_filter_sv::General<true, false>);
    } else if (low_pass_only_) {
        if (!pitch_runs) {
            SetProcess(&ug_filter_sv::LowPassOnly<false, false>);
        } else {
            SetProcess(khz ? &ug_filter_sv::LowPassOnly<true, true>
                           : &ug_filter_sv::LowPassOnly<true, false>);
        }
    } else if (high_pass_only_ && !pitch_runs) {
        SetProcess(&ug_filter_sv::HighPassOnly);
    } else if (!pitch_runs) {
        SetProcess(&ug_filter_sv::General<false, false>);
    } else {
        SetProcess(khz ? &ug_filter_sv::General<true, true> : &ug_filter_sv::General<true, false>);
    }
}

template <bool kPerSample, bool kKhz>
void ug_filter_sv::General(int offset, int count) {
    const float* in = signal_ + offset;
    const float* pitch = pitch_ + offset;
    const float* res = resonance_ + offset;
    float* lp = lp_out_ + offset;
    float* hp = hp_out_ + offset;
    float* bp = bp_out_ + offset;
    float* br = br_out_ + offset;
    float l = l_, b = b_, f = f_, q = q_;
    for (int i = 0; i < count; ++i) {
        if constexpr (kPerSample) {
            q = Damping(res[i]);
            f = std::min(CutoffCoefficient<kKhz>(pitch[i]), Limit(res[i]));
        }
        l += f * b;
        const float h = in[i] - q * b - l;
        b += f * h;
        lp[i] = l;
        hp[i] = h;
        bp[i] = b;
        br[i] = h + l;
    }
    // Flushed once per slice rather than per sample: the flush would lengthen the loop's
    // dependency chain, and a state decaying towards zero cannot stay in the slow denormal
    // range for longer than one slice.
    l_ = FlushDenormal(l);
    b_ = FlushDenormal(b);
}

template <bool kPitchRuns, bool kKhz>
void ug_filter_sv::LowPassOnly(int offset, int count) {
    const float* in = signal_ + offset;
    const float* pitch = pitch_ + offset;
    float* lp = lp_out_ + offset;
    float l = l_, b = b_, f = f_;
    const float q = q_, f_max = f_max_;
    for (int i = 0; i < count; ++i) {
        if constexpr (kPitchRuns) f = std::min(CutoffCoefficient<kKhz>(pitch[i]), f_max);
        l += f * b;
        const float h = in[i] - q * b - l;
        b += f * h;
        lp[i] = l;
    }
    // Flushed once per slice rather than per sample: the flush would lengthen the loop's
    // dependency chain, and a state decaying towards zero cannot stay in the slow denormal
    // range for longer than one slice.
    l_ = FlushDenormal(l);
    b_ = FlushDenormal(b);
}

void ug_filter_sv::HighPassOnly(int offset, int count) {
    const float* in = signal_ + offset;
    float* hp = hp_out_ + offset;
    float l = l_, b = b_;
    const float f = f_, q = q_;
    for (int i = 0; i < count; ++i) {
        l += f * b;
        const float h = in[i] - q * b - l;
        b += f * h;
        hp[i] = h;
    }
    // Flushed once per slice rather than per sample: the flush would lengthen the loop's
    // dependency chain, and a state decaying towards zero cannot stay in the slow denormal
    // range for longer than one slice.
    l_ = FlushDenormal(l);
    b_ = FlushDenormal(b);
}

void ug_filter_sv::ClearNonFinite() {
    if (!std::isfinite(l_)) l_ = 0.0f;
    if (!std::isfinite(b_)) b_ = 0.0f;
}

bool ug_filter_sv::AtRest(float x) const {
    return std::fabs(l_ - x) + std::fabs(b_) < 1e-6f;
}

void ug_filter_sv::RestAt(float x) {
    l_ = x;
    b_ = 0.0f;
    rest_values_[0] = x;     // Low Pass
    rest_values_[1] = 0.0f;  // Hi Pass
    rest_values_[2] = 0.0f;  // Band Pass
    rest_values_[3] = x;     // Band Reject passes DC, as the running loop gives h + l = x
}

}  // namespace md
