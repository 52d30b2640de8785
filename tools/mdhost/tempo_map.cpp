/*
 * Maps between file ticks, seconds and quarter notes for a render. segments_ holds tempo changes
 * as points known in both seconds and quarters, and signatures_ holds time signatures in quarters.
 * Every lookup finds the last entry at or before a position and extends linearly from it. The file
 * constructor places each tempo change with the map built so far, so changes must arrive in tick
 * order, as ReadSmf sorts them. SMPTE files tick at a fixed number of seconds, and their quarters
 * follow from seconds.
 */
#include "tools/mdhost/tempo_map.h"

#include <algorithm>
#include <cmath>

namespace mdhost {
namespace {

constexpr double kDefaultUsPerQuarter = 500000;

// The last element whose key is at or before `at` (the first one starts at 0).
template <typename T, typename Key>
const T& LastAtOrBefore(const std::vector<T>& items, double at, Key key) {
    // upper_bound finds the first entry past at, so the one before it is the answer; a position
    // before every entry falls back to the first. Keys 0, 4, 8 with at 4 give the entry at 4.
    auto it = std::upper_bound(items.begin(), items.end(), at,
                               [&](double value, const T& item) { return value < key(item); });
    return it == items.begin() ? items.front() : *(it - 1);
}

}  // namespace

TempoMap::TempoMap()
    : segments_{{0, 0, kDefaultUsPerQuarter}}, signatures_{{0, 4, 4}}, ticks_per_quarter_(480) {}

TempoMap::TempoMap(double bpm) : TempoMap() {
    // 90 bpm gives 666666.67 microseconds per quarter.
    segments_.front().us_per_quarter = 60e6 / bpm;
}

TempoMap::TempoMap(const Smf& smf, double bpm) : TempoMap(bpm) {
    ticks_per_quarter_ = smf.ticks_per_quarter;
    if (ticks_per_quarter_ == 0) {
        // For example, 25 fps at 40 ticks per frame gives 1 ms per tick.
        const double fps = smf.smpte_fps == 29 ? 30000.0 / 1001 : smf.smpte_fps;
        seconds_per_tick_ = 1 / (fps * smf.ticks_per_frame);
    }
    for (const SmfTempo& t : smf.tempos) {
        // The position of the change under the tempo map built so far.
        if (ticks_per_quarter_ != 0) {
            const double quarters = QuartersAtTick(t.tick);
            const Segment& s =
                LastAtOrBefore(segments_, quarters, [](auto& x) { return x.quarters; });
            // At 480 ticks per quarter and 120 bpm, a change at tick 960 lands at 2 quarters and
            // 1.0 s.
            AddTempo(s.seconds + (quarters - s.quarters) * s.us_per_quarter / 1e6, quarters,
                     t.us_per_quarter);
        } else {
            const double seconds = SecondsAtTick(t.tick);
            AddTempo(seconds, QuartersAt(seconds), t.us_per_quarter);
        }
    }
    for (const SmfTimeSignature& sig : smf.time_signatures) {
        const double quarters = QuartersAtTick(sig.tick);
        // A signature at the same position replaces the earlier one, including the default 4/4 at
        // 0.
        if (signatures_.back().quarters == quarters) signatures_.pop_back();
        signatures_.push_back({quarters, sig.numerator, sig.denominator});
    }
}

void TempoMap::AddTempo(double seconds, double quarters, double us_per_quarter) {
    // Several changes at one position: the last one counts.
    if (segments_.back().seconds == seconds) segments_.pop_back();
    segments_.push_back({seconds, quarters, us_per_quarter});
}

double TempoMap::QuartersAtTick(uint64_t tick) const {
    if (ticks_per_quarter_ != 0) return static_cast<double>(tick) / ticks_per_quarter_;
    // This does not loop with SecondsAtTick: each calls the other only in the mode where the other
    // returns directly.
    return QuartersAt(SecondsAtTick(tick));
}

double TempoMap::SecondsAtTick(uint64_t tick) const {
    if (ticks_per_quarter_ == 0) return static_cast<double>(tick) * seconds_per_tick_;
    const double quarters = QuartersAtTick(tick);
    const Segment& s = LastAtOrBefore(segments_, quarters, [](auto& x) { return x.quarters; });
    return s.seconds + (quarters - s.quarters) * s.us_per_quarter / 1e6;
}

double TempoMap::QuartersAt(double seconds) const {
    const Segment& s = LastAtOrBefore(segments_, seconds, [](auto& x) { return x.seconds; });
    return s.quarters + (seconds - s.seconds) * 1e6 / s.us_per_quarter;
}

double TempoMap::UsPerQuarterAt(double seconds) const {
    return LastAtOrBefore(segments_, seconds, [](auto& x) { return x.seconds; }).us_per_quarter;
}

TempoMap::Bar TempoMap::BarAt(double quarters) const {
    const Signature& sig =
        LastAtOrBefore(signatures_, quarters, [](auto& x) { return x.quarters; });
    const double length = sig.numerator * 4.0 / sig.denominator;
    // Positions before the signature count as its first bar. A 6/8 bar is 3 quarters long, so
    // quarter 7 under a 6/8 starting at 0 lies in the bar from 6.
    const double bars = std::floor((std::max(quarters, sig.quarters) - sig.quarters) / length);
    return {sig.quarters + bars * length, sig.numerator, sig.denominator};
}

}  // namespace mdhost
