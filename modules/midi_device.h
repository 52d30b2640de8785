// ug_midi_device: the base of units that react to MIDI arriving on their "MIDI In". Its
// plugs come first in most such units: "Channel" (the receive filter: -1 takes every
// channel, 0..15 one channel; system messages always pass) and "MIDI In". Units whose
// plug tables put them elsewhere (or have no "Channel") list their own, with ChannelPlug
// and MidiInPlug; the filter goes on the first MIDI input whatever its index.
//
// ListInterface runs at setup; everything else on the audio thread.
#pragma once

#include <cstdint>

#include "engine/ug_base.h"

namespace md {

class ug_midi_device : public ug_base {
public:
    enum { pn_channel, pn_midi_in, pn_device_plug_count };

    // "Channel" then "MIDI In"; units derived from this one append their own plugs after.
    void ListInterface(InterfaceList& list) override;
    // Sets the channel filter of the first MIDI input ("MIDI In") and sleeps: the unit only
    // reacts to events.
    void Open() override;
    // UET_MIDI events go to OnMidiData; others to the base.
    void HandleEvent(UEvent* e) override;

    int16_t channel() const { return channel_; }

protected:
    // The two plugs of the base with the hint (and "Channel" flags) a unit gives them, for
    // units that list them in their own words.
    InterfaceObject ChannelPlug(const char* hint);
    InterfaceObject MidiInPlug(const char* hint);

    // A MIDI message (status in bits 0-7, data bytes in 8-15 and 16-23) at `time`.
    virtual void OnMidiData(uint32_t time, uint32_t message) = 0;

private:
    int16_t channel_ = -1;
};

}  // namespace md
