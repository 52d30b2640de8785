// A Standard MIDI File held in memory and played tick by tick: its tracks side by side, each
// with its own read position, running status and next event tick. The "MIDI Player" unit
// drives it from its scheduled callbacks and keeps time, tempo and clock itself.
//
// Running status follows the player's rules: a status byte sets it, a sysex or meta event
// clears it to 0 (keeping the channel), and a data byte is read with it. A message whose
// status is not a channel status (a data byte after a sysex or meta event, a system status a
// file has no place for) is read past but not played. Every read stays inside the file: a
// track ends at its End of Track event, or where its bytes stop making sense (an event that
// runs past the track's end, a number longer than four bytes).
//
// Threads: Load on the setup thread (it takes the file); the rest on the audio thread without
// allocation. One object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "media/smf.h"

namespace md {

class SmfSequence {
public:
    static constexpr uint64_t kNoTick = UINT64_MAX;

    // What playing an event asks of its player.
    class Listener {
    public:
        virtual ~Listener() = default;
        // A channel message: status in bits 0-7, data bytes in 8-15 and 16-23.
        virtual void OnMessage(uint32_t message) = 0;
        // A Set Tempo event of a file in musical time (not SMPTE), microseconds per quarter
        // note; never 0.
        virtual void OnTempo(uint32_t us_per_quarter) = 0;
    };

    // Takes the file and finds its tracks: the header's count of "MTrk" chunks, as far as the
    // file holds them (a length past the end is cut there). False when the file does not
    // start with a header chunk. Other chunks where tracks are expected are skipped and
    // counted. Leaves the sequence rewound to tick 0.
    bool Load(std::vector<uint8_t> file);

    size_t track_count() const { return tracks_.size(); }
    int skipped_chunks() const { return skipped_chunks_; }
    // Ticks per quarter note: the header's division (at least 1). An SMPTE division (ticks
    // per second) is given as the ticks of a quarter note at 120 bpm, which plays the file
    // in real time at that tempo.
    double ticks_per_quarter() const { return ticks_per_quarter_; }
    // A MIDI clock every division / 24 ticks (whole ticks), at least every tick.
    uint64_t ticks_per_clock() const { return ticks_per_clock_; }
    bool smpte() const { return smpte_; }

    // Every track back to its start, its first event `base` ticks from the start of playing.
    void Rewind(uint64_t base);
    // The tick of the earliest event left in any track; kNoTick when all have ended.
    uint64_t next_event_tick() const { return next_event_tick_; }
    // Plays, track by track in file order, every event whose tick is `tick` or earlier.
    void PlayDue(uint64_t tick, Listener& listener);

private:
    struct Track {
        std::span<const uint8_t> data;  // into file_
        smf::TrackReader reader;
        uint64_t next_tick = 0;
        uint8_t running_status = 0;  // status byte with its channel; 0x0n after sysex or meta
        bool live = false;           // events left
    };

    void PlayEvent(Track& track, Listener& listener);
    uint64_t EarliestTrackTick() const;

    std::vector<uint8_t> file_;
    std::vector<Track> tracks_;
    int skipped_chunks_ = 0;
    double ticks_per_quarter_ = 96.0;
    uint64_t ticks_per_clock_ = 4;
    bool smpte_ = false;
    uint64_t next_event_tick_ = kNoTick;
};

}  // namespace md
