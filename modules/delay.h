// "Delay" (ug_delay) and "Delay2" (ug_delay2): a circular buffer of N = sample rate x Delay
// Time samples (1 to 10 seconds' worth), read at an offset set by Modulation, with feedback
// of the output into the buffer.
//
// The read offset is d = (K - m) x N for a Modulation sample m (K = 0.5 for Delay, 1.0 for
// Delay2), limited to [1, N]; the delay is N - offset samples (less the fraction when the
// output is interpolated): N - 1 at +5 V (Delay) or 10 V (Delay2), 0 at -5 V or 0 V.
// Per sample: buffer[w] = input + Feedback x previous output; output = buffer[(w + offset)
// mod N]. Eight loops: interpolated or not x Modulation streaming or not x Feedback streaming
// or not. Output values below 1e-20 are written as 0 (see QuietToZero).
//
// Sleeping: while Signal In is static the loop runs until the output has been the same value
// for N + 1 samples (the whole buffer then holds one value, so it stays so), then the module
// writes that constant for a sub-block and sleeps. With feedback this waits for the echoes to
// die away instead of cutting them off.
//
// Memory: Open allocates the buffer for the longest time the plug allows (10 s at the engine's
// rate: 1.7 MB at 44.1 kHz, 7.7 MB at 192 kHz). Delay Time can change at any time on the
// audio thread (a patch change, MIDI automation, the panel), also in an offline render where
// no GUI step comes to hand over a buffer made elsewhere: a change only clears the part of the
// buffer the new length uses.
//
// Threads: ListInterface at setup; Open at engine start (allocates the buffer); the rest on
// the audio thread, which allocates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

class ug_delay : public ug_base {
public:
    enum { pn_signal_in, pn_modulation, pn_signal_out, pn_delay_time, pn_interpolate, pn_feedback };
    static constexpr float kMaxSeconds = 10.0f;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    int buffer_length() const { return n_; }

protected:
    // K of the offset formula: the Modulation value that gives the longest delay.
    virtual float ModulationTop() const { return 0.5f; }
    void ListPlugs(InterfaceList& list, const char* modulation_default, const char* modulation_range,
                   const char* modulation_hint, const char* time_default);

private:
    using Loop = void (ug_delay::*)(int, int);
    // The buffer for the plug's longest time at the engine's rate.
    int MaxLength() const;
    // Takes the length of the Delay Time now set, clearing what it will read.
    void Resize();
    void SetOffset(float modulation);
    void Choose(uint32_t time, bool input_changed);
    template <bool kInterpolate, bool kModStreams, bool kFeedbackStreams>
    void Process(int offset, int count);
    void ProcessStatic(int offset, int count);  // Signal In static: the loop, then maybe sleep
    void ProcessConstant(int offset, int count);

    float* input_ = nullptr;
    float* modulation_ = nullptr;
    float* output_ = nullptr;
    float* feedback_ = nullptr;
    float delay_time_ = 0.25f;
    uint8_t interpolate_ = 0;

    std::vector<float> buffer_;
    int n_ = 0;
    int write_ = 0;
    int read_offset_ = 1;
    float fraction_ = 0.0f;
    float last_out_ = 0.0f;  // y, fed back
    Loop loop_ = nullptr;
    int steady_ = 0;             // samples the output has kept its value
    float steady_value_ = 0.0f;  // that value
};

class ug_delay2 : public ug_delay {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;

protected:
    float ModulationTop() const override { return 1.0f; }
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kDelayDescriptions[] = {
    {"Delay", ModuleCategory::kDelaysAndHold, ModuleSide::kAudio,
     "An echo: the signal comes back after \"Delay Time (secs)\", and \"Feedback\" sends the "
     "output round again for repeats. \"Modulation\" moves the delay while it plays (from none at "
     "-5 V to all of it at +5 V), for chorus, flanging and pitch bends."},
    {"Delay2", ModuleCategory::kDelaysAndHold, ModuleSide::kAudio,
     "The echo of \"Delay\" with its \"Modulation\" read from 0 V (no delay) to 10 V (the whole "
     "delay time), which suits envelopes and positive control voltages."},
    {"MIDI Adder(obsolete)", ModuleCategory::kRetired, ModuleSide::kAudio,
     "Kept so that old patches naming it load: it is built as a \"Delay\". Use \"MIDI Adder2\" to "
     "merge MIDI."},
};

}  // namespace md
