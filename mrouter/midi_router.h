// "Halvo Midi Router": MIDI arriving on "MIDI In" leaves on "MIDI Out 1" or "MIDI Out 2" at
// the same sample time, as the "AB-Select" input chooses (1 or 2; any other value drops it).
// The unit sleeps between messages: its process function only asks the host to sleep.
//
// Threads: as the module base (the host's engine thread).
#pragma once

#include <cstdint>

#include "mrouter/module_base.h"

namespace mrouter {

inline constexpr const char* kRouterName = "Halvo Midi Router";
inline constexpr int32_t kInterfaceVersion = 2080;

class MidiRouter : public ModuleBase {
public:
    enum Pin : int32_t { kMidiIn, kSelect, kMidiOut1, kMidiOut2, kPinCount };

    MidiRouter(HostCallback callback, void* host_handle);

    void OnOpen() override;
    bool GetPinProperties(int32_t index, PinProperties& properties) override;
    void OnMidiData(int32_t time, int32_t message, int16_t midi_input) override;

    // A message as it leaves: a note message's note number limited to 127 and its top byte
    // cleared; any other message unchanged.
    static uint32_t Routed(uint32_t message);

private:
    static void MD_CDECL Route(void* module_object, int32_t buffer_offset, int32_t count);

    int16_t select_ = 1;  // bound to "AB-Select"; the host writes it
};

}  // namespace mrouter
