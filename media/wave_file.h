// WAVE files: the reader, which loads a file's samples into memory as floats, and the 44-byte
// header of the files the recorders write.
//
// Read: "fmt ", "data" and the first loop of "smpl", found with CRiffFile. PCM of 8, 16, 24 or
// 32 bits and 32-bit IEEE float, mono or stereo, also in the WAVE_FORMAT_EXTENSIBLE layout;
// every sample becomes a float (8-bit: (byte - 128) / 256; wider integers: full scale 1.0).
//
// Setup or GUI thread: reading touches the file and allocates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace md {

class DataFile;

inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint16_t kWaveFormatFloat = 3;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// The most samples (frames x channels) a file may hold to be loaded: 512 MiB as floats, about
// 25 minutes of stereo at 44.1 kHz.
inline constexpr uint64_t kMaxWaveSamples = uint64_t{1} << 27;

// The "fmt " chunk's first 16 bytes, laid out as in the file.
struct WaveFormat {
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t samples_per_second = 0;
    uint32_t average_bytes_per_second = 0;
    uint16_t block_align = 0;
    uint16_t bits_per_sample = 0;
};

// A WAVE file's audio in memory.
struct WaveAudio {
    int channels = 1;            // 1 or 2
    uint32_t sample_rate = 0;    // the file's samples per second, above 0
    int bits = 16;               // as stored in the file
    std::vector<float> samples;  // interleaved frames
    // The loop, in samples (frame index x channels) from the start of the data. `looped` is
    // false when the file has no loop or its loop can't apply (it ends at or past the end of
    // the data, or is empty).
    bool looped = false;
    uint64_t loop_start = 0;
    uint64_t loop_end = 0;
};

enum class WaveError {
    kNone,
    kUnreadable,    // not a RIFF "WAVE" file, or its chunks are damaged
    kNotValid,      // no "fmt " or "data", or a format record that can't be right
    kMultichannel,  // more than 2 channels
    kPcmBits,       // PCM of another size, or float of another size than 32 bits
    kFormatTag,     // neither PCM nor float
    kTooLarge,      // more than kMaxWaveSamples samples
    kReadFailed,    // the sample data could not be read, or memory ran out
};

// The message for the user (kUnreadable and kNotValid share one); null for kNone.
const char* WaveErrorText(WaveError error);

struct WaveRead {
    std::optional<WaveAudio> audio;
    WaveError error = WaveError::kNone;
};

// Reads a whole WAVE file.
WaveRead ReadWave(const DataFile& file);
WaveRead ReadWave(std::span<const uint8_t> bytes);

// The 44-byte header of a file of `frames` frames of 16-bit PCM or 32-bit float: RIFF size =
// data bytes + 36, a 16-byte "fmt ", "data" of channels x (bits x frames / 8) bytes. The data
// size must fit 32 bits with the 36 (see MaxWaveFrames). Any thread; allocates nothing.
std::array<uint8_t, 44> WaveFileHeader(int channels, int bits, bool is_float, uint32_t sample_rate,
                                       uint32_t frames);

// The most frames of `channels` x `bits` a file with that header can hold.
uint32_t MaxWaveFrames(int channels, int bits);

}  // namespace md
