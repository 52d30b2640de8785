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

}  // namespace md
