/*
 * Turns the bytes of a format 0 or 1 MIDI file into an Smf. ReadSmf checks the header, format and
 * time division, then walks the chunks and hands each track chunk, with its number, to ReadTrack.
 * ReadTrack decodes delta times and events under running status, appends channel messages, tempo
 * changes and time signatures at absolute ticks, and raises end_tick. The three lists are
 * stable-sorted by tick only after every track is read, which gives ties their track-then-file
 * order. Every failure goes through Fail as a HostError beginning "MIDI file: ".
 */
#include <algorithm>
#include <string>

#include "media/smf.h"
#include "tools/mdhost/smf.h"

namespace mdhost {
namespace {

namespace smf = md::smf;

// [[noreturn]] lets the switch cases in Check and ReadSmf end in a call to Fail with no break or
// return.
[[noreturn]] void Fail(const std::string& problem) {
    throw HostError("MIDI file: " + problem);
}

// A failed read of `what` ("file", "track 2") named for the user.
void Check(smf::ReadResult r, const std::string& what) {
    // Running out of data and a record cut short are both reported as truncation.
    switch (r) {
        case smf::ReadResult::kOk:
            return;
        case smf::ReadResult::kEnd:
        case smf::ReadResult::kTruncated:
            Fail(what + " is truncated");
        case smf::ReadResult::kLongNumber:
            Fail(what + ": a variable-length number longer than four bytes");
    }
}

void ReadTrack(std::span<const uint8_t> data, uint16_t track, Smf& smf) {
    const std::string what = "track " + std::to_string(track + 1);
    smf::TrackReader in(data);
    // Ticks add up deltas from the track's start: deltas 0, 480, 480 give ticks 0, 480 and 960.
    uint64_t tick = 0;
    // Status of the last channel message, for running status. Meta and system exclusive events
    // leave it standing: files that rely on that exist, and a data byte has no other reading.
    uint8_t running = 0;
    while (!in.AtEnd()) {
        uint32_t delta = 0;
        Check(in.ReadDelta(delta), what);
        tick += delta;
        smf::Event e;
        Check(in.ReadEvent(running, e), what);
        // A data byte stands where a status belongs, before any channel message in this track.
        if (e.running && running == 0) {
            Fail(what + ": data byte without a status at offset " + std::to_string(e.offset));
        }
        if (e.kind == smf::Event::kMeta) {
            // Breaking here leaves tick at the end-of-track event, which is the track's end for
            // end_tick.
            if (e.meta_type == smf::kMetaEndOfTrack) break;  // anything after it is not read
            if (e.meta_type == smf::kMetaSetTempo && e.body.size() >= 3) {
                const uint32_t us = smf::TempoOf(e.body);
                // Zero is refused because TempoMap divides by the tempo when it turns seconds into
                // quarters.
                if (us == 0) Fail(what + ": tempo of 0 microseconds per quarter note");
                smf.tempos.push_back({tick, us});
            } else if (e.meta_type == 0x58 && e.body.size() >= 2) {
                // body[1] is a power of two, stored as the note value: bytes 6 and 3 give 6/8.
                // Exponents above 7 would not fit a uint8_t, and a numerator of 0 gives no bar
                // length.
                if (e.body[0] == 0 || e.body[1] > 7) Fail(what + ": impossible time signature");
                smf.time_signatures.push_back(
                    {tick, e.body[0], static_cast<uint8_t>(1u << e.body[1])});
            }
        } else if (e.kind == smf::Event::kSysex) {
            // system exclusive: not passed on
        } else if (e.status >= 0xF0) {
            Fail(what + ": status byte " + std::to_string(e.status) + " has no place in a file");
        } else {
            if (e.data_has_status()) {
                // A message's data start one byte after its status, or at its offset under running
                // status; at names the offending byte. A message at offset 10 with its own status
                // whose second data byte is bad gives 12.
                const size_t first = e.offset + (e.running ? 0 : 1);
                const size_t at = (e.data[0] & 0x80) != 0 ? first : first + 1;
                Fail(what + ": status byte inside a message at offset " + std::to_string(at));
            }
            running = e.status;
            // Two-byte messages such as program change and channel pressure store 0 as the third
            // byte.
            const int size = 1 + smf::DataByteCount(e.status);
            smf.events.push_back({tick, track, static_cast<uint8_t>(size),
                                  {e.status, e.data[0], size == 3 ? e.data[1] : uint8_t{0}}});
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
    smf::Header header;
    switch (smf::ReadHeader(bytes, header)) {
        case smf::HeaderResult::kOk:
            break;
        case smf::HeaderResult::kNotSmf:
            Fail("not a standard MIDI file (no MThd header)");
        case smf::HeaderResult::kTruncated:
            Fail("file is truncated");
        case smf::HeaderResult::kShortHeader:
            Fail("header of " + std::to_string(header.length) + " bytes is too short");
    }
    Smf smf;
    smf.format = header.format;
    smf.track_count = header.track_count;
    if (smf.format > 1) Fail("format " + std::to_string(smf.format) + " is not supported");
    // An SMPTE division keeps 29 as given; TempoMap reads it as 29.97.
    if (smf::IsSmpte(header.division)) {
        const smf::SmpteDivision smpte = smf::SmpteOf(header.division);
        const int fps = smpte.frames_per_second;
        if (fps != 24 && fps != 25 && fps != 29 && fps != 30) {
            Fail("unknown SMPTE frame rate " + std::to_string(fps));
        }
        smf.smpte_fps = static_cast<uint8_t>(fps);
        smf.ticks_per_frame = static_cast<uint8_t>(smpte.ticks_per_frame);
        if (smf.ticks_per_frame == 0) Fail("0 ticks per frame");
    } else {
        smf.ticks_per_quarter = header.division;
        if (smf.ticks_per_quarter == 0) Fail("0 ticks per quarter note");
    }

    // Only track chunks advance the count, so the loop ends after track_count of them. A header
    // promising 2 tracks with one present fails as "1 of 2".
    smf::ChunkWalker chunks(bytes, header.chunks_start);
    uint16_t track = 0;
    while (track < smf.track_count) {
        smf::Chunk chunk;
        const smf::ReadResult r = chunks.Next(chunk);
        if (r == smf::ReadResult::kEnd) {
            Fail("truncated: " + std::to_string(track) + " of " + std::to_string(smf.track_count) +
                 " tracks present");
        }
        Check(r, "file");
        // The chunk's declared length runs past the end of the file.
        if (chunk.cut()) {
            Fail("truncated: a chunk of " + std::to_string(chunk.length) + " bytes with " +
                 std::to_string(chunk.body.size()) + " left");
        }
        if (chunk.IsTrack()) {
            ReadTrack(chunk.body, track++, smf);
        }  // other chunks are skipped, as the format asks of readers
    }
    SortByTick(smf.events);
    SortByTick(smf.tempos);
    SortByTick(smf.time_signatures);
    return smf;
}

}  // namespace mdhost
