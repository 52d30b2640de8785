// The WAVE reader on files written out by hand: each sample format's conversion to float,
// the extensible layout, the loop of "smpl" and when it applies, the formats refused with
// their messages, the size cap; and the 44-byte header of the writers, byte for byte.

#include "media/wave_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "document/data_file.h"
#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"
#include "support/riff_bytes.h"

namespace md {
namespace {

using namespace test;

// Each float's bit pattern is copied into a 32-bit word with memcpy and written through Join like
// any integer word, so floats land in the file in the same byte order as the other words.
Bytes Floats(std::initializer_list<float> values) {
    Bytes b;
    for (float v : values) {
        uint32_t w;
        std::memcpy(&w, &v, sizeof w);
        const Bytes p = Join({w});
        b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}

// An extensible "fmt " (40 bytes) whose sub-format GUID starts with `sub_tag`.
Bytes Extensible(uint16_t channels, uint16_t bits, uint16_t sub_tag) {
    // After the 16-byte base come extension size 22, valid bits equal to the container's bits,
    // channel mask 3, the two-byte tag and 14 fixed bytes that finish the GUID: 16 + 2 + 2 + 4 + 2
    // + 14 = 40.
    return Join({Fmt(kWaveFormatExtensible, channels, 48000, bits), Word16(22), Word16(bits), 3u,
                 Word16(sub_tag),
                 Bytes{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B,
                       0x71}});
}

// Expected values are chosen to be exact in float, because the vectors are compared with plain
// equality. Worked cases: 16-bit 16384 / 32768 = 0.5; 24-bit bytes 00 00 40 read low byte first as
// 0x400000 / 8388608 = 0.5; 8-bit 64 gives (64 - 128) / 256 = -0.25; the odd case reads 0x4000 and
// 0xC000 as +-16384 and drops the lone 7.
TEST(WaveFile, EverySampleFormatBecomesFloats) {
    const float denormal = std::numeric_limits<float>::denorm_min();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Bytes file;
        int channels;
        std::vector<float> samples;
    };
    const Case cases[] = {
        {"16-bit mono",
         Wave(Fmt(1, 1, 22050, 16), Pcm16({0, 16384, -32768, 32767, -1})),
         1,
         {0.0f, 0.5f, -1.0f, 32767.0f / 32768, -1.0f / 32768}},
        // 8-bit: unsigned, (byte - 128) / 256, so full scale reads +-0.5.
        {"8-bit stereo",
         Wave(Fmt(1, 2, 22050, 8), {128, 255, 0, 64}),
         2,
         {0.0f, 127.0f / 256, -0.5f, -0.25f}},
        {"24-bit",
         Wave(Fmt(1, 1, 22050, 24), {0, 0, 0x40, 0, 0, 0x80, 0xFF, 0xFF, 0xFF}),
         1,
         {0.5f, -1.0f, -1.0f / 8388608}},
        {"32-bit integer",
         Wave(Fmt(1, 1, 22050, 32), Join({0x40000000u, 0x80000000u, 1u})),
         1,
         {0.5f, -1.0f, 1.0f / 2147483648.0f}},
        // Floats are taken as they are, past full scale too; NaN, infinity and denormals
        // become 0.
        {"32-bit float",
         Wave(Fmt(3, 2, 22050, 32),
              Floats({0.25f, -2.0f, nan, std::numeric_limits<float>::infinity(), denormal, 1.0f})),
         2,
         {0.25f, -2.0f, 0.0f, 0.0f, 0.0f, 1.0f}},
        {"extensible PCM", Wave(Extensible(2, 16, 1), Pcm16({16384, -16384})), 2, {0.5f, -0.5f}},
        {"extensible float", Wave(Extensible(1, 32, 3), Floats({0.125f})), 1, {0.125f}},
        // An odd byte count: the half sample at the end is dropped.
        {"odd data size", Wave(Fmt(1, 1, 22050, 16), {0, 0x40, 0, 0xC0, 7}), 1, {0.5f, -0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WaveRead r = ReadWave(c.file);
        // On failure the refusal code is printed as an integer, so a wrongly refused case shows
        // why.
        ASSERT_TRUE(r.audio.has_value()) << static_cast<int>(r.error);
        EXPECT_EQ(r.error, WaveError::kNone);
        EXPECT_EQ(r.audio->channels, c.channels);
        EXPECT_EQ(r.audio->samples, c.samples);
        // None of these files carries a "smpl" chunk, so none may report a loop.
        EXPECT_FALSE(r.audio->looped);
    }
    // A file whose data chunk is empty is still read, and the rate is the one written in "fmt ".
    EXPECT_EQ(ReadWave(Wave(Fmt(1, 1, 22050, 16), {})).audio->sample_rate, 22050u);
}

TEST(WaveFile, RefusedFilesSayWhy) {
    const Bytes data = Pcm16({1, 2, 3, 4});
    const Bytes fmt = Fmt(1, 1, 44100, 16);
    // The standard "fmt " is 16 bytes; keeping 14 cuts off the bits-per-sample field.
    const Bytes short_fmt(fmt.begin(), fmt.begin() + 14);
    struct Case {
        const char* what;
        Bytes file;
        WaveError error;
    };
    const Case cases[] = {
        {"three channels", Wave(Fmt(1, 3, 44100, 16), data), WaveError::kMultichannel},
        {"12-bit PCM", Wave(Fmt(1, 1, 44100, 12), data), WaveError::kPcmBits},
        {"64-bit float", Wave(Fmt(3, 1, 44100, 64), data), WaveError::kPcmBits},
        {"16-bit float", Wave(Fmt(3, 1, 44100, 16), data), WaveError::kPcmBits},
        {"ADPCM", Wave(Fmt(2, 1, 44100, 4), data), WaveError::kFormatTag},
        {"extensible ADPCM", Wave(Extensible(1, 16, 2), data), WaveError::kFormatTag},
        {"extensible without its extension", Wave(Fmt(kWaveFormatExtensible, 1, 44100, 16), data),
         WaveError::kFormatTag},
        {"no fmt", Riff("WAVE", {RiffChunk("data", data)}), WaveError::kNotValid},
        {"no data", Riff("WAVE", {RiffChunk("fmt ", Fmt(1, 1, 44100, 16))}), WaveError::kNotValid},
        {"short fmt", Wave(short_fmt, data), WaveError::kNotValid},
        {"no channels", Wave(Fmt(1, 0, 44100, 16), data), WaveError::kNotValid},
        {"no sample rate", Wave(Fmt(1, 1, 0, 16), data), WaveError::kNotValid},
        {"another RIFF form", Riff("AVI ", {RiffChunk("fmt ", Fmt(1, 1, 44100, 16))}),
         WaveError::kUnreadable},
        {"not RIFF", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6}, WaveError::kUnreadable},
        {"data beyond the file",
         Join({"RIFF", 40u, "WAVE", RiffChunk("fmt ", Fmt(1, 1, 44100, 16)), "data", 100u, data}),
         WaveError::kUnreadable},
    };
    // Each refused file gives no audio and exactly its own code. A RIFF of another form or a chunk
    // running past the end is kUnreadable, while a WAVE missing a chunk or with zero channels or
    // rate is kNotValid.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WaveRead r = ReadWave(c.file);
        EXPECT_FALSE(r.audio.has_value());
        EXPECT_EQ(r.error, c.error);
    }
    // Both refusal codes show the same message, so the user sees no difference between them.
    EXPECT_STREQ(WaveErrorText(WaveError::kNotValid), "This is not a valid WAVE file format");
    EXPECT_STREQ(WaveErrorText(WaveError::kUnreadable), "This is not a valid WAVE file format");
    EXPECT_STREQ(WaveErrorText(WaveError::kMultichannel),
                 "Multichannel WAVE file format is not supported");
    EXPECT_STREQ(WaveErrorText(WaveError::kPcmBits),
                 "This WAVE file format is not supported.  Convert it to 16 bit uncompressed mono "
                 "or stereo.");
    EXPECT_STREQ(WaveErrorText(WaveError::kFormatTag),
                 "This WAVE file format is not supported.  Convert it to PCM or Float.");
    // kNone has no text, so a null pointer means there is nothing to report.
    EXPECT_EQ(WaveErrorText(WaveError::kNone), nullptr);
}

// With two channels, frame f is sample 2f: frames 2 to 6 become 4 and 12. A loop ending at frame
// 10, the frame count, is already refused, so the end must be strictly below it. A start of
// 0xFFFFFFFE counts as negative.
TEST(WaveFile, TheFirstLoopOfSmplAppliesWhenItEndsBeforeTheData) {
    // Stereo 16-bit, 10 frames (40 bytes); loop points in frames, results in samples.
    const Bytes data(40, 0);
    struct Case {
        const char* what;
        Bytes smpl;
        bool looped;
        uint64_t start, end;
    };
    const Case cases[] = {
        {"frames 2 to 6", SmplLoop(2, 6), true, 4, 12},
        {"from the start", SmplLoop(0, 9), true, 0, 18},
        {"ending at the end of the data", SmplLoop(2, 10), false, 0, 0},
        {"ending past the data", SmplLoop(2, 11), false, 0, 0},
        {"empty", SmplLoop(4, 4), false, 0, 0},
        {"reversed", SmplLoop(6, 2), false, 0, 0},
        {"negative start", SmplLoop(0xFFFFFFFEu, 6), false, 0, 0},
        {"no loops listed", SmplLoop(2, 6, 0), false, 0, 0},
        {"too short for a loop", Bytes(48, 0), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The third argument of Wave adds the "smpl" chunk after the data.
        const WaveRead r = ReadWave(Wave(Fmt(1, 2, 44100, 16), data, c.smpl));
        ASSERT_TRUE(r.audio.has_value());
        EXPECT_EQ(r.audio->looped, c.looped);
        // Loop points are checked only when a loop applies; otherwise their values are left
        // unchecked.
        if (c.looped) {
            EXPECT_EQ(r.audio->loop_start, c.start);
            EXPECT_EQ(r.audio->loop_end, c.end);
        }
    }
}

TEST(WaveFile, FilesFromDiskAndTheSizeCap) {
    TempFolder folder;
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the file is opened for reading.
    auto write = [&](const std::string& name, const Bytes& bytes) {
        const std::string path = folder / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    {
        const std::string path = write("small.wav", Wave(Fmt(1, 1, 8000, 16), Pcm16({8192})));
        const DataFile file = DataFile::OnDisk(platform::FileReader::Open(path), path);
        const WaveRead r = ReadWave(file);
        ASSERT_TRUE(r.audio.has_value());
        // 8192 / 32768 = 0.25.
        EXPECT_EQ(r.audio->samples, std::vector<float>{0.25f});
    }
    {
        // One 8-bit sample more than the cap, as a sparse file: refused before any is read.
        const uint32_t n = static_cast<uint32_t>(kMaxWaveSamples) + 1;
        // 36 covers "WAVE", the 24-byte "fmt " chunk and the 8-byte data header. At 8-bit mono,
        // each sample is one byte, so n bytes hold one sample more than the cap.
        const Bytes head =
            Join({"RIFF", 36u + n + 1, "WAVE", RiffChunk("fmt ", Fmt(1, 1, 8000, 8)), "data", n});
        const std::string path = write("large.wav", head);
        // Extending with resize_file fills the rest with zeros without writing them, so the file
        // has the full declared size.
        std::filesystem::resize_file(path, head.size() + n + 1);
        const DataFile file = DataFile::OnDisk(platform::FileReader::Open(path), path);
        const WaveRead r = ReadWave(file);
        EXPECT_FALSE(r.audio.has_value());
        EXPECT_EQ(r.error, WaveError::kTooLarge);
        // Unlike kNone, kTooLarge has a message to show.
        EXPECT_NE(WaveErrorText(r.error), nullptr);
    }
}

// Byte rate is rate x channels x bytes per sample: 44100 x 2 x 2 = 176400. The RIFF size is 36 +
// data: 36 + 40 = 76. The float flag selects tag 3: 48000 x 4 = 192000, and 36 + 12 = 48.
TEST(WaveFile, HeaderOfTheWriters) {
    // Stereo 16-bit at 44100 Hz, 10 frames: 40 data bytes.
    const Bytes pcm = Join({"RIFF", 76u, "WAVE", "fmt ", 16u, Word16(1), Word16(2), 44100u, 176400u,
                            Word16(4), Word16(16), "data", 40u});
    const auto h = WaveFileHeader(2, 16, false, 44100, 10);
    EXPECT_EQ(Bytes(h.begin(), h.end()), pcm);
    // Mono float at 48000 Hz, 3 frames: 12 data bytes.
    const Bytes flt = Join({"RIFF", 48u, "WAVE", "fmt ", 16u, Word16(3), Word16(1), 48000u, 192000u,
                            Word16(4), Word16(32), "data", 12u});
    const auto g = WaveFileHeader(1, 32, true, 48000, 3);
    EXPECT_EQ(Bytes(g.begin(), g.end()), flt);
    // The largest file the header can describe.
    EXPECT_EQ(MaxWaveFrames(2, 32), (0xFFFFFFFFu - 36) / 8);
    const auto big = WaveFileHeader(2, 32, true, 44100, MaxWaveFrames(2, 32));
    // Bytes 4 to 8 hold the RIFF size: (0xFFFFFFFF - 36) / 8 = 536870907 frames, x 8 = 4294967256,
    // + 36 = 4294967292, just under 2^32.
    EXPECT_EQ(Bytes(big.begin() + 4, big.begin() + 8), Join({(0xFFFFFFFFu - 36) / 8 * 8 + 36}));
}

}  // namespace
}  // namespace md
