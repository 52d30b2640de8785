// A unit with a plug of each kind stored per patch (flag 0x8000), registered once as "Test
// Patch Plugs", for the tests of patch parameters with a running engine.
#pragma once

#include <memory>

#include "engine/ug_base.h"
#include "tests/engine/engine_test_types.h"

namespace md::test {

inline constexpr const char* kTestPatchPlugs = "Test Patch Plugs";

class PatchPlugs : public ug_base {
public:
    enum { out_level, out_choice, out_name, in_gain };
    float level = 0.0f;
    int16_t choice = 0;
    float gain = 0.0f;

    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<PatchPlugs>();
    }
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(&level, DR_OUT, PT_FLOAT, "Level", "0", "",
                                             plug_flag::kPatchStored));
        list.push_back(InterfaceObject::Make(&choice, DR_OUT, PT_ENUM, "Choice", "0", "A,B,C",
                                             plug_flag::kPatchStored));
        list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_TEXT, "Name", "", "",
                                             plug_flag::kPatchStored));
        // An input: its value comes through the constant source that feeds it.
        list.push_back(InterfaceObject::Make(&gain, DR_IN, PT_FLOAT, "Gain", "1", "",
                                             plug_flag::kPatchStored));
    }
    void Open() override {
        ug_base::Open();
        SetProcess(&ug_base::SleepProcess);
    }
};

inline void RegisterPatchTestTypes() {
    RegisterEngineTestTypes();
    if (Registry().FindModule(kTestPatchPlugs) == nullptr) {
        RegisterTestType<PatchPlugs>(kTestPatchPlugs, 0);
    }
}

}  // namespace md::test
