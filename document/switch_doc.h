// The document side of the routing switches ("Switch (1->Many)", "Switch (Many->1)"): their
// "Choice" list ("{AUTO}") is made of the switch's own connected spare plugs, so that a
// "List Entry" or "Voltage To List" driving it offers one entry per output (or input), by the
// plug's name.
//
// Threads: the user-interface thread, as every document object.
#pragma once

#include <optional>
#include <string>

#include "document/module.h"
#include "document/plug_choices.h"

namespace md {

class CSwitch : public CUG, public PlugChoiceSource {
    MD_SERIAL_CLASS()

public:
    // For the "{AUTO}" list plug: "NAME,NAME,..." of the connected spare plugs in order (entry
    // k chooses the k-th); a name that appears more than once gets its position ("Signal in
    // 3"). Other plugs: their descriptor's list.
    std::optional<std::string> PlugChoices(const CPlug2& plug) const override;
};

}  // namespace md
