// Standard MIDI files: reading formats 0 and 1 into one time-ordered list of channel messages
// with the tempo and time-signature changes, and writing collected messages as format 0.
// Pure functions on bytes; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/mdhost/error.h"
#include "tools/mdhost/timed_midi.h"

namespace mdhost {

// A channel message (note, controller, program, pressure, pitch bend) at its absolute tick.
struct SmfEvent {
    uint64_t tick = 0;
    uint16_t track = 0;
    uint8_t size = 0;  // 2 or 3
    std::array<uint8_t, 3> bytes{};
};

struct SmfTempo {
    uint64_t tick = 0;
    uint32_t us_per_quarter = 500000;
};

struct SmfTimeSignature {
    uint64_t tick = 0;
    uint8_t numerator = 4;
    uint8_t denominator = 4;  // the note value, not its power of two
};

struct Smf {
    uint16_t format = 0;
    uint16_t track_count = 0;
    // Either ticks per quarter note, or (when it is 0) SMPTE time: frames per second (24, 25,
    // 29 for 29.97, 30) times ticks per frame.
    uint16_t ticks_per_quarter = 0;
    uint8_t smpte_fps = 0;
    uint8_t ticks_per_frame = 0;
    // Every track's channel messages in tick order; at the same tick a lower track comes first,
    // and within a track the file's order is kept. System exclusive messages are skipped.
    std::vector<SmfEvent> events;
    std::vector<SmfTempo> tempos;  // tick order, as events
    std::vector<SmfTimeSignature> time_signatures;
    uint64_t end_tick = 0;  // where the longest track ends
};

// Parses a whole file. Throws HostError naming the problem (not a MIDI file, format 2,
// truncated, a data byte without a status, ...).
Smf ReadSmf(std::span<const uint8_t> bytes);

// A format-0 file of `events` (sorted by frame) at 120 beats per minute. When the rate is even
// and at most 65534 Hz one tick is one sample, so the file keeps sample positions exactly;
// otherwise ticks are 1/960 of a quarter note.
std::vector<uint8_t> WriteSmf0(std::span<const TimedMidi> events, double sample_rate);

}  // namespace mdhost
