// "Clipper" (ug_clipper): Signal In limited to [Lo Limit, Hi Limit] (a signal above Hi Limit
// gives Hi Limit, else below Lo Limit gives Lo Limit).
// "Comparator" (ug_comparator): Hi Out Val when Input A > Input B, else Lo Out Val (volts
// parameters; no hysteresis).
//
// Both follow the standard pattern: the loop is picked once per state change for the set
// of streaming inputs, static inputs are read once per call, and all-static inputs give a
// constant and sleep.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ug_base.h"
#include "modules/math_base.h"

namespace md {

class ug_clipper : public ug_base {
public:
    enum { pn_signal_in, pn_hi_limit, pn_lo_limit, pn_signal_out };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    static float Clip(float x, float hi, float lo) { return x > hi ? hi : (x < lo ? lo : x); }

private:
    void Choose(uint32_t time);
    void ProcessConstant(int offset, int count);
    template <bool kSignal, bool kHi, bool kLo>
    void Process(int offset, int count);

    float* signal_ = nullptr;
    float* hi_ = nullptr;
    float* lo_ = nullptr;
    float* output_ = nullptr;
    float constant_ = 0.0f;
};

class ug_comparator : public MathKernels<ug_comparator> {
public:
    enum { pn_input_a, pn_input_b, pn_output, pn_hi_out, pn_lo_out };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;

    float Op(float a, float b) const { return a > b ? hi_value_ : lo_value_; }

protected:
    void ReadSettings() override;

private:
    double* hi_out_ = nullptr;  // volts
    double* lo_out_ = nullptr;
    float hi_value_ = 0.5f;  // sample units
    float lo_value_ = -0.5f;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kClipperDescriptions[] = {
    {"Clipper", ModuleCategory::kArithmetic, ModuleSide::kAudio,
     "Keeps a signal between \"Lo Limit\" and \"Hi Limit\": anything beyond comes out at the "
     "limit. Hard-clipping distortion, or a guard on a control voltage."},
    {"Comparator", ModuleCategory::kArithmetic, ModuleSide::kAudio,
     "Compares two voltages: the output is \"Hi Out Val\" volts while \"Input A\" is above \"Input "
     "B\", else \"Lo Out Val\". Turns a wave or an envelope into a gate."},
};

}  // namespace md
