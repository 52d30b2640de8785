/*
 * Computes SHA-256 digests incrementally. Update gathers input into a 64-byte block buffer and
 * runs Compress on each full block, folding it into the eight-word state. Finish pads the buffered
 * tail with the total length and reads the state out as 32 bytes. Because Finish changes the
 * buffer and state in place, it closes a hash that earlier Update calls fed. The free functions
 * wrap this for a byte span or for a file read in 64 KiB pieces, and format a digest as lowercase
 * hex.
 */
#include "document/sha256.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "platform/files.h"

namespace md {

namespace {

constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

uint32_t LoadBigEndian(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace

Sha256::Sha256() : state_(kInitialState) {}

void Sha256::Compress(const uint8_t* block) {
    std::array<uint32_t, 64> w;
    // The block's 16 words are read big-endian and then expanded to 64 schedule words, each built
    // from four earlier ones.
    for (size_t i = 0; i < 16; ++i) w[i] = LoadBigEndian(block + 4 * i);
    for (size_t i = 16; i < 64; ++i) {
        const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    // The 64 rounds, one per round constant, mix the schedule into working copies of the state.
    for (size_t i = 0; i < 64; ++i) {
        const uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const uint32_t choice = (e & f) ^ (~e & g);
        const uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
        const uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The working values are added into the state, wrapping modulo 2^32, so each block's effect
    // accumulates.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void Sha256::Update(std::span<const uint8_t> bytes) {
    total_bytes_ += bytes.size();
    while (!bytes.empty()) {
        // With nothing buffered, whole blocks are hashed straight from the input without copying;
        // e.g. 100 bytes from empty compress the first 64 and buffer the last 36.
        if (filled_ == 0 && bytes.size() >= block_.size()) {
            Compress(bytes.data());  // whole blocks straight from the input
            bytes = bytes.subspan(block_.size());
            continue;
        }
        // Otherwise the buffer is topped up: a following 30-byte Update copies 28 bytes to fill
        // and compress the block and leaves 2 buffered.
        const size_t n = std::min(block_.size() - filled_, bytes.size());
        std::copy_n(bytes.begin(), n, block_.begin() + static_cast<std::ptrdiff_t>(filled_));
        filled_ += n;
        bytes = bytes.subspan(n);
        if (filled_ == block_.size()) {
            Compress(block_.data());
            filled_ = 0;
        }
    }
}

Sha256Digest Sha256::Finish() {
    // The length counts every byte ever given to Update, expressed in bits.
    const uint64_t bits = total_bytes_ * 8;
    // A one bit, zeros up to 8 bytes short of a block end, then the length in bits.
    block_[filled_++] = 0x80;
    // When fewer than 8 bytes remain after the 0x80 marker, the padded block is compressed and the
    // length goes into a fresh block of zeros: with 56 bytes buffered the marker makes 57, so two
    // blocks follow, while with 55 one block is enough.
    if (filled_ > block_.size() - 8) {
        std::fill(block_.begin() + static_cast<std::ptrdiff_t>(filled_), block_.end(), 0);
        Compress(block_.data());
        filled_ = 0;
    }
    std::fill(block_.begin() + static_cast<std::ptrdiff_t>(filled_), block_.end() - 8, 0);
    // The bit count fills bytes 56..63, most significant byte first.
    for (size_t i = 0; i < 8; ++i) block_[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    Compress(block_.data());
    Sha256Digest digest;
    // Each state word goes into the 32-byte digest big-endian.
    for (size_t i = 0; i < 8; ++i) {
        for (size_t j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
        }
    }
    return digest;
}

std::string Sha256Hex(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * digest.size());
    for (const uint8_t byte : digest) {
        // The high nibble comes first, in lowercase, so 32 bytes give 64 characters.
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

std::string Sha256HexOf(std::span<const uint8_t> bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return Sha256Hex(hash.Finish());
}

std::optional<std::string> Sha256HexOfFile(const std::string& path) {
    const platform::FileReader reader = platform::FileReader::Open(path);
    // A file that can't be opened, or any failed read, gives nullopt rather than a partial hash.
    if (!reader.IsOpen()) return std::nullopt;
    Sha256 hash;
    std::vector<uint8_t> piece(64 * 1024);
    // An empty file skips the loop and hashes empty input; the last piece is shorter than 64 KiB
    // unless the size is a multiple of it.
    for (uint64_t offset = 0; offset < reader.size();) {
        const size_t n =
            static_cast<size_t>(std::min<uint64_t>(piece.size(), reader.size() - offset));
        const std::span<uint8_t> part(piece.data(), n);
        if (!reader.ReadAt(offset, part)) return std::nullopt;
        hash.Update(part);
        offset += n;
    }
    return Sha256Hex(hash.Finish());
}

}  // namespace md
