// Hold and follow.
//
// "Sample and Hold" (ug_sample_hold): armed while Hold is at or below 0 V; at the first
// sample with Hold above 0 V after that, the held value becomes that Audio sample. Output
// is the held value (0 at first); its stream state follows Hold's. A Hold already high at
// the start samples nothing until it has been low.
//
// "Peak Follower" (ug_peak_det): level moves towards |input| with the Attack coefficient
// when the input is above it and the Decay coefficient otherwise; a rate a (sample units)
// gives k = exp(-100 / (sample rate x max(a, 0.001))), a time constant of 1 ms per volt.
// It streams while its level moves; once Signal in is static and the level has reached it
// (within a millionth), it writes the constant for a sub-block and sleeps.
//
// "Monostable" (ug_monostable): a rising logic edge (logic_base.h) while the output is low
// starts a 5 V pulse of max(Pulse Length x sample rate, 1) samples (10 V = 1 s); edges
// during a pulse are ignored. Output changes are static values sent at their samples; a long
// pulse lets the module sleep and wakes it at the pulse's end.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

class ug_sample_hold : public ug_base {
public:
    enum { pn_audio, pn_hold, pn_output };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

private:
    void ProcessStream(int offset, int count);
    void ProcessConstant(int offset, int count);

    float* audio_ = nullptr;
    float* hold_ = nullptr;
    float* output_ = nullptr;
    float held_ = 0.0f;
    bool armed_ = false;
};

class ug_peak_det : public ug_base {
public:
    enum { pn_signal_in, pn_attack, pn_decay, pn_signal_out };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    // The coefficient for a rate of `a` (sample units) at `rate` Hz.
    static float Coefficient(float a, float rate);

private:
    template <bool kRatesStream>
    void Process(int offset, int count);
    void ProcessConstant(int offset, int count);
    void Choose(uint32_t time);

    float* input_ = nullptr;
    float* attack_ = nullptr;
    float* decay_ = nullptr;
    float* output_ = nullptr;
    float level_ = 0.0f;
    float k_attack_ = 0.0f;
    float k_decay_ = 0.0f;
    float last_attack_ = -1.0f;  // rates the coefficients were last computed for
    float last_decay_ = -1.0f;
};

class ug_monostable : public ug_base {
public:
    enum { pn_signal_in, pn_pulse_length, pn_signal_out };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

private:
    void Process(int offset, int count);
    void OnEdge(uint32_t time, int offset);  // the input rose at `time` (buffer index offset)
    void EndPulse(uint32_t time);
    void PulseEndEvent();

    float* input_ = nullptr;
    float* pulse_length_ = nullptr;
    float* output_ = nullptr;
    bool high_in_ = false;
    bool streams_ = false;
    bool pulse_ = false;
    uint32_t end_ = 0;           // first sample after the pulse
    bool end_scheduled_ = false;  // a RunAt waits for end_
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kHoldDescriptions[] = {
    {"Sample and Hold", ModuleCategory::kDelaysAndHold, ModuleSide::kAudio,
     "Takes a sample of \"Audio\" each time \"Hold\" rises above 0 V and keeps it until the next: "
     "random steps from noise, or stepped melodies from a slow wave."},
    {"Peak Follower", ModuleCategory::kDelaysAndHold, ModuleSide::kAudio,
     "Follows the level of a signal: its output rises towards the peaks at the \"Attack\" rate and "
     "falls back at the \"Decay\" rate (about 1 ms per volt). An envelope follower, to let one "
     "sound control another."},
    {"Monostable", ModuleCategory::kDelaysAndHold, ModuleSide::kAudio,
     "Turns a rising edge into a 5 V pulse of fixed length (\"Pulse Length\", 10 V for one "
     "second), ignoring further edges until it is over. Stretches short triggers into gates."},
};

}  // namespace md
