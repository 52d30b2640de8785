#include <algorithm>
#include <string>

#include "tools/mdhost/smf.h"

namespace mdhost {
namespace {

[[noreturn]] void Fail(const std::string& problem) {
    throw HostError("MIDI file: " + problem);
}

// Big-endian reads over one span; running past the end is a truncated file.
class ByteReader {
public:
    ByteReader(std::span<const uint8_t> bytes, std::string what) : bytes_(bytes), what_(what) {}

    bool AtEnd() const { return pos_ == bytes_.size(); }
    size_t Left() const { return bytes_.size() - pos_; }
    size_t pos() const { return pos_; }

    uint8_t U8() {
        Need(1);
        return bytes_[pos_++];
    }
    uint8_t Peek() {
        Need(1);
        return bytes_[pos_];
    }
    uint32_t U16() {
        const uint32_t hi = U8();
        return hi << 8 | U8();
    }
    uint32_t U32() {
        const uint32_t hi = U16();
        return hi << 16 | U16();
    }
    // A variable-length quantity: at most four bytes of seven bits each.
    uint32_t Vlq() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = U8();
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) return value;
        }
        Fail(what_ + ": a variable-length number longer than four bytes");
    }
    std::span<const uint8_t> Bytes(size_t n) {
        Need(n);
        const auto part = bytes_.subspan(pos_, n);
        pos_ += n;
        return part;
    }

private:
    void Need(size_t n) const {
        if (Left() < n) Fail(what_ + " is truncated");
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    std::string what_;
};

size_t DataBytes(uint8_t status) {
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0:
            return 1;
        default:
            return 2;
    }
}

void ReadTrack(std::span<const uint8_t> data, uint16_t track, Smf& smf) {
    const std::string what = "track " + std::to_string(track + 1);
    ByteReader in(data, what);
    uint64_t tick = 0;
    // Status of the last channel message, for running status. Meta and system exclusive events
    // leave it standing: files that rely on that exist, and a data byte has no other reading.
    uint8_t running = 0;
    while (!in.AtEnd()) {
        tick += in.Vlq();
        uint8_t status = in.Peek();
        if (status < 0x80) {
            if (running == 0) {
                Fail(what + ": data byte without a status at offset " + std::to_string(in.pos()));
            }
            status = running;
        } else {
            in.U8();
        }
        if (status == 0xFF) {
            const uint8_t type = in.U8();
            const auto body = in.Bytes(in.Vlq());
            if (type == 0x2F) break;  // end of track; anything after it is not read
            if (type == 0x51 && body.size() >= 3) {
                const uint32_t us = uint32_t{body[0]} << 16 | uint32_t{body[1]} << 8 | body[2];
                if (us == 0) Fail(what + ": tempo of 0 microseconds per quarter note");
                smf.tempos.push_back({tick, us});
            } else if (type == 0x58 && body.size() >= 2) {
                if (body[0] == 0 || body[1] > 7) Fail(what + ": impossible time signature");
                smf.time_signatures.push_back({tick, body[0], static_cast<uint8_t>(1u << body[1])});
            }
        } else if (status == 0xF0 || status == 0xF7) {
            in.Bytes(in.Vlq());  // system exclusive: not passed on
        } else if (status >= 0xF0) {
            Fail(what + ": status byte " + std::to_string(status) + " has no place in a file");
        } else {
            running = status;
            SmfEvent event{tick, track, static_cast<uint8_t>(1 + DataBytes(status)), {status}};
            for (size_t i = 1; i < event.size; ++i) {
                event.bytes[i] = in.U8();
                if (event.bytes[i] >= 0x80) {
                    Fail(what + ": status byte inside a message at offset " +
                         std::to_string(in.pos() - 1));
                }
            }
            smf.events.push_back(event);
        }
    }
    smf.end_tick = std::max(smf.end_tick, tick);
}

template <typename T>
void SortByTick(std::vector<T>& items) {
    // Stable: the tracks were appended in order, and within a track the file's order stands.
    std::stable_sort(items.begin(), items.end(),
                     [](const T& a, const T& b) { return a.tick < b.tick; });
}

}  // namespace

Smf ReadSmf(std::span<const uint8_t> bytes) {
    ByteReader file(bytes, "file");
    if (bytes.size() < 4 || bytes[0] != 'M' || bytes[1] != 'T' || bytes[2] != 'h' ||
        bytes[3] != 'd') {
        Fail("not a standard MIDI file (no MThd header)");
    }
    file.Bytes(4);
    const uint32_t header_size = file.U32();
    if (header_size < 6) Fail("header of " + std::to_string(header_size) + " bytes is too short");
    auto header = ByteReader(file.Bytes(header_size), "header");
    Smf smf;
    smf.format = static_cast<uint16_t>(header.U16());
    smf.track_count = static_cast<uint16_t>(header.U16());
    const uint32_t division = header.U16();
    if (smf.format > 1) Fail("format " + std::to_string(smf.format) + " is not supported");
    if (division & 0x8000) {
        const int fps = 256 - static_cast<int>(division >> 8);
        if (fps != 24 && fps != 25 && fps != 29 && fps != 30) {
            Fail("unknown SMPTE frame rate " + std::to_string(fps));
        }
        smf.smpte_fps = static_cast<uint8_t>(fps);
        smf.ticks_per_frame = static_cast<uint8_t>(division & 0xFF);
        if (smf.ticks_per_frame == 0) Fail("0 ticks per frame");
    } else {
        smf.ticks_per_quarter = static_cast<uint16_t>(division);
        if (smf.ticks_per_quarter == 0) Fail("0 ticks per quarter note");
    }

    uint16_t track = 0;
    while (track < smf.track_count) {
        if (file.AtEnd()) {
            Fail("truncated: " + std::to_string(track) + " of " + std::to_string(smf.track_count) +
                 " tracks present");
        }
        const auto id = file.Bytes(4);
        const uint32_t size = file.U32();
        if (size > file.Left()) {
            Fail("truncated: a chunk of " + std::to_string(size) + " bytes with " +
                 std::to_string(file.Left()) + " left");
        }
        const auto body = file.Bytes(size);
        if (id[0] == 'M' && id[1] == 'T' && id[2] == 'r' && id[3] == 'k') {
            ReadTrack(body, track++, smf);
        }  // other chunks are skipped, as the format asks of readers
    }
    SortByTick(smf.events);
    SortByTick(smf.tempos);
    SortByTick(smf.time_signatures);
    return smf;
}

}  // namespace mdhost
