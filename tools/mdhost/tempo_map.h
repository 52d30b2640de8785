// Musical time of a render: tempo and time signature against seconds, from a MIDI file's
// changes or the default of 120 beats per minute in 4/4. Immutable once built; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mdhost/smf.h"

namespace mdhost {

class TempoMap {
public:
    TempoMap();  // 120 bpm, 4/4 throughout
    // `bpm` beats per minute (above 0), 4/4 throughout.
    explicit TempoMap(double bpm);
    // The file's tempo map; `bpm` until its first tempo change.
    explicit TempoMap(const Smf& smf, double bpm = 120);

    // Where a file tick falls, in seconds from the start.
    double SecondsAtTick(uint64_t tick) const;
    // Quarter notes from the start at a time in seconds.
    double QuartersAt(double seconds) const;
    // Microseconds per quarter note in force at a time in seconds.
    double UsPerQuarterAt(double seconds) const;

    struct Bar {
        double start = 0;  // in quarter notes
        int numerator = 4;
        int denominator = 4;
    };
    // The bar that holds a position in quarter notes. A time-signature change starts a bar.
    Bar BarAt(double quarters) const;

private:
    // From `seconds` on, the tempo is `us_per_quarter`; `quarters` is the position there.
    struct Segment {
        double seconds;
        double quarters;
        double us_per_quarter;
    };
    struct Signature {
        double quarters;
        int numerator;
        int denominator;
    };

    double QuartersAtTick(uint64_t tick) const;
    void AddTempo(double seconds, double quarters, double us_per_quarter);

    std::vector<Segment> segments_;      // ascending; the first starts at 0
    std::vector<Signature> signatures_;  // ascending; the first starts at 0
    uint16_t ticks_per_quarter_ = 0;     // 0: the file counts SMPTE ticks
    double seconds_per_tick_ = 0;        // SMPTE ticks only
};

}  // namespace mdhost
