/*
 * Turns MIDI drum notes into per-drum trigger and velocity ramps. MapKey maps a note-on to a table
 * key, key_table_ maps that to a drum, and the note goes to the voice list on that drum's voice.
 * OnNoteOn then drops the trigger, starts the velocity ramp and schedules a kTriggerRise event 3
 * samples on. A note-off schedules a kTriggerFall no earlier than the minimum trigger time after
 * the note. Open builds key_table_ from the voices set by SetGroupVoice.
 */
#include "modules/drum_trigger.h"

#include <algorithm>

#include "engine/voice_list.h"

namespace md {

namespace {

// The rise lags the note by this many samples, so a trigger that is already high reads 0 first and
// a repeat gives a new edge. Note-offs add the same lag, so a fall never comes before its rise.
constexpr int kTriggerDelay = 3;        // samples from the note to the trigger's rise
constexpr float kVelocityScale = 0.007874016f;  // 1/127
constexpr int kFirstDrumKey = 35;       // keys below this play only as user drums
constexpr int kClosedHatKey = 42;
constexpr int kPedalHatKey = 44;
constexpr int kOpenHatKey = 46;

struct DrumInfo {
    int key;  // table key; user drums: their slot
    int trig_plug;
    int vel_plug;
};

// Drums 0..14, in the order of their groups.
constexpr DrumInfo kDrumTable[ug_drum_trigger::kDrums] = {
    {35, ug_drum_trigger::pn_kick_trig, ug_drum_trigger::pn_kick_vel},
    {38, ug_drum_trigger::pn_snare_trig, ug_drum_trigger::pn_snare_vel},
    {42, ug_drum_trigger::pn_hihat_trig, ug_drum_trigger::pn_hihat_vel},
    {56, ug_drum_trigger::pn_cowbell_trig, ug_drum_trigger::pn_cowbell_vel},
    {45, ug_drum_trigger::pn_tom1_trig, ug_drum_trigger::pn_tom1_vel},
    {47, ug_drum_trigger::pn_tom2_trig, ug_drum_trigger::pn_tom2_vel},
    {50, ug_drum_trigger::pn_tom3_trig, ug_drum_trigger::pn_tom3_vel},
    {39, ug_drum_trigger::pn_clap_trig, ug_drum_trigger::pn_clap_vel},
    {49, ug_drum_trigger::pn_crash_trig, ug_drum_trigger::pn_crash_vel},
    {54, ug_drum_trigger::pn_tamb_trig, ug_drum_trigger::pn_tamb_vel},
    {51, ug_drum_trigger::pn_ride_trig, ug_drum_trigger::pn_ride_vel},
    {0, ug_drum_trigger::pn_user1_trig, ug_drum_trigger::pn_user1_vel},
    {1, ug_drum_trigger::pn_user2_trig, ug_drum_trigger::pn_user2_vel},
    {2, ug_drum_trigger::pn_user3_trig, ug_drum_trigger::pn_user3_vel},
    {3, ug_drum_trigger::pn_user4_trig, ug_drum_trigger::pn_user4_vel},
};

}  // namespace

ug_drum_trigger::ug_drum_trigger() {
    for (int d = 0; d < kDrums; ++d) {
        Drum& drum = drums_[static_cast<size_t>(d)];
        drum.key = kDrumTable[d].key;
        drum.trig_plug = kDrumTable[d].trig_plug;
        drum.vel_plug = kDrumTable[d].vel_plug;
    }
    key_table_.fill(-1);
}

std::unique_ptr<ug_base> ug_drum_trigger::CreateInstance() const {
    return std::make_unique<ug_drum_trigger>();
}

// Plugs are pushed in pn_ enum order after the base's plugs. So Hi Hat Decay sits between the
// hi-hat and cow bell pairs, and the note parameters sit between User2 and User3. outputs_ stays
// in drum order: slot 2d is the trigger and 2d+1 the velocity.
void ug_drum_trigger::ListInterface(InterfaceList& list) {
    ug_notesource::ListInterface(list);
    constexpr const char* kDecayHint =
        "Three different MIDI notes can trigger a hi-hat, but each one will vary the 'Hi Hat "
        "Decay' output, which you can connect to an envelope generator";
    constexpr const char* kUserHint =
        "Set this to the MIDI note number of the percussion you want to use";
    auto out = [&](const char* name, int index) {
        list.push_back(InterfaceObject::Make(&outputs_[static_cast<size_t>(index)], DR_OUT,
                                             PT_AUDIO, name, "0"));
    };
    // No audio buffer: the chosen note, 0..127, goes straight into user_notes_[slot], which MapKey
    // checks first.
    auto note = [&](const char* name, int slot, const char* def, const char* hint) {
        list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, name, def,
                                             "range 0,127", 0, hint,
                                             &user_notes_[static_cast<size_t>(slot)]));
    };
    // clang-format off
    list.push_back(InterfaceObject::Make(&decay_inputs_[0], DR_IN, PT_AUDIO, "Open HH Decay",  "5",   "", plug_flag::kAudioDefault, kDecayHint));
    list.push_back(InterfaceObject::Make(&decay_inputs_[1], DR_IN, PT_AUDIO, "Pedal HH Decay", "3.5", "", plug_flag::kAudioDefault));
    list.push_back(InterfaceObject::Make(&decay_inputs_[2], DR_IN, PT_AUDIO, "Close HH Decay", "2.5", "", plug_flag::kAudioDefault));
    // clang-format on
    // Output slots: 2 per drum in drum order, the hi-hat decay last.
    out("Kick Trig", 0);
    out("Vel", 1);
    out("Snare Trig", 2);
    out("Vel", 3);
    out("Hi Hat Trig", 4);
    out("Vel", 5);
    out("Hi Hat Decay", 2 * kDrums);
    out("Cow Bell Trig", 6);
    out("Vel", 7);
    out("Tom1 Trig", 8);
    out("Vel", 9);
    out("Tom2 Trig", 10);
    out("Vel", 11);
    out("Tom3 Trig", 12);
    out("Vel", 13);
    out("Clap Trig", 14);
    out("Vel", 15);
    out("Crash Trig", 16);
    out("Vel", 17);
    out("Tamb Trig", 18);
    out("Vel", 19);
    out("Ride Trig", 20);
    out("Vel", 21);
    out("User1 Trig", 22);
    out("Vel", 23);
    out("User2 Trig", 24);
    out("Vel", 25);
    note("User1 Note #", 0, "62", kUserHint);
    note("User2 Note #", 1, "64", "");
    note("User3 Note #", 2, "70", kUserHint);
    note("User4 Note #", 3, "37", "");
    out("User3 Trig", 26);
    out("Vel", 27);
    out("User4 Trig", 28);
    out("Vel", 29);
}

// A drum's index is also its group. The decay output joins the hi-hat's group 2, and inputs and
// note parameters give -1.
int ug_drum_trigger::OutputGroupOf(int plug_index) const {
    if (plug_index == pn_hihat_decay) return 2;
    for (int d = 0; d < kDrums; ++d) {
        if (plug_index == kDrumTable[d].trig_plug || plug_index == kDrumTable[d].vel_plug) return d;
    }
    return -1;
}

void ug_drum_trigger::SetGroupVoice(int group, int voice) {
    if (group >= 0 && group < kDrums) drums_[static_cast<size_t>(group)].voice = voice;
}

void ug_drum_trigger::Open() {
    ug_notesource::Open();
    // 20 ms in samples, e.g. 44100 x 20 / 1000 = 882.
    min_trigger_ = static_cast<uint32_t>(sample_rate() * 20.0f / 1000.0f);
    key_table_.fill(-1);
    // From the last drum to the first, so that of two drums on one key the lower wins.
    for (int d = kDrums - 1; d >= 0; --d) {
        const Drum& drum = drums_[static_cast<size_t>(d)];
        // Only drums with a voice number above 0 are entered; all other keys stay -1, and note-ons
        // on them are dropped.
        if (drum.voice > 0) key_table_[static_cast<size_t>(drum.key)] = d;
    }
    for (Drum& drum : drums_) {
        // Each output starts static. started = false makes EndTrigger ignore a note-off that has
        // no note-on since Open.
        drum.trigger.Bind(plug(drum.trig_plug));
        drum.velocity.Bind(plug(drum.vel_plug));
        drum.started = false;
        plug(drum.trig_plug)->TransmitState(position, ST_STATIC);
        plug(drum.vel_plug)->TransmitState(position, ST_STATIC);
    }
    decay_.Bind(plug(pn_hihat_decay));
    plug(pn_hihat_decay)->TransmitState(position, ST_STATIC);
    decay_value_ = -1.0f;
    Run();
}

int ug_drum_trigger::MapKey(int key) const {
    // User notes win over everything below. A user note of 38 takes key 38 from the snare, while
    // key 40 still aliases to 38 and plays the snare.
    for (int slot = 0; slot < kUserDrums; ++slot) {
        if (key == user_notes_[static_cast<size_t>(slot)]) return slot;
    }
    // Folds related keys onto one drum's key: 36 to kick, 40 to snare, 41 and 43 to tom1, 44 and
    // 46 to hi-hat, 48 to tom2, 57 to crash.
    switch (key) {
        case 36: return 35;
        case 40: return 38;
        case 41: return 45;
        case 43: return 45;
        case 44: return 42;
        case 46: return 42;
        case 48: return 47;
        case 57: return 49;
        default: break;
    }
    // Keys below the first drum would land on the user drums' slots.
    if (key < kFirstDrumKey || key >= kKeyTableSize) return -1;
    return key;
}

void ug_drum_trigger::DecodeNoteOn(uint32_t time, int channel, int key, int velocity) {
    const int mapped = MapKey(key);
    if (mapped < 0) return;
    // Keys with no drum in key_table_, or whose drum has no voice, never reach the voice list.
    const int d = key_table_[static_cast<size_t>(mapped)];
    if (d < 0 || drums_[static_cast<size_t>(d)].voice <= 0) return;
    // Chosen from the key as played, not the mapped key, so only keys 42, 44 and 46 themselves set
    // the decay.
    int decay_input = -1;
    if (key == kClosedHatKey) decay_input = pn_close_hh_decay;
    if (key == kPedalHatKey) decay_input = pn_pedal_hh_decay;
    if (key == kOpenHatKey) decay_input = pn_open_hh_decay;
    if (decay_input >= 0) {
        const float value = plug(decay_input)->CurrentSample();
        // Stepped only when the input's value has changed, so repeated hat notes with the same
        // input leave it alone.
        if (value != decay_value_) {
            decay_value_ = value;
            decay_.SetTarget(time, value, 0);
            Run();
        }
    }
    // The voice list gets the mapped table key, not the MIDI key, together with the drum's voice.
    voices()->NoteOn(time, channel, mapped, velocity, drums_[static_cast<size_t>(d)].voice);
}

void ug_drum_trigger::DecodeNoteOff(uint32_t time, int channel, int key, int velocity) {
    const int mapped = MapKey(key);
    if (mapped < 0) return;
    // No sustain pedal: a drum's note ends when its key is let go.
    voices()->NoteOff(time, channel, mapped, velocity);
}

void ug_drum_trigger::HandleEvent(UEvent* e) {
    switch (e->type) {
        case voice_event::kNoteOff:
            // The event's value is taken as the table key to release.
            EndTrigger(e->time, e->value);
            return;
        case kTriggerRise: {
            Drum& drum = drums_[static_cast<size_t>(e->a)];
            drum.trigger.SetTarget(e->time, 1.0f, 0);
            Run();
            return;
        }
        case kTriggerFall: {
            Drum& drum = drums_[static_cast<size_t>(e->a)];
            // Started again since: the newer note keeps the trigger up.
            const auto since = static_cast<int32_t>(drum.note_on_time - (e->time - min_trigger_));
            if (since > 0) return;
            drum.trigger.SetTarget(e->time, 0.0f, 0);
            Run();
            return;
        }
        default:
            ug_notesource::HandleEvent(e);
            return;
    }
}

void ug_drum_trigger::OnNoteOn(uint32_t time, int, int key, int velocity) {
    StartTrigger(time, key, velocity);
}

void ug_drum_trigger::StartTrigger(uint32_t time, int table_key, int velocity) {
    if (table_key < 0 || table_key >= kKeyTableSize) return;
    const int d = key_table_[static_cast<size_t>(table_key)];
    if (d < 0) return;
    Drum& drum = drums_[static_cast<size_t>(d)];
    // Drops to 0 now; the rise comes with kTriggerRise. Velocity 100 ramps to 100 / 127 = 0.787.
    drum.trigger.SetTarget(time, 0.0f, 0);
    drum.velocity.SetTarget(time, static_cast<float>(velocity) * kVelocityScale);
    drum.note_on_time = time;
    drum.started = true;
    AddEvent(UEvent(time + kTriggerDelay, kTriggerRise, d), true);
    Run();
}

void ug_drum_trigger::EndTrigger(uint32_t time, int table_key) {
    if (table_key < 0 || table_key >= kKeyTableSize) return;
    const int d = key_table_[static_cast<size_t>(table_key)];
    if (d < 0) return;
    const Drum& drum = drums_[static_cast<size_t>(d)];
    if (!drum.started) return;
    const uint32_t earliest = time + kTriggerDelay;
    const uint32_t held_until = drum.note_on_time + min_trigger_;
    // The later of the two, by signed difference. Note on at 1000, off at 1100, min 882: earliest
    // is 1103 and held-until is 1882, so the fall is at 1882. An off at 2000 gives 2003.
    const uint32_t at = static_cast<int32_t>(held_until - earliest) > 0 ? held_until : earliest;
    AddEvent(UEvent(at, kTriggerFall, d), true);
}

void ug_drum_trigger::Process(int offset, int count) {
    // All 31 ramped outputs run each block. The unit sleeps only when none of them reports that it
    // is busy.
    bool busy = decay_.Process(position, offset, count);
    for (Drum& drum : drums_) {
        busy |= drum.trigger.Process(position, offset, count);
        busy |= drum.velocity.Process(position, offset, count);
    }
    if (!busy) SetProcess(&ug_base::SleepProcess);
}

}  // namespace md
