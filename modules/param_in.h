// The DSP side of the patch-memory modules ("PatchMemFloatIn", "PatchMemListIn2"): one output
// that the module's patch parameter drives. The value arrives as patch-parameter messages and
// is set on the output by event, so the unit itself never runs.
#pragma once

#include <memory>

#include "document/module_info.h"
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

// What the module reference says of the types made here.
inline constexpr ModuleDescription kPatchMemoryDescriptions[] = {
    {"PatchMemFloatIn", ModuleCategory::kPatchMemory, ModuleSide::kAudio,
     "A number kept in each of the 128 patches: \"Value Out\" gives it to the modules, and its "
     "panel-side plugs show and change it through images and other panel objects. The host sees it "
     "as a parameter."},
    {"PatchMemListIn2", ModuleCategory::kPatchMemory, ModuleSide::kAudio,
     "A list choice kept in each of the 128 patches, sent from \"List Out\" to the list plug it "
     "drives. The host sees it as a parameter."},
    {"Patch Mem - Text in", ModuleCategory::kPatchMemory, ModuleSide::kAudio,
     "A text kept in each of the 128 patches, sent from \"Text Out\" (a file name for a player, "
     "say); \"File Dialog\" lets the user choose a file on the panel."},
};

}  // namespace md
