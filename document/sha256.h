// SHA-256 (FIPS 180-4): the content hash that names a library the user allowed to load.
//
// Any thread; an object is used from one thread at a time. Allocates nothing but the text
// of SHA256Hex.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace md {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    // Adds bytes to the message; any number of calls, of any size.
    void Update(std::span<const uint8_t> bytes);
    // The digest of everything added; the object is then spent (construct a new one).
    Sha256Digest Finish();

private:
    void Compress(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> block_{};
    size_t filled_ = 0;         // bytes waiting in block_
    uint64_t total_bytes_ = 0;  // message length so far
};

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(const Sha256Digest& digest);
// The hex digest of `bytes`.
std::string Sha256HexOf(std::span<const uint8_t> bytes);
// The hex digest of the file's bytes, read in pieces; nullopt when it can't be read whole.
// Touches the file system: never on the audio thread.
std::optional<std::string> Sha256HexOfFile(const std::string& path);

}  // namespace md
