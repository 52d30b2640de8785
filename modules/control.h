// ug_control: the base of DSP modules that are panel controls or carry control settings
// (sliders, list and text entries, buttons, switches, envelopes, sequencers, wave shapers).
//
// Its plug list is the control plug set: the hidden "Channel", "MIDI In" and "MIDI Out"
// through which controller automation reaches the control, and the "MIDI Controller ID",
// "Ignore Program Change" and "MIDI NRPN" settings. Controls with a value list their own
// plugs first and append the set (ListControlPlugs); a control whose plug list is fixed by its
// own table (the envelopes) lists what it has and binds the settings to the members here.
//
// A control with a value has it from four sides, and the value follows each:
// - the panel (its document object, a CControl): a change there arrives as "ppc" (flag edit
//   or patch change) on the GUI-to-DSP queue, written by the GUI link below;
// - the host (SetValueFromHost, normalised, on the audio thread at the start of a process
//   call);
// - MIDI controllers: the container's "MIDI Automator" posts kControllerValueEvent with the
//   normalised value at the message's time;
// - setup: at Open the value the document holds for the current patch.
// A changed value goes to the output at its time. Changes from the panel or the host are also
// sent as controller messages through the container's automation output; changes from MIDI
// are reported back to the document ("ppc" on the DSP-to-GUI queue) so the panel follows.
//
// Threads: ListInterface, Open and Close, construction and destruction at setup (engine not
// processing); the GUI link's notification on the user-interface thread; everything else on
// the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/message_stream.h"
#include "engine/ug_base.h"

namespace md {

class CControl;
class lock_free_fifo;

class ug_control : public ug_base {
public:
    // Plug indices when the control plug set is listed alone.
    enum {
        pn_channel,
        pn_midi_in,
        pn_midi_out,
        pn_controller_id,
        pn_ignore_program_change,
        pn_nrpn,
        pn_control_plug_count
    };

    // Where a value change came from (UEvent::a of kControllerValueEvent).
    enum ValueSource : int32_t { kFromMidi = 0, kFromHost, kFromPanel, kFromPatchChange };

    ug_control();
    ~ug_control() override;

    // The control plug set, in the order of the enum above.
    void ListInterface(InterfaceList& list) override;
    // Setup: takes the document's value and puts it on the output, and starts the GUI link
    // when the document object is a panel control.
    void Open() override;
    void HandleEvent(UEvent* e) override;
    // "ppc" from the panel: flag (edit or patch change), then the value. A patch change is
    // dropped while "Ignore Program Change" is on.
    void OnGuiMessage(int32_t id, my_input_stream* stream) override;
    AutomationBinding Automation() const override;

    // The host's value takes effect at the present time.
    void SetValueFromHost(float normalised) override;

    int16_t channel() const { return channel_; }
    // -1 none; a controller number (99 / 101 select an NRPN / RPN control).
    int16_t controller_id() const { return controller_id_; }
    bool ignores_program_change() const { return ignore_program_change_ != 0; }
    int16_t nrpn() const { return nrpn_; }

protected:
    // Appends the control plug set.
    void ListControlPlugs(InterfaceList& list);
    // The "Ignore Program Change" descriptor bound to this control, for controls that list it
    // among their own plugs.
    InterfaceObject IgnoreProgramChangeDescriptor();

    // ---- the value, as each kind of control holds it (the defaults: no value) ----
    // The value, normalised to 0..1.
    virtual float Normalised() const { return 0.0f; }
    // Takes a normalised value (automation); true when the value changed.
    virtual bool TakeNormalised(float /*x*/) { return false; }
    // Reads the value of a "ppc" message (the document's encoding for the control's kind);
    // true when the value changed.
    virtual bool ReadValue(my_input_stream& /*in*/) { return false; }
    // Writes the value for the document.
    virtual void WriteValue(my_output_stream& /*out*/) const {}
    // Setup: the value the document shows now.
    virtual void TakeDocumentValue(const CControl& /*doc*/) {}
    // User-interface thread: the document's value changed (an edit or a patch change), just
    // before it is sent as "ppc". For work that belongs on that thread.
    virtual void OnDocumentValueChanged(const CControl& /*doc*/) {}
    // The value changed: it goes to the output from `time`.
    virtual void OutputValue(uint32_t /*time*/) {}

    // Sends the value as controller messages through the container's automation output.
    void SendController(uint32_t time);

public:
    // Audio thread. Takes controller `controller` (-1 none; 99 / 101 with an (N)RPN `number`)
    // and moves the control to that controller's list of its container.
    void AssignController(int16_t controller, int16_t number);
    // The same for a controller learned from MIDI; the document hears of it ("lern").
    void LearnController(int16_t controller, int16_t number);

protected:

    int16_t channel_ = -1;
    int16_t controller_id_ = -1;
    uint8_t ignore_program_change_ = 0;  // a PT_BOOL plug writes one byte
    int16_t nrpn_ = 0;

    // Tells the document the value the engine took ("ppc", edit flag, on the DSP-to-GUI
    // queue; a full queue drops it).
    void ReportToDocument();

private:
    class GuiLink;

    std::unique_ptr<GuiLink> gui_link_;
    lock_free_fifo* gui_queue_ = nullptr;  // the DSP-to-GUI queue; null without a document
    int32_t document_handle_ = 0;
};

}  // namespace md
