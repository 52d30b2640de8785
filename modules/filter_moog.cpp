/*
 * Runs a four-stage ladder low-pass in which each one-pole stage feeds the next, and the fourth is
 * soft-clipped and fed back into the input, scaled by r. Compute turns Pitch and Resonance into k,
 * p and r, either from sample-rate tables or from a polynomial. OnPlugStateChange stores the
 * result in c_ for the fixed loop, while ChooseRoutine picks a per-sample loop whenever Pitch or
 * Resonance streams. The settle check, scheduled with RunAt, zeroes tiny states and rests the
 * filter once the signal stops streaming and an output block is constant.
 */
#include "modules/filter_moog.h"

#include <algorithm>
#include <cmath>

#include "modules/denormal.h"
#include "modules/filter_tables.h"
#include "modules/lookup_table.h"

namespace md {

namespace {

// SettleCheck zeroes any state whose magnitude falls below this.
constexpr float kTiny = 1.5e-6f;
// Samples from StartSettleCheck to the first check.
constexpr uint32_t kFirstCheckDelay = 50;
// An output block counts as constant within this (about -120 dB): the float recursion may
// settle into a last-bit cycle rather than a fixed point.
constexpr float kConstantTolerance = 1e-6f;

}  // namespace

std::unique_ptr<ug_base> ug_filter_biquad::CreateInstance() const {
    return std::make_unique<ug_filter_biquad>();
}

void ug_filter_biquad::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&signal_, DR_IN, PT_AUDIO, "Signal", "0", "", 0x200));
    list.push_back(InterfaceObject::Make(&pitch_, DR_IN, PT_AUDIO, "Pitch", "5", "", 0x1, "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable"));
    list.push_back(InterfaceObject::Make(&resonance_, DR_IN, PT_AUDIO, "Resonance", "5", "", 0x1, "Emphasises the Cutoff frequency"));
    list.push_back(InterfaceObject::Make(&out_, DR_OUT, PT_AUDIO, "Output", "0"));
    list.push_back(InterfaceObject::Make(&mode_, DR_IN, PT_ENUM, "Mode", "0", "4 Pole LP", 0x100, "Not used at present"));
    list.push_back(InterfaceObject::Make(&boost_cut_, DR_IN, PT_AUDIO, "Boost/Cut", "0", "10,-10,10,-10", 0x101, "For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Freq Scale", "0", "1 Volt/Octave, 1 Volt/kHz ", 0, "Switches between 1 Volt per Octave or 1 Volt per kHz response.", &freq_scale_));
    // clang-format on
}

void ug_filter_biquad::Open() {
    // Both tables depend on the sample rate and must exist before any Compute. max_hz_ at 0.495 of
    // the rate bounds the polynomial path.
    scale_table_ = MoogScaleTable(sample_rate());
    kp_table_ = MoogKpTable(sample_rate());
    inverse_rate_ = 1.0f / sample_rate();
    max_hz_ = sample_rate() * 0.495f;
    ug_filter_base::Open();
    SetOutputs({pn_output});
    settled_ = true;
    x_prev_ = y1_ = y1_prev_ = y2_ = y2_prev_ = y3_ = y3_prev_ = y4_ = 0.0f;
    SetProcess(&ug_filter_biquad::Process<true, false>);
}

void ug_filter_biquad::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState) {
    const int p = connection->to->Index();
    // Boost/Cut is not part of the design, so only these plugs redesign c_, from the values at the
    // current buffer position.
    if (p == pn_pitch || p == pn_resonance || p == pn_freq_scale) {
        const int i = BufferOffset();
        c_ = freq_scale_ == 1 ? Compute<true>(pitch_[i], resonance_[i])
                              : Compute<false>(pitch_[i], resonance_[i]);
    }
    FilterPlugChange(time, p == pn_signal);
}

template <bool kKhz>
ug_filter_biquad::Coefficients ug_filter_biquad::Compute(float pitch, float resonance) const {
    // At 1 V/octave, a pitch of 0 or more reads the tables, and pitches above 1 read the top
    // entry. Negative pitches and the 1 V/kHz scale use the polynomial instead.
    if constexpr (!kKhz) {
        if (pitch >= 0.0f) {
            const float x = std::min(pitch, 1.0f);
            const float k = kp_table_->Lookup(x);
            return {k, (k + 1.0f) * 0.5f, resonance * scale_table_->Lookup(x)};
        }
    }
    // A negative frequency (1 V/kHz below 0 V) is held at 0 Hz rather than let diverge.
    const float hz = std::clamp(PitchToHz(pitch, kKhz), 0.0f, max_hz_);
    // g is the cutoff over half the rate. Example: a quarter of the rate gives g = 0.5, k = 1.8 −
    // 0.4 − 1 = 0.4, p = 0.7 and r ≈ 1.52 × resonance. At 0 Hz, k = −1 and p = 0, so every stage
    // holds its value.
    const float g = hz * inverse_rate_ * 2.0f;
    const float k = 3.6f * g - 1.6f * g * g - 1.0f;
    const float p = (k + 1.0f) * 0.5f;
    return {k, p, resonance * std::exp((1.0f - p) * 1.386249f)};
}

void ug_filter_biquad::ChooseRoutine() {
    const bool per_sample = plug(pn_pitch)->state == ST_RUN || plug(pn_resonance)->state == ST_RUN;
    if (!per_sample) {
        SetProcess(&ug_filter_biquad::Process<false, false>);
    } else if (freq_scale_ == 1) {
        SetProcess(&ug_filter_biquad::Process<true, true>);
    } else {
        SetProcess(&ug_filter_biquad::Process<true, false>);
    }
}

template <bool kPerSample, bool kKhz>
void ug_filter_biquad::Process(int offset, int count) {
    const float* in = signal_ + offset;
    const float* pitch = pitch_ + offset;
    const float* res = resonance_ + offset;
    float* out = out_ + offset;
    Coefficients c = c_;
    float x_prev = x_prev_, y1 = y1_, y1_prev = y1_prev_, y2 = y2_, y2_prev = y2_prev_, y3 = y3_,
          y3_prev = y3_prev_, y4 = y4_;
    for (int i = 0; i < count; ++i) {
        if constexpr (kPerSample) c = Compute<kKhz>(pitch[i], res[i]);
        // The feedback uses the previous sample's clipped fourth stage, and x_prev keeps this
        // subtracted input for the next first-stage sum.
        const float x = in[i] - c.r * y4;
        // Each stage is (input + previous input) × p − k × its own last output.
        y1 = FlushDenormal((x + x_prev) * c.p - c.k * y1);
        y2 = FlushDenormal((y1 + y1_prev) * c.p - c.k * y2);
        y3 = FlushDenormal((y2 + y2_prev) * c.p - c.k * y3);
        y4 = (y3 + y3_prev) * c.p - c.k * y4;
        // Soft clip; beyond sqrt(6) the cubic would flip the sign, so the stage drops to 0.
        const float clipped = y4 - y4 * y4 * y4 * 0.16666667f;
        // Example: y4 = 1 gives about 0.833, while y4 = 3 gives −1.5, which has the opposite sign
        // and so becomes 0.
        y4 = clipped * y4 < 0.0f ? 0.0f : clipped;
        x_prev = x;
        y1_prev = y1;
        y2_prev = y2;
        y3_prev = y3;
        y4 = FlushDenormal(y4);
        out[i] = y4;
    }
    // x_prev is not flushed inside the loop, so it is flushed once here.
    x_prev_ = FlushDenormal(x_prev);
    y1_ = y1, y1_prev_ = y1_prev, y2_ = y2, y2_prev_ = y2_prev, y3_ = y3, y3_prev_ = y3_prev;
    y4_ = y4;
    c_ = c;
}

void ug_filter_biquad::StartSettleCheck() {
    // Schedules Check, which calls SettleCheck, kFirstCheckDelay samples past the current
    // position.
    RunAt(position + kFirstCheckDelay, &ug_filter_biquad::Check);
}

void ug_filter_biquad::SettleCheck() {
    // Non-finite state is cleared even when the filter is already settled.
    ClearNonFinite();
    if (settled_) return;
    const uint32_t next = position + 4 * static_cast<uint32_t>(block());
    if (!SignalRuns()) {
        const float x = SignalNow();
        if (std::fabs(x_prev_) < kTiny) x_prev_ = 0.0f;
        // A tiny nonzero y4_ with a zero input is zeroed and this check ends there, so the rest
        // test waits four sub-blocks.
        if (std::fabs(y4_) < kTiny && y4_ != 0.0f && x == 0.0f) {
            y4_ = 0.0f;
            RunAt(next, &ug_filter_biquad::Check);
            return;
        }
        for (float* y : {&y1_, &y2_, &y3_}) {
            if (std::fabs(*y) < kTiny) *y = 0.0f;
        }
        // The rest test looks only at the output buffer, so a steady non-zero input can rest too.
        if (AtRest(x)) {
            RestAt(x);
            EnterSettled();
            return;
        }
    }
    RunAt(next, &ug_filter_biquad::Check);
}

void ug_filter_biquad::ClearNonFinite() {
    // Only y4_ is tested, and a non-finite value resets the whole chain along with the stored
    // input.
    if (std::isfinite(y4_)) return;
    x_prev_ = y1_ = y1_prev_ = y2_ = y2_prev_ = y3_ = y3_prev_ = y4_ = 0.0f;
}

bool ug_filter_biquad::AtRest(float) const {
    // The last sub-block of output (the whole buffer) is constant.
    const float first = out_[0];
    for (int i = 1; i < block(); ++i) {
        if (!(std::fabs(out_[i] - first) <= kConstantTolerance)) return false;
    }
    return true;
}

void ug_filter_biquad::RestAt(float) {
    // The rest value is the fourth stage's own level, not the input.
    rest_values_[0] = y4_;
}

}  // namespace md
