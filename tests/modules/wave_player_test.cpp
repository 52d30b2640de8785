// "Wave Player" and "Audio In" measured on their output: a file played at its own pitch gives
// its frames at half amplitude from the second frame on, an octave up every other frame, and in
// between the table's interpolation; the 8-bit levels; restarts at rising gates; the "smpl" loop
// with the Gate high and low; files refused and reported once per container; a new file name
// while running, loaded off the audio thread; a file embedded in the patch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ug_container.h"
#include "media/wave_file.h"
#include "modules/lookup_table.h"
#include "modules/sinc_interpolation.h"
#include "modules/wave_player.h"
#include "platform/fixtures/temp_folder.h"
#include "support/message_capture.h"
#include "support/riff_bytes.h"
#include "util_rig.h"

namespace md {
namespace {

using namespace test::util;
using test::Bytes;

// Reproducible sample values in -1 .. +1 (16-bit steps).
std::vector<int> Noise(size_t n, uint32_t seed) {
    std::vector<int> v(n);
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<int>(seed >> 16) - 32768;
    }
    return v;
}

Bytes Pcm16Bytes(const std::vector<int>& samples) {
    Bytes b;
    for (int s : samples) {
        b.push_back(static_cast<uint8_t>(s));
        b.push_back(static_cast<uint8_t>(s >> 8));
    }
    return b;
}

// The file's frames of one channel as floats.
std::vector<float> Channel(const std::vector<int>& samples, int channels, int channel) {
    std::vector<float> out;
    for (size_t i = static_cast<size_t>(channel); i < samples.size();
         i += static_cast<size_t>(channels)) {
        out.push_back(static_cast<float>(samples[i]) / 32768.0f);
    }
    return out;
}

// What the player gives for `frames` (one channel, the stream of frames as it is read, loops
// laid out) at a fixed increment: the 8-tap interpolation around each read position, computed
// directly in double precision.
std::vector<double> Model(const std::vector<float>& frames, uint32_t increment, size_t n) {
    const float* t = SineCInterpolationTable()->data();
    std::vector<double> y;
    uint32_t fraction = 0;
    int64_t read = 0;
    for (size_t k = 0; k < n; ++k) {
        fraction += increment;
        read += fraction >> 24;
        fraction &= 0xFFFFFF;
        const uint32_t row = fraction >> 19;
        const double f = fraction & 0x7FFFF;
        double a = 0.0;
        double b = 0.0;
        for (int j = 0; j < 8; ++j) {
            const int64_t at = read - 3 + j;
            const double s = at >= 0 && at < static_cast<int64_t>(frames.size())
                                 ? frames[static_cast<size_t>(at)]
                                 : 0.0;
            a += t[8 * row + static_cast<uint32_t>(j)] * s;
            b += t[8 * row + 8 + static_cast<uint32_t>(j)] * s;
        }
        y.push_back((a * (524288.0 - f) + b * f) / 1048576.0);
    }
    return y;
}

class WavePlayer : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = folder_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string Mono16(const std::string& name, const std::vector<int>& samples,
                       uint32_t rate = 44100, const Bytes& smpl = {}) {
        return Write(name, test::Wave(test::Fmt(1, 1, rate, 16), Pcm16Bytes(samples), smpl));
    }

    test::TempFolder folder_;
    test::MessageCapture messages_;
};

// The increment the player takes for a "Pitch Shift" of `volts` with the file at the engine's
// rate.
uint32_t IncrementAt(float volts) {
    const float p = volts * 0.1f;
    return static_cast<uint32_t>(std::exp2((static_cast<double>(p) - 0.5) * 10.0) * 16777216.0);
}

TEST_F(WavePlayer, PlaysTheFileAtHalfAmplitudeFromItsSecondFrame) {
    // 9000 frames: several refills of the 4096-float buffer in mono and in stereo.
    const std::vector<int> samples = Noise(18000, 7);
    const std::vector<int> mono(samples.begin(), samples.begin() + 9000);
    const std::string mono_path = Mono16("mono.wav", mono);
    const std::string stereo_path =
        Write("stereo.wav", test::Wave(test::Fmt(1, 2, 44100, 16), Pcm16Bytes(samples)));
    struct Case {
        const char* what;
        std::string path;
        int channels;
        const char* volts;
        size_t step;  // frames per output sample, near enough
    };
    const Case cases[] = {
        {"mono at 5 V", mono_path, 1, "5", 1},
        {"stereo at 5 V", stereo_path, 2, "5", 1},
        {"mono an octave up at 6 V", mono_path, 1, "6", 2},
        {"stereo two octaves up at 7 V", stereo_path, 2, "7", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = Start({"Wave Player", {}, {{"File Name", c.path}, {"Pitch Shift", c.volts}}, ""});
        UPlug* left = e->Plug("M", "Left Out");
        UPlug* right = e->Plug("M", "Right Out");
        e->Record(left);
        e->Record(right);
        // On past the end: the buffer's zeros play out before the end is found.
        const size_t n = (9000 + 4200) / c.step + 200;
        e->Run(static_cast<int>(n));
        // 6 V as a float is a hair above 6, so the octave is a hair wide.
        const uint32_t increment = IncrementAt(std::stof(c.volts));
        EXPECT_NEAR(increment / 16777216.0, static_cast<double>(c.step), 1e-6 * c.step);
        for (int ch = 0; ch < 2; ++ch) {
            const std::vector<float> frames =
                Channel(c.channels == 1 ? mono : samples, c.channels, c.channels == 1 ? 0 : ch);
            const std::vector<float>& y = e->Recorded(ch == 0 ? left : right);
            ASSERT_EQ(y.size(), n);
            const std::vector<double> want = Model(frames, increment, n);
            for (size_t k = 0; k < n; ++k) {
                if (c.step == 1) {
                    // The file's own frames, halved, one frame on.
                    const size_t at = k + 1;
                    ASSERT_NEAR(y[k], at < frames.size() ? 0.5f * frames[at] : 0.0f, 1e-6)
                        << "sample " << k << " channel " << ch;
                }
                ASSERT_NEAR(y[k], want[k], 1e-6) << "sample " << k << " channel " << ch;
            }
            for (size_t k = n - 100; k < n; ++k) ASSERT_EQ(y[k], 0.0f);
        }
        EXPECT_EQ(left->state, ST_STOP);  // the end of the data stopped the outputs
        EXPECT_TRUE(Asleep(*e));
    }
}

TEST_F(WavePlayer, InterpolatesBetweenFramesWithTheTable) {
    // A file at half the engine's rate, a little above its pitch: the fraction runs through
    // every table row and between rows.
    const std::vector<int> samples = Noise(6000, 11);
    const std::string path = Mono16("slow.wav", samples, 22050);
    auto e = Start({"Wave Player", {}, {{"File Name", path}, {"Pitch Shift", "5.37"}}, ""});
    const std::vector<float> y = Render(*e, "Left Out", 9000);
    const double ratio = std::exp2(0.37) * 22050.0 / 44100.0;
    const auto increment = static_cast<uint32_t>(ratio * 16777216.0);
    const std::vector<double> want = Model(Channel(samples, 1, 0), increment, y.size());
    for (size_t k = 0; k < y.size(); ++k) ASSERT_NEAR(y[k], want[k], 1e-6) << "sample " << k;
}

TEST_F(WavePlayer, EightBitLevels) {
    // 40 frames each of 255, 0 and 128: (byte - 128) / 256 at half amplitude.
    Bytes data(120, 128);
    std::fill_n(data.begin(), 40, 255);
    std::fill_n(data.begin() + 40, 40, 0);
    const std::string path = Write("eight.wav", test::Wave(test::Fmt(1, 1, 44100, 8), data));
    auto e = Start({"Wave Player", {}, {{"File Name", path}}, ""});
    const std::vector<float> y = Render(*e, "Left Out", 200);
    EXPECT_NEAR(y[20], 127.0 / 512, 1e-6);  // about +2.48 V
    EXPECT_NEAR(y[60], -0.25, 1e-6);        // -2.5 V
    EXPECT_NEAR(y[100], 0.0, 1e-6);
}

TEST_F(WavePlayer, EveryRisingGateRestartsAndAFallingOneLetsTheFilePlayOn) {
    const std::vector<int> samples = Noise(350, 3);
    const std::vector<float> frames = Channel(samples, 1, 0);
    const std::string path = Mono16("short.wav", samples);
    // Low, high at 100, low at 300 (mid-file), high again at 500.
    const Shape gate = [](uint32_t t) { return (t >= 100 && t < 300) || t >= 500 ? 0.5f : 0.0f; };
    auto e = Start({"Wave Player", {{"Gate", gate}}, {{"File Name", path}}, ""});
    const std::vector<float> y = Render(*e, "Left Out", 1000);
    for (size_t k = 0; k < y.size(); ++k) {
        float want = 0.0f;
        if (k >= 500) {
            want = k - 500 + 1 < frames.size() ? 0.5f * frames[k - 500 + 1] : 0.0f;
        } else if (k >= 100) {
            want = k - 100 + 1 < frames.size() ? 0.5f * frames[k - 100 + 1] : 0.0f;
        }
        ASSERT_NEAR(y[k], want, 1e-6) << "sample " << k;
    }
}

TEST_F(WavePlayer, TheSmplLoopRepeatsWhileTheGateIsHigh) {
    // 6000 frames: noise within +-0.5 up to frame 3000, then a tail of 0.875.
    std::vector<int> samples = Noise(6000, 5);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = i < 3000 ? samples[i] / 2 : 28672;
    const std::vector<float> frames = Channel(samples, 1, 0);
    const std::string looped = Mono16("loop.wav", samples, 44100, test::SmplLoop(1000, 3000));
    const std::string to_end = Mono16("loop-end.wav", samples, 44100, test::SmplLoop(1000, 6000));

    {
        SCOPED_TRACE("Gate held high: frames 0 .. 2999, then 1000 .. 2999 over and over");
        auto e = Start({"Wave Player", {}, {{"File Name", looped}}, ""});
        const std::vector<float> y = Render(*e, "Left Out", 20000);
        for (size_t k = 0; k < y.size(); ++k) {
            const size_t p = k + 1;
            const size_t at = p < 3000 ? p : 1000 + (p - 1000) % 2000;
            ASSERT_NEAR(y[k], 0.5f * frames[at], 1e-6) << "sample " << k;
        }
    }
    {
        SCOPED_TRACE("Gate lowered: on past the loop end to the end of the data");
        const Shape gate = [](uint32_t t) { return t < 5000 ? 1.0f : 0.0f; };
        auto e = Start({"Wave Player", {{"Gate", gate}}, {{"File Name", looped}}, ""});
        UPlug* left = e->Plug("M", "Left Out");
        const std::vector<float> y = Render(*e, "Left Out", 20000);
        const auto tail = std::find_if(y.begin(), y.end(),
                                       [](float v) { return std::fabs(v - 0.4375f) < 1e-6f; });
        ASSERT_NE(tail, y.end());
        EXPECT_GT(tail - y.begin(), 5000);
        EXPECT_NEAR(y.back(), 0.0f, 1e-6);
        EXPECT_EQ(left->state, ST_STOP);
    }
    {
        SCOPED_TRACE("A loop ending at the end of the data does not loop");
        auto e = Start({"Wave Player", {}, {{"File Name", to_end}}, ""});
        const std::vector<float> y = Render(*e, "Left Out", 8000);
        for (size_t k = 0; k < y.size(); ++k) {
            ASSERT_NEAR(y[k], k + 1 < frames.size() ? 0.5f * frames[k + 1] : 0.0f, 1e-6) << k;
        }
    }
}

TEST_F(WavePlayer, RefusedFilesAreReportedOncePerContainer) {
    const std::string twelve =
        Write("twelve.wav", test::Wave(test::Fmt(1, 1, 44100, 12), Bytes(64, 1)));
    const std::string missing = folder_ / "missing.wav";
    struct Case {
        const char* what;
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {"12-bit PCM", twelve,
         "A : This WAVE file format is not supported.  Convert it to 16 bit uncompressed mono or "
         "stereo."},
        {"no such file", missing,
         "A : Can't open: " + missing +
             ". Check: filename is correct, check it's a WAVE file, check your directory settings "
             "(Audio/Preferences)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        // Two players side by side, and four voices of a third in a polyphonic container.
        auto e = test::rig::StartPatch(
            "root \"Container\" title \"Root\" {\n"
            "  module a \"Wave Player\" title \"A\"\n"
            "  module b \"Wave Player\" title \"B\"\n"
            "  set a.\"File Name\" = \"" +
            c.file +
            "\"\n"
            "  set b.\"File Name\" = \"" +
            c.file +
            "\"\n"
            "  container poly \"Container\" title \"Poly\" {\n"
            "    module keys \"Midi to CV\" title \"Keys\"\n"
            "    module v \"Wave Player\" title \"V\"\n"
            "    connect keys.\"Gate\" -> v.\"Gate\"\n"
            "    set v.\"File Name\" = \"" +
            c.file +
            "\"\n"
            "  }\n"
            "  set poly.\"Polyphony\" = \"4\"\n"
            "}\n");
        UPlug* out = e->Plug("A", "Left Out");
        e->Record(out);
        e->Run(512);
        // One of A and B (whichever opened first) tells it for the root, V for its container.
        std::vector<std::string> texts = messages_.texts();
        ASSERT_EQ(texts.size(), 2u);
        std::sort(texts.begin(), texts.end());
        EXPECT_TRUE(texts[0] == c.message || texts[0] == "B" + c.message.substr(1)) << texts[0];
        EXPECT_EQ(texts[1], "V" + c.message.substr(1));
        for (float v : e->Recorded(out)) ASSERT_EQ(v, 0.0f);
    }
}

TEST_F(WavePlayer, ANewFileNameWhileRunningIsLoadedOffTheAudioThread) {
    const std::string first = Mono16("first.wav", std::vector<int>(3000, 16384));
    const std::string second = Mono16("second.wav", std::vector<int>(3000, -16384));
    // High from the start, low at 1000, high again at 2000.
    const Shape gate = [](uint32_t t) { return t < 1000 || t >= 2000 ? 1.0f : 0.0f; };
    auto e = Start({"Wave Player", {{"Gate", gate}}, {{"File Name", first}}, ""});
    UPlug* name = e->Plug("M", "File Name");
    e->AtTime(500, [name, second](test::OfflineEngine& engine) {
        UPlug* constant = test::rig::ConstantFeeding(name);
        constant->TextValue() = second;
        constant->flags |= uplug_flag::kGuiChanged;
        engine.engine().PostUiNotify(constant->owner, 1, 0);
    });
    const std::vector<float> y = Render(*e, "Left Out", 2500);
    EXPECT_NEAR(y[499], 0.25f, 1e-6);
    // The first file is forgotten at the change; the second starts at the next rising Gate.
    for (size_t k = 500; k < 2000; ++k) ASSERT_EQ(y[k], 0.0f) << k;
    EXPECT_NEAR(y[2000], -0.25f, 1e-6);
    EXPECT_NEAR(y[2400], -0.25f, 1e-6);
    EXPECT_TRUE(messages_.texts().empty());
}

TEST_F(WavePlayer, AudioInPlaysInFileModeAndAsksForARestartOnAModeChange) {
    const std::string path = Mono16("in.wav", std::vector<int>(1000, 8192));
    {
        // Its default "Soundcard In" mode does nothing here.
        auto e = Start({"Audio In", {}, {{"File Name", path}}, ""});
        UPlug* left = e->Plug("M", "Left Out");
        const std::vector<float> y = Render(*e, "Left Out", 300);
        EXPECT_EQ(y[100], 0.0f);
        EXPECT_EQ(left->state, ST_STOP);
    }
    auto e = Start({"Audio In", {}, {{"File Name", path}, {"Mode", "0"}}, ""});
    UPlug* mode = e->Plug("M", "Mode");
    e->AtTime(600, [mode](test::OfflineEngine& engine) {
        UPlug* constant = test::rig::ConstantFeeding(mode);
        constant->EnumValue() = 1;
        constant->flags |= uplug_flag::kGuiChanged;
        engine.engine().PostUiNotify(constant->owner, 1, 0);
    });
    const std::vector<float> y = Render(*e, "Left Out", 800);
    EXPECT_NEAR(y[100], 0.125f, 1e-6);
    EXPECT_NEAR(y[700], 0.125f, 1e-6);  // the mode holds until the engine starts again
    EXPECT_EQ(messages_.texts(),
              std::vector<std::string>{"M : For change to take effect, Restart sound"});
}

TEST_F(WavePlayer, PlaysAFileEmbeddedInThePatch) {
    auto e = test::rig::LoadPatch(
        "root \"Container\" title \"Root\" {\n"
        "  module m \"Wave Player\" title \"M\"\n"
        "  set m.\"File Name\" = \"Drum\"\n"
        "}\n");
    e->document().files().push_back(
        {"samples\\drum.WAV",
         test::Wave(test::Fmt(1, 1, 44100, 16), Pcm16Bytes({0, 16384, 16384}))});
    ASSERT_TRUE(e->Start()) << e->error();
    const std::vector<float> y = Render(*e, "Left Out", 10);
    EXPECT_NEAR(y[0], 0.25f, 1e-6);
    EXPECT_NEAR(y[1], 0.25f, 1e-6);
    EXPECT_NEAR(y[2], 0.0f, 1e-6);
    EXPECT_TRUE(messages_.texts().empty());
}

}  // namespace
}  // namespace md
