// The logic gates: "AND Gate", "NAND Gate", "OR Gate", "NOR Gate", "XOR Gate" (any number of
// "Input" plugs; XOR is high for an odd number of high inputs) and "NOT Gate" (one input).
// Levels and hysteresis as in logic_base.h; each output change is a static value sent at its
// exact sample.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <memory>

#include "document/module_info.h"
#include "modules/logic_base.h"
#include "modules/math_base.h"

namespace md {

class ug_logic_AND : public ug_logic_gate {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;

protected:
    bool Result(int high, int inputs) const override { return inputs > 0 && high == inputs; }
};

class ug_logic_NAND : public ug_logic_gate {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;

protected:
    bool Result(int high, int inputs) const override { return !(inputs > 0 && high == inputs); }
};

class ug_logic_OR : public ug_logic_gate {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;

protected:
    bool Result(int high, int) const override { return high > 0; }
};

class ug_logic_NOR : public ug_logic_gate {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;

protected:
    bool Result(int high, int) const override { return high == 0; }
};

class ug_logic_XOR : public ug_logic_gate {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;

protected:
    bool Result(int high, int) const override { return (high & 1) != 0; }
};

// "NOT Gate": 5 V while the input is low, 0 while it is high.
class ug_logic_not : public ug_generic_1_1 {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;
    void Open() override;

protected:
    void Choose(uint32_t time) override;
    void ChooseStreamLoop() override;
    float Constant(float) const override { return constant_; }

private:
    void ProcessStream(int offset, int count);
    void Set(uint32_t time, bool high, bool force);

    bool high_ = false;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kLogicGateDescriptions[] = {
    {"AND Gate", ModuleCategory::kLogic, ModuleSide::kAudio,
     "Logic AND: 5 V while every input is high (above 3.33 V), else 0 V. Connecting an input adds "
     "another."},
    {"NAND Gate", ModuleCategory::kLogic, ModuleSide::kAudio,
     "Logic NAND: 0 V while every input is high (above 3.33 V), else 5 V. Connecting an input adds "
     "another."},
    {"OR Gate", ModuleCategory::kLogic, ModuleSide::kAudio,
     "Logic OR: 5 V while any input is high (above 3.33 V), else 0 V. Connecting an input adds "
     "another."},
    {"NOR Gate", ModuleCategory::kLogic, ModuleSide::kAudio,
     "Logic NOR: 5 V while no input is high (above 3.33 V), else 0 V. Connecting an input adds "
     "another."},
    {"XOR Gate", ModuleCategory::kLogic, ModuleSide::kAudio,
     "Logic exclusive OR: 5 V while an odd number of inputs are high (above 3.33 V), else 0 V. "
     "Connecting an input adds another."},
    {"NOT Gate", ModuleCategory::kLogic, ModuleSide::kAudio,
     "Logic inverter: 5 V while the input is low, 0 V while it is high (above 3.33 V)."},
};

}  // namespace md
