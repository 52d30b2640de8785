// ug_notesource: the base of units that play notes on a container's voices (the MIDI-to-CV
// unit, the sample players, the drum trigger). The copy in voice 0 decodes MIDI channel
// messages and asks the container's voice list for voices; every copy (one per voice) then
// receives its voice's note events and plays them.
//
// Plugs (first in every note source's list): "MIDI In", "Channel".
//
// A bare note source (the legacy "Notesource" type) decodes MIDI and takes voices but plays
// nothing itself. Every class derived from it makes its own kind in CreateInstance.
//
// Threads: ListInterface, Clone and the listener registration run at setup (engine start,
// processing stopped); everything else on the audio thread while events are handled.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

class Voice;
class VoiceList;

class ug_notesource : public ug_base {
public:
    enum { pn_midi_in, pn_channel, pn_notesource_plug_count };

    // What every voice shares about one MIDI channel.
    struct ChannelState {
        float bend = 0.0f;        // last pitch bend, -1.0 .. +1.0
        float bend_range = 2.0f;  // semitones, set through RPN 0
    };

    // Flags 0x4 (per voice), 0x20 (note source) and 0x2000 (scheduled early).
    ug_notesource();

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Shares the channel table of the unit it copies.
    std::unique_ptr<ug_base> Clone() override;
    // Sets the "MIDI In" channel filter.
    void Open() override;
    // Types: UET_SUSPEND (b = the voice), UET_MIDI (decoded by voice 0's copy only),
    // voice_event::kNoteOn .. kPressure; others go to the base.
    void HandleEvent(UEvent* e) override;
    // A change of "Channel" releases every note on every channel (voice 0's copy).
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    // False for a note source whose voices are not copies of one another (the drum
    // trigger): no voices are created and no combining adders inserted.
    virtual bool IsPolyphonic() const { return true; }
    // A note source that is not polyphonic may group its outputs (the drum trigger: one
    // group per drum). At graph building each group that feeds a unit of the container gets
    // the next voice number (1, 2, ...) through SetGroupVoice, and the units it feeds move
    // to that voice; a group that feeds none gets -1. Setup only.
    virtual int OutputGroupCount() const { return 0; }
    // The group of output plug `plug_index`; -1 for none.
    virtual int OutputGroupOf(int /*plug_index*/) const { return -1; }
    virtual void SetGroupVoice(int /*group*/, int /*voice*/) {}

    // Setup: a unit of this voice (an envelope) that wants kNoteKill when the voice's note
    // is cut short. The event is forwarded to it with wake.
    void AddKillListener(ug_base* unit);

    // The note source of the voice `unit` belongs to (its container's voice of the unit's
    // handle); null when there is none. Valid once the unit is open.
    static ug_notesource* Of(const ug_base& unit);

    // The "Channel" setting: -1 every channel, else 0..15.
    int channel() const { return channel_; }
    const ChannelState& channel_state(int channel) const;
    bool sustain(int channel) const { return sustain_[static_cast<size_t>(channel & 15)]; }
    // The channel and key of the note this copy plays (or last played).
    int note_channel() const { return note_channel_; }
    int note_key() const { return note_key_; }
    // Voice 0's copy: what gets the other copies' shared state.
    bool IsVoiceCopy() const { return (flags & ug_flag::kVoiceCopy) != 0; }

protected:
    // MIDI decoding hooks (voice 0's copy). The default note-on takes a voice from the
    // container (allocating one); the default note-off releases it, or holds it while the
    // sustain pedal is down.
    virtual void DecodeNoteOn(uint32_t time, int channel, int key, int velocity);
    virtual void DecodeNoteOff(uint32_t time, int channel, int key, int velocity);
    // Bank select (controller 0): value 0 on MIDI channel 10 reads 128 (drum banks).
    virtual void OnBankSelect(int channel, int bank);
    // Program change, given to every copy.
    virtual void OnProgramChange(int channel, int program);

    // Voice hooks (every copy), at the event's time.
    virtual void OnNoteOn(uint32_t time, int channel, int key, int velocity);
    virtual void OnNoteOff(uint32_t time, int velocity);
    // The default forwards kNoteKill to the kill listeners.
    virtual void OnNoteKill(uint32_t time);
    virtual void OnBend(uint32_t time, float bend);
    virtual void OnPressure(uint32_t time, float pressure);

    // The voice list of the unit's container; null for a unit outside any container.
    VoiceList* voices() const;

    int16_t channel_ = -1;  // "Channel": -1 all, else 0..15

private:
    void DecodeMidi(uint32_t time, uint32_t message);
    void DecodeController(uint32_t time, int channel, int number, int value);

    // Voice 0's copy owns the table; every copy points at it.
    std::array<ChannelState, 16> own_channels_{};
    ChannelState* channels_ = own_channels_.data();
    std::array<bool, 16> sustain_{};
    int32_t parameter_number_ = 0;  // RPN selected (14 bits); -1 after an NRPN selection
    int32_t data_entry_ = 0;        // 14 bits
    int16_t last_channel_ = -1;
    int note_channel_ = 0;
    int note_key_ = 0;
    std::vector<ug_base*> kill_listeners_;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kNoteSourceDescriptions[] = {
    {"Notesource", ModuleCategory::kRetired, ModuleSide::kAudio,
     "The common base of the note sources, kept so that old patches naming it load; it gives "
     "no signal. \"Midi to CV\" is the note source to use."},
};

}  // namespace md
