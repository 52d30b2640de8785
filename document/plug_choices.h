// A module that builds the choice lists of some of its plugs from its own data (a SoundFont
// module lists the banks and presets of its file): the plugs ask it before their descriptor.
#pragma once

#include <optional>
#include <string>

namespace md {

class CPlug2;

class PlugChoiceSource {
public:
    virtual ~PlugChoiceSource() = default;
    // The choice list (meta text) of `plug`; nullopt for the descriptor's. GUI thread.
    virtual std::optional<std::string> PlugChoices(const CPlug2& plug) const = 0;
};

}  // namespace md
