/*
 * Builds the VST time info for one sample position from a tempo map. The sample position is turned
 * into seconds; the map turns those seconds into quarters and microseconds per quarter, and the
 * quarter position is used to find the bar.
 */
#include "tools/mdhost/time_info.h"

#include <cmath>

namespace mdhost {

namespace vst = md::vst;

vst::VstTimeInfo MakeTimeInfo(const TempoMap& map, int64_t sample_pos, double sample_rate,
                              int32_t wanted, int32_t transport, double start_quarters) {
    constexpr int32_t kSupported = vst::kVstNanosValid | vst::kVstPpqPosValid |
                                   vst::kVstTempoValid | vst::kVstBarsValid |
                                   vst::kVstTimeSigValid | vst::kVstClockValid;
    const double seconds = static_cast<double>(sample_pos) / sample_rate;
    const double quarters = start_quarters + map.QuartersAt(seconds);
    const double us_per_quarter = map.UsPerQuarterAt(seconds);
    const TempoMap::Bar bar = map.BarAt(quarters);

    // MIDI clocks run at 24 per quarter note; the next one is this far ahead, at this tempo.
    const double clocks = quarters * 24;
    // The gap to the next clock is measured in quarters. At 1.1 quarters, clocks is 26.4 and the
    // next clock comes at 27, so the gap is 0.6 / 24 = 0.025 quarter. At 500000 µs per quarter and
    // 48000 Hz, that is 0.025 * 0.5 s * 48000 = 600 samples. On an exact clock the gap is 0.
    const double quarters_to_clock = (std::ceil(clocks) - clocks) / 24;
    const double samples_to_clock = quarters_to_clock * us_per_quarter / 1e6 * sample_rate;

    vst::VstTimeInfo info{};
    info.samplePos = static_cast<double>(sample_pos);
    info.sampleRate = sample_rate;
    info.nanoSeconds = seconds * 1e9;
    info.ppqPos = quarters;
    // At 500000 µs per quarter the tempo is 120 BPM.
    info.tempo = 60e6 / us_per_quarter;
    info.barStartPos = bar.start;
    info.timeSigNumerator = bar.numerator;
    info.timeSigDenominator = bar.denominator;
    info.samplesToNextClock = static_cast<int32_t>(std::lround(samples_to_clock));
    // Requested flags this host cannot fill are dropped; the transport bits pass as given.
    info.flags = transport | (wanted & kSupported);
    return info;
}

}  // namespace mdhost
