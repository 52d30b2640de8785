/*
 * Turns voltages into MIDI notes: Choose sends a streaming Gate to ScanGate and otherwise looks at
 * the Gate once and sleeps. Evaluate is the one place a note is made. It compares the Gate sample
 * with gate_high_, packs status, key and velocity into one word and sends it out of "MIDI Out".
 * last_note_ carries the key from each note-on to its note-off.
 */
#include "modules/trigger_to_midi.h"

#include <algorithm>
#include <cmath>

#include "document/midi_lists.h"

namespace md {

namespace {

// Every note-off carries this velocity, whatever "Velocity" holds when the Gate falls.
constexpr uint32_t kNoteOffVelocity = 64;

}  // namespace

std::unique_ptr<ug_base> ug_cv_midi::CreateInstance() const {
    return std::make_unique<ug_cv_midi>();
}

void ug_cv_midi::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&gate_,     DR_IN,  PT_AUDIO, "Gate",     "0", "", kAudioDefault, "Triggers the Note on message"));
    list.push_back(InterfaceObject::Make(&pitch_,    DR_IN,  PT_AUDIO, "Pitch",    "5", "", kAudioDefault, "Sets the note pitch"));
    list.push_back(InterfaceObject::Make(&velocity_, DR_IN,  PT_AUDIO, "Velocity", "5", "", kAudioDefault, "Sets the note velocity"));
    list.push_back(InterfaceObject::Make(&channel_,  DR_IN,  PT_ENUM,  "Channel",  "0", std::string(kMidiChannelList), kAudioDefault | kOption, "MIDI Channel"));
    list.push_back(InterfaceObject::Make(nullptr,    DR_OUT, PT_MIDI,  "MIDI Out"));
    list.push_back(InterfaceObject::Make(nullptr,    DR_PARAMETER, PT_ENUM, "Freq Scale", "0", "1 Volt/Octave, 1 Volt/kHz ", 0, "Switches between 1 Volt per Octave or 1 Volt per kHz response.", &freq_scale_));
    // clang-format on
}

void ug_cv_midi::Open() {
    ug_base::Open();
    Choose(position);
}

void ug_cv_midi::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState) {
    // Only a change on the Gate (or one with no connection given) needs a new choice; Pitch and
    // Velocity are read only at a crossing, so their changes alone send nothing.
    if (connection == nullptr || connection->to == plug(pn_gate)) Choose(time);
}

void ug_cv_midi::Choose(uint32_t time) {
    if (plug(pn_gate)->state == ST_RUN) {
        SetProcess(&ug_cv_midi::ScanGate);
        return;
    }
    // A static Gate holds one value, so the sample at the buffer offset stands for the whole
    // block.
    Evaluate(time, BufferOffset());
    SetProcess(&ug_base::SleepProcess);
}

int ug_cv_midi::NoteOf(float pitch, int freq_scale) {
    // Example, 1 V per octave with 10 V read as 1.0: 0.5 gives (5 - 5) x 12 + 69.5 = 69.5,
    // truncated to 69; the +0.5 makes truncation round to the nearest key. Per kHz: 0.044 gives
    // 440 Hz, exactly 69, without that rounding.
    const double p = pitch;
    double note = freq_scale == kVoltPerKhz
                      ? 69.0 + 12.0 * (std::log2(p * 10000.0) - std::log2(440.0))
                      : (p * 10.0 - 5.0) * 12.0 + 69.5;
    if (!(note > 0.0)) return 0;  // below the range, or NaN (no pitch at all)
    note = std::trunc(std::min(note, 127.0));
    return note > 126.0 ? 127 : static_cast<int>(note);
}

int ug_cv_midi::VelocityOf(float velocity) {
    // Example: 1.0 gives 127 and 0.5 gives 63.5, cut to 63. Anything below 1/127, or NaN, is
    // raised to 1, because a note-on with velocity 0 is read as a note-off by MIDI convention.
    const double v = static_cast<double>(velocity) * 127.0;
    if (!(v >= 1.0)) return 1;
    return static_cast<int>(std::min(v, 127.0));
}

void ug_cv_midi::Evaluate(uint32_t time, int offset) {
    const bool high = gate_[offset] > 0.0f;
    // Only a crossing sends anything; a repeated level leaves gate_high_ and last_note_ as they
    // are.
    if (high == gate_high_) return;
    gate_high_ = high;
    // A negative channel counts as 0, and only the low four bits are kept, so 17 would become 1.
    const auto channel = static_cast<uint32_t>(std::max<int16_t>(channel_, 0) & 0x0F);
    uint32_t message = 0;
    if (high) {
        last_note_ = NoteOf(pitch_[offset], freq_scale_);
        const auto velocity = static_cast<uint32_t>(VelocityOf(velocity_[offset]));
        // Status in the low byte, key in the next, velocity in the third: channel 2, key 69,
        // velocity 100 gives 0x92 | 69 << 8 | 100 << 16.
        message = 0x90 | channel | static_cast<uint32_t>(last_note_) << 8 | velocity << 16;
    } else {
        // The stored key, not the present Pitch, so the note-off ends exactly the key that was
        // started even if Pitch moved in between.
        message = 0x80 | channel | static_cast<uint32_t>(last_note_) << 8 | kNoteOffVelocity << 16;
    }
    plug(pn_midi_out)->SendMidi(time, message);
}

void ug_cv_midi::ScanGate(int offset, int count) {
    const float* gate = gate_ + offset;
    for (int i = 0; i < count; ++i) {
        // Each crossing is timed at its own sample (position + i); Evaluate's own level check then
        // passes.
        if ((gate[i] > 0.0f) != gate_high_) Evaluate(position + static_cast<uint32_t>(i), offset + i);
    }
}

}  // namespace md
