/*
 * Implements the two logic bases. A gate keeps one output value computed from how many inputs are
 * high, and streaming calls are split at each level change so a new value starts at that exact
 * sample. Counters and the shift register pass change masks to OnLevels, which retargets ramped
 * outputs. They sleep once no input streams and no ramp moves.
 */
#include "modules/logic_base.h"

#include <algorithm>

namespace md {

namespace {

// "Input" of the gates: a spare plug, copied by the editor when connected.
constexpr int32_t kGateInputFlags =
    plug_flag::kAudioDefault | plug_flag::kSpare | plug_flag::kSparePlugin;

}  // namespace

// ---- gates ------------------------------------------------------------------------------------

void ug_logic_gate::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&output_, DR_OUT, PT_AUDIO, "Output"));
    list.push_back(InterfaceObject::Make(nullptr,  DR_IN,  PT_AUDIO, "Input", "", "", kGateInputFlags));
    // clang-format on
}

void ug_logic_gate::Open() {
    ug_base::Open();
    inputs_.clear();
    // Only audio inputs with a buffer become LogicInputs, so inputs_ may skip plugs. Each input
    // starts low and static.
    for (int k = pn_first_input; k < plug_count(); ++k) {
        UPlug* p = plug(k);
        if (!p->IsInput() || !p->IsAudio() || !p->Block()) continue;
        inputs_.push_back(LogicInput{p, p->Block()->data(), false, false});
    }
    // force sends the first value even when it equals the initial 0.
    Update(position, true);
    ResetStaticCount();
    SetProcess(&ug_logic_gate::ProcessConstant);
}

void ug_logic_gate::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) {
    const int index = BufferOffset();
    bool any_streams = false;
    for (LogicInput& in : inputs_) {
        if (connection && in.plug == connection->to) {
            // The level is re-read at the current buffer index with hysteresis, starting from the
            // input's previous level.
            in.streams = state == ST_RUN;
            in.high = LogicBit(in.samples[index], in.high);
        }
        any_streams = any_streams || in.streams;
    }
    Update(time, false);
    // One streaming input is enough to need the scanning process. With none, the constant process
    // counts static samples from now.
    if (any_streams) {
        SetProcess(&ug_logic_gate::ProcessStream);
    } else {
        ResetStaticCount();
        SetProcess(&ug_logic_gate::ProcessConstant);
    }
}

void ug_logic_gate::Update(uint32_t time, bool force) {
    const auto highs = static_cast<int>(
        std::count_if(inputs_.begin(), inputs_.end(), [](const LogicInput& in) { return in.high; }));
    const float v = Result(highs, static_cast<int>(inputs_.size())) ? kLogicOut : 0.0f;
    // An unchanged result sends nothing, so input changes that leave the outcome alone cost no
    // event.
    if (v == value_ && !force) return;
    value_ = v;
    ResetStaticCount();
    plug(pn_output)->TransmitState(time, ST_STATIC);
}

void ug_logic_gate::ProcessStream(int offset, int count) {
    float* out = output_ + offset;
    ScanLogicInputs(
        inputs_, offset, count,
        [&](int from, int to) { std::fill(out + from, out + to, value_); },
        [&](int at, uint32_t changed) {
            // The change is applied before the next segment fills, so a change at index 5 leaves
            // 0..4 at the old value and writes the new one from 5.
            if (changed) Update(position + static_cast<uint32_t>(at), false);
        });
}

void ug_logic_gate::ProcessConstant(int offset, int count) {
    std::fill_n(output_ + offset, count, value_);
    CountStaticSamples(count);
}

// ---- counters -----------------------------------------------------------------------------

void ug_logic_complex::Open() {
    ug_base::Open();
    inputs_.clear();
    for (int k : InputPlugs()) {
        UPlug* p = plug(k);
        inputs_.push_back(LogicInput{p, p->Block() ? p->Block()->data() : nullptr, false, false});
    }
    outputs_.clear();
    for (const auto& p : plugs) {
        if (p->IsOutput() && p->IsAudio()) outputs_.emplace_back(RampedOutput::kLinear, kRampLength);
    }
    // All outputs are created before any is bound, so the vector stops growing before Bind is
    // called on its elements. They match the audio output plugs in plug order.
    size_t n = 0;
    for (const auto& p : plugs) {
        if (p->IsOutput() && p->IsAudio()) outputs_[n++].Bind(p.get());
    }
    // With opening_ set, SetOutput uses a zero-length ramp, so this call with an empty mask puts
    // the outputs straight at their start values.
    opening_ = true;
    OnLevels(position, 0);
    opening_ = false;
    SetProcess(&ug_logic_complex::Process);
}

void ug_logic_complex::OnPlugStateChange(uint32_t time, UConnection* connection,
                                         StreamState state) {
    const int index = BufferOffset();
    uint32_t changed = 0;
    for (size_t k = 0; k < inputs_.size(); ++k) {
        LogicInput& in = inputs_[k];
        if (!connection || in.plug != connection->to || !in.samples) continue;
        in.streams = state == ST_RUN;
        const bool bit = LogicBit(in.samples[index], in.high);
        if (bit != in.high) {
            in.high = bit;
            // Only real level changes set a bit. A state change that keeps the level calls no
            // OnLevels.
            changed |= 1u << k;
        }
    }
    if (changed) OnLevels(time, changed);
    SetProcess(&ug_logic_complex::Process);
}

void ug_logic_complex::SetOutput(uint32_t time, int output, bool high) {
    outputs_[static_cast<size_t>(output)].SetTarget(time, high ? kLogicOut : 0.0f,
                                                    opening_ ? 0 : kRampLength);
}

void ug_logic_complex::WriteOutputs(uint32_t time, int offset, int count) {
    for (RampedOutput& out : outputs_) {
        if (!out.idle()) out.Process(time, offset, count);
    }
}

void ug_logic_complex::Process(int offset, int count) {
    const uint32_t start = position;
    ScanLogicInputs(
        inputs_, offset, count,
        [&](int from, int to) {
            // An empty segment arises when a change falls at index 0 of the call.
            if (to > from) WriteOutputs(start + static_cast<uint32_t>(from), offset + from, to - from);
        },
        [&](int at, uint32_t changed) {
            if (changed) OnLevels(start + static_cast<uint32_t>(at), changed);
        });
    const bool streams =
        std::any_of(inputs_.begin(), inputs_.end(), [](const LogicInput& in) { return in.streams; });
    const bool moving =
        std::any_of(outputs_.begin(), outputs_.end(), [](const RampedOutput& o) { return !o.idle(); });
    // Sleeps only when nothing can move the outputs: no input streams and no ramp is still
    // running.
    if (!streams && !moving) SetProcess(&ug_base::SleepProcess);
}

}  // namespace md
