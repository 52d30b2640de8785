// The messages between a patch memory's parameters and their DSP side, and how values and
// meta data travel in them.
//
// Every message starts with the receiver's handle and the message id (see message_stream.h):
//   "init" GUI to DSP manager: DSP type id, parameter handle, module handle, plug index,
//          MIDI controller id, value, meta data
//   "ppc"  both ways: int8 flag (kPatchChange or kEdit), value
//   "CCID" GUI to DSP: MIDI controller id (kLearnRequest: learn the next controller)
//   "meta" GUI to DSP: meta data
//   "lern" DSP to GUI: the learned MIDI controller id
// Values: list int16 (2 bytes), float 4 bytes, text as a queue text. Meta data: list the
// choice-list text, text the extension text, float two int32 (lo, hi).
//
// Called on the thread that writes or reads the queue at hand; nothing here allocates except
// reading a text into a string without room for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/message_stream.h"
#include "parameters/features.h"

namespace md::patch_msg {

inline constexpr int32_t kInit = msg_id("init");
inline constexpr int32_t kPpc = msg_id("ppc");
inline constexpr int32_t kCcid = msg_id("CCID");
inline constexpr int32_t kMeta = msg_id("meta");
inline constexpr int32_t kLearn = msg_id("lern");

// The flag of "ppc".
inline constexpr uint8_t kEdit = 0;
inline constexpr uint8_t kPatchChange = 1;

// The controller id of "CCID" that starts MIDI learn.
inline constexpr int32_t kLearnRequest = -2;

void WriteValue(my_output_stream& out, int16_t value);
void WriteValue(my_output_stream& out, float value);
void WriteValue(my_output_stream& out, std::string_view value);
void ReadValue(my_input_stream& in, int16_t& value);
void ReadValue(my_input_stream& in, float& value);
void ReadValue(my_input_stream& in, std::string& value);

void WriteMeta(my_output_stream& out, const MetaData_enum& meta);
void WriteMeta(my_output_stream& out, const MetaData_filename& meta);
void WriteMeta(my_output_stream& out, const MetaData_float& meta);
void ReadMeta(my_input_stream& in, MetaData_enum& meta);
void ReadMeta(my_input_stream& in, MetaData_filename& meta);
void ReadMeta(my_input_stream& in, MetaData_float& meta);

}  // namespace md::patch_msg
