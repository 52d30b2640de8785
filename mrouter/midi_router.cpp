/*
 * The router's pin table, its MIDI forwarding and the library's two exported entry points. At
 * opening the base asks GetPinProperties for each pin in index order, and the selector pin is
 * bound to select_, so the host's writes land there directly. Each MIDI event then reaches
 * OnMidiData, which picks an output from select_ and sends the reshaped message through the host
 * callback, while Route only puts the unit to sleep.
 */
#include "mrouter/midi_router.h"

namespace mrouter {

MidiRouter::MidiRouter(HostCallback callback, void* host_handle)
    : ModuleBase(callback, host_handle) {}

void MidiRouter::OnOpen() {
    ModuleBase::OnOpen();
    // Set once here; the base notifies the host only when the function differs from the current
    // one.
    SetProcess(&MidiRouter::Route);
}

namespace {

// The router's pins in index order.
struct PinRow {
    const char* name;
    int32_t direction;  // 0 in, 1 out
    int32_t data_type;
    const char* default_value;
    const char* meta;
};
// clang-format off
constexpr PinRow kPins[MidiRouter::kPinCount] = {
    {"MIDI In",    0, kPinMidi, nullptr, nullptr},
    {"AB-Select",  0, kPinEnum, "1",     "range 1,2"},
    {"MIDI Out 1", 1, kPinMidi, nullptr, nullptr},
    {"MIDI Out 2", 1, kPinMidi, nullptr, nullptr},
};
// clang-format on

}  // namespace

bool MidiRouter::GetPinProperties(int32_t index, PinProperties& p) {
    if (index < 0 || index >= kPinCount) return false;
    const PinRow& row = kPins[index];
    // Only the selector gets a variable; the MIDI pins get null, and the base gives MIDI pins no
    // local storage.
    p.variable = index == kSelect ? &select_ : nullptr;
    p.direction = row.direction;
    p.data_type = row.data_type;
    p.name = row.name;
    p.default_value = row.default_value;
    p.meta = row.meta;
    return true;
}

uint32_t MidiRouter::Routed(uint32_t message) {
    const uint32_t kind = message & 0xF0;
    // Only note off (0x8n) and note on (0x9n) are touched; kind keeps the status nibble and
    // message & 0x0F keeps the channel.
    if (kind != 0x80 && kind != 0x90) return message;
    uint32_t note = (message >> 8) & 0xFF;
    if (note > 127) note = 127;
    // Rebuilt from status, note and velocity bytes, so bits 24-31 drop. Example: 0xAB7FC891 has
    // note 0xC8, clamped to 0x7F, giving 0x7F7F91.
    return kind | (message & 0x0F) | note << 8 | (message & 0xFF0000);
}

void MidiRouter::OnMidiData(int32_t time, int32_t message, int16_t) {
    // The selector as the host last wrote it: changes arrive as events at their own times.
    const int32_t out = select_ == 1 ? kMidiOut1 : select_ == 2 ? kMidiOut2 : -1;
    if (out < 0) return;
    CallHost(HOST_MIDI_OUT, out, static_cast<intptr_t>(Routed(static_cast<uint32_t>(message))),
             TimeArgument(time));
}

void MD_CDECL MidiRouter::Route(void* module_object, int32_t, int32_t) {
    // Nothing to compute: the unit runs only to hand over events, then sleeps.
    static_cast<MidiRouter*>(module_object)->CallHost(HOST_SLEEP);
}

}  // namespace mrouter

// ---- the library's exports ----------------------------------------------------------------

MD_MODULE_EXPORT int32_t MD_CDECL getModuleProperties(int32_t index, ModuleProperties* out) {
    if (out == nullptr) return 0;
    out->version = mrouter::kInterfaceVersion;
    // The version is filled in before the index test, so it is set even when the call returns 0.
    if (index != 0) return 0;
    out->name = mrouter::kRouterName;
    out->id = mrouter::kRouterName;
    out->about =
        "Halvo Midi Router\nA MIDI router for the md_vst runtime\nSends MIDI In to output 1 or 2";
    return 1;
}

MD_MODULE_EXPORT void* MD_CDECL makeModule(int32_t index, int32_t profile, HostCallback callback,
                                           void* host_handle) {
    // Only module 0 in the DSP profile is made; any other request gets null.
    if (index != 0 || profile != MD_PROFILE_DSP) return nullptr;
    return mrouter::ModuleBase::Make<mrouter::MidiRouter>(callback, host_handle);
}
