#include <algorithm>
#include <cmath>

#include "tools/mdhost/smf.h"

namespace mdhost {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutVlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1) out.push_back(groups[--n] | 0x80);
    out.push_back(groups[0]);
}

}  // namespace

std::vector<uint8_t> WriteSmf0(std::span<const TimedMidi> events, double sample_rate) {
    constexpr uint32_t kUsPerQuarter = 500000;  // 120 beats per minute
    // At 120 bpm a quarter note lasts half a second: rate / 2 ticks per quarter is one tick
    // per sample, when that is a whole number the division field can hold.
    const double half_rate = sample_rate / 2;
    const bool exact = half_rate == std::floor(half_rate) && half_rate >= 1 && half_rate <= 0x7FFF;
    const uint16_t ticks_per_quarter = exact ? static_cast<uint16_t>(half_rate) : 960;
    const double ticks_per_frame = ticks_per_quarter * 2.0 / sample_rate;

    std::vector<uint8_t> track = {0x00,
                                  0xFF,
                                  0x51,
                                  0x03,
                                  kUsPerQuarter >> 16,
                                  (kUsPerQuarter >> 8) & 0xFF,
                                  kUsPerQuarter & 0xFF};
    uint64_t last_tick = 0;
    for (const TimedMidi& e : events) {
        // Channel messages only, and only whole ones.
        if (e.size == 0 || e.bytes[0] < 0x80 || e.bytes[0] >= 0xF0) continue;
        const size_t length = (e.bytes[0] & 0xE0) == 0xC0 ? 2 : 3;  // program, pressure: 2
        if (e.size < length) continue;
        const auto tick = static_cast<uint64_t>(
            std::llround(static_cast<double>(std::max<int64_t>(e.frame, 0)) * ticks_per_frame));
        const uint64_t delta = tick > last_tick ? tick - last_tick : 0;
        last_tick = std::max(last_tick, tick);
        PutVlq(track, static_cast<uint32_t>(std::min<uint64_t>(delta, 0x0FFFFFFF)));
        track.push_back(e.bytes[0]);
        for (size_t i = 1; i < length; ++i) track.push_back(e.bytes[i] & 0x7F);
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    out.push_back(static_cast<uint8_t>(ticks_per_quarter >> 8));
    out.push_back(static_cast<uint8_t>(ticks_per_quarter & 0xFF));
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    Put32(out, static_cast<uint32_t>(track.size()));
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

}  // namespace mdhost
