/*
 * Four small MIDI units: a filter that forwards each incoming message its ranges let through, a
 * panel keyboard that queues note messages from GUI notifications and sends them on the audio
 * thread, and two retired units that sleep from Open on. Messages are packed with the status byte
 * in bits 0–7, the first data byte in bits 8–15 and the second in bits 16–23; the filter reads
 * them and the keyboard builds them in that layout. The keyboard's ring is filled by OnUiNotify
 * through Queue and emptied by SendQueued, which Queue installs as the process function.
 */
#include "modules/midi_utility.h"

#include <algorithm>

namespace md {

namespace {

// Sixteen choices for "Channel"; the chosen index (0 for the first entry) goes straight into the
// status byte's low nibble.
constexpr const char* kKeyboardChannelList = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
// Fixed velocities, since a clicked panel key carries no touch strength.
constexpr uint32_t kKeyboardOnVelocity = 90;
constexpr uint32_t kKeyboardOffVelocity = 64;

// Inclusive at both ends; with lo above hi no value lies within, so such a range lets nothing
// through.
bool Within(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

}  // namespace

// --- ug_midi_filter ------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_midi_filter::CreateInstance() const {
    return std::make_unique<ug_midi_filter>();
}

void ug_midi_filter::ListInterface(InterfaceList& list) {
    using plug_flag::kAudioDefault;
    // clang-format off
    list.push_back(InterfaceObject::Make(nullptr,       DR_IN,  PT_MIDI, "MIDI In",     "",    "",            0,             "MIDI Input Plug"));
    list.push_back(InterfaceObject::Make(nullptr,       DR_OUT, PT_MIDI, "MIDI Out",    "",    "",            0,             "MIDI Output Plug"));
    list.push_back(InterfaceObject::Make(&channel_lo_,  DR_IN,  PT_ENUM, "Channel Lo",  "1",   "range 1,16",  kAudioDefault, "MIDI Channel Low"));
    list.push_back(InterfaceObject::Make(&channel_hi_,  DR_IN,  PT_ENUM, "Channel Hi",  "16",  "range 1,16",  kAudioDefault, "MIDI Channel Hi"));
    list.push_back(InterfaceObject::Make(&note_lo_,     DR_IN,  PT_ENUM, "Note Lo",     "0",   "range 0,127", kAudioDefault, "Note Low"));
    list.push_back(InterfaceObject::Make(&note_hi_,     DR_IN,  PT_ENUM, "Note Hi",     "127", "range 0,127", kAudioDefault, "Note Hi"));
    list.push_back(InterfaceObject::Make(&velocity_lo_, DR_IN,  PT_ENUM, "Velocity Lo", "0",   "range 0,127", kAudioDefault, "Velocity Low"));
    list.push_back(InterfaceObject::Make(&velocity_hi_, DR_IN,  PT_ENUM, "Velocity Hi", "127", "range 0,127", kAudioDefault, "Velocity Hi"));
    // clang-format on
}

bool ug_midi_filter::Passes(uint32_t message) const {
    const uint32_t status = message & 0xFF;
    // System messages carry no channel, so they pass before any range is checked.
    if (status >= 0xF0) return true;
    const int channel = static_cast<int>(status & 0x0F);
    // The settings count channels from 1 and the nibble counts from 0: "Channel Lo" 2 and "Channel
    // Hi" 3 pass nibbles 1 and 2.
    if (!Within(channel, channel_lo_ - 1, channel_hi_ - 1)) return false;
    const uint32_t kind = status & 0xF0;
    const int key = static_cast<int>((message >> 8) & 0x7F);
    const int velocity = static_cast<int>((message >> 16) & 0x7F);
    // A note-on of velocity 0 (a note-off by another name) is tested like any note-on.
    if (kind == 0x90 && !Within(velocity, velocity_lo_, velocity_hi_)) return false;
    // Only note messages have a key; controllers, bend and pressure pass on their channel alone.
    if ((kind == 0x80 || kind == 0x90) && !Within(key, note_lo_, note_hi_)) return false;
    return true;
}

void ug_midi_filter::OnMidiData(uint32_t time, uint32_t message) {
    if (Passes(message)) plug(pn_midi_out)->SendMidi(time, message);
}

// --- ug_midi_keyboard ----------------------------------------------------------------------

std::unique_ptr<ug_base> ug_midi_keyboard::CreateInstance() const {
    return std::make_unique<ug_midi_keyboard>();
}

void ug_midi_keyboard::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&channel_, DR_IN,  PT_ENUM, "Channel",  "0", kKeyboardChannelList, kAudioDefault | kOption, "MIDI Channel"));
    list.push_back(InterfaceObject::Make(nullptr,   DR_OUT, PT_MIDI, "MIDI Out"));
    // clang-format on
}

void ug_midi_keyboard::Open() {
    ug_base::Open();
    // Messages queued before the engine started go out in the first slice; otherwise the unit
    // sleeps until a key is clicked.
    SetProcess(count_ > 0 ? &ug_midi_keyboard::SendQueued : &ug_base::SleepProcess);
}

void ug_midi_keyboard::OnUiNotify(int kind, int value) {
    // A negative setting is taken as 0, and the mask keeps the nibble within 0..15.
    const uint32_t channel = static_cast<uint32_t>(std::max<int16_t>(channel_, 0) & 0x0F);
    const uint32_t key = static_cast<uint32_t>(value & 0x7F) << 8;
    if (kind == kKeyPressed) {
        // Key 60 on the first channel gives 0x90 | 0x3C00 | 0x5A0000 = 0x5A3C90.
        Queue(0x90 | channel | key | kKeyboardOnVelocity << 16);
    } else if (kind == kKeyReleased) {
        Queue(0x80 | channel | key | kKeyboardOffVelocity << 16);
    } else {
        ug_base::OnUiNotify(kind, value);
    }
}

void ug_midi_keyboard::Queue(uint32_t message) {
    // A full ring drops the newest message and leaves the unit's state as it was.
    if (count_ == kQueueSize) return;
    queue_[(head_ + count_) % kQueueSize] = message;
    ++count_;
    // Waking and installing SendQueued lets the next slice send what is queued.
    Wake();
    SetProcess(&ug_midi_keyboard::SendQueued);
}

void ug_midi_keyboard::SendQueued(int, int) {
    UPlug* out = plug(pn_midi_out);
    while (count_ > 0) {
        const uint32_t message = queue_[head_];
        head_ = (head_ + 1) % kQueueSize;
        --count_;
        // Every message queued since the last slice leaves at the same position, in the order the
        // keys were clicked.
        out->SendMidi(position, message);
    }
    SetProcess(&ug_base::SleepProcess);
    SleepProcess(0, 0);
}

// --- ug_midi_out ---------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_midi_out::CreateInstance() const {
    return std::make_unique<ug_midi_out>();
}

void ug_midi_out::ListInterface(InterfaceList& list) {
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_MIDI, "MIDI In", "0"));
}

void ug_midi_out::Open() {
    ug_base::Open();
    SetProcess(&ug_base::SleepProcess);
}

void ug_midi_out::HandleEvent(UEvent* e) {
    // MIDI events stop here; every other event keeps the base class's handling.
    if (e->type == UET_MIDI) return;
    ug_base::HandleEvent(e);
}

// --- ug_midi_in ----------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_midi_in::CreateInstance() const {
    return std::make_unique<ug_midi_in>();
}

void ug_midi_in::ListInterface(InterfaceList& list) {
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI, "MIDI Out"));
}

// No code path sends on "MIDI Out", so the unit sleeps from its first slice.
void ug_midi_in::Open() {
    ug_base::Open();
    SetProcess(&ug_base::SleepProcess);
}

}  // namespace md
