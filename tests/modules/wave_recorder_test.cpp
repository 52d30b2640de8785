// "Audio Out" and "Wave Recorder" measured on the files they write: mono or stereo by the
// "Right" connection, 16-bit (held within +-0.999, so +10 V is 32735) or float samples, the
// header's data size after "Sample Time", the file completed while the engine runs on, a
// recording played back by "Wave Player", and the messages for a file that can't be created, a
// change that needs a restart and the statistics.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "modules/wave_recorder.h"
#include "platform/fixtures/temp_folder.h"
#include "support/message_capture.h"
#include "support/riff_bytes.h"
#include "util_rig.h"

namespace md {
namespace {

using namespace test::util;
using test::Bytes;
using test::Join;
using test::Word16;

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

int16_t Sample16(const Bytes& file, size_t index) {
    return static_cast<int16_t>(file[44 + 2 * index] | file[45 + 2 * index] << 8);
}

float SampleFloat(const Bytes& file, size_t index) {
    float v;
    std::memcpy(&v, file.data() + 44 + 4 * index, sizeof v);
    return v;
}

// Left: 10 V at sample 0, -10 V at 1, then a slow ramp; Right: its negative.
float Left(uint32_t t) {
    if (t == 0) return 1.0f;
    if (t == 1) return -1.0f;
    return static_cast<float>(t % 1000) / 1000.0f - 0.5f;
}

class WaveRecorder : public ::testing::Test {
protected:
    test::TempFolder folder_;
    test::MessageCapture messages_;
};

TEST_F(WaveRecorder, WritesMonoOrStereoIn16BitOrFloat) {
    struct Case {
        const char* type;
        bool stereo;
        bool is_float;
    };
    const Case cases[] = {
        {"Audio Out", false, false},
        {"Audio Out", true, true},
        {"Wave Recorder", true, false},
        {"Wave Recorder", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.stereo ? " stereo" : " mono") +
                     (c.is_float ? " float" : " 16-bit"));
        const std::string path = folder_ / "out.wav";
        ModuleSetup s{c.type,
                      {{"Left (Mono)", Left}},
                      {{"File Name", path}, {"Format", c.is_float ? "1" : "0"}},
                      ""};
        if (c.stereo) s.waves["Right"] = [](uint32_t t) { return -Left(t); };
        // 0.01 s: the time is up at sample 441 - 1.
        s.values[std::string(c.type) == "Audio Out" ? "Sample Time" : "Time Limit"] = "0.01";
        if (std::string(c.type) == "Audio Out") s.values["Mode"] = "0";
        auto e = Start(s);
        e->Run(1000);
        // Completed while the engine runs on.
        const Bytes file = ReadBytes(path);
        const int channels = c.stereo ? 2 : 1;
        const int bits = c.is_float ? 32 : 16;
        const uint32_t data = 440u * channels * bits / 8;
        ASSERT_EQ(file.size(), 44 + data);
        const Bytes header =
            Join({"RIFF", data + 36, "WAVE", "fmt ", 16u, Word16(c.is_float ? 3 : 1),
                  Word16(channels), 44100u, 44100u * channels * bits / 8,
                  Word16(channels * bits / 8), Word16(bits), "data", data});
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 44), header);
        for (uint32_t t = 0; t < 440; ++t) {
            for (int ch = 0; ch < channels; ++ch) {
                const float x = ch == 0 ? Left(t) : -Left(t);
                const size_t index = t * static_cast<size_t>(channels) + static_cast<size_t>(ch);
                if (c.is_float) {
                    ASSERT_EQ(SampleFloat(file, index), x) << t;
                } else {
                    const float held = std::fmin(std::fmax(x, -0.999f), 0.999f);
                    ASSERT_EQ(Sample16(file, index),
                              static_cast<int16_t>(std::lrint(held * 32768.0f)))
                        << t;
                }
            }
        }
        if (!c.is_float) {
            EXPECT_EQ(Sample16(file, 0), 32735);  // +10 V
            EXPECT_EQ(Sample16(file, static_cast<size_t>(channels)), -32735);
        }
        EXPECT_TRUE(Asleep(*e));
        EXPECT_TRUE(messages_.texts().empty());
    }
}

TEST_F(WaveRecorder, FourSecondsEndAtSample176399) {
    const std::string path = folder_ / "four.wav";
    auto e = Start({"Wave Recorder", {{"Left (Mono)", Left}}, {{"File Name", path}}, ""});
    e->Run(180000);
    EXPECT_EQ(dynamic_cast<ug_wave_out&>(*e->Unit("M")).frames_written(), 176399u);
    const Bytes file = ReadBytes(path);
    ASSERT_EQ(file.size(), 44u + 2 * 176399);
    EXPECT_EQ(Bytes(file.begin() + 40, file.begin() + 44), Join({2u * 176399}));
}

TEST_F(WaveRecorder, ARecordingPlaysBackThroughWavePlayer) {
    // Noise within +-0.9 for 0.1 s, played back at 5 V: half the recording, one frame on.
    auto noise = [](uint32_t t) {
        const uint32_t h = (t + 1) * 2654435761u;
        return static_cast<float>(h >> 8) / 16777216.0f * 1.8f - 0.9f;
    };
    for (const char* format : {"1", "0"}) {
        SCOPED_TRACE(format[0] == '1' ? "float: sample for sample" : "16-bit: within one step");
        const std::string path = folder_ / (std::string("round-") + format + ".wav");
        {
            auto e = Start({"Wave Recorder",
                            {{"Left (Mono)", noise}},
                            {{"File Name", path}, {"Format", format}, {"Time Limit", "0.1"}},
                            ""});
            e->Run(5000);
        }
        auto e = Start({"Wave Player", {}, {{"File Name", path}}, ""});
        const std::vector<float> y = Render(*e, "Left Out", 4000);
        for (uint32_t k = 0; k < y.size(); ++k) {
            if (format[0] == '1') {
                ASSERT_NEAR(2.0f * y[k], noise(k + 1), 1e-9) << k;
            } else {
                ASSERT_NEAR(2.0f * y[k], noise(k + 1), 1.0 / 32768) << k;
            }
        }
    }
}

TEST_F(WaveRecorder, TellsWhatWentWrongAndWhatNeedsARestart) {
    {
        SCOPED_TRACE("a file that can't be created");
        const std::string path = folder_ / "no-such-folder/out.wav";
        auto e = Start({"Wave Recorder", {{"Left (Mono)", Left}}, {{"File Name", path}}, ""});
        e->Run(1000);
        EXPECT_EQ(messages_.texts(), std::vector<std::string>{"M : File open error : " + path});
        EXPECT_FALSE(std::ifstream(path).good());
    }
    {
        SCOPED_TRACE("a new file name while running");
        messages_.clear();
        const std::string path = folder_ / "first.wav";
        auto e =
            Start({"Audio Out", {{"Left (Mono)", Left}}, {{"File Name", path}, {"Mode", "0"}}, ""});
        UPlug* name = e->Plug("M", "File Name");
        e->AtTime(1000, [name](test::OfflineEngine& engine) {
            UPlug* constant = test::rig::ConstantFeeding(name);
            constant->TextValue() = "second";
            constant->flags |= uplug_flag::kGuiChanged;
            engine.engine().PostUiNotify(constant->owner, 1, 0);
        });
        e->Run(2000);
        EXPECT_EQ(messages_.texts(),
                  std::vector<std::string>{"M : For change to take effect, Restart sound"});
    }
    {
        SCOPED_TRACE("the statistics");
        messages_.clear();
        const std::string path = folder_ / "stats.wav";
        auto e = Start({"Wave Recorder",
                        {{"Left (Mono)", Left}},
                        {{"File Name", path}, {"Time Limit", "0.1"}, {"Report Stats", "1"}},
                        ""});
        e->Run(5000);
        ASSERT_EQ(messages_.texts().size(), 1u);
        EXPECT_TRUE(std::regex_match(
            messages_.texts()[0],
            std::regex("M : 0\\.1 seconds of sound rendered in [0-9]+\\.[0-9]{2} s\\.  "
                       "Efficiency = [0-9]+\\.[0-9]{2}%\n")))
            << messages_.texts()[0];
    }
}

TEST_F(WaveRecorder, WritersStopPolyphony) {
    for (const char* type : {"Audio Out", "Wave Recorder", "Sound Out"}) {
        ModuleSetup s{type, {}, {}, ""};
        if (std::string(type) != "Sound Out") s.values["File Name"] = folder_ / "poly.wav";
        auto e = Start(s);
        EXPECT_TRUE(e->Unit("M")->flags & ug_flag::kPolyStop) << type;
    }
}

}  // namespace
}  // namespace md
