// The shared machinery of the small arithmetic modules.
//
// ug_math_base: two inputs and one output (plugs 0, 1 in; 2 out) on the standard pattern. The
// output streams when either input does; the loop is chosen once per state change among
// three (both stream; only the first; only the second), so a static operand is read once per
// call. With both inputs static the value is computed once, written for one sub-block, and
// the module sleeps.
//
// ug_generic_1_1: one input, one output (plug 0 in, plug 1 out), the same pattern with one
// streaming loop.
//
// A module supplies only its plug table and its sample function, through MathKernels<Derived>
// (float Op(float, float), static or a const member) or UnaryKernels<Derived> (static
// float Op(float)); the
// templates turn the function into loops the compiler inlines and vectorises.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <cstdint>

#include "engine/ug_base.h"

namespace md {

class ug_math_base : public ug_base {
public:
    enum { pn_input_1, pn_input_2, pn_output };

    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

protected:
    // Installs the loop for the inputs' states (at least one streams).
    virtual void ChooseLoop(bool first_streams, bool second_streams) = 0;
    // The output for two constant operands.
    virtual float Constant(float a, float b) const = 0;
    // Called before each choice of loop: a module takes its settings' present values here.
    virtual void ReadSettings() {}

    void ProcessConstant(int offset, int count);

    float* input_1_ = nullptr;
    float* input_2_ = nullptr;
    float* output_ = nullptr;

private:
    void Choose(uint32_t time);
    float constant_ = 0.0f;
};

template <class Derived>
class MathKernels : public ug_math_base {
protected:
    void ChooseLoop(bool first_streams, bool second_streams) override {
        if (first_streams && second_streams) {
            SetProcess(&MathKernels::ProcessBoth);
        } else if (first_streams) {
            SetProcess(&MathKernels::ProcessFirst);
        } else {
            SetProcess(&MathKernels::ProcessSecond);
        }
    }
    float Constant(float a, float b) const override { return self().Op(a, b); }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }

    void ProcessBoth(int offset, int count) {
        const Derived& d = self();
        const float* a = input_1_ + offset;
        const float* b = input_2_ + offset;
        float* out = output_ + offset;
        for (int i = 0; i < count; ++i) out[i] = d.Op(a[i], b[i]);
    }
    void ProcessFirst(int offset, int count) {
        const Derived& d = self();
        const float* a = input_1_ + offset;
        const float b = input_2_[offset];
        float* out = output_ + offset;
        for (int i = 0; i < count; ++i) out[i] = d.Op(a[i], b);
    }
    void ProcessSecond(int offset, int count) {
        const Derived& d = self();
        const float a = input_1_[offset];
        const float* b = input_2_ + offset;
        float* out = output_ + offset;
        for (int i = 0; i < count; ++i) out[i] = d.Op(a, b[i]);
    }
};

class ug_generic_1_1 : public ug_base {
public:
    enum { pn_input, pn_output };

    // The plug table the one-in-one-out modules share: "Signal in", "Signal Out".
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

protected:
    // Installs the streaming loop and sends the output state; by default the output streams
    // while the input does and is static otherwise.
    virtual void Choose(uint32_t time);
    virtual void ChooseStreamLoop() = 0;
    virtual float Constant(float x) const = 0;

    void ProcessConstant(int offset, int count);

    float* input_ = nullptr;
    float* output_ = nullptr;
    float constant_ = 0.0f;
};

template <class Derived>
class UnaryKernels : public ug_generic_1_1 {
protected:
    void ChooseStreamLoop() override { SetProcess(&UnaryKernels::ProcessStream); }
    float Constant(float x) const override { return Derived::Op(x); }

private:
    void ProcessStream(int offset, int count) {
        const float* in = input_ + offset;
        float* out = output_ + offset;
        for (int i = 0; i < count; ++i) out[i] = Derived::Op(in[i]);
    }
};

}  // namespace md
