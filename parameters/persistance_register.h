// PersistanceRegister: the process-wide table from a patch-parameter type id to the factory
// of that kind. Archive records and chunks name the GUI-side kinds (0 list, 1 text, 5 float),
// "init" messages the DSP-side kinds (20 text, 21 list, 22 float).
//
// The table is constant; any thread may create from it (the DSP kinds only while the graph is
// set up: creating allocates).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace md {

class PatchParameter_base;
class dsp_patch_parameter_base;

class PersistanceRegister {
public:
    struct Entry {
        int32_t type_id;
        std::unique_ptr<PatchParameter_base> (*create_gui)();       // null for DSP kinds
        std::unique_ptr<dsp_patch_parameter_base> (*create_dsp)();  // null for GUI kinds
    };

    // The six entries, GUI kinds first.
    static std::span<const Entry> Entries();

    // Null when `type_id` names no kind of that side.
    static std::unique_ptr<PatchParameter_base> CreatePatchParameter(int32_t type_id);
    static std::unique_ptr<dsp_patch_parameter_base> CreateDspParameter(int32_t type_id);
};

}  // namespace md
