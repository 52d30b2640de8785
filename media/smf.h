// Standard MIDI files at the byte level: the header chunk, the walk over the chunks that
// follow it, the events of one track, and the encodings a writer needs. Every read stays
// inside the bytes it was given; a file that runs out, or a number longer than the format
// allows, is reported to the caller, which decides whether to refuse the file or to play
// what was read. What the events mean (running-status policy, tempo, time) is the caller's.
//
// Used by the "MIDI Player" and "MIDI Recorder" units and by mdhost's MIDI file reader and
// writer. Pure functions on bytes and small value types: any thread, no allocation except
// where a function returns a vector.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace md::smf {

// The largest number a variable-length quantity holds: four bytes of seven bits.
inline constexpr uint32_t kMaxVlq = 0x0FFFFFFF;
inline constexpr size_t kMaxVlqSize = 4;
// Chunk id and length.
inline constexpr size_t kChunkHeaderSize = 8;
// The header chunk with its six standard data bytes.
inline constexpr size_t kStandardHeaderSize = kChunkHeaderSize + 6;

enum class ReadResult {
    kOk,
    kEnd,         // nothing left to read
    kTruncated,   // the bytes end inside the item
    kLongNumber,  // a variable-length quantity of more than four bytes
};

// The data bytes a message with this status carries: one for program change (0xC0) and
// channel pressure (0xD0), two for every other status.
constexpr int DataByteCount(uint8_t status) {
    const int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// ---- reading ----------------------------------------------------------------------------

struct Header {
    uint32_t length = 0;  // the header chunk's length field (6 in most files)
    uint16_t format = 0;
    uint16_t track_count = 0;
    // Ticks per quarter note, or with the high bit set an SMPTE division (see SmpteDivision).
    uint16_t division = 0;
    size_t chunks_start = 0;  // where the chunk after the header starts
};

enum class HeaderResult { kOk, kNotSmf, kTruncated, kShortHeader };

// Reads the header chunk at the start of `file`. kNotSmf when the first four bytes are not
// "MThd"; kShortHeader when its length field is below 6; kTruncated when the file ends before
// the six standard bytes or before the length the field gives.
HeaderResult ReadHeader(std::span<const uint8_t> file, Header& header);

// An SMPTE division: frames per second (24, 25, 29 for 29.97 drop-frame, 30, as stored:
// anything 1..128) and ticks per frame. Only meaningful when the division's high bit is set.
struct SmpteDivision {
    int frames_per_second = 0;
    int ticks_per_frame = 0;
};
constexpr bool IsSmpte(uint16_t division) {
    return (division & 0x8000) != 0;
}
constexpr SmpteDivision SmpteOf(uint16_t division) {
    return {256 - (division >> 8), division & 0xFF};
}

struct Chunk {
    std::array<uint8_t, 4> id{};
    uint32_t length = 0;             // the length field
    std::span<const uint8_t> body;   // the bytes that are there: shorter than `length` when cut
    bool IsTrack() const { return id == std::array<uint8_t, 4>{'M', 'T', 'r', 'k'}; }
    bool cut() const { return body.size() < length; }
};

// Walks the chunks of a file from a position (normally Header::chunks_start).
class ChunkWalker {
public:
    ChunkWalker(std::span<const uint8_t> file, size_t start);
    // The next chunk: kEnd when no bytes are left, kTruncated when fewer than the eight bytes
    // of an id and a length are. A body that runs past the end of the file is cut there
    // (chunk.cut()) and the walk then ends.
    ReadResult Next(Chunk& chunk);
    size_t pos() const { return pos_; }
    size_t left() const { return file_.size() - pos_; }

private:
    std::span<const uint8_t> file_;
    size_t pos_;
};

struct Event {
    enum Kind : uint8_t {
        kMessage,  // any status 0x80..0xFE other than 0xF0 and 0xF7, or a running-status message
        kSysex,    // 0xF0 or 0xF7 with a length and data
        kMeta,     // 0xFF, a type, a length and data
    };
    Kind kind = kMessage;
    // The status: the message's own, or the running status handed in when `running`.
    uint8_t status = 0;
    bool running = false;
    // kMessage: DataByteCount(status) data bytes, as they stand in the file (a byte of 0x80 or
    // more among them is a damaged message; see data_has_status).
    std::array<uint8_t, 2> data{};
    uint8_t meta_type = 0;
    std::span<const uint8_t> body;  // kSysex and kMeta
    size_t offset = 0;  // of the event's first byte after its delta time, in the track

    bool data_has_status() const;
};

inline constexpr uint8_t kMetaEndOfTrack = 0x2F;
inline constexpr uint8_t kMetaSetTempo = 0x51;

// The 24-bit microseconds per quarter note of a Set Tempo body; 0 when the body is shorter
// than three bytes.
uint32_t TempoOf(std::span<const uint8_t> body);

// Reads the delta times and events of one track chunk's body in turn.
class TrackReader {
public:
    TrackReader() = default;
    explicit TrackReader(std::span<const uint8_t> track) : track_(track) {}

    bool AtEnd() const { return pos_ >= track_.size(); }
    size_t pos() const { return pos_; }

    // A variable-length quantity: kEnd at the end of the track, kTruncated when it ends
    // inside the number, kLongNumber after four bytes with the continuation bit set.
    ReadResult ReadDelta(uint32_t& delta);
    // The event after a delta time. A first byte below 0x80 starts a message with
    // `running_status` (event.running set; a running status below 0x80 still reads two data
    // bytes, so the walk stays in step). kEnd at the end of the track; kTruncated or
    // kLongNumber when the event does not fit in it. The reader does not move on a failure.
    ReadResult ReadEvent(uint8_t running_status, Event& event);

private:
    std::span<const uint8_t> track_;
    size_t pos_ = 0;
};

// A variable-length quantity at the start of `bytes`: its value and size in bytes.
ReadResult ReadVlq(std::span<const uint8_t> bytes, uint32_t& value, size_t& size);

// ---- writing ------------------------------------------------------------------------------

// The quantity for `value` (at most kMaxVlq; larger values are written as kMaxVlq) into
// `out`; its size, 1 to 4.
size_t PutVlq(uint32_t value, std::span<uint8_t, kMaxVlqSize> out);

// The longest event EncodeMessage writes: four bytes of delta, a status, two data bytes.
inline constexpr size_t kMaxMessageSize = kMaxVlqSize + 3;

// A channel message with its delta time and full status (no running status): the delta,
// the status, then DataByteCount(status) of d1 and d2. Data bytes are written as given. Its
// size.
size_t EncodeMessage(uint32_t delta, uint8_t status, uint8_t d1, uint8_t d2,
                     std::span<uint8_t, kMaxMessageSize> out);

// Appends a header chunk: "MThd", the length 6 + `padding`, format, track count, division,
// then `padding` zero bytes.
void AppendHeaderChunk(std::vector<uint8_t>& out, uint16_t format, uint16_t track_count,
                       uint16_t division, size_t padding = 0);
// Appends "MTrk" and the length of the track data that will follow.
void AppendTrackChunkStart(std::vector<uint8_t>& out, uint32_t length);

}  // namespace md::smf
