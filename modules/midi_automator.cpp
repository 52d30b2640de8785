#include "modules/midi_automator.h"

#include <algorithm>
#include <cmath>

#include "engine/ug_container.h"
#include "modules/control.h"

namespace md {

namespace {

constexpr const char* kChannelList = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
constexpr float kOneStep = 6.151575e-05f;  // 1 / kFullScale

// Patch-memory controller ids: the kind in the high byte, the number below.
constexpr int32_t kControllerId = 0x02000000;
constexpr int32_t kRpnId = 0x03000000;
constexpr int32_t kNrpnId = 0x04000000;

bool Before(uint32_t t, uint32_t reference) {
    return static_cast<int32_t>(t - reference) < 0;
}

}  // namespace

// ---- automator ---------------------------------------------------------------------------

ug_midi_automator::ug_midi_automator() {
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
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_BOOL, "Send All On Patch Change", "0", "", 0, "Sends all MIDI Controllers when patch changes, usefull when using MD as a front-end for imbedded VSTs", &send_all_));
    // clang-format on
}

ug_container* ug_midi_automator::container() const {
    return parent;
}

void ug_midi_automator::Open() {
    ug_midi_device::Open();
    ug_container* c = container();
    if (auto* out = dynamic_cast<ug_midi_automator_out*>(c ? c->automation_out : nullptr)) {
        out->Configure(channel(), send_all_ != 0);
    }
    registers_.fill(0);
    nrpn_ = rpn_ = kNotSet;
    if (send_all_) RunAt(position, &ug_midi_automator::SendAll);
}

void ug_midi_automator::HandleEvent(UEvent* e) {
    if (e->type == UET_PROG_CHANGE) {
        if (send_all_) RunAt(e->time, &ug_midi_automator::SendAll);
        return;
    }
    ug_midi_device::HandleEvent(e);
}

int32_t ug_midi_automator::PatchControllerId(int c) const {
    if (c != midi_cc::kDataEntry) return kControllerId + c;
    if (rpn_ != kNotSet) return kRpnId + rpn_;
    if (nrpn_ != kNotSet) return kNrpnId + nrpn_;
    return kControllerId + midi_cc::kDataEntry;
}

void ug_midi_automator::OnMidiData(uint32_t time, uint32_t message) {
    if ((message & 0xF0) != 0xB0) return;
    int c = static_cast<int>((message >> 8) & 0x7F);
    const auto d = static_cast<uint16_t>((message >> 16) & 0x7F);

    // Selection of the number data entry goes to.
    switch (c) {
        case midi_cc::kNrpnLsb:
            nrpn_ = static_cast<uint16_t>(((nrpn_ == kNotSet ? 0 : nrpn_) & 0x3F80) | d);
            rpn_ = kNotSet;
            return;
        case midi_cc::kNrpnMsb:
            nrpn_ = static_cast<uint16_t>(((nrpn_ == kNotSet ? 0 : nrpn_) & 0x7F) | (d << 7));
            rpn_ = kNotSet;
            return;
        case midi_cc::kRpnLsb:
            rpn_ = static_cast<uint16_t>(((rpn_ == kNotSet ? 0 : rpn_) & 0x3F80) | d);
            nrpn_ = kNotSet;
            return;
        case midi_cc::kRpnMsb:
            rpn_ = static_cast<uint16_t>(((rpn_ == kNotSet ? 0 : rpn_) & 0x7F) | (d << 7));
            nrpn_ = kNotSet;
            return;
        default:
            break;
    }

    int32_t value = 0;
    if (c < 32) {
        registers_[c] = static_cast<uint16_t>((registers_[c] & 0x7F) | (d << 7));
        value = registers_[c];
    } else if (c < 64) {
        c -= 32;
        registers_[c] = static_cast<uint16_t>((registers_[c] & 0x3F80) | d);
        value = registers_[c];
    } else {
        value = d * 128;
    }
    const float normalised = static_cast<float>(std::min(value, kFullScale)) * kOneStep;

    if (ug_container* owner = container()) {
        for (ug_base* control : owner->controller_lists[static_cast<size_t>(c)]) {
            const AutomationBinding b = control->Automation();
            if (b.controller == midi_cc::kNrpnMsb && b.nrpn != nrpn_) continue;
            if (b.controller == midi_cc::kRpnMsb && b.nrpn != rpn_) continue;
            UEvent e(time, kControllerValueEvent, ug_control::kFromMidi);
            e.SetFloatValue(normalised);
            control->AddEvent(std::move(e), true);
        }
    }
    if (program_scope != nullptr && program_scope->patch_controllers != nullptr) {
        program_scope->patch_controllers->OnController(PatchControllerId(c), time, normalised);
    }
}

void ug_midi_automator::SendAll() {
    ug_container* owner = container();
    if (owner == nullptr || owner->automation_out == nullptr) return;
    for (const auto& list : owner->controller_lists) {
        for (const ug_base* control : list) {
            const AutomationBinding b = control->Automation();
            owner->automation_out->SendController(b.controller, b.nrpn, b.normalised, position);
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
    list.push_back(InterfaceObject::Make(&channel_, DR_IN, PT_ENUM, "Channel", "0", kChannelList, kAudioDefault | kOption, "MIDI Channel selection"));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_MIDI, "Hidden Input", "0"));
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI, "MIDI Out"));
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI, "Hidden Output", "0", "", kHidden));
    // clang-format on
}

void ug_midi_automator_out::Open() {
    ug_base::Open();
    SetProcess(&ug_base::SleepProcess);
    sent_ = false;
}

void ug_midi_automator_out::Configure(int channel, bool send_on_patch_change) {
    channel_ = static_cast<int16_t>(std::clamp(channel, 0, 15));
    send_on_patch_change_ = send_on_patch_change;
}

void ug_midi_automator_out::Send(uint32_t time, int controller, int value) const {
    const auto message = static_cast<uint32_t>(0xB0 | (channel_ & 0x0F)) |
                         (static_cast<uint32_t>(controller & 0x7F) << 8) |
                         (static_cast<uint32_t>(value & 0x7F) << 16);
    plug(pn_midi_out)->SendMidi(time, message);
}

void ug_midi_automator_out::SendController(int32_t controller, int32_t number, float normalised,
                                           uint32_t time) {
    if (controller < 0 || controller > 127 || std::isnan(normalised)) return;
    if (plug(pn_midi_out)->connections.empty() || !IsOpen()) return;
    if ((sent_ && Before(time, last_send_)) || Before(time, position)) return;
    sent_ = true;
    last_send_ = time;

    if (controller == midi_cc::kNrpnMsb || controller == midi_cc::kRpnMsb) {
        Send(time, controller, number >> 7);
        Send(time, controller - 1, number);
        controller = midi_cc::kDataEntry;
    }
    const auto v =
        static_cast<int32_t>(std::clamp(normalised, 0.0f, 1.0f) * ug_midi_automator::kFullScale +
                             0.5f);
    Send(time, controller, v / 128);
    if (controller < 32) Send(time, controller + 32, v);
}

}  // namespace md
