// The arithmetic modules, in sample units (1.0 = 10 V), each the product of the voltages it
// names:
//   "Multiply" (ug_math_mult)  Input 1 x Input 2 x 10 (5 V x 2 V = 10 V)
//   "Divide" (ug_math_div)     Input 1 / Input 2 x 0.1 (a zero divisor follows IEEE rules)
//   "Subtract" (ug_math_sub)   Input 1 - Input 2
//   "Quantiser" (ug_quantiser) Signal In rounded to the nearest multiple of Step Size
//   "Ceil", "Floor" (ug_math_ceil, ug_math_floor)  to whole volts, with a small tolerance
//   "Rectifier" (ug_rectifier) |x|;  "Inverter" (ug_inverter) -x
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>

#include "document/module_info.h"
#include "modules/math_base.h"

namespace md {

class ug_math_mult : public MathKernels<ug_math_mult> {
public:
    static float Op(float a, float b) { return a * b * 10.0f; }
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
};

class ug_math_div : public MathKernels<ug_math_div> {
public:
    static float Op(float a, float b) { return a / b * 0.1f; }
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
};

class ug_math_sub : public MathKernels<ug_math_sub> {
public:
    static float Op(float a, float b) { return a - b; }
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
};

class ug_quantiser : public MathKernels<ug_quantiser> {
public:
    // s x floor((x + s/2) / s) with s at least 1e-9. In double: a fine step over a large
    // signal would overflow the quotient in float.
    static float Op(float x, float step) {
        const double s = std::max(static_cast<double>(step), 1e-9);
        return static_cast<float>(s * std::floor((x + s * 0.5) / s));
    }
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
};

// Whole volts: the tolerance keeps a value a rounding error past a whole volt on it.
class ug_math_ceil : public UnaryKernels<ug_math_ceil> {
public:
    static float Op(float x) { return 0.1f * std::ceil(10.0f * x - 6e-7f); }
    std::unique_ptr<ug_base> CreateInstance() const override;
};

class ug_math_floor : public UnaryKernels<ug_math_floor> {
public:
    static float Op(float x) { return 0.1f * std::floor(10.0f * x + 6e-7f); }
    std::unique_ptr<ug_base> CreateInstance() const override;
};

class ug_rectifier : public UnaryKernels<ug_rectifier> {
public:
    static float Op(float x) { return std::fabs(x); }
    std::unique_ptr<ug_base> CreateInstance() const override;
};

class ug_inverter : public UnaryKernels<ug_inverter> {
public:
    static float Op(float x) { return -x; }
    std::unique_ptr<ug_base> CreateInstance() const override;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kArithmeticDescriptions[] = {
    {"Multiply", ModuleCategory::kArithmetic, ModuleSide::kAudio,
     "Multiplies two voltages as numbers of volts: 5 V times 2 V gives 10 V. For scaling one "
     "control signal by another."},
    {"Divide", ModuleCategory::kArithmetic, ModuleSide::kAudio,
     "Divides \"Input 1\" by \"Input 2\", in volts: 10 V divided by 2 V gives 5 V. Keep the "
     "divisor away from 0 V, where the result is infinite."},
    {"Subtract", ModuleCategory::kArithmetic, ModuleSide::kAudio,
     "Subtracts \"Input 2\" from \"Input 1\": 5 V minus 2 V gives 3 V."},
    {"Quantiser", ModuleCategory::kArithmetic, ModuleSide::kAudio,
     "Rounds a voltage to the nearest multiple of \"Step Size\": with a step of 1/12 V a pitch "
     "voltage snaps to semitones, with 1 V to octaves."},
    {"Ceil", ModuleCategory::kArithmetic, ModuleSide::kAudio,
     "Rounds a voltage up to the next whole volt (a value a hair above a whole volt stays on it)."},
    {"Floor", ModuleCategory::kArithmetic, ModuleSide::kAudio,
     "Rounds a voltage down to the whole volt below it (a value a hair below a whole volt stays on "
     "it)."},
    {"Rectifier", ModuleCategory::kArithmetic, ModuleSide::kAudio,
     "A full-wave rectifier: negative voltages turn positive, so the output is the size of the "
     "input whatever its sign. Doubles the pitch of a sine, or turns a bipolar control into a "
     "positive one."},
    {"Inverter", ModuleCategory::kArithmetic, ModuleSide::kAudio,
     "Turns a signal upside down: +3 V becomes -3 V."},
};

}  // namespace md
