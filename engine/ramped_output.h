// RampedOutput: an audio output that moves to each new value as a step, a straight line or
// a smooth (cubic, zero slope at both ends) curve, reports ST_RUN while it moves and
// ST_STATIC when it arrives, fills one sub-block of the final value and then reports idle,
// so its unit can sleep. Used by note sources, counters and MIDI controller outputs.
//
// Threads: Bind at Open (setup); the rest on the audio thread from the owner's event
// handlers and process function.
#pragma once

#include <cstdint>

namespace md {

class UPlug;

class RampedOutput {
public:
    enum Kind : int32_t { kStep = 0, kLinear = 1, kCubic = 2 };

    RampedOutput(Kind kind, int default_length) : kind_(kind), default_length_(default_length) {}

    // Binds the output plug (audio) and starts one sub-block of filling the current value.
    void Bind(UPlug* plug);

    // Moves to `value` from time t (the time of the next sample to be produced) over
    // `length` samples (-1: the default length). A step, or a length below 1, jumps: the
    // sample at t is the new value. A ramp's n samples end exactly on the value. No-op when
    // the value is already the target and nothing moves.
    void SetTarget(uint32_t t, float value, int length = -1);

    // Writes `count` samples at buffer index `offset`; `time` is the time of the first.
    // Returns true while more samples are needed (moving, or still filling the constant).
    bool Process(uint32_t time, int offset, int count);

    bool idle() const { return idle_; }
    float target() const { return target_; }
    // The value last written (or about to be written, right after a step).
    float current() const { return current_; }

private:
    void Arrive(uint32_t time);

    Kind kind_;
    int default_length_;
    UPlug* plug_ = nullptr;
    float* out_ = nullptr;
    float current_ = 0.0f;
    float target_ = 0.0f;
    // Forward-difference registers: the next sample's value and its first, second and third
    // differences (linear ramps use only the first).
    double value_ = 0.0;
    double first_ = 0.0;
    double second_ = 0.0;
    double third_ = 0.0;
    int ramp_left_ = 0;      // ramp samples still to write
    bool arriving_ = false;  // the ramp has ended: next sample is the target, sent static
    int fill_left_ = 0;      // samples of the final value still to write
    int block_ = 0;          // the sub-block length of the plug's engine
    bool idle_ = true;
};

}  // namespace md
