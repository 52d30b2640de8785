#include "modules/envelope_base.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine_core.h"
#include "engine/ug_notesource.h"
#include "engine/voice_list.h"

namespace md {

namespace {

// Samples for a linear ramp to cover `distance` at `step` per sample: at least 1, and 1 when
// the length is not a finite number (a zero step). Long ramps are capped rather than
// overflowing the counter.
int32_t RampLength(float distance, float step) {
    const double n = static_cast<double>(distance) / static_cast<double>(step);
    if (!std::isfinite(n) || n < 1.0) return 1;
    if (n >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(n);  // truncates toward zero
}

}  // namespace

float EnvelopeRateToStep(float rate, float sample_rate) {
    // Cents relative to one second per full scale (0 V is -8000 cents), with the 0.1 in
    // single precision: its rounding is part of the timing every rate voltage gives.
    const float cents = rate * 10.0f * 12000.0f * 0.1f - 8000.0f;
    const double seconds = std::exp2(static_cast<double>(cents) * (1.0 / 1200.0));
    return static_cast<float>(1.0 / (seconds * static_cast<double>(sample_rate)));
}

ug_envelope_base::ug_envelope_base(int gate_plug, int overall_plug, int out_plug)
    : gate_plug_(gate_plug), overall_plug_(overall_plug), out_plug_(out_plug) {}

void ug_envelope_base::Open() {
    ug_control::Open();
    // The voice's note source tells us when it cuts the voice short.
    if (ug_notesource* source = ug_notesource::Of(*this)) source->AddKillListener(this);
    step_ = 0.0f;
    current_ = end_;
    ResetStaticCount();
    StartSegment(BufferOffset());  // idle: renders 0 and goes to sleep
}

void ug_envelope_base::HandleEvent(UEvent* e) {
    if (e->type == voice_event::kNoteKill) {
        ForceRelease(BufferOffset());
        return;
    }
    ug_control::HandleEvent(e);
}

void ug_envelope_base::OnPlugStateChange(uint32_t, UConnection* connection, StreamState state) {
    const int plug_index = connection->to->Index();
    const int index = BufferOffset();
    if (plug_index != gate_plug_) {
        OnInputChange(plug_index, index);
        return;
    }
    if (state == ST_RUN) {
        SetProcess(&ug_envelope_base::ProcessGate);  // the cuts find every edge
        return;
    }
    const bool was_splitting =
        GetProcess() == static_cast<ProcessFn>(&ug_envelope_base::ProcessGate);
    GateChange(gate_[index], index);
    if (was_splitting) StartSegment(index);  // back to the plain loop
}

void ug_envelope_base::EndSegment(int index) {
    step_ = 0.0f;
    if (current_ < end_) {
        if (current_ != sustain_ || !gate_state_ || forced_release_) {
            ++current_;
            step_ = 1.0f;
        }
    } else {
        forced_release_ = false;  // resting at the end
    }
    if (!GateStreams()) SetProcess(&ug_envelope_base::ProcessPlain);
    StartSegment(index);
}

void ug_envelope_base::GateChange(float gate, int index) {
    const bool on = gate > 0.0f;
    if (on == gate_state_) return;
    gate_state_ = on;
    if (on) {
        if (!released_) return;
        forced_release_ = false;
        released_ = false;
        current_ = -1;  // EndSegment moves on to segment 0, from the present level
        EndSegment(index);
        return;
    }
    if (released_) return;
    released_ = true;
    // Held at the sustain segment the envelope goes on with the segments after it; from
    // anywhere else it goes to the end segment.
    if (current_ != sustain_ || sustain_ >= end_) current_ = static_cast<int16_t>(end_ - 1);
    EndSegment(index);
}

void ug_envelope_base::ForceRelease(int index) {
    released_ = true;
    if (current_ < end_ || level_ != 0.0f) {
        current_ = static_cast<int16_t>(end_ - 1);
        forced_release_ = true;
        EndSegment(index);
    }
}

void ug_envelope_base::ChooseModuleProcess() {
    if (GateStreams()) {
        SetProcess(&ug_envelope_base::ProcessGate);
    } else {
        SetProcess(&ug_envelope_base::ProcessPlain);
    }
}

uint32_t ug_envelope_base::TimeAt(int index) const {
    return engine->sub_block_start + static_cast<uint32_t>(index);
}

void ug_envelope_base::SendOutState(int index, StreamState state) {
    plug(out_plug_)->TransmitState(TimeAt(index), state);
}

void ug_envelope_base::StartLinear(int index, float magnitude, bool overall_streams) {
    step_ = std::copysign(magnitude, target_ - level_);
    samples_left_ = RampLength(target_ - level_, step_);
    overall_level_ = overall_[index];
    scaled_step_ = step_ * overall_level_;
    scaled_level_ = level_ * overall_level_;
    if (overall_streams) {
        SetSegment(&ug_envelope_base::RampStream);
    } else {
        SetSegment(&ug_envelope_base::Ramp);
    }
}

void ug_envelope_base::StartHold(int index, StreamState hold_state) {
    overall_level_ = overall_[index];
    SetSegment(&ug_envelope_base::Hold);
    ResetStaticCount();
    SendOutState(index, hold_state);
}

void ug_envelope_base::ProcessPlain(int offset, int count) {
    while (count > 0) {
        const int n = (this->*segment_)(offset, count);
        offset += n;
        count -= n;
    }
}

void ug_envelope_base::ProcessGate(int offset, int count) {
    const int end = offset + count;
    int start = offset;
    for (int i = offset; i < end; ++i) {
        if ((gate_[i] > 0.0f) == gate_state_) continue;
        if (i > start) ProcessPlain(start, i - start);
        GateChange(gate_[i], i);
        start = i;
    }
    if (end > start) ProcessPlain(start, end - start);
}

int ug_envelope_base::Ramp(int offset, int count) {
    if (samples_left_ <= 0) {
        EndSegment(offset);
        return 0;
    }
    const int n = std::min(count, samples_left_);
    float* out = out_ + offset;
    float v = scaled_level_;
    const float d = scaled_step_;
    for (int i = 0; i < n; ++i) {
        v += d;
        out[i] = v;
    }
    scaled_level_ = v;
    // The level is what was rendered, so a segment restarted from here continues without a
    // step; only a zero Overall Level hides it.
    if (overall_level_ != 0.0f) {
        level_ = v / overall_level_;
    } else {
        level_ += step_ * static_cast<float>(n);
    }
    samples_left_ -= n;
    if (samples_left_ == 0) {
        // Land exactly on the target, whatever the rounding on the way.
        level_ = target_;
        scaled_level_ = target_ * overall_level_;
        out[n - 1] = scaled_level_;
    }
    return n;
}

int ug_envelope_base::RampStream(int offset, int count) {
    if (samples_left_ <= 0) {
        EndSegment(offset);
        return 0;
    }
    const int n = std::min(count, samples_left_);
    float* out = out_ + offset;
    const float* overall = overall_ + offset;
    float v = level_;
    const float d = step_;
    for (int i = 0; i < n; ++i) {
        v += d;
        out[i] = v * overall[i];
    }
    level_ = v;
    samples_left_ -= n;
    if (samples_left_ == 0) {
        level_ = target_;
        out[n - 1] = target_ * overall[n - 1];
    }
    return n;
}

int ug_envelope_base::Hold(int offset, int count) {
    std::fill_n(out_ + offset, count, level_ * overall_level_);
    static_count -= count;
    if (static_count <= 0) {
        // The whole buffer holds the constant now: nothing more to write.
        SetSegment(&ug_envelope_base::Idle);
        if (!GateStreams()) SetProcess(&ug_base::SleepProcess);
    }
    return count;
}

int ug_envelope_base::HoldStream(int offset, int count) {
    float* out = out_ + offset;
    const float* overall = overall_ + offset;
    const float v = level_;
    for (int i = 0; i < count; ++i) out[i] = v * overall[i];
    return count;
}

int ug_envelope_base::Idle(int, int count) {
    return count;
}

}  // namespace md
