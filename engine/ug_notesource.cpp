/*
 * Turns incoming MIDI channel messages into calls on the container's voice list and passes
 * per-voice note events to virtual hooks that derived units override. Only voice 0's copy decodes
 * MIDI: it takes, releases or holds voices and posts bend and pressure to a channel's voices. It
 * keeps bend and bend range for each channel in a table that Clone hands to every copy as a
 * pointer, so all copies read the same values. Every copy then gets its own voice's note events in
 * HandleEvent and calls the matching hook; the default hooks do nothing except forward kNoteKill.
 * Open must run before MIDI arrives, because it binds the MIDI input's channel filter.
 */
#include "engine/ug_notesource.h"

#include "document/midi_lists.h"
#include "engine/ug_container.h"
#include "engine/voice_list.h"

namespace md {

namespace {

// Release velocity for notes ended by a change of Channel or by controllers 120 and 123, which
// carry no velocity of their own.
constexpr int kReleaseVelocity = 64;
constexpr int kDrumChannel = 9;  // MIDI channel 10
constexpr int32_t kBendCentre = 8192;

int DataByte1(uint32_t message) {
    return static_cast<int>((message >> 8) & 0x7F);
}

int DataByte2(uint32_t message) {
    return static_cast<int>((message >> 16) & 0x7F);
}

// A voice note event carries its velocity in the pointer-sized field b, which is read back here as
// an integer.
int VelocityOf(const UEvent& e) {
    return static_cast<int>(reinterpret_cast<intptr_t>(e.b));
}

}  // namespace

ug_notesource::ug_notesource() {
    flags |= ug_flag::kPolyCloned | ug_flag::kNoteSource | ug_flag::kScheduleEarly;
}

std::unique_ptr<ug_base> ug_notesource::CreateInstance() const {
    return std::make_unique<ug_notesource>();
}

void ug_notesource::ListInterface(InterfaceList& list) {
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_MIDI, "MIDI In", "0"));
    list.push_back(InterfaceObject::Make(&channel_, DR_IN, PT_ENUM, "Channel", "-1", std::string(kMidiChannelList),
                                         plug_flag::kAudioDefault | plug_flag::kOption,
                                         "MIDI Channel"));
}

std::unique_ptr<ug_base> ug_notesource::Clone() {
    std::unique_ptr<ug_base> copy = ug_base::Clone();
    static_cast<ug_notesource&>(*copy).channels_ = channels_;
    return copy;
}

void ug_notesource::Open() {
    ug_base::Open();
    // The input's filter points at channel_ itself, so SendMidi sees a new Channel value at once,
    // with no further call.
    plug(pn_midi_in)->midi_channel = &channel_;
    // Recorded so that OnPlugStateChange can tell a real change of Channel from a repeated state
    // message.
    last_channel_ = channel_;
    SetProcess(&ug_base::SleepProcess);
}

void ug_notesource::AddKillListener(ug_base* unit) {
    if (unit) kill_listeners_.push_back(unit);
}

ug_notesource* ug_notesource::Of(const ug_base& unit) {
    VoiceList* list = unit.parent;
    // With no container, or with a handle outside the container's voice range, this returns null
    // instead of indexing out of range.
    if (!list || unit.handle < 0 || unit.handle >= list->voice_count()) return nullptr;
    return dynamic_cast<ug_notesource*>(list->voice(unit.handle).note_source());
}

const ug_notesource::ChannelState& ug_notesource::channel_state(int channel) const {
    // Masking to the low four bits means any int selects one of the 16 entries.
    return channels_[channel & 15];
}

VoiceList* ug_notesource::voices() const {
    return parent;
}

void ug_notesource::HandleEvent(UEvent* e) {
    switch (e->type) {
        case UET_SUSPEND:
            if (e->b) static_cast<Voice*>(e->b)->SuspendVoice();
            break;
        case UET_MIDI:
            // Only voice 0's copy decodes; MIDI reaching a copy is the same message again.
            if (!IsVoiceCopy()) DecodeMidi(e->time, static_cast<uint32_t>(e->value));
            break;
        case voice_event::kNoteOn:
            // Stored before the hook runs, so note_channel() and note_key() already describe this
            // note inside OnNoteOn.
            note_channel_ = e->a;
            note_key_ = e->value;
            OnNoteOn(e->time, e->a, e->value, VelocityOf(*e));
            break;
        case voice_event::kNoteOff:
            OnNoteOff(e->time, VelocityOf(*e));
            break;
        case voice_event::kNoteKill:
            OnNoteKill(e->time);
            break;
        case voice_event::kBend:
            // DecodeMidi posts the raw bend in the range -8192..8191, so this gives -1.0 up to
            // about +0.9999.
            OnBend(e->time, static_cast<float>(e->value) * (1.0f / kBendCentre));
            break;
        case voice_event::kPressure:
            // Channel pressure 0..127 becomes 0.0..1.0.
            OnPressure(e->time, static_cast<float>(e->value) * (1.0f / 127.0f));
            break;
        default:
            ug_base::HandleEvent(e);
            break;
    }
}

void ug_notesource::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState) {
    if (IsVoiceCopy() || connection->to != plug(pn_channel)) return;
    if (channel_ == last_channel_) return;
    last_channel_ = channel_;
    // Channel -1 and key -1 release every note, so notes begun under the old filter are not left
    // sounding.
    if (VoiceList* list = voices()) list->NoteOff(time, -1, -1, kReleaseVelocity);
}

void ug_notesource::DecodeMidi(uint32_t time, uint32_t message) {
    // For example, 0x00403C91 has status byte 0x91, which gives status 0x90 on channel 1, key 0x3C
    // and velocity 0x40.
    const int status = static_cast<int>(message & 0xF0);
    const int channel = static_cast<int>(message & 0x0F);
    // The test uses the whole status byte, so 0xF0..0xFF are dropped before their low nibble could
    // be read as a channel.
    if ((message & 0xFF) >= 0xF0) return;  // system messages carry no notes
    VoiceList* list = voices();
    if (!list) return;
    const int d1 = DataByte1(message);
    const int d2 = DataByte2(message);
    switch (status) {
        case 0x80:
            DecodeNoteOff(time, channel, d1, d2);
            break;
        case 0x90:
            // A note-on with velocity 0 counts as a note-off, as MIDI allows.
            if (d2 == 0) {
                DecodeNoteOff(time, channel, d1, d2);
            } else {
                DecodeNoteOn(time, channel, d1, d2);
            }
            break;
        case 0xB0:
            DecodeController(time, channel, d1, d2);
            break;
        case 0xC0:
            // Walks the next_clone chain from this copy, so every voice's copy gets the program
            // change.
            for (ug_base* u = this; u; u = u->next_clone) {
                static_cast<ug_notesource*>(u)->OnProgramChange(channel, d1);
            }
            break;
        case 0xD0:
            list->PostToChannel(time, channel, voice_event::kPressure, d1);
            break;
        case 0xE0: {
            // Builds the 14-bit bend relative to centre: d1 0 and d2 64 give 0, and d1 127 and d2
            // 127 give 8191.
            const int32_t raw = d1 + 128 * d2 - kBendCentre;
            // Written to the shared table, so every copy reads this bend through channel_state.
            channels_[channel].bend = static_cast<float>(raw) * (1.0f / kBendCentre);
            list->PostToChannel(time, channel, voice_event::kBend, raw);
            break;
        }
        default:
            break;  // polyphonic aftertouch is not used
    }
}

void ug_notesource::DecodeController(uint32_t time, int channel, int number, int value) {
    // Called only from DecodeMidi, which has already returned when the voice list is null.
    VoiceList& list = *voices();
    switch (number) {
        case 0:
            OnBankSelect(channel, value == 0 && channel == kDrumChannel ? 128 : value);
            break;
        case 6:
        case 38:
            // Data entry is ignored unless RPN 0 is selected, including after an NRPN selection,
            // which sets -1.
            if (parameter_number_ != 0) break;  // only RPN 0 (bend range) is understood
            if (number == 6) {
                // Controller 6 sets the upper seven bits and 38 the lower seven, keeping the other
                // half. For example, 6 with value 2 and then 38 with value 0 give 256, and 256 ×
                // 1/128 is a bend range of 2.0 semitones.
                data_entry_ = (data_entry_ & 0x7F) | (value << 7);
            } else {
                data_entry_ = (data_entry_ & ~0x7F) | value;
            }
            channels_[channel].bend_range = static_cast<float>(data_entry_) * 0.0078125f;
            break;
        case 64:
        case 69: {
            // Controllers 64 and 69 both drive this one flag per channel.
            bool& pedal = sustain_[static_cast<size_t>(channel)];
            if (value > 63) {
                pedal = true;
            } else if (pedal) {
                pedal = false;
                list.ReleaseSustained(time, channel);
            }
            break;
        }
        case 98:
        case 99:
            // Any NRPN selection marks the parameter as -1, which stops data entry from changing
            // the bend range.
            parameter_number_ = -1;
            break;
        case 100:
        case 101: {
            // After an NRPN selection the RPN number is built up from 0 again, so that
            // selecting RPN 0 afterwards works.
            const int32_t current = parameter_number_ < 0 ? 0 : parameter_number_;
            parameter_number_ =
                number == 100 ? (current & ~0x7F) | value : (current & 0x7F) | (value << 7);
            break;
        }
        case 120:
        case 123:
            list.NoteOff(time, channel, -1, kReleaseVelocity);
            break;
        default:
            break;
    }
}

void ug_notesource::DecodeNoteOn(uint32_t time, int channel, int key, int velocity) {
    voices()->NoteOn(time, channel, key, velocity, -1);
}

void ug_notesource::DecodeNoteOff(uint32_t time, int channel, int key, int velocity) {
    VoiceList& list = *voices();
    // While the pedal is down, a note-off only holds the voice; ReleaseSustained releases it when
    // the pedal lifts.
    if (sustain_[static_cast<size_t>(channel)]) {
        list.Hold(time, channel, key);
    } else {
        list.NoteOff(time, channel, key, velocity);
    }
}

void ug_notesource::OnBankSelect(int, int) {}
void ug_notesource::OnProgramChange(int, int) {}
void ug_notesource::OnNoteOn(uint32_t, int, int, int) {}
void ug_notesource::OnNoteOff(uint32_t, int) {}

void ug_notesource::OnNoteKill(uint32_t time) {
    // Each listener gets its own kNoteKill at the same time, posted with wake set.
    for (ug_base* unit : kill_listeners_) {
        unit->AddEvent(UEvent(time, voice_event::kNoteKill), true);
    }
}

void ug_notesource::OnBend(uint32_t, float) {}
void ug_notesource::OnPressure(uint32_t, float) {}

}  // namespace md
