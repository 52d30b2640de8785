// Bank (.fxb) and instrument (.fxp) files of hosted plug-ins: the one reader and the one
// writer of their bytes. All multi-byte fields are big-endian. Four forms, told apart by the
// id at byte 8:
//   'FxCk' one program, parameter form: 56-byte header (name in 28 bytes at 28), then one float
//          per parameter (the count at 24);
//   'FxBk' bank, parameter form: 156-byte header (program count at 24, 128 zero bytes), then
//          one 'FxCk' block per program;
//   'FPCh' one program, chunk form: 60-byte header (the value 1 at 24, name at 28, chunk size
//          at 56), then the chunk;
//   'FBCh' bank, chunk form: 160-byte header (program count at 24, chunk size at 156), then
//          the chunk.
// Every file starts 'CcnK', a byte size (written 0, not checked), the form id, version 1, the
// plug-in's id and its version.
//
// Pure: no file access, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace md {

inline constexpr int32_t FourCC(const char (&c)[5]) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(c[3])));
}

struct FxProgram {
    int32_t fx_id = 0;  // as read (a bank's programs may name other plug-ins); written as the file's
    std::string name;  // at most 28 bytes are stored (27 for the chunk form's name field)
    std::vector<float> values;
};

struct FxFile {
    enum class Form { kProgram, kBank, kProgramChunk, kBankChunk };
    Form form = Form::kProgram;
    int32_t fx_id = 0;
    int32_t fx_version = 0;
    int32_t program_count = 0;        // banks: the header's count
    std::vector<FxProgram> programs;  // parameter forms (one for a program file)
    std::string chunk_name;           // the chunk program's name
    std::vector<uint8_t> chunk;       // chunk forms

    bool is_bank() const { return form == Form::kBank || form == Form::kBankChunk; }
    bool is_chunk() const { return form == Form::kProgramChunk || form == Form::kBankChunk; }
};

inline constexpr size_t kFxProgramHeaderSize = 56;
inline constexpr size_t kFxBankHeaderSize = 156;
inline constexpr size_t kFxProgramChunkHeaderSize = 60;
inline constexpr size_t kFxBankChunkHeaderSize = 160;

// The file's contents; nullopt with `error` set for a file that isn't one of the four forms
// or is cut short (every count and size is checked against the bytes there).
std::optional<FxFile> ReadFxFile(std::span<const uint8_t> bytes, std::string& error);

// The bytes of `file`. A parameter bank writes `programs` (its header counts them); names
// longer than their field are cut.
std::vector<uint8_t> WriteFxFile(const FxFile& file);

}  // namespace md
