/*
 * Writes collected MIDI as a one-track format 0 file: a tempo event fixing 120 bpm at tick 0, each
 * whole channel message as a delta-time event, then end of track, all wrapped in the header and
 * track chunk headers.
 */
#include <algorithm>
#include <cmath>

#include "media/smf.h"
#include "tools/mdhost/smf.h"

namespace mdhost {

namespace smf = md::smf;

std::vector<uint8_t> WriteSmf0(std::span<const TimedMidi> events, double sample_rate) {
    constexpr uint32_t kUsPerQuarter = 500000;  // 120 beats per minute
    // At 120 bpm a quarter note lasts half a second: rate / 2 ticks per quarter is one tick
    // per sample, when that is a whole number the division field can hold.
    const double half_rate = sample_rate / 2;
    // The limit is 0x7FFF because the division's top bit would mark SMPTE time. 44100 Hz gives
    // 22050 ticks per quarter, one per sample; 96000 Hz falls back to 960, which is 0.02 ticks per
    // frame.
    const bool exact = half_rate == std::floor(half_rate) && half_rate >= 1 && half_rate <= 0x7FFF;
    const uint16_t ticks_per_quarter = exact ? static_cast<uint16_t>(half_rate) : 960;
    const double ticks_per_frame = ticks_per_quarter * 2.0 / sample_rate;

    std::vector<uint8_t> track = {0x00,
                                  0xFF,
                                  smf::kMetaSetTempo,
                                  0x03,
                                  kUsPerQuarter >> 16,
                                  (kUsPerQuarter >> 8) & 0xFF,
                                  kUsPerQuarter & 0xFF};
    uint64_t last_tick = 0;
    for (const TimedMidi& e : events) {
        // Channel messages only, and only whole ones.
        if (e.size == 0 || e.bytes[0] < 0x80 || e.bytes[0] >= 0xF0) continue;
        if (e.size < 1 + smf::DataByteCount(e.bytes[0])) continue;
        const auto tick = static_cast<uint64_t>(
            std::llround(static_cast<double>(std::max<int64_t>(e.frame, 0)) * ticks_per_frame));
        // Negative frames count as 0, and a frame before the previous one gets delta 0 instead of
        // wrapping.
        const uint64_t delta = tick > last_tick ? tick - last_tick : 0;
        last_tick = std::max(last_tick, tick);
        std::array<uint8_t, smf::kMaxMessageSize> bytes{};
        // Data bytes are masked to seven bits, and the delta is clamped to what a variable-length
        // number holds.
        const size_t n = smf::EncodeMessage(
            static_cast<uint32_t>(std::min<uint64_t>(delta, smf::kMaxVlq)), e.bytes[0],
            e.bytes[1] & 0x7F, e.bytes[2] & 0x7F, bytes);
        track.insert(track.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
    }
    track.insert(track.end(), {0x00, 0xFF, smf::kMetaEndOfTrack, 0x00});

    std::vector<uint8_t> out;
    smf::AppendHeaderChunk(out, 0, 1, ticks_per_quarter);
    smf::AppendTrackChunkStart(out, static_cast<uint32_t>(track.size()));
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

}  // namespace mdhost
