// A short MIDI message at an absolute sample position: what mdhost schedules into a plug-in
// and collects from it.
#pragma once

#include <array>
#include <cstdint>

namespace mdhost {

struct TimedMidi {
    int64_t frame = 0;  // samples from the start of the render
    uint8_t size = 0;   // 1..3 bytes used
    std::array<uint8_t, 3> bytes{};

    friend bool operator==(const TimedMidi&, const TimedMidi&) = default;
};

}  // namespace mdhost
