// The MIDI items of a control's context menu: learn the next controller, forget the one set,
// and a line naming it.
//
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

namespace md {

class generic_parameter;

inline constexpr int kMidiLearnCommand = 34970;
inline constexpr int kForgetMidiControllerCommand = 34971;

// The controller a parameter answers to, as the menu names it ("7 - Volume", "98/99 - NRPN
// 300"); empty when it has none.
std::string MidiControllerText(const generic_parameter& p);

// Appends the items for a parameter that can learn; nothing for one that can't.
void AddMidiMenuItems(const generic_parameter& p, std::vector<platform::MenuItem>& items);
// Carries out one of those commands; false for any other command.
bool RunMidiMenuCommand(generic_parameter& p, int command);

}  // namespace md
