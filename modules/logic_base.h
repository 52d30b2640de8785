// The logic modules' shared parts: logic levels with hysteresis, the gate base and the base
// of counters and the shift register.
//
// An input reads high above 0.33333334 (3.33 V) and low below 0.16666667 (1.67 V); between
// the two it keeps its previous level, so a signal hovering there never switches anything.
// Logic outputs are 0.5 (5 V) for high and 0 for low.
//
// Threads: ListInterface at setup, Open (which sizes the per-input arrays) at engine start,
// the rest on the audio thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ramped_output.h"
#include "engine/ug_base.h"

namespace md {

inline constexpr float kLogicHigh = 0.33333334f;
inline constexpr float kLogicLow = 0.16666667f;
inline constexpr float kLogicOut = 0.5f;

// The level of a sample for an input that was `high`.
inline bool LogicBit(float x, bool high) {
    return high ? !(x < kLogicLow) : x > kLogicHigh;
}

// The first index in [from, to) where an input that is now `high` changes level, else `to`.
inline int NextLogicChange(const float* x, int from, int to, bool high) {
    if (high) {
        for (int i = from; i < to; ++i) {
            if (x[i] < kLogicLow) return i;
        }
    } else {
        for (int i = from; i < to; ++i) {
            if (x[i] > kLogicHigh) return i;
        }
    }
    return to;
}

// One logic input: its samples, present level and whether it streams.
struct LogicInput {
    UPlug* plug = nullptr;
    const float* samples = nullptr;
    bool high = false;
    bool streams = false;
};

// Audio-thread helper of the logic bases: splits a call at every sample where a streaming
// input changes level. `segment(from, to)` is called for each run of unchanged levels
// (buffer indices relative to `offset`), `change(at, changed_mask)` after the levels at
// index `at` were taken (bit k of the mask: input k changed; inputs beyond 31 share bit 31).
template <class Segment, class Change>
void ScanLogicInputs(std::vector<LogicInput>& inputs, int offset, int count, Segment&& segment,
                     Change&& change) {
    int i = 0;
    while (true) {
        int next = count;
        for (const LogicInput& in : inputs) {
            if (in.streams) next = NextLogicChange(in.samples + offset, i, next, in.high);
        }
        segment(i, next);
        if (next >= count) return;
        uint32_t changed = 0;
        for (size_t k = 0; k < inputs.size(); ++k) {
            LogicInput& in = inputs[k];
            if (!in.streams) continue;
            const bool bit = LogicBit(in.samples[offset + next], in.high);
            if (bit != in.high) {
                in.high = bit;
                changed |= 1u << (k < 31 ? k : 31);
            }
        }
        change(next, changed);
        i = next;
    }
}

// The gates: one output, any number of inputs ("Input" copies). Each level change computes
// the result; a new output value is written from that sample on and sent as ST_STATIC. With
// all inputs static the module renders its constant for one sub-block and sleeps.
class ug_logic_gate : public ug_base {
public:
    enum { pn_output, pn_first_input };

    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

protected:
    // The output is high for this many high inputs out of `inputs`.
    virtual bool Result(int high_count, int inputs) const = 0;

private:
    void Update(uint32_t time, bool force);
    void ProcessStream(int offset, int count);
    void ProcessConstant(int offset, int count);

    std::vector<LogicInput> inputs_;
    float* output_ = nullptr;
    float value_ = 0.0f;
};

// Counters and the shift register: logic inputs, stepped outputs with 4-sample linear ramps.
// OnLevels runs at each sample where an input's level changes (and once at Open); it sets
// the outputs' targets with SetOutput.
class ug_logic_complex : public ug_base {
public:
    static constexpr int kRampLength = 4;

    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

protected:
    // The plug indices of the inputs, in the order the masks number them; the outputs are
    // every audio output plug.
    virtual std::vector<int> InputPlugs() const = 0;
    // `changed`: bit k set when input k changed at `time` (0 at Open).
    virtual void OnLevels(uint32_t time, uint32_t changed) = 0;

    bool High(int input) const { return inputs_[static_cast<size_t>(input)].high; }
    bool Rose(uint32_t changed, int input) const { return (changed >> input & 1u) && High(input); }
    int output_count() const { return static_cast<int>(outputs_.size()); }
    void SetOutput(uint32_t time, int output, bool high);

    bool opening_ = false;  // during Open: outputs take their first values at once

private:
    void Process(int offset, int count);
    void WriteOutputs(uint32_t time, int offset, int count);

    std::vector<LogicInput> inputs_;
    std::vector<RampedOutput> outputs_;
};

}  // namespace md
