/*
 * Runs a one-pole filter whose low-pass state y_ follows in + a (y - in); the high-pass outputs
 * the input minus that state. For volt-per-octave pitch from 0 V up, the pole comes from a table;
 * otherwise it is the exp of the cutoff in radians. Plug changes refresh a_ and let ChooseRoutine
 * pick a specialised loop, while the base's settle check uses AtRest and RestAt.
 */
#include "modules/filter_1pole.h"

#include <algorithm>
#include <cmath>

#include "modules/denormal.h"
#include "modules/filter_tables.h"
#include "modules/lookup_table.h"

namespace md {

std::unique_ptr<ug_base> ug_filter_1pole::CreateInstance() const {
    return std::make_unique<ug_filter_1pole>();
}

std::unique_ptr<ug_base> ug_filter_1pole_hp::CreateInstance() const {
    return std::make_unique<ug_filter_1pole_hp>();
}

void ug_filter_1pole::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&signal_, DR_IN, PT_AUDIO, "Signal", "0", "", 0x200));
    list.push_back(InterfaceObject::Make(&pitch_, DR_IN, PT_AUDIO, "Pitch", "5", "", 0x1, "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable"));
    list.push_back(InterfaceObject::Make(&out_, DR_OUT, PT_AUDIO, "Output", "0"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Freq Scale", "0", "1 Volt/Octave, 1 Volt/kHz ", 0x1, "Switches between 1 Volt per Octave or 1 Volt per kHz response.", &freq_scale_));
    // clang-format on
}

void ug_filter_1pole::Open() {
    pole_table_ = OnePoleTable(sample_rate());
    radians_per_hz_ = 6.2831855f / sample_rate();
    max_hz_ = sample_rate() * 0.495f;
    ug_filter_base::Open();
    SetOutputs({pn_output});
    settled_ = true;
    y_ = 0.0f;
    if (high_pass_) {
        SetProcess(&ug_filter_1pole::Process<true, true, false>);
    } else {
        SetProcess(&ug_filter_1pole::Process<false, true, false>);
    }
}

void ug_filter_1pole::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState) {
    const int p = connection->to->Index();
    if (p == pn_pitch || p == pn_freq_scale) {
        const float x = pitch_[BufferOffset()];
        // The pitch at the current buffer index fixes a_ for the routines that do not track Pitch
        // sample by sample.
        a_ = freq_scale_ == 1 ? Pole<true>(x) : Pole<false>(x);
        one_minus_a_ = 1.0f - a_;
    }
    FilterPlugChange(time, p == pn_signal);
}

template <bool kKhz>
float ug_filter_1pole::Pole(float pitch) const {
    if constexpr (!kKhz) {
        // Pitch is capped at 1 before the table lookup.
        if (pitch >= 0.0f) return pole_table_->Lookup(std::min(pitch, 1.0f));
    }
    // A negative frequency would put the pole outside the unit circle: hold at 0 Hz.
    const float hz = std::clamp(PitchToHz(pitch, kKhz), 0.0f, max_hz_);
    // Example: at 48000 Hz, a 1000 Hz cutoff gives exp(-0.1309), about 0.877; 0 Hz gives a = 1,
    // which holds y unchanged.
    return std::exp(-radians_per_hz_ * hz);
}

void ug_filter_1pole::ChooseRoutine() {
    const bool pitch_runs = plug(pn_pitch)->state == ST_RUN;
    const bool khz = freq_scale_ == 1;
    using F = void (ug_filter_1pole::*)(int, int);
    static constexpr F kRoutines[2][3] = {
        {&ug_filter_1pole::Process<false, false, false>,
         &ug_filter_1pole::Process<false, true, false>,
         &ug_filter_1pole::Process<false, true, true>},
        {&ug_filter_1pole::Process<true, false, false>,
         &ug_filter_1pole::Process<true, true, false>, &ug_filter_1pole::Process<true, true, true>},
    };
    // The row is chosen by high_pass_; the column is 0 when Pitch is static, otherwise 1 for volts
    // per octave and 2 for volts per kHz.
    SetProcess(kRoutines[high_pass_][pitch_runs ? (khz ? 2 : 1) : 0]);
}

template <bool kHighPass, bool kPitchRuns, bool kKhz>
void ug_filter_1pole::Process(int offset, int count) {
    const float* in = signal_ + offset;
    const float* pitch = pitch_ + offset;
    float* out = out_ + offset;
    float y = y_;
    float a = a_;
    for (int i = 0; i < count; ++i) {
        if constexpr (kPitchRuns) a = Pole<kKhz>(pitch[i]);
        // Example: with a = 0.5, y = 0 and input 1, y becomes 0.5 then 0.75, and the high-pass
        // outputs 0.5 then 0.25.
        y = FlushDenormal(in[i] + a * (y - in[i]));
        if constexpr (kHighPass) {
            out[i] = in[i] - y;
        } else {
            out[i] = y;
        }
    }
    y_ = y;
}

void ug_filter_1pole::ClearNonFinite() {
    if (!std::isfinite(y_)) y_ = 0.0f;
}

bool ug_filter_1pole::AtRest(float x) const {
    // Each step moves y by (1 - a) times the gap between input and state, so a near-zero gap means
    // no further movement.
    return std::fabs(x - y_) < 1e-6f;
}

void ug_filter_1pole::RestAt(float x) {
    y_ = x;
    // At rest the low-pass outputs x, while the high-pass outputs x minus its settled state, which
    // is zero.
    rest_values_[0] = high_pass_ ? 0.0f : x;
}

}  // namespace md
