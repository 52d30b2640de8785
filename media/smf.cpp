/*
 * Implements the byte-level Standard MIDI File helpers: big-endian reads and writes, the header
 * check, the chunk walk, variable-length quantities and track events. Readers work on spans and
 * report kEnd, kTruncated or kLongNumber instead of reading past their input; ChunkWalker and
 * TrackReader keep only a position that moves on success. Writers either fill fixed-size spans
 * sized by kMaxVlqSize and kMaxMessageSize or append to a vector.
 */
#include "media/smf.h"

namespace md::smf {

namespace {

uint32_t Be16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}

uint32_t Be32(const uint8_t* p) {
    // Be16 returns uint32_t, so the shift by 16 does not overflow an int.
    return Be16(p) << 16 | Be16(p + 2);
}

void PutBe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    PutBe16(out, v >> 16);
    PutBe16(out, v & 0xFFFF);
}

}  // namespace

HeaderResult ReadHeader(std::span<const uint8_t> file, Header& header) {
    if (file.size() < 4 || file[0] != 'M' || file[1] != 'T' || file[2] != 'h' || file[3] != 'd') {
        return HeaderResult::kNotSmf;
    }
    if (file.size() < kChunkHeaderSize) return HeaderResult::kTruncated;
    const uint32_t length = Be32(&file[4]);
    header.length = length;
    if (length < 6) return HeaderResult::kShortHeader;
    // Cannot wrap: at least 8 bytes are present here.
    if (file.size() - kChunkHeaderSize < length) return HeaderResult::kTruncated;
    // Bytes 8 to 13 are in range because length is at least 6 and the file holds 8 + length bytes.
    header.format = static_cast<uint16_t>(Be16(&file[8]));
    header.track_count = static_cast<uint16_t>(Be16(&file[10]));
    header.division = static_cast<uint16_t>(Be16(&file[12]));
    // Steps past any header bytes beyond the standard six: a length of 10 gives 18.
    header.chunks_start = kChunkHeaderSize + length;
    return HeaderResult::kOk;
}

ChunkWalker::ChunkWalker(std::span<const uint8_t> file, size_t start)
    : file_(file), pos_(start < file.size() ? start : file.size()) {}

ReadResult ChunkWalker::Next(Chunk& chunk) {
    if (left() == 0) return ReadResult::kEnd;
    if (left() < kChunkHeaderSize) return ReadResult::kTruncated;
    const uint8_t* p = &file_[pos_];
    chunk.id = {p[0], p[1], p[2], p[3]};
    chunk.length = Be32(p + 4);
    pos_ += kChunkHeaderSize;
    // A length past the end is cut to what is left, and pos_ then reaches the end, so the next
    // call returns kEnd: 20 bytes left with a length of 100 give a 20-byte body.
    const size_t size = chunk.length < left() ? chunk.length : left();
    chunk.body = file_.subspan(pos_, size);
    pos_ += size;
    return ReadResult::kOk;
}

bool Event::data_has_status() const {
    // data[1] is tested only for two-byte statuses, since ReadEvent leaves it 0 otherwise.
    return kind == kMessage &&
           ((data[0] & 0x80) != 0 || (DataByteCount(status) == 2 && (data[1] & 0x80) != 0));
}

uint32_t TempoOf(std::span<const uint8_t> body) {
    if (body.size() < 3) return 0;
    return uint32_t{body[0]} << 16 | uint32_t{body[1]} << 8 | body[2];
}

ReadResult ReadVlq(std::span<const uint8_t> bytes, uint32_t& value, size_t& size) {
    if (bytes.empty()) return ReadResult::kEnd;
    uint32_t v = 0;
    for (size_t i = 0; i < kMaxVlqSize; ++i) {
        if (i == bytes.size()) return ReadResult::kTruncated;
        // Seven bits per byte, most significant group first; 0x81 0x00 reads as 128 with size 2,
        // and four bytes hold at most 28 bits, so v cannot overflow.
        v = v << 7 | (bytes[i] & 0x7Fu);
        if ((bytes[i] & 0x80) == 0) {
            value = v;
            size = i + 1;
            return ReadResult::kOk;
        }
    }
    return ReadResult::kLongNumber;
}

ReadResult TrackReader::ReadDelta(uint32_t& delta) {
    if (AtEnd()) return ReadResult::kEnd;
    size_t size = 0;
    const ReadResult r = ReadVlq(track_.subspan(pos_), delta, size);
    if (r == ReadResult::kOk) pos_ += size;
    return r;
}

ReadResult TrackReader::ReadEvent(uint8_t running_status, Event& event) {
    if (AtEnd()) return ReadResult::kEnd;
    const auto rest = track_.subspan(pos_);
    size_t at = 0;
    Event e;
    e.offset = pos_;
    // A data byte here: the status comes from running_status and at stays 0, so the byte is read
    // as data.
    if (rest[0] < 0x80) {
        e.status = running_status;
        e.running = true;
    } else {
        e.status = rest[0];
        at = 1;
    }
    if (e.status == 0xFF || e.status == 0xF0 || e.status == 0xF7) {
        if (e.status == 0xFF) {
            if (at == rest.size()) return ReadResult::kTruncated;
            e.meta_type = rest[at++];
            e.kind = Event::kMeta;
        } else {
            e.kind = Event::kSysex;
        }
        uint32_t length = 0;
        size_t size = 0;
        const ReadResult r = ReadVlq(rest.subspan(at), length, size);
        // An event that stops right after its status or type has no length, a truncation rather
        // than the end of the track.
        if (r == ReadResult::kEnd) return ReadResult::kTruncated;
        if (r != ReadResult::kOk) return r;
        at += size;
        // Compares the bytes left, so at + length cannot overflow.
        if (rest.size() - at < length) return ReadResult::kTruncated;
        e.body = rest.subspan(at, length);
        at += length;
    } else {
        const size_t count = static_cast<size_t>(DataByteCount(e.status));
        if (rest.size() - at < count) return ReadResult::kTruncated;
        for (size_t i = 0; i < count; ++i) e.data[i] = rest[at++];
    }
    // pos_ and event change only after every check has passed, so a failure leaves both untouched.
    pos_ += at;
    event = e;
    return ReadResult::kOk;
}

size_t PutVlq(uint32_t value, std::span<uint8_t, kMaxVlqSize> out) {
    if (value > kMaxVlq) value = kMaxVlq;
    size_t n = 1;
    while (n < kMaxVlqSize && (value >> (7 * n)) != 0) ++n;
    for (size_t i = 0; i < n; ++i) {
        const auto group = static_cast<uint8_t>((value >> (7 * (n - 1 - i))) & 0x7F);
        out[i] = i + 1 < n ? static_cast<uint8_t>(group | 0x80) : group;
    }
    return n;
}

size_t EncodeMessage(uint32_t delta, uint8_t status, uint8_t d1, uint8_t d2,
                     std::span<uint8_t, kMaxMessageSize> out) {
    // At most 4 delta bytes plus 3 more keep n within kMaxMessageSize.
    size_t n = PutVlq(delta, out.first<kMaxVlqSize>());
    out[n++] = status;
    out[n++] = d1;
    if (DataByteCount(status) == 2) out[n++] = d2;
    return n;
}

void AppendHeaderChunk(std::vector<uint8_t>& out, uint16_t format, uint16_t track_count,
                       uint16_t division, size_t padding) {
    out.insert(out.end(), {'M', 'T', 'h', 'd'});
    // The length counts the padding, so a reader's chunks_start skips it.
    PutBe32(out, static_cast<uint32_t>(6 + padding));
    PutBe16(out, format);
    PutBe16(out, track_count);
    PutBe16(out, division);
    out.insert(out.end(), padding, 0);
}

// The length must be known before the track data is appended.
void AppendTrackChunkStart(std::vector<uint8_t>& out, uint32_t length) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBe32(out, length);
}

}  // namespace md::smf
