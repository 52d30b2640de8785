/*
 * Thin wrappers around the library's dispatcher for string opcodes and capability queries, plus a
 * builder for MIDI event records; none of them keeps state.
 */
#include "hostedvst/vst_calls.h"

#include <cstring>

namespace md {

std::string VstText(vst::AEffect& effect, int32_t opcode, int32_t index) {
    char text[512] = {};
    effect.dispatcher(&effect, opcode, index, 0, text, 0.0f);
    // strnlen stops at 511 bytes, so a library that fills the whole buffer without a terminating
    // zero still yields a bounded string.
    return std::string(text, strnlen(text, sizeof text - 1));
}

intptr_t VstCanDo(vst::AEffect& effect, const char* query) {
    char copy[128] = {};
    std::strncpy(copy, query, sizeof copy - 1);
    return effect.dispatcher(&effect, vst::effCanDo, 0, 0, copy, 0.0f);
}

vst::VstMidiEvent MakeVstMidiEvent(int32_t delta_frames, std::span<const uint8_t> bytes) {
    vst::VstMidiEvent e{};
    e.type = vst::kVstMidiType;
    e.byteSize = sizeof(vst::VstMidiEvent) - 8;  // the size less type and byteSize, by convention
    e.deltaFrames = delta_frames;
    for (size_t i = 0; i < bytes.size() && i < 3; ++i) e.midiData[i] = static_cast<char>(bytes[i]);
    return e;
}

}  // namespace md
