// Standard MIDI file bytes written out by hand for tests: variable-length quantities, chunks
// and whole files. Independent of the readers and writers under test.
#pragma once

#include <cstdint>
#include <vector>

namespace md::test {

inline std::vector<uint8_t> Vlq(uint32_t v) {
    std::vector<uint8_t> out{static_cast<uint8_t>(v & 0x7F)};
    while (v >>= 7) out.insert(out.begin(), static_cast<uint8_t>((v & 0x7F) | 0x80));
    return out;
}

inline std::vector<uint8_t> SmfChunk(const char* id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(id, id + 4);
    const auto n = static_cast<uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A header chunk of six bytes and one "MTrk" chunk per track, the track count from `tracks`.
inline std::vector<uint8_t> SmfBytes(uint16_t format, uint16_t division,
                                     const std::vector<std::vector<uint8_t>>& tracks) {
    const auto count = static_cast<uint16_t>(tracks.size());
    std::vector<uint8_t> out =
        SmfChunk("MThd", {0, static_cast<uint8_t>(format), static_cast<uint8_t>(count >> 8),
                       static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(division >> 8),
                       static_cast<uint8_t>(division & 0xFF)});
    for (const auto& track : tracks) {
        const auto chunk = SmfChunk("MTrk", track);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

}  // namespace md::test
