// MIDI automation as the engine sees it: what a control tells the automation routing about
// itself, the controller-value event the automator posts to controls, and the two objects a
// container links to once a "MIDI Automator" is built in it (the output that sends controller
// messages, and the patch memory that takes controller values).
//
// The engine knows these through the interfaces below only; the units and the patch memory
// that implement them live above it.
#pragma once

#include <cstdint>

#include "engine/message_stream.h"

namespace md {

// A new value for a control (UEvent::type): a = where it came from (the control's own
// numbering: MIDI, host, panel, patch change), value = the normalised value (0..1) as float
// bits when it came from MIDI or the host.
inline constexpr int32_t kControllerValueEvent = 15;

// GUI to DSP, to a container's unit: int32 program. Sent after the values of a program change;
// the automator of the programs the container is the scope of hears of it as a program-change
// event.
inline constexpr int32_t kProgramChangeMessage = msg_id("prog");

// Controller numbers with a meaning of their own to the automation.
namespace midi_cc {
inline constexpr int kDataEntry = 6;
inline constexpr int kNrpnLsb = 98;
inline constexpr int kNrpnMsb = 99;
inline constexpr int kRpnLsb = 100;
inline constexpr int kRpnMsb = 101;
// The list of controls a controller's messages reach: NRPN and RPN controls listen to data
// entry.
inline constexpr int ListOf(int controller) {
    return controller == kNrpnMsb || controller == kRpnMsb ? kDataEntry : controller;
}
}  // namespace midi_cc

// What a control takes part in: its controller (-1 none; 99 an NRPN control, 101 an RPN
// control, numbered by `nrpn`) and its present value, normalised.
struct AutomationBinding {
    int16_t controller = -1;
    int16_t nrpn = 0;
    float normalised = 0.0f;
    bool learnable = false;  // may be given a controller while the engine runs
};

// The sending side of a container's automation ("MIDI Automator Output"). Audio thread.
class automation_output {
public:
    virtual ~automation_output() = default;
    // Sends controller `controller` (for 99 / 101 first the (N)RPN `number`, then data
    // entry) with the value `normalised` at `time`, as the MIDI messages of a 14-bit
    // controller.
    virtual void SendController(int32_t controller, int32_t number, float normalised,
                                uint32_t time) = 0;
    // True when values are sent on a patch change too ("Send All On Patch Change").
    virtual bool SendsOnPatchChange() const = 0;
};

// The patch memory of a program scope, as the automator dispatches to it. Audio thread.
class controller_receiver {
public:
    virtual ~controller_receiver() = default;
    // Controller id (see the patch memory's ids) with a normalised value at `time`.
    virtual void OnController(int32_t id, uint32_t time, float normalised) = 0;
};

}  // namespace md
