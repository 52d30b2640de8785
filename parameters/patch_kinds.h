// The three kinds of patch parameter, by value type and meta data: list (16-bit choice with
// its choice list), text (with its file extension) and float (with its range). Each kind has
// an id on the GUI side (archive, chunk) and one on the DSP side ("init").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/plug_types.h"
#include "parameters/features.h"

namespace md {

template <class T, class M>
struct PatchKind;

template <>
struct PatchKind<int16_t, MetaData_enum> {
    static constexpr int32_t kTypeId = 0;
    static constexpr int32_t kDspTypeId = 21;
    static constexpr DataType kPlugDataType = PT_ENUM;
    static constexpr size_t kMinValueBytes = 2;  // stored size of one value
};

template <>
struct PatchKind<std::string, MetaData_filename> {
    static constexpr int32_t kTypeId = 1;
    static constexpr int32_t kDspTypeId = 20;
    static constexpr DataType kPlugDataType = PT_TEXT;
    static constexpr size_t kMinValueBytes = 1;  // a text's length byte
};

template <>
struct PatchKind<float, MetaData_float> {
    static constexpr int32_t kTypeId = 5;
    static constexpr int32_t kDspTypeId = 22;
    static constexpr DataType kPlugDataType = PT_FLOAT;
    static constexpr size_t kMinValueBytes = 4;
};

}  // namespace md
