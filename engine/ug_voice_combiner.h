// "Voice Combiner" (ug_voice_combiner): an audio adder placed in a patch to end a polyphonic
// section. Polyphony marking stops at it (flag 0x40): every voice keeps its own copies of
// the modules that feed it, it sums them, and what lies after it is shared by all voices.
//
// Plugs and behaviour are those of the engine's "Float Adder" (ug_adder).
#pragma once

#include <memory>

#include "document/module_info.h"
#include "engine/ug_adder.h"

namespace md {

class ug_voice_combiner : public ug_adder {
public:
    ug_voice_combiner();

    std::unique_ptr<ug_base> CreateInstance() const override;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kVoiceCombinerDescriptions[] = {
    {"Voice Combiner", ModuleCategory::kStructure, ModuleSide::kAudio,
     "Ends the polyphonic part of a container: every voice keeps its own copies of the modules "
     "before it, and they are summed here, so that what follows (an effect, say) runs once for all "
     "voices."},
};

}  // namespace md
