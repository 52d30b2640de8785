/*
 * A MIDI-driven unit sets its receive channel on its first MIDI input at Open and then sleeps. It
 * wakes only to hand each arriving UET_MIDI event, already filtered by that channel, to the
 * derived class's OnMidiData.
 */
#include "modules/midi_device.h"

#include "document/midi_lists.h"

namespace md {

void ug_midi_device::ListInterface(InterfaceList& list) {
    list.push_back(ChannelPlug("MIDI Channel"));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_MIDI, "MIDI In", "0"));
}

InterfaceObject ug_midi_device::ChannelPlug(const char* hint) {
    return InterfaceObject::Make(&channel_, DR_IN, PT_ENUM, "Channel", "-1", std::string(kMidiChannelList),
                                 plug_flag::kAudioDefault | plug_flag::kOption, hint);
}

InterfaceObject ug_midi_device::MidiInPlug(const char* hint) {
    return InterfaceObject::Make(nullptr, DR_IN, PT_MIDI, "MIDI In", "0", "", 0, hint);
}

void ug_midi_device::Open() {
    ug_base::Open();
    // Only the first MIDI input, in plug order, gets the channel filter.
    for (const auto& p : plugs) {
        if (p->data_type == PT_MIDI && p->IsInput()) {
            p->midi_channel = &channel_;
            break;
        }
    }
    SetProcess(&ug_base::SleepProcess);
}

void ug_midi_device::HandleEvent(UEvent* e) {
    if (e->type == UET_MIDI) {
        // The event's value carries the packed message.
        OnMidiData(e->time, static_cast<uint32_t>(e->value));
        return;
    }
    ug_base::HandleEvent(e);
}

}  // namespace md
