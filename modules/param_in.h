// The DSP side of the patch-memory modules ("PatchMemFloatIn", "PatchMemListIn2"): one output
// that the module's patch parameter drives. The value arrives as patch-parameter messages and
// is set on the output by event, so the unit itself never runs.
#pragma once

#include <memory>

#include "engine/ug_base.h"

namespace md {

class ug_param_float_in2 : public ug_base {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

private:
    float value_ = 0.0f;
};

class ug_param_enum_in2 : public ug_base {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

private:
    int16_t value_ = 0;
};

// "Patch Mem - Text in": a text kept per patch, on "Text Out".
class ug_param_text_in : public ug_base {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
};

}  // namespace md
