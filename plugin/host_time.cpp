#include "plugin/host_time.h"

#include <cmath>

namespace md {

namespace {

// The start of the bar holding `ppq`. With the host's bar start and time signature the bar
// is found from them; without, the beat is the best guess there is.
double BarStart(const vst::VstTimeInfo& host, double ppq) {
    constexpr int32_t kBarFlags = vst::kVstBarsValid | vst::kVstTimeSigValid;
    if ((host.flags & kBarFlags) == kBarFlags && host.timeSigNumerator > 0 &&
        host.timeSigDenominator > 0) {
        const double bar = 4.0 * host.timeSigNumerator / host.timeSigDenominator;
        return host.barStartPos + std::floor((ppq - host.barStartPos) / bar) * bar;
    }
    return std::floor(ppq);
}

}  // namespace

vst::VstTimeInfo AdjustHostTime(const vst::VstTimeInfo& host, int32_t filter, int32_t offset,
                                float sample_rate) {
    vst::VstTimeInfo t = host;
    const double g = static_cast<double>(offset);
    // MIDI clocks (24 per quarter note) per sample.
    const double h =
        sample_rate > 0.0f ? t.tempo * 24.0 / (static_cast<double>(sample_rate) * 60.0) : 0.0;
    const double f = t.ppqPos * 24.0 + g * h;
    t.samplePos += g;
    if (filter & vst::kVstPpqPosValid) {
        t.ppqPos = f * 0.041666666666666664;
        if (filter & vst::kVstBarsValid) t.barStartPos = BarStart(host, t.ppqPos);
        // Zero or negative: the way back to the last clock. A host without a tempo gives
        // no clock rate, and then no distance either.
        t.samplesToNextClock = h > 0.0 ? static_cast<int32_t>((std::floor(f) - f) / h) : 0;
        t.flags |= vst::kVstPpqPosValid;
    }
    return t;
}

}  // namespace md
