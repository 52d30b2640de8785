/*
 * Loads a RIFF WAVE file into interleaved float samples, and builds the 44-byte header for files
 * being written. Read does the loading: it walks the chunks with CRiffFile, checks the "fmt "
 * record, resolves an extensible tag to PCM or float and takes the first "smpl" loop. It then
 * pulls the "data" chunk in pieces through a ReadFn, and Convert turns each piece into floats. The
 * two ReadWave overloads differ only in that ReadFn, so every format rule lives in Read.
 * WaveFileHeader and MaxWaveFrames share one limit: the RIFF size, data bytes plus 36, must fit in
 * 32 bits.
 */
#include "media/wave_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#include "document/data_file.h"
#include "media/little_endian.h"
#include "media/riff_file.h"

namespace md {

namespace {

// Little-endian, low byte first; bits above 16 are dropped, so 0x12345 stores 0x45, 0x23.
void Put16(uint8_t* p, uint32_t x) {
    p[0] = static_cast<uint8_t>(x);
    p[1] = static_cast<uint8_t>(x >> 8);
}

// Two 16-bit halves, low half first: 0x11223344 is stored as 44 33 22 11.
void Put32(uint8_t* p, uint32_t x) {
    Put16(p, x & 0xFFFF);
    Put16(p + 2, x >> 16);
}

// The tail of the sub-format GUID of WAVE_FORMAT_EXTENSIBLE (after its leading format tag).
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The format tag an extensible record stands for; 0 when it is not PCM or float in the
// standard GUID, or the record is too short to say.
uint16_t ExtensibleSubFormat(const std::vector<uint8_t>& fmt) {
    // 40 bytes reach the end of the 16-byte GUID at offset 24, and the extension size at offset 16
    // must cover its 22 bytes; a shorter record gives 0, which Read reports as kFormatTag.
    if (fmt.size() < 40 || Le16(fmt.data() + 16) < 22) return 0;
    const uint8_t* guid = fmt.data() + 24;
    // Only the GUID's first two bytes may vary; a match with any tag other than PCM or float still
    // gives 0.
    if (std::memcmp(guid + 2, kSubFormatTail, sizeof kSubFormatTail) != 0) return 0;
    const uint16_t tag = Le16(guid);
    return tag == kWaveFormatPcm || tag == kWaveFormatFloat ? tag : 0;
}

// A float from the file that would do harm in the signal path (NaN, infinity, a denormal)
// becomes 0.
float Clean(float x) {
    // numeric_limits<float>::min() is the smallest normal float, so denormals fail the test; 0
    // also takes the 0 branch, with the same result.
    return std::isfinite(x) && std::fabs(x) >= std::numeric_limits<float>::min() ? x : 0.0f;
}

// Converts `n` samples of `bits` (float when `is_float`) from `in` to the end of `out`.
void Convert(const uint8_t* in, size_t n, int bits, bool is_float, std::vector<float>& out) {
    switch (bits) {
        case 8:
            // Read allows only 8, 16, 24 or 32 bits, so default sees only 32-bit data. 8-bit is
            // unsigned with 128 as zero: byte 0 gives -0.5 and byte 255 about 0.496.
            for (size_t i = 0; i < n; ++i)
                out.push_back((static_cast<int>(in[i]) - 128) * (1.0f / 256.0f));
            break;
        case 16:
            for (size_t i = 0; i < n; ++i) {
                out.push_back(static_cast<int16_t>(Le16(in + 2 * i)) * (1.0f / 32768.0f));
            }
            break;
        case 24:
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* p = in + 3 * i;
                // The three bytes fill the top of a 32-bit word, and the signed shift right by 8
                // sign-extends them. Bytes 00 00 80 give 0x80000000, then -8388608, which is -1.0.
                const auto v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 |
                                                    static_cast<uint32_t>(p[1]) << 16 |
                                                    static_cast<uint32_t>(p[2]) << 24) >>
                               8;
                out.push_back(static_cast<float>(v) * (1.0f / 8388608.0f));
            }
            break;
        default:  // 32
            for (size_t i = 0; i < n; ++i) {
                const uint32_t word = Le32(in + 4 * i);
                if (is_float) {
                    float f;
                    // memcpy reinterprets the bits as a float without breaking aliasing rules.
                    std::memcpy(&f, &word, sizeof f);
                    out.push_back(Clean(f));
                } else {
                    out.push_back(static_cast<float>(static_cast<int32_t>(word)) *
                                  (1.0f / 2147483648.0f));
                }
            }
            break;
    }
}

using ReadFn = std::function<bool(uint64_t offset, std::span<uint8_t> out)>;

WaveRead Fail(WaveError error) {
    return {std::nullopt, error};
}

// read takes an absolute offset and is used only for the sample data; "fmt " and "smpl" arrive
// already copied into their match entries.
WaveRead Read(CRiffFile& riff, const ReadFn& read) {
    const auto form = riff.Open();
    if (!form || *form != MakeFourCC("WAVE")) return Fail(WaveError::kUnreadable);
    const FourCC wave = MakeFourCC("WAVE");
    CRiffFile::riff_match matches[] = {
        {.description = "Format",
         .list_type = wave,
         .chunk_id = MakeFourCC("fmt "),
         .element_size = 2,
         .copy_data = true},
        {.description = "Data", .list_type = wave, .chunk_id = MakeFourCC("data")},
        {.description = "LoopInfo",
         .list_type = wave,
         .chunk_id = MakeFourCC("smpl"),
         .copy_data = true},
    };
    // A failed walk means damaged chunks (kUnreadable); a missing "fmt " or "data" chunk is caught
    // just below as kNotValid.
    if (!riff.Walk(matches)) return Fail(WaveError::kUnreadable);
    const auto& fmt = matches[0];
    const auto& data = matches[1];
    const auto& loop = matches[2];
    // The "data" chunk is never copied here; only its size and offset are used.
    if (!fmt.found || fmt.data.size() < 16 || !data.found) return Fail(WaveError::kNotValid);

    WaveFormat f;
    f.format_tag = Le16(fmt.data.data());
    f.channels = Le16(fmt.data.data() + 2);
    f.samples_per_second = Le32(fmt.data.data() + 4);
    f.average_bytes_per_second = Le32(fmt.data.data() + 8);
    f.block_align = Le16(fmt.data.data() + 12);
    f.bits_per_sample = Le16(fmt.data.data() + 14);

    // The channel limit is tested before the zero checks, so a 6-channel file reports
    // kMultichannel.
    if (f.channels > 2) return Fail(WaveError::kMultichannel);
    if (f.channels == 0 || f.samples_per_second == 0) return Fail(WaveError::kNotValid);
    uint16_t tag = f.format_tag;
    if (tag == kWaveFormatExtensible) {
        tag = ExtensibleSubFormat(fmt.data);
        if (tag == 0) return Fail(WaveError::kFormatTag);
    }
    const int bits = f.bits_per_sample;
    // tag is the resolved one, so extensible 24-bit PCM passes like plain 24-bit PCM.
    if (tag == kWaveFormatPcm) {
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return Fail(WaveError::kPcmBits);
    } else if (tag == kWaveFormatFloat) {
        if (bits != 32) return Fail(WaveError::kPcmBits);
    } else {
        return Fail(WaveError::kFormatTag);
    }

    // sample_bytes is 1 to 4. A trailing partial sample is dropped: 1001 bytes of 16-bit data give
    // 500 samples.
    const uint64_t sample_bytes = static_cast<uint64_t>(bits / 8);
    const uint64_t data_bytes = *data.size;
    const uint64_t count = data_bytes / sample_bytes;
    // Tested before any allocation, so the float buffer is capped at 2^27 x 4 bytes.
    if (count > kMaxWaveSamples) return Fail(WaveError::kTooLarge);

    WaveAudio audio;
    audio.channels = f.channels;
    audio.sample_rate = f.samples_per_second;
    audio.bits = bits;

    // The first loop of "smpl": start and end frames at bytes 44 and 48. Kept when both lie
    // within the data; it loops only when it ends before the end of the data and is not empty.
    if (loop.found && loop.data.size() >= 52 && Le32(loop.data.data() + 28) >= 1) {
        // Offset 28 holds the loop count. Frames of 2^31 or more read as negative and are
        // rejected.
        const auto start = static_cast<int32_t>(Le32(loop.data.data() + 44));
        const auto end = static_cast<int32_t>(Le32(loop.data.data() + 48));
        const uint64_t frame_bytes = sample_bytes * f.channels;
        if (start >= 0 && end >= 0) {
            // Stereo 16-bit with start frame 100: frame_bytes is 4, start_bytes 400, and
            // loop_start 200 samples.
            const uint64_t start_bytes = frame_bytes * static_cast<uint64_t>(start);
            const uint64_t end_bytes = frame_bytes * static_cast<uint64_t>(end);
            // (A trailing part of a sample does not count as data here.)
            if (start_bytes < end_bytes && end_bytes < count * sample_bytes) {
                audio.looped = true;
                audio.loop_start = start_bytes / sample_bytes;
                audio.loop_end = end_bytes / sample_bytes;
            }
        }
    }

    try {
        // One reserve, so the push_backs in Convert don't reallocate; a failed reserve throws
        // bad_alloc, which is caught below.
        audio.samples.reserve(static_cast<size_t>(count));
        // Pieces of whole samples, converted as they arrive.
        std::vector<uint8_t> piece(static_cast<size_t>(sample_bytes) * 16384);
        uint64_t done = 0;
        while (done < count) {
            // At most 16384 samples per read, so the buffer stays within 64 KiB; the last piece
            // uses only its front.
            const uint64_t n = std::min<uint64_t>(count - done, 16384);
            const std::span<uint8_t> bytes(piece.data(), static_cast<size_t>(n * sample_bytes));
            if (!read(*data.offset + done * sample_bytes, bytes))
                return Fail(WaveError::kReadFailed);
            Convert(bytes.data(), static_cast<size_t>(n), bits, tag == kWaveFormatFloat,
                    audio.samples);
            done += n;
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported the same way as a failed read.
        return Fail(WaveError::kReadFailed);
    }
    return {std::move(audio), WaveError::kNone};
}

}  // namespace

// Returns static literals; the final return covers values outside the enumerators.
const char* WaveErrorText(WaveError error) {
    switch (error) {
        case WaveError::kNone:
            return nullptr;
        case WaveError::kUnreadable:
        case WaveError::kNotValid:
            return "This is not a valid WAVE file format";
        case WaveError::kMultichannel:
            return "Multichannel WAVE file format is not supported";
        case WaveError::kPcmBits:
            return "This WAVE file format is not supported.  Convert it to 16 bit uncompressed "
                   "mono "
                   "or stereo.";
        case WaveError::kFormatTag:
            return "This WAVE file format is not supported.  Convert it to PCM or Float.";
        case WaveError::kTooLarge:
            return "This WAVE file is too large to load (more than 134217728 samples, about 25 "
                   "minutes of stereo at 44.1 kHz)";
        case WaveError::kReadFailed:
            return "This WAVE file could not be read into memory";
    }
    return nullptr;
}

WaveRead ReadWave(const DataFile& file) {
    CRiffFile riff(file);
    // The lambda holds file by reference, and file outlives the call because Read returns before
    // ReadWave does.
    return Read(riff, [&file](uint64_t offset, std::span<uint8_t> out) {
        return file.ReadAt(offset, out);
    });
}

WaveRead ReadWave(std::span<const uint8_t> bytes) {
    CRiffFile riff(bytes);
    return Read(riff, [bytes](uint64_t offset, std::span<uint8_t> out) {
        // The range test avoids adding offset and size. With 100 bytes, offset 96 and an 8-byte
        // out, 8 exceeds the 4 bytes left, so the read fails.
        if (offset > bytes.size() || out.size() > bytes.size() - offset) return false;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return true;
    });
}

uint32_t MaxWaveFrames(int channels, int bits) {
    const uint64_t frame_bytes = static_cast<uint64_t>(channels) * static_cast<uint64_t>(bits / 8);
    // Leaves room for the 36 that WaveFileHeader adds: stereo 16-bit gives (4294967295 - 36) / 4 =
    // 1073741814 frames.
    return static_cast<uint32_t>(
        std::min<uint64_t>((uint64_t{0xFFFFFFFF} - 36) / frame_bytes, uint64_t{0xFFFFFFFF}));
}

std::array<uint8_t, 44> WaveFileHeader(int channels, int bits, bool is_float, uint32_t sample_rate,
                                       uint32_t frames) {
    const auto c = static_cast<uint32_t>(channels);
    const auto b = static_cast<uint32_t>(bits);
    // bits x frames is formed in 64 bits before the divide by 8. Stereo 16-bit with 1000 frames
    // gives 2 x 2000 = 4000 bytes.
    const auto data_bytes = static_cast<uint32_t>(c * (static_cast<uint64_t>(b) * frames / 8));
    std::array<uint8_t, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    // Adds 4 ("WAVE") + 24 ("fmt " chunk) + 8 ("data" header) = 36; the example above gives 4036.
    Put32(h.data() + 4, data_bytes + 36);
    std::memcpy(h.data() + 8, "WAVE", 4);
    std::memcpy(h.data() + 12, "fmt ", 4);
    Put32(h.data() + 16, 16);
    Put16(h.data() + 20, is_float ? kWaveFormatFloat : kWaveFormatPcm);
    Put16(h.data() + 22, c);
    Put32(h.data() + 24, sample_rate);
    // Stereo 16-bit at 44100 Hz gives a byte rate of 176400 and a block align of 4.
    Put32(h.data() + 28, c * b * sample_rate / 8);
    Put16(h.data() + 32, c * (b / 8));
    Put16(h.data() + 34, b);
    std::memcpy(h.data() + 36, "data", 4);
    Put32(h.data() + 40, data_bytes);
    return h;
}

}  // namespace md
