#include "modules/filter_allpass.h"

#include <algorithm>
#include <cmath>

#include "modules/denormal.h"
#include "modules/filter_tables.h"
#include "modules/lookup_table.h"

namespace md {

namespace {

// The lowest centre: 13.75 Hz, where 0 V puts it. Towards 0 Hz both poles approach z = 1:
// the delays would hold a constant input times 1 / (1 - c1 + c2), which grows without bound
// (at 0 Hz the loop diverges), and the float loop would lose the signal in the rounding.
constexpr float kMinCentreHz = 13.75f;

}  // namespace

std::unique_ptr<ug_base> ug_filter_allpass::CreateInstance() const {
    return std::make_unique<ug_filter_allpass>();
}

void ug_filter_allpass::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&signal_, DR_IN, PT_AUDIO, "Signal", "0", "", 0x200));
    list.push_back(InterfaceObject::Make(&pitch_, DR_IN, PT_AUDIO, "Pitch", "5", "", 0x1, "Controls the Filter's 'Cutoff'. 1 Volt per Octave"));
    list.push_back(InterfaceObject::Make(&resonance_, DR_IN, PT_AUDIO, "Resonance", "5", "", 0x1, "Controls the rollover frequency band width"));
    list.push_back(InterfaceObject::Make(&out_, DR_OUT, PT_AUDIO, "Output", "0"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Freq Scale", "0", "1 Volt/Octave, 1 Volt/kHz ", 0, "Switches between 1 Volt per Octave or 1 Volt per kHz response.", &freq_scale_));
    // clang-format on
}

void ug_filter_allpass::Open() {
    a_table_ = AllpassATable();
    b_table_ = AllpassBTable();
    inverse_rate_ = 1.0f / sample_rate();
    min_e_ = kMinCentreHz * inverse_rate_;
    ug_filter_base::Open();
    SetOutputs({pn_output});
    settled_ = true;
    s1_ = 0.0f;
    s2_ = 0.0f;
    SetProcess(&ug_filter_allpass::Process<true, false>);
}

void ug_filter_allpass::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState) {
    const int p = connection->to->Index();
    if (p == pn_pitch || p == pn_resonance || p == pn_freq_scale) {
        const int i = BufferOffset();
        const Coefficients c = freq_scale_ == 1 ? Compute<true>(pitch_[i], resonance_[i])
                                                : Compute<false>(pitch_[i], resonance_[i]);
        c1_ = c.c1;
        c2_ = c.c2;
    }
    FilterPlugChange(time, p == pn_signal);
}

template <bool kKhz>
ug_filter_allpass::Coefficients ug_filter_allpass::Compute(float pitch, float resonance) const {
    float w = 1.5f * resonance + 0.5f;  // bandwidth factor
    if (!(w > 0.5f)) w = 0.5f;
    if (w > 4.0f) w = 4.0f;
    float e = PitchToHz(pitch, kKhz) * inverse_rate_;
    if (!(e > min_e_)) e = min_e_;
    if (e > 0.5f) e = 0.5f;
    if (pitch < 0.0f) {
        return {2.0f * std::exp(-3.1415927f * e * w) * std::cos(6.2831855f * e),
                std::exp(-6.2831855f * w * e)};
    }
    const float d = std::min(e * w, 1.0f);
    return {a_table_->Lookup(d * 0.5f) * b_table_->Lookup(e), a_table_->Lookup(d)};
}

void ug_filter_allpass::ChooseRoutine() {
    // Either input streaming moves the coefficients sample by sample.
    const bool per_sample = plug(pn_pitch)->state == ST_RUN || plug(pn_resonance)->state == ST_RUN;
    if (!per_sample) {
        SetProcess(&ug_filter_allpass::Process<false, false>);
    } else if (freq_scale_ == 1) {
        SetProcess(&ug_filter_allpass::Process<true, true>);
    } else {
        SetProcess(&ug_filter_allpass::Process<true, false>);
    }
}

template <bool kPerSample, bool kKhz>
void ug_filter_allpass::Process(int offset, int count) {
    const float* in = signal_ + offset;
    const float* pitch = pitch_ + offset;
    const float* res = resonance_ + offset;
    float* out = out_ + offset;
    float s1 = s1_, s2 = s2_, c1 = c1_, c2 = c2_;
    for (int i = 0; i < count; ++i) {
        if constexpr (kPerSample) {
            const Coefficients c = Compute<kKhz>(pitch[i], res[i]);
            c1 = c.c1;
            c2 = c.c2;
        }
        // (c2 - c1 z^-1 + z^-2) / (1 - c1 z^-1 + c2 z^-2)
        const float t = c1 * s1 + in[i] - c2 * s2;
        out[i] = s2 + c2 * t - c1 * s1;
        s2 = s1;
        s1 = FlushDenormal(t);
    }
    s1_ = s1;
    s2_ = s2;
    c1_ = c1;
    c2_ = c2;
}

void ug_filter_allpass::ClearNonFinite() {
    if (!std::isfinite(s1_) || !std::isfinite(s2_)) {
        s1_ = 0.0f;
        s2_ = 0.0f;
    }
}

float ug_filter_allpass::RestState(float x) const {
    const float d = 1.0f - c1_ + c2_;
    return d > 1e-6f ? x / d : s1_;
}

bool ug_filter_allpass::AtRest(float x) const {
    // The delays can hold several times the input (1 / (1 - c1 + c2)), and the float loop
    // ends a few units in the last place from its fixed point: compare relative to it.
    const float s = RestState(x);
    return std::fabs(s1_ - s) + std::fabs(s2_ - s) < 1.5e-6f * (1.0f + 4.0f * std::fabs(s));
}

void ug_filter_allpass::RestAt(float x) {
    // Both delays at the loop's fixed point, so that a later input carries on from the same
    // output without a step.
    const float s = RestState(x);
    s1_ = s;
    s2_ = s;
    rest_values_[0] = x;
}

}  // namespace md
