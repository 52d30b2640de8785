/*
 * Holds three audio units. Sample and Hold latches "Audio" whenever "Hold" rises, meaning a sample
 * above 0 that follows one at or below 0. Peak Follower tracks the magnitude of its input through
 * one-pole attack and decay coefficients. Monostable answers each rising logic edge with a pulse
 * whose length in samples is "Pulse Length" times the sample rate. Each unit switches between
 * streaming and constant process functions as its input plugs change state, and it tells
 * downstream units through TransmitState. While an output stays static, the unit counts its static
 * samples so that it can stop working.
 */
#include "modules/hold.h"

#include <algorithm>
#include <cmath>

#include "modules/denormal.h"
#include "modules/logic_base.h"

namespace md {

namespace {
using namespace plug_flag;
}  // namespace

// ---- Sample and Hold --------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_sample_hold::CreateInstance() const {
    return std::make_unique<ug_sample_hold>();
}

void ug_sample_hold::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&audio_,  DR_IN,  PT_AUDIO, "Audio",  "8", "", kNoAudioDefault));
    list.push_back(InterfaceObject::Make(&hold_,   DR_IN,  PT_AUDIO, "Hold",   "8", "", kAudioDefault, "Freezes input signal on leading edge"));
    list.push_back(InterfaceObject::Make(&output_, DR_OUT, PT_AUDIO, "Output", "0"));
    // clang-format on
}

void ug_sample_hold::Open() {
    // A Hold that is already high at start latches nothing until it has been at or below 0.
    held_ = 0.0f;
    armed_ = false;
    ug_base::Open();
    ResetStaticCount();
    SetProcess(&ug_sample_hold::ProcessConstant);
    // The output starts static at 0.
    plug(pn_output)->TransmitState(position, ST_STATIC);
}

void ug_sample_hold::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) {
    if (!connection || connection->to != plug(pn_hold)) return;
    if (state == ST_RUN) {
        SetProcess(&ug_sample_hold::ProcessStream);
        plug(pn_output)->TransmitState(time, ST_RUN);
        return;
    }
    // With Hold static, only the value at the current buffer offset is tested. The output can stay
    // static even while Audio streams, because the held value changes only on a Hold edge.
    const int i = BufferOffset();
    const float h = hold_[i];
    if (h <= 0.0f) {
        armed_ = true;
    } else if (h > 0.0f && armed_) {
        armed_ = false;
        held_ = audio_[i];
    }
    ResetStaticCount();
    SetProcess(&ug_sample_hold::ProcessConstant);
    plug(pn_output)->TransmitState(time, ST_STATIC);
}

void ug_sample_hold::ProcessStream(int offset, int count) {
    const float* a = audio_ + offset;
    const float* h = hold_ + offset;
    float* out = output_ + offset;
    // The edge state is kept in locals and stored back afterwards, so it carries across slices: a
    // Hold of -1 at the end of one slice followed by 1 at the start of the next still latches.
    float held = held_;
    bool armed = armed_;
    for (int i = 0; i < count; ++i) {
        if (h[i] <= 0.0f) {
            armed = true;
        } else if (armed && h[i] > 0.0f) {
            armed = false;
            held = a[i];
        }
        out[i] = held;
    }
    held_ = held;
    armed_ = armed;
}

void ug_sample_hold::ProcessConstant(int offset, int count) {
    std::fill_n(output_ + offset, count, held_);
    CountStaticSamples(count);
}

// ---- Peak Follower ----------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_peak_det::CreateInstance() const {
    return std::make_unique<ug_peak_det>();
}

void ug_peak_det::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_,  DR_IN,  PT_AUDIO, "Signal in",  "0", "", kAudioDefault, "Input signal"));
    list.push_back(InterfaceObject::Make(&attack_, DR_IN,  PT_AUDIO, "Attack",     "8", "", kAudioDefault, "Rate at which current_level rises to track input level"));
    list.push_back(InterfaceObject::Make(&decay_,  DR_IN,  PT_AUDIO, "Decay",      "7", "", kAudioDefault, "Rate at which current_level falls to track input level"));
    list.push_back(InterfaceObject::Make(&output_, DR_OUT, PT_AUDIO, "Signal Out", "0", "", 0, "current_level Signal"));
    // clang-format on
}

float ug_peak_det::Coefficient(float a, float rate) {
    // NaN rates count as the shortest time.
    const float t = a > 0.001f ? a : 0.001f;
    // At 44100 Hz, a rate of 1 gives exp(-100 / 44100), about 0.9977, a slow follow, while the
    // floor of 0.001 gives exp(-2.268), about 0.104. Larger values approach 1 and respond more
    // slowly.
    return std::exp(-100.0f / (rate * t));
}

void ug_peak_det::Open() {
    level_ = 0.0f;
    last_attack_ = last_decay_ = -1.0f;
    ug_base::Open();
    // The output always starts running; only Process<false> can make it static.
    plug(pn_signal_out)->TransmitState(position, ST_RUN);
    Choose(position);
}

void ug_peak_det::OnPlugStateChange(uint32_t time, UConnection*, StreamState) {
    Choose(time);
    plug(pn_signal_out)->TransmitState(time, ST_RUN);
}

void ug_peak_det::Choose(uint32_t) {
    const int i = BufferOffset();
    if (plug(pn_attack)->state == ST_RUN || plug(pn_decay)->state == ST_RUN) {
        SetProcess(&ug_peak_det::Process<true>);
        return;
    }
    // With static rates, the coefficients are computed once from the value at the buffer offset.
    k_attack_ = Coefficient(attack_[i], sample_rate());
    k_decay_ = Coefficient(decay_[i], sample_rate());
    SetProcess(&ug_peak_det::Process<false>);
}

template <bool kRatesStream>
void ug_peak_det::Process(int offset, int count) {
    const float* in = input_ + offset;
    const float* at = attack_ + offset;
    const float* de = decay_ + offset;
    float* out = output_ + offset;
    const float rate = sample_rate();
    float level = level_;
    for (int i = 0; i < count; ++i) {
        if constexpr (kRatesStream) {
            // exp only when a rate moved since the last sample.
            if (at[i] != last_attack_) {
                last_attack_ = at[i];
                k_attack_ = Coefficient(at[i], rate);
            }
            if (de[i] != last_decay_) {
                last_decay_ = de[i];
                k_decay_ = Coefficient(de[i], rate);
            }
        }
        const float x = std::fabs(in[i]);
        // Each sample moves the level a fraction 1 - k towards |x|, using the attack coefficient
        // while rising. With k = 0.9, a level of 0 and x = 1, the level runs 0.1, 0.19, 0.271, and
        // so on.
        level = FlushDenormal(x + (level - x) * (x > level ? k_attack_ : k_decay_));
        out[i] = level;
    }
    // A non-finite input would otherwise stay in the level for good.
    if (!std::isfinite(level)) level = 0.0f;
    level_ = level;
    if constexpr (!kRatesStream) {
        // Rounding can leave the level an ulp short of a static input for good (k > 0.5 keeps
        // it there), so within a millionth (-120 dB) counts as arrived.
        const float x = std::fabs(in[0]);
        // This test runs only when the input is static, taking in[0] as its value. The static
        // state starts after this slice, so the samples just written stand.
        if (plug(pn_signal_in)->state != ST_RUN && std::fabs(level - x) <= 1e-6f * x + 1e-20f) {
            level_ = x;
            ResetStaticCount();
            SetProcess(&ug_peak_det::ProcessConstant);
            plug(pn_signal_out)->TransmitState(position + static_cast<uint32_t>(count), ST_STATIC);
        }
    }
}

void ug_peak_det::ProcessConstant(int offset, int count) {
    std::fill_n(output_ + offset, count, level_);
    CountStaticSamples(count);
}

// ---- Monostable -------------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_monostable::CreateInstance() const {
    return std::make_unique<ug_monostable>();
}

void ug_monostable::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_,        DR_IN,  PT_AUDIO, "Signal in",    "0",   "", kAudioDefault));
    list.push_back(InterfaceObject::Make(&pulse_length_, DR_IN,  PT_AUDIO, "Pulse Length", "0.1", "", kAudioDefault, "10 Volt = 1 Second"));
    list.push_back(InterfaceObject::Make(&output_,       DR_OUT, PT_AUDIO, "Signal Out"));
    // clang-format on
}

void ug_monostable::Open() {
    high_in_ = streams_ = pulse_ = end_scheduled_ = false;
    ug_base::Open();
    ResetStaticCount();
    SetProcess(&ug_monostable::Process);
    // Process writes 0 while no pulse runs, so the output starts static at 0.
    plug(pn_signal_out)->TransmitState(position, ST_STATIC);
}

void ug_monostable::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) {
    if (!connection || connection->to != plug(pn_signal_in)) return;
    streams_ = state == ST_RUN;
    const int i = BufferOffset();
    // A rising bit here starts a pulse at the time of the state change.
    const bool bit = LogicBit(input_[i], high_in_);
    if (bit != high_in_) {
        high_in_ = bit;
        if (bit) OnEdge(time, i);
    }
    ResetStaticCount();
    SetProcess(&ug_monostable::Process);
}

void ug_monostable::OnEdge(uint32_t time, int offset) {
    // Edges that arrive during a pulse are ignored; a running pulse is never extended.
    if (pulse_) return;
    const float samples = pulse_length_[offset] * sample_rate();
    // At least one sample; NaN counts as one, and a pulse is at most about a day long.
    const float length = samples >= 1.0f ? std::min(samples, 4.0e9f) : 1.0f;
    pulse_ = true;
    // end_ may wrap around the uint32 clock; the code below works with differences, so a wrapped
    // end still lands on the right sample.
    end_ = time + static_cast<uint32_t>(length);
    ResetStaticCount();
    // Each change of level is a new static value.
    plug(pn_signal_out)->TransmitState(time, ST_STATIC);
}

void ug_monostable::EndPulse(uint32_t time) {
    pulse_ = false;
    ResetStaticCount();
    plug(pn_signal_out)->TransmitState(time, ST_STATIC);
}

void ug_monostable::PulseEndEvent() {
    end_scheduled_ = false;
    // The pulse ends only if it is still due at this event's time.
    if (pulse_ && position == end_) {
        EndPulse(position);
        SetProcess(&ug_monostable::Process);
    }
}

void ug_monostable::Process(int offset, int count) {
    const float* in = input_ + offset;
    float* out = output_ + offset;
    const uint32_t start = position;
    int i = 0;
    while (i < count) {
        int next = count;
        if (streams_) next = NextLogicChange(in, i, count, high_in_);
        if (pulse_) {
            // left is unsigned, so the distance to the end stays correct across a clock wrap. next
            // becomes whichever comes first, the next input change or the pulse's end.
            const uint32_t left = end_ - (start + static_cast<uint32_t>(i));
            if (left < static_cast<uint32_t>(next - i)) next = i + static_cast<int>(left);
        }
        std::fill(out + i, out + next, pulse_ ? kLogicOut : 0.0f);
        if (next >= count) break;
        const uint32_t t = start + static_cast<uint32_t>(next);
        // The pulse ends before the edge test, so a rising edge on the very sample where a pulse
        // ends starts a new pulse.
        if (pulse_ && t == end_) EndPulse(t);
        if (streams_) {
            const bool bit = LogicBit(in[next], high_in_);
            if (bit != high_in_) {
                high_in_ = bit;
                if (bit) OnEdge(t, offset + next);
            }
        }
        i = next;
    }
    if (streams_) return;
    // With a static input, the static count runs down. Once it is spent, the unit sleeps, and any
    // running pulse is finished by a scheduled PulseEndEvent, which restores Process.
    static_count -= count;
    if (static_count > 0) return;
    if (pulse_ && !end_scheduled_) {
        end_scheduled_ = true;
        RunAt(end_, &ug_monostable::PulseEndEvent);
    }
    SetProcess(&ug_base::SleepProcess);
}

}  // namespace md

