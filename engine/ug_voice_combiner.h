// "Voice Combiner" (ug_voice_combiner): an audio adder placed in a patch to end a polyphonic
// section. Polyphony marking stops at it (flag 0x40): every voice keeps its own copies of
// the modules that feed it, it sums them, and what lies after it is shared by all voices.
//
// Plugs and behaviour are those of the engine's "Float Adder" (ug_adder).
#pragma once

#include <memory>

#include "engine/ug_adder.h"

namespace md {

class ug_voice_combiner : public ug_adder {
public:
    ug_voice_combiner();

    std::unique_ptr<ug_base> CreateInstance() const override;
};

}  // namespace md
