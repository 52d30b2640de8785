/*
 * Turns incoming MIDI control changes into control events and patch-memory updates, and turns
 * control changes back into MIDI control changes. ug_midi_automator keeps 14-bit registers for
 * controllers 0-31 and the last RPN or NRPN selection, works each message out as a 0..1 value, and
 * hands it to the controls in the container's list for that controller and to the program scope's
 * patch controllers. ug_midi_automator_out is configured by the automator in Open. It turns a
 * control's binding and normalised value back into MSB/LSB messages. A send-all pass through it
 * runs at start and on program change when the setting is on.
 */
#include "modules/midi_automator.h"

#include <algorithm>
#include <cmath>

#include "document/midi_lists.h"
#include "engine/ug_container.h"
#include "modules/control.h"

namespace md {

namespace {

// Multiplying by this maps a register onto 0..1: 16256 * kOneStep is about 1.0, and 8192 *
// kOneStep is about 0.504.
constexpr float kOneStep = 6.151575e-05f;  // 1 / kFullScale

// Patch-memory controller ids: the kind in the high byte, the number below.
constexpr int32_t kControllerId = 0x02000000;
// Data entry under a selected RPN or NRPN gets these ids plus the 14-bit number, so patch memory
// tells data entry for different (N)RPN numbers apart.
constexpr int32_t kRpnId = 0x03000000;
constexpr int32_t kNrpnId = 0x04000000;

// A 14-bit register with one of its 7-bit halves replaced by `d`; an unset register counts
// as 0.
uint16_t WithHalf(uint16_t reg, uint16_t d, bool high) {
    // `d` must already be 0..127. Example: unset, high half 5 gives 640; low half 3 then gives
    // (640 & 0x3F80) | 3 = 643.
    const uint16_t r = reg == ug_midi_automator::kNotSet ? 0 : reg;
    return static_cast<uint16_t>(high ? (r & 0x7F) | (d << 7) : (r & 0x3F80) | d);
}

}  // namespace

// ---- automator ---------------------------------------------------------------------------

ug_midi_automator::ug_midi_automator() {
    // The MIDI input is handled before the controls it sends events to are processed.
    flags |= ug_flag::kScheduleEarly;  // ahead of everything it drives
}

std::unique_ptr<ug_base> ug_midi_automator::CreateInstance() const {
    return std::make_unique<ug_midi_automator>();
}

void ug_midi_automator::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(ChannelPlug("MIDI Channel selection"));
    list.push_back(MidiInPlug("Use this to automate the controls from a MIDI sequence"));
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI, "MIDI Out", "", "", 0, "Sends MIDI controller messages when control is changed"));
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI, "Hidden Output", "0", "", kHidden, "Allows routing setup to position this ug correctly in sortorder"));
    // This flag decides whether Open and program changes schedule SendAll, and the output reports
    // it through SendsOnPatchChange.
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_BOOL, "Send All On Patch Change", "0", "", 0, "Sends all MIDI Controllers when patch changes, usefull when using MD as a front-end for imbedded VSTs", &send_all_));
    // clang-format on
}

void ug_midi_automator::Open() {
    ug_midi_device::Open();
    if (auto* out = dynamic_cast<ug_midi_automator_out*>(parent ? parent->automation_out
                                                                : nullptr)) {
        // The output takes the receive channel; a channel of -1 becomes channel 0 there.
        out->Configure(channel(), send_all_ != 0);
    }
    // Registers and the (N)RPN selection start empty each time the engine opens, so a fresh LSB or
    // data entry sees no stale state.
    registers_.fill(0);
    nrpn_ = rpn_ = kNotSet;
    if (send_all_) RunAt(position, &ug_midi_automator::SendAll);
}

void ug_midi_automator::HandleEvent(UEvent* e) {
    if (e->type == UET_PROG_CHANGE) {
        // Program changes stop here and do not reach the base HandleEvent.
        if (send_all_) RunAt(e->time, &ug_midi_automator::SendAll);
        return;
    }
    ug_midi_device::HandleEvent(e);
}

int32_t ug_midi_automator::PatchControllerId(int c) const {
    // Only data entry (6) depends on the selection. LSB 38 also arrives here as 6, because
    // OnMidiData subtracts 32 first.
    if (c != midi_cc::kDataEntry) return kControllerId + c;
    if (rpn_ != kNotSet) return kRpnId + rpn_;
    if (nrpn_ != kNotSet) return kNrpnId + nrpn_;
    return kControllerId + midi_cc::kDataEntry;
}

void ug_midi_automator::OnMidiData(uint32_t time, uint32_t message) {
    // Only control changes matter here; the channel filter on "MIDI In" has already passed or
    // dropped the message.
    if ((message & 0xF0) != 0xB0) return;
    // Not const: LSBs 32-63 are folded onto their MSB number below, and the lists, learning and
    // patch ids all use the folded number.
    int c = static_cast<int>((message >> 8) & 0x7F);
    const auto d = static_cast<uint16_t>((message >> 16) & 0x7F);

    // Selection of the number data entry goes to.
    switch (c) {
        case midi_cc::kNrpnLsb:
        case midi_cc::kNrpnMsb:
            nrpn_ = WithHalf(nrpn_, d, c == midi_cc::kNrpnMsb);
            rpn_ = kNotSet;
            // Selection messages end here, so controllers 98-101 are never learnt and are never
            // sent to controls or patch memory.
            return;
        case midi_cc::kRpnLsb:
        case midi_cc::kRpnMsb:
            rpn_ = WithHalf(rpn_, d, c == midi_cc::kRpnMsb);
            nrpn_ = kNotSet;
            return;
        default:
            break;
    }

    // Controllers 0-31 and their LSBs 32-63 share a register; the others are 7 bits wide.
    int32_t value = d * 128;
    if (c < 64) {
        const bool msb = c < 32;
        if (!msb) c -= 32;
        // Example: CC7 = 100 then CC39 = 20 gives register 100 * 128 + 20 = 12820, which is about
        // 0.789.
        registers_[c] = WithHalf(registers_[c], d, msb);
        value = registers_[c];
    }
    // MSB 127 with a nonzero LSB goes past full scale (127 * 128 + 127 = 16383); the clamp keeps
    // it at 1.0.
    const float normalised = static_cast<float>(std::min(value, kFullScale)) * kOneStep;

    // Any controller message that gets this far completes a pending learn, and that happens before
    // the value is sent to the controls.
    if (parent != nullptr && parent->learning_control != nullptr) Learn(c);
    if (parent != nullptr) {
        for (ug_base* control : parent->controller_lists[static_cast<size_t>(c)]) {
            const AutomationBinding b = control->Automation();
            // Controls bound to an NRPN sit in the list for the data-entry controller but only
            // take it while their number is the one selected.
            if (b.controller == midi_cc::kNrpnMsb && b.nrpn != nrpn_) continue;
            // RPN bindings keep their number in the same `nrpn` field and compare it with rpn_.
            if (b.controller == midi_cc::kRpnMsb && b.nrpn != rpn_) continue;
            UEvent e(time, kControllerValueEvent, ug_control::kFromMidi);
            e.SetFloatValue(normalised);
            // Each control gets its own event, timed at the message and marked as coming from
            // MIDI.
            control->AddEvent(std::move(e), true);
        }
    }
    if (program_scope != nullptr && program_scope->patch_controllers != nullptr) {
        program_scope->patch_controllers->OnController(PatchControllerId(c), time, normalised);
    }
}

void ug_midi_automator::Learn(int c) {
    auto* control = dynamic_cast<ug_control*>(parent->learning_control);
    // The pending learn is cleared before the type check, so one message ends it even when the
    // waiting object is not a ug_control.
    parent->learning_control = nullptr;
    if (control == nullptr) return;
    // Data entry belongs to the (N)RPN selected last: the control becomes an RPN or NRPN
    // control of that number.
    if (c == midi_cc::kDataEntry && rpn_ != kNotSet) {
        control->LearnController(midi_cc::kRpnMsb, static_cast<int16_t>(rpn_));
    } else if (c == midi_cc::kDataEntry && nrpn_ != kNotSet) {
        control->LearnController(midi_cc::kNrpnMsb, static_cast<int16_t>(nrpn_));
    } else {
        // A plain controller keeps the control's existing (N)RPN number.
        control->LearnController(static_cast<int16_t>(c), control->nrpn());
    }
}

void ug_midi_automator::SendAll() {
    // There is nowhere to send to without an automation output.
    if (parent == nullptr || parent->automation_out == nullptr) return;
    for (const auto& list : parent->controller_lists) {
        for (const ug_base* control : list) {
            const AutomationBinding b = control->Automation();
            // Each send is stamped with the automator's present position; SendController drops any
            // send it cannot make.
            parent->automation_out->SendController(b.controller, b.nrpn, b.normalised, position);
        }
    }
}

// ---- output ------------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_midi_automator_out::CreateInstance() const {
    return std::make_unique<ug_midi_automator_out>();
}

void ug_midi_automator_out::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&channel_, DR_IN, PT_ENUM, "Channel", "0", std::string(kMidiChannelList), kAudioDefault | kOption, "MIDI Channel selection"));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_MIDI, "Hidden Input", "0"));
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI, "MIDI Out"));
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI, "Hidden Output", "0", "", kHidden));
    // clang-format on
}

void ug_midi_automator_out::Open() {
    ug_base::Open();
    // The output has no per-sample work; it sends only when SendController is called.
    SetProcess(&ug_base::SleepProcess);
    // Until the first send, the ordering check against last_send_ is skipped.
    sent_ = false;
}

void ug_midi_automator_out::Configure(int channel, bool send_on_patch_change) {
    // -1 ("all") and anything out of range become a valid channel: -1 becomes 0, and 20 becomes
    // 15.
    channel_ = static_cast<int16_t>(std::clamp(channel, 0, 15));
    send_on_patch_change_ = send_on_patch_change;
}

void ug_midi_automator_out::Send(uint32_t time, int controller, int value) const {
    // Only the low 7 bits of `value` are sent. Callers can therefore pass the whole 14-bit value
    // for an LSB: 12820 sends 20.
    const auto message = static_cast<uint32_t>(0xB0 | (channel_ & 0x0F)) |
                         (static_cast<uint32_t>(controller & 0x7F) << 8) |
                         (static_cast<uint32_t>(value & 0x7F) << 16);
    plug(pn_midi_out)->SendMidi(time, message);
}

void ug_midi_automator_out::SendController(int32_t controller, int32_t number, float normalised,
                                           uint32_t time) {
    // Controllers beyond 7 bits and NaN values are dropped.
    if (controller < 0 || controller > 127 || std::isnan(normalised)) return;
    if (plug(pn_midi_out)->connections.empty() || !IsOpen()) return;
    // A send is dropped if Ahead puts its time behind the last send or behind the unit's position.
    if ((sent_ && Ahead(time, last_send_) < 0) || Ahead(time, position) < 0) return;
    sent_ = true;
    last_send_ = time;

    if (controller == midi_cc::kNrpnMsb || controller == midi_cc::kRpnMsb) {
        // The number goes out as two 7-bit halves, MSB on 99/101 and LSB on 98/100. Example: 300
        // sends 2, then 44.
        Send(time, controller, number >> 7);
        Send(time, controller - 1, number);
        // The value then follows as data entry; because 6 < 32 it also gets an LSB on 38.
        controller = midi_cc::kDataEntry;
    }
    const auto v =
        static_cast<int32_t>(std::clamp(normalised, 0.0f, 1.0f) * ug_midi_automator::kFullScale +
                             0.5f);
    Send(time, controller, v / 128);
    if (controller < 32) Send(time, controller + 32, v);
}

}  // namespace md
