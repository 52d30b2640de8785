/*
 * Encodes and decodes the values and meta data carried in patch messages, with one overload per
 * parameter kind. List values go out as two bytes with the low byte first, while floats and texts
 * use the stream's own writers. Each Read overload reads exactly what its Write counterpart wrote,
 * so both sides must pick the same kind.
 */
#include "parameters/patch_messages.h"

namespace md::patch_msg {

void WriteValue(my_output_stream& out, int16_t value) {
    const auto u = static_cast<uint16_t>(value);
    // Low byte first whatever the host's byte order, so -2 (0xFFFE) is sent as FE then FF.
    const uint8_t bytes[2] = {static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)};
    out.write(bytes, 2);
}

void WriteValue(my_output_stream& out, float value) {
    out.write_float(value);
}

void WriteValue(my_output_stream& out, std::string_view value) {
    out.write_text(value);
}

void ReadValue(my_input_stream& in, int16_t& value) {
    uint8_t bytes[2] = {};
    in.read(bytes, 2);
    // The unsigned 16-bit pattern is rebuilt before the signed cast, so FE FF gives 0xFFFE and
    // then -2.
    value = static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
}

void ReadValue(my_input_stream& in, float& value) {
    value = in.read_float();
}

void ReadValue(my_input_stream& in, std::string& value) {
    in.read_text(value);
}

void WriteMeta(my_output_stream& out, const MetaData_enum& meta) {
    out.write_text(meta.list);
}

void WriteMeta(my_output_stream& out, const MetaData_filename& meta) {
    out.write_text(meta.extension);
}

void WriteMeta(my_output_stream& out, const MetaData_float& meta) {
    // The order is lo then hi, and ReadMeta reads them back in that order.
    out.write_int(meta.lo);
    out.write_int(meta.hi);
}

void ReadMeta(my_input_stream& in, MetaData_enum& meta) {
    in.read_text(meta.list);
}

void ReadMeta(my_input_stream& in, MetaData_filename& meta) {
    in.read_text(meta.extension);
}

void ReadMeta(my_input_stream& in, MetaData_float& meta) {
    meta.lo = in.read_int();
    meta.hi = in.read_int();
}

}  // namespace md::patch_msg
