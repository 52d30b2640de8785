// Band-limited single-cycle waves and the process-wide sets the oscillators read.
//
// A set is ordered from the table with the most harmonics (element 0) to the one with only
// the fundamental. Each table knows the range of phase increments it serves without
// aliasing: harmonic h of a table stays two semitones below Nyquist up to `upper_bound`.
// The bounds are in increment units, so one set serves every sample rate.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "modules/lookup_table.h"

namespace md {

class Uwavetable : public LookupTable {
public:
    // Entry j holds the wave at phase j * 2 pi / 512; entries 512 and 513 repeat 0 and 1, so
    // an interpolating read at index (phase >> 23) never needs a wrap test.
    static constexpr int kEntries = 514;

    Uwavetable() { size = kEntries; }

    // Stores one entry; values too small to matter (0 < |v| < 1e-20) become 0.
    void Store(int j, float v);
    const float* data() const { return data_.data(); }

    uint32_t fade_bound = 0;   // leave for a richer table only below this increment
    uint32_t upper_bound = 0;  // the largest increment this table serves
    uint32_t lower_bound = 0;  // below this increment a richer table is due
    int32_t unused = -1;
    int32_t harmonics = 0;  // the highest harmonic number in the table

private:
    std::array<float, kEntries> data_{};
};

using WavetableSet = std::vector<std::unique_ptr<Uwavetable>>;

// One partial of a wave: harmonic number and amplitude.
struct Partial {
    int32_t harmonic;
    double amplitude;
};

// Builds a set from a partial list (ascending harmonics): one table per group of harmonics
// spanning half an octave, each scaled by `gain` * 0.5. `cosine` uses cosine partials;
// `smooth` rolls the upper partials of each table off with a raised-cosine window, taming the
// overshoot at the wave's edges. Setup only.
void BuildWavetableSet(WavetableSet& set, std::span<const Partial> partials, double gain,
                       bool cosine, bool smooth);

struct Wavetables {
    WavetableSet sine;        // 1 table
    WavetableSet saw_smooth;  // 15 tables, 256 harmonics at most
    WavetableSet saw_plain;   // 15 tables
    WavetableSet triangle;    // 14 tables, 128 odd harmonics
    WavetableSet cosine;      // 1 table
    Uwavetable silent;        // zeros: for increments where even the fundamental would alias
};

// The process-wide sets, built by the first caller (others wait) and never changed after;
// freed when the library is unloaded.
// The first call is setup only; the result may be read from any thread.
const Wavetables& SharedWavetables();

}  // namespace md
