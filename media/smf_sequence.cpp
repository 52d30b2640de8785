/*
 * Plays a Standard MIDI File from memory: Load keeps the bytes in file_ and gives each "MTrk"
 * chunk a Track whose span points into them, Rewind restarts every track's reader, and PlayDue
 * hands the due events to a Listener. Each track carries its own next_tick and running status, and
 * next_event_tick_ caches the earliest live track's tick so that PlayDue can return at once
 * between events. Load comes before Rewind and PlayDue.
 */
#include "media/smf_sequence.h"

#include <algorithm>

namespace md {

namespace {

// A quarter note lasts half a second at 120 bpm, the tempo a file in SMPTE time plays at in
// real time.
constexpr double kSmpteReferenceBpm = 120.0;

}  // namespace

bool SmfSequence::Load(std::vector<uint8_t> file) {
    file_ = std::move(file);
    tracks_.clear();
    skipped_chunks_ = 0;
    next_event_tick_ = kNoTick;
    smf::Header header;
    // With a bad header there are no tracks and next_event_tick_ stays kNoTick, so PlayDue does
    // nothing.
    if (smf::ReadHeader(file_, header) != smf::HeaderResult::kOk) return false;

    smpte_ = smf::IsSmpte(header.division);
    if (smpte_) {
        const smf::SmpteDivision smpte = smf::SmpteOf(header.division);
        // 25 fps with 40 ticks per frame is 1000 ticks per second, so 25 × 40 × 60 / 120 = 500
        // ticks per quarter; a stored 29 plays at 29.97 frames.
        const double fps =
            smpte.frames_per_second == 29 ? 30000.0 / 1001.0 : smpte.frames_per_second;
        ticks_per_quarter_ =
            std::max(1.0, fps * smpte.ticks_per_frame * 60.0 / kSmpteReferenceBpm);
    } else {
        ticks_per_quarter_ = std::max<uint16_t>(header.division, 1);
    }
    // Whole ticks: a division of 96 or 100 gives 4, and one below 24 gives 0, raised to 1.
    ticks_per_clock_ = std::max<uint64_t>(static_cast<uint64_t>(ticks_per_quarter_) / 24, 1);

    smf::ChunkWalker chunks(file_, header.chunks_start);
    smf::Chunk chunk;
    // Stops at the header's count even when more chunks follow, or at the first chunk the walker
    // cannot read; a cut body is kept as a shorter track.
    while (tracks_.size() < header.track_count && chunks.Next(chunk) == smf::ReadResult::kOk) {
        if (chunk.IsTrack()) {
            Track& track = tracks_.emplace_back();
            track.data = chunk.body;
        } else {
            ++skipped_chunks_;
        }
    }
    Rewind(0);
    return true;
}

void SmfSequence::Rewind(uint64_t base) {
    for (Track& track : tracks_) {
        track.reader = smf::TrackReader(track.data);
        track.running_status = 0;
        uint32_t delta = 0;
        // A track whose first delta cannot be read is not live and never plays.
        track.live = track.reader.ReadDelta(delta) == smf::ReadResult::kOk;
        track.next_tick = base + delta;
    }
    next_event_tick_ = EarliestTrackTick();
}

uint64_t SmfSequence::EarliestTrackTick() const {
    uint64_t earliest = kNoTick;
    for (const Track& track : tracks_) {
        if (track.live) earliest = std::min(earliest, track.next_tick);
    }
    return earliest;
}

void SmfSequence::PlayDue(uint64_t tick, Listener& listener) {
    if (tick < next_event_tick_) return;
    // Each track plays all its due events before the next is read, so at one tick an earlier
    // track's events come first.
    for (Track& track : tracks_) {
        while (track.live && track.next_tick <= tick) PlayEvent(track, listener);
    }
    next_event_tick_ = EarliestTrackTick();
}

void SmfSequence::PlayEvent(Track& track, Listener& listener) {
    smf::Event e;
    if (track.reader.ReadEvent(track.running_status, e) != smf::ReadResult::kOk) {
        track.live = false;  // the rest of the track does not fit in it
        return;
    }
    // The channel of the status in force before this event.
    const auto channel = static_cast<uint8_t>(track.running_status & 0x0F);
    switch (e.kind) {
        case smf::Event::kSysex:
            // Only the channel is kept, so a data byte that follows reads with a status below 0x80
            // and is skipped by the channel-status test below.
            track.running_status = channel;
            break;
        case smf::Event::kMeta:
            track.running_status = channel;
            if (e.meta_type == smf::kMetaEndOfTrack) {
                track.live = false;
                return;
            }
            // A tempo of 0 microseconds per quarter note is no tempo at all; SMPTE time does
            // not depend on the tempo.
            if (e.meta_type == smf::kMetaSetTempo && !smpte_) {
                if (const uint32_t us = smf::TempoOf(e.body); us != 0) listener.OnTempo(us);
            }
            break;
        case smf::Event::kMessage:
            // A running-status message leaves the status as it was.
            if (!e.running) track.running_status = e.status;
            if (e.status >= 0x80 && e.status < 0xF0) {
                // Data bytes are seven bits; a damaged one loses its top bit.
                const uint32_t d1 = e.data[0] & 0x7Fu;
                const uint32_t d2 = smf::DataByteCount(e.status) == 2 ? e.data[1] & 0x7Fu : 0u;
                // Note on 0x90 with 60 and 100 packs as 0x643C90.
                listener.OnMessage(e.status | d1 << 8 | d2 << 16);
            }
            break;
    }
    uint32_t delta = 0;
    // A delta that cannot be read ends the track, as a failed event does.
    if (track.reader.ReadDelta(delta) == smf::ReadResult::kOk) {
        track.next_tick += delta;
    } else {
        track.live = false;
    }
}

}  // namespace md
