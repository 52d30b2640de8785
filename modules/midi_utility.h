// The small MIDI routing units.
//
// "MIDI Filter" (ug_midi_filter) passes the messages on "MIDI In" whose channel, key and
// note-on velocity lie in its ranges; system messages always pass.
// "KeyBoard" (ug_midi_keyboard) turns the panel keyboard's key presses (GUI notifications 3
// and 4) into note-on (velocity 90) and note-off (velocity 64) messages.
// "MIDI Out" (ug_midi_out) takes MIDI and drops it: MIDI for the host leaves through the
// plug-in's output module. "MIDI In" (ug_midi_in) is its counterpart, a source that never
// sends: the host's MIDI enters through the plug-in's input module.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "modules/midi_device.h"

namespace md {

class ug_midi_filter : public ug_midi_device {
public:
    enum {
        pn_midi_in_plug,
        pn_midi_out,
        pn_channel_lo,
        pn_channel_hi,
        pn_note_lo,
        pn_note_hi,
        pn_velocity_lo,
        pn_velocity_hi,
    };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;

    // The filter's decision for one message (its settings as they are now).
    bool Passes(uint32_t message) const;

protected:
    void OnMidiData(uint32_t time, uint32_t message) override;

private:
    int16_t channel_lo_ = 1;  // 1..16, as shown
    int16_t channel_hi_ = 16;
    int16_t note_lo_ = 0;
    int16_t note_hi_ = 127;
    int16_t velocity_lo_ = 0;
    int16_t velocity_hi_ = 127;
};

class ug_midi_keyboard : public ug_base {
public:
    enum { pn_channel, pn_midi_out };
    // GUI notification kinds (value: the key).
    static constexpr int kKeyPressed = 3;
    static constexpr int kKeyReleased = 4;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    // Queues the note message of a key press or release; the process function sends it.
    void OnUiNotify(int kind, int value) override;

private:
    // Sends what is queued, oldest first, at the present position, then sleeps.
    void SendQueued(int offset, int count);
    void Queue(uint32_t message);

    int16_t channel_ = 0;
    // Pending messages: a ring that never allocates. Key presses arrive at most one GUI
    // notification at a time, far fewer than this between two slices; when it is full the
    // newest is dropped.
    static constexpr size_t kQueueSize = 128;
    std::array<uint32_t, kQueueSize> queue_{};
    size_t head_ = 0;  // next to send
    size_t count_ = 0;
};

class ug_midi_out : public ug_base {
public:
    enum { pn_midi_in };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    // MIDI is taken and dropped.
    void HandleEvent(UEvent* e) override;
};

class ug_midi_in : public ug_base {
public:
    enum { pn_midi_out };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kMidiUtilityDescriptions[] = {
    {"MIDI Filter", ModuleCategory::kMidi, ModuleSide::kAudio,
     "Passes only the MIDI messages whose channel, key and velocity lie in the ranges you set; "
     "system messages always pass. For keyboard splits and picking one channel."},
    {"KeyBoard", ModuleCategory::kPanelControls, ModuleSide::kAudio,
     "A piano keyboard on the panel: clicking its keys sends notes from \"MIDI Out\", for playing "
     "a patch without a MIDI controller."},
    {"MIDI Out", ModuleCategory::kRetired, ModuleSide::kAudio,
     "Kept for old patches: MIDI sent to it goes nowhere. MIDI for the host leaves through the "
     "pins of the patch's container."},
    {"MIDI In", ModuleCategory::kRetired, ModuleSide::kAudio,
     "Kept for old patches: it never sends. The host's MIDI enters through the pins of the patch's "
     "container."},
};

}  // namespace md
