// Constant sources.
//
// "Fixed Values" (ug_fixed_values): each "Spare Value" output holds its preset voltage (its
// plug value, written into the buffer when the graph is built or the panel changes it). The
// module never processes; its outputs are announced as static.
// "FloatToVolts" (ug_float_to_volts): "Float In" in volts becomes "Volts Out" = value x 0.1
// through a stepped output, by Smoothing: None jumps, Fast ramps over 4 samples, Smooth over
// sample rate / 32 samples.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ramped_output.h"
#include "engine/ug_base.h"

namespace md {

class ug_fixed_values : public ug_base {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
};

class ug_float_to_volts : public ug_base {
public:
    enum { pn_smoothing, pn_float_in, pn_volts_out };
    enum { kSmoothingNone, kSmoothingFast, kSmoothingSmooth };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

private:
    int RampLength() const;
    void Process(int offset, int count);

    RampedOutput out_{RampedOutput::kLinear, 4};
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kConstantDescriptions[] = {
    {"Fixed Values", ModuleCategory::kRouting, ModuleSide::kAudio,
     "A set of constant voltages: each \"Spare Value\" output holds the value you give it, and "
     "connecting one adds another. Fixed settings kept in one place, in view."},
    {"FloatToVolts", ModuleCategory::kRouting, ModuleSide::kAudio,
     "Turns a number (a panel value or a patch parameter) into a voltage, the number in volts, "
     "with optional smoothing so that a jump does not click."},
};

}  // namespace md
