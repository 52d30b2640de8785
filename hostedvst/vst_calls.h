// Small calls every host of a VST 2.x library makes the same way: the hosted plug-in module and
// the command-line host share them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/vst2_abi.h"

namespace md {

// The text a string opcode (effGetEffectName, effGetParamName ...) writes, read from a zeroed
// buffer far larger than the interface's limits, which libraries often exceed. Whatever thread
// the opcode allows.
std::string VstText(vst::AEffect& effect, int32_t opcode, int32_t index = 0);

// effCanDo: 1 yes, -1 no, 0 don't know. The query travels as a writable copy; some libraries
// declare it so.
intptr_t VstCanDo(vst::AEffect& effect, const char* query);

// A MIDI event record with the interface's fixed fields set and up to three bytes of message.
// Any thread; allocates nothing.
vst::VstMidiEvent MakeVstMidiEvent(int32_t delta_frames, std::span<const uint8_t> bytes);

}  // namespace md
