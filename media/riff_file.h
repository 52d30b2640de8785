// CRiffFile: reads the chunks of a RIFF file (WAVE, SoundFont) from a data file or from bytes
// in memory, by a table of the chunks wanted.
//
// A RIFF file is one "RIFF" chunk: id, 32-bit little-endian size, form type, then sub-chunks.
// A "LIST" chunk holds a list type and sub-chunks of its own; every other chunk holds data.
// A chunk with an odd size is followed by one pad byte. The walk checks every size against the
// chunk that holds it (and so against the file), so a damaged size is refused, never followed.
//
// Setup or GUI thread (it reads the source and allocates); one object per thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace md {

class DataFile;

// A four-character chunk code as its bytes lie in the file, read as a little-endian word.
using FourCC = uint32_t;

constexpr FourCC MakeFourCC(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

// The four characters of a code, for messages (bytes outside printable ASCII become '?').
std::string FourCCText(FourCC code);

class CRiffFile {
public:
    // Nested LIST levels the walk enters, the RIFF chunk included; deeper is refused.
    static constexpr int kMaxDepth = 16;

    // One chunk the caller wants: found by the list type of the LIST (or RIFF form) that
    // directly holds it and by its id. The walk fills in the results; when the chunk occurs
    // more than once, the last one read wins.
    struct riff_match {
        std::string_view description{};  // "Format", "Sample Data" ...
        FourCC list_type = 0;
        FourCC chunk_id = 0;
        uint32_t element_size = 1;  // size of one record; `count` counts them
        bool copy_data = false;     // read the chunk's data into `data`

        // Results.
        bool found = false;
        std::vector<uint8_t> data{};       // the chunk's data, when copy_data
        std::optional<uint32_t> count{};   // data size / element size (whole records)
        std::optional<uint64_t> offset{};  // where the data starts in the source
        std::optional<uint32_t> size{};    // the data's size in bytes
    };

    // The source is borrowed and must outlive the reader.
    explicit CRiffFile(const DataFile& file);
    explicit CRiffFile(std::span<const uint8_t> bytes);

    // Reads the first chunk, which must be "RIFF" with a form type and a size that fits the
    // source. The form type, or nullopt (error() says why).
    std::optional<FourCC> Open();

    // Walks every chunk of the RIFF chunk, entering each LIST, and fills the entries of
    // `matches` that are found (compared from the last entry to the first). False, with
    // error() set, when Open did not succeed, a size overruns the chunk holding it, LISTs nest
    // deeper than kMaxDepth, a read fails or memory runs out; the results found before the
    // fault stay filled in.
    bool Walk(std::span<riff_match> matches);

    const std::string& error() const { return error_; }

private:
    uint64_t SourceSize() const;
    bool ReadAt(uint64_t offset, std::span<uint8_t> out) const;
    bool Fail(std::string why);

    const DataFile* file_ = nullptr;
    std::span<const uint8_t> bytes_;
    FourCC form_ = 0;
    uint64_t riff_end_ = 0;  // end of the RIFF chunk's data; 0 until Open succeeded
    std::string error_;
};

}  // namespace md
