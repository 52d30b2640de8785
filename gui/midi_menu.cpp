/*
 * Builds and carries out the MIDI entries of a parameter's context menu. AddMidiMenuItems appends
 * a learn item marked while learning is under way, a forget item, and, when a controller is set, a
 * line naming it through MidiControllerText. RunMidiMenuCommand turns the two command ids back
 * into the parameter's learn and forget calls.
 */
#include "gui/midi_menu.h"

#include "document/it_enum_list.h"
#include "document/midi_lists.h"
#include "engine/automation.h"
#include "parameters/generic_parameter.h"

namespace md {

std::string MidiControllerText(const generic_parameter& p) {
    const int controller = p.GetMidiController();
    // A negative controller means none is assigned, and the empty text that results is what
    // AddMidiMenuItems tests.
    if (controller < 0) return {};
    std::string text = it_enum_list(kMidiControllerList).ValueToText(controller);
    // A controller the list has no name for is shown as its bare number.
    if (text.empty()) text = std::to_string(controller);
    // For the NRPN and RPN MSB controllers the parameter's NRPN number is appended, so two
    // parameters on the same controller can be told apart.
    if (controller == midi_cc::kNrpnMsb || controller == midi_cc::kRpnMsb) {
        text += " " + std::to_string(p.GetMidiNrpn());
    }
    return text;
}

void AddMidiMenuItems(const generic_parameter& p, std::vector<platform::MenuItem>& items) {
    if (!p.CanLearnMidi()) return;
    const std::string current = MidiControllerText(p);
    items.push_back({"MIDI Learn", kMidiLearnCommand, p.IsLearningMidi()});
    // The fourth field of this item is false when no controller is set.
    items.push_back({"Forget MIDI Controller", kForgetMidiControllerCommand, false,
                     !current.empty()});
    // This line has command id 0, which RunMidiMenuCommand does not handle.
    if (!current.empty()) items.push_back({"MIDI Controller: " + current, 0, false, false});
}

bool RunMidiMenuCommand(generic_parameter& p, int command) {
    if (command == kMidiLearnCommand) {
        p.StartMidiLearn();
        return true;
    }
    if (command == kForgetMidiControllerCommand) {
        // Setting -1 is the same "none" that MidiControllerText reads as a negative controller.
        p.SetMidiController(-1);
        return true;
    }
    return false;
}

}  // namespace md
