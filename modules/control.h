// ug_control: the base of DSP modules that are panel controls or carry control settings
// (sliders, list and text entries, envelopes, sequencers, wave shapers).
//
// Its own plug list is the control plug set: the hidden "Channel", "MIDI In" and "MIDI Out"
// through which controller automation reaches the control, and the "MIDI Controller ID",
// "Ignore Program Change" and "MIDI NRPN" settings. A control whose plug list is fixed by its
// own table (the envelopes, for instance) lists its own plugs instead and binds the settings
// it has to the members here, so its plug indices stay those of its table.
//
// ListInterface runs at setup; SetValueFromHost on the audio thread.
#pragma once

#include <cstdint>

#include "engine/ug_base.h"

namespace md {

class ug_control : public ug_base {
public:
    enum {
        pn_channel,
        pn_midi_in,
        pn_midi_out,
        pn_controller_id,
        pn_ignore_program_change,
        pn_nrpn,
        pn_control_plug_count
    };

    // The control plug set, in the order of the enum above.
    void ListInterface(InterfaceList& list) override;

    // Audio thread. The plug-in's host-parameter code hands a control the value the host set,
    // normalised to 0..1. The base ignores it: automation of control values is not built yet,
    // and controls that hold a value will override this to take it.
    virtual void SetValueFromHost(float normalised);

    int16_t channel() const { return channel_; }
    // -1 none; a controller number (99 / 101 select an NRPN / RPN control).
    int16_t controller_id() const { return controller_id_; }
    bool ignores_program_change() const { return ignore_program_change_ != 0; }
    int16_t nrpn() const { return nrpn_; }

protected:
    // The "Ignore Program Change" descriptor bound to this control, for controls that list it
    // among their own plugs.
    InterfaceObject IgnoreProgramChangeDescriptor();

    int16_t channel_ = -1;
    int16_t controller_id_ = -1;
    uint8_t ignore_program_change_ = 0;  // a PT_BOOL plug writes one byte
    int16_t nrpn_ = 0;
};

}  // namespace md
