// RIFF and WAVE bytes for tests, written out piece by piece: texts, 16- and 32-bit
// little-endian words, raw bytes; and chunks whose size the helper counts.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace md::test {

using Bytes = std::vector<uint8_t>;

// One piece of a byte string: a text's characters, a 32-bit little-endian word, or bytes.
struct Piece {
    Piece(const char* text) : bytes(text, text + std::strlen(text)) {}
    Piece(uint32_t word)
        : bytes{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)} {}
    Piece(Bytes raw) : bytes(std::move(raw)) {}
    Bytes bytes;
};

inline Bytes Join(std::initializer_list<Piece> pieces) {
    Bytes out;
    for (const Piece& p : pieces) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    return out;
}

// A 16-bit little-endian word.
inline Bytes Word16(uint32_t x) {
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8)};
}

// A chunk: id, the data's size, the data and a pad byte after odd data.
inline Bytes RiffChunk(const char* id, const Bytes& data) {
    Bytes b = Join({id, static_cast<uint32_t>(data.size()), data});
    if (data.size() % 2 != 0) b.push_back(0);
    return b;
}

// A RIFF (or LIST) chunk of form `type` holding `chunks`.
inline Bytes Riff(const char* type, std::initializer_list<Bytes> chunks, const char* id = "RIFF") {
    Bytes body = Join({type});
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    return RiffChunk(id, body);
}

// The 16 bytes of a "fmt " record.
inline Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    return Join({Word16(tag), Word16(channels), rate, rate * channels * bits / 8,
                 Word16(channels * bits / 8u), Word16(bits)});
}

// "smpl" data with `loops` loops, the first from frame `start` to frame `end`.
inline Bytes SmplLoop(uint32_t start, uint32_t end, uint32_t loops = 1) {
    return Join({Bytes(28, 0), loops, 0u, 0u, 0u, start, end, 0u, 0u});
}

// 16-bit samples as bytes.
inline Bytes Pcm16(std::initializer_list<int> samples) {
    Bytes b;
    for (int s : samples) {
        const Bytes w = Word16(static_cast<uint32_t>(s));
        b.insert(b.end(), w.begin(), w.end());
    }
    return b;
}

// A WAVE file of one "fmt " and one "data" chunk (and "smpl" when given).
inline Bytes Wave(const Bytes& fmt, const Bytes& data, const Bytes& smpl = {}) {
    if (smpl.empty()) return Riff("WAVE", {RiffChunk("fmt ", fmt), RiffChunk("data", data)});
    return Riff("WAVE", {RiffChunk("fmt ", fmt), RiffChunk("data", data), RiffChunk("smpl", smpl)});
}

}  // namespace md::test
