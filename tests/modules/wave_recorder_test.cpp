// "Audio Out" and "Wave Recorder" measured on the files they write: mono or stereo by the
// "Right" connection, 16-bit (held within +-0.999, so +10 V is 32735) or float samples, the
// header's data size after "Sample Time", the file completed while the engine runs on, a
// recording played back by "Wave Player", and the messages for a file that can't be created, a
// change that needs a restart and the statistics.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "document/user_settings.h"
#include "modules/wave_recorder.h"
#include "platform/files.h"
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

// Reads the whole file into memory. A path that can't be opened gives an empty result, so a size
// check after it fails instead of reading past the end.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reads the index-th 16-bit sample after the 44-byte header, little-endian, with the index
// counting interleaved samples (frame t of channel ch is t * channels + ch). For example, bytes
// 0xDF 0x7F give 32735.
int16_t Sample16(const Bytes& file, size_t index) {
    return static_cast<int16_t>(file[44 + 2 * index] | file[45 + 2 * index] << 8);
}

// memcpy reads the 4-byte float without relying on the alignment of the byte buffer. Indexing
// works as in Sample16, in 4-byte steps.
float SampleFloat(const Bytes& file, size_t index) {
    float v;
    std::memcpy(&v, file.data() + 44 + 4 * index, sizeof v);
    return v;
}

// Left: 10 V at sample 0, -10 V at 1, then a slow ramp; Right: its negative.
float Left(uint32_t t) {
    // The values 1 and -1 test the two extremes; 1.0 stands for +10 V. From t = 2 the ramp runs
    // from -0.5 up to 0.499 and repeats every 1000 samples (t = 2 gives -0.498).
    if (t == 0) return 1.0f;
    if (t == 1) return -1.0f;
    return static_cast<float>(t % 1000) / 1000.0f - 0.5f;
}

// `text` as a quoted value of patch text holds it: backslashes escaped.
std::string InPatchText(std::string_view text) {
    // Each backslash is doubled, so "C:\d.wav" is written as "C:\\d.wav" and reads back as the
    // original name. Other characters pass through unchanged.
    std::string out;
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The user's settings file (in the tests' own folder) ends with "key = value" while in scope;
// it holds what it held before afterwards.
class UserSettingsLine {
public:
    // The old contents are read before the line is appended, so the destructor can put them back.
    UserSettingsLine(std::string_view key, std::string_view value)
        : path_(UserSettings::DefaultPath()), before_(platform::ReadWholeFile(path_)) {
        EXPECT_TRUE(UserSettings::Append(path_, key, value));
    }
    // Restores the exact old bytes, or removes a file that did not exist before, so the limit does
    // not leak into later tests.
    ~UserSettingsLine() {
        if (before_) {
            platform::WriteWholeFile(path_, *before_);
        } else {
            platform::RemoveFile(path_);
        }
    }
    // Without copies, exactly one destructor undoes each appended line.
    UserSettingsLine(const UserSettingsLine&) = delete;
    UserSettingsLine& operator=(const UserSettingsLine&) = delete;

private:
    std::string path_;
    // Empty when the settings file did not exist at construction.
    std::optional<std::vector<uint8_t>> before_;
};

// Each test gets a fresh temporary folder and its own message capture.
class WaveRecorder : public ::testing::Test {
protected:
    // The engine running the patch of `s` (as util::Start) with the test's own data folder.
    std::unique_ptr<test::OfflineEngine> StartHere(const ModuleSetup& s) {
        // The patch is only loaded here, so the data folder is set before Start; the recorder then
        // opens its file under data_. The map of waves iterates in sorted plug order, exactly as
        // in PatchText, so "w<n>" is the source that PatchText connected to the n-th plug.
        auto e = test::rig::LoadPatch(PatchText(s));
        e->document().set_file_folders({data_, "", {}});
        EXPECT_TRUE(e->Start()) << e->error();
        int n = 0;
        for (const auto& [plug, shape] : s.waves) WaveNumber(*e, n++).shape = shape;
        return e;
    }
    // Where a recording of that name is made.
    std::string Recording(const std::string& name) const { return data_ + "Recordings/" + name; }
    // The message expected when a take is completed at `path`.
    static std::string Saved(const std::string& path) { return "M : Recording saved: " + path; }

    // folder_ is declared before data_, and members are initialised in declaration order, so data_
    // is built from a folder that already exists.
    test::TempFolder folder_;
    const std::string data_ = folder_ / "Synth/";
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
    // A distinct name for each case keeps each case's file apart from the files of earlier cases.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.stereo ? " stereo" : " mono") +
                     (c.is_float ? " float" : " 16-bit"));
        messages_.clear();
        const std::string name = "out" + std::to_string(number++);
        const std::string path = Recording(name + ".wav");
        ModuleSetup s{c.type,
                      {{"Left (Mono)", Left}},
                      {{"File Name", name}, {"Format", c.is_float ? "1" : "0"}},
                      ""};
        // Connecting "Right" is what turns the recording to stereo.
        if (c.stereo) s.waves["Right"] = [](uint32_t t) { return -Left(t); };
        // 0.01 s: the time is up at sample 441 - 1.
        s.values[std::string(c.type) == "Audio Out" ? "Sample Time" : "Time Limit"] = "0.01";
        // Only "Audio Out" gets a "Mode" value.
        if (std::string(c.type) == "Audio Out") s.values["Mode"] = "0";
        auto e = StartHere(s);
        e->Run(1000);
        // Completed while the engine runs on.
        const Bytes file = ReadBytes(path);
        const int channels = c.stereo ? 2 : 1;
        const int bits = c.is_float ? 32 : 16;
        // There are 440 frames, samples 0 to 439. Stereo float, for example, gives 440 * 2 * 32 /
        // 8 = 3520 bytes.
        const uint32_t data = 440u * channels * bits / 8;
        ASSERT_EQ(file.size(), 44 + data);
        // The RIFF size is the data plus the 36 header bytes after the size field. Format tag 3
        // marks float and 1 marks PCM; the byte rate and block align follow from channels and
        // bits.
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
                    // A sample is held within +-0.999 before scaling: 0.999 * 32768 = 32735.23,
                    // which rounds to 32735.
                    const float held = std::fmin(std::fmax(x, -0.999f), 0.999f);
                    ASSERT_EQ(Sample16(file, index),
                              static_cast<int16_t>(std::lrint(held * 32768.0f)))
                        << t;
                }
            }
        }
        if (!c.is_float) {
            // Index `channels` is frame 1 of the left channel, which holds -10 V.
            EXPECT_EQ(Sample16(file, 0), 32735);  // +10 V
            EXPECT_EQ(Sample16(file, static_cast<size_t>(channels)), -32735);
        }
        // The unit is expected to be unlinked once its recording is done.
        EXPECT_TRUE(Asleep(*e));
        EXPECT_EQ(messages_.texts(), std::vector<std::string>{Saved(path)});
    }
}

// Four seconds at 44100 Hz is 176400 samples. As with 0.01 s, the last one is not written, leaving
// 176399 frames.
TEST_F(WaveRecorder, FourSecondsEndAtSample176399) {
    const std::string path = Recording("four.wav");
    auto e = StartHere({"Wave Recorder", {{"Left (Mono)", Left}}, {{"File Name", "four"}}, ""});
    e->Run(180000);
    EXPECT_EQ(dynamic_cast<ug_wave_out&>(*e->Unit("M")).frames_written(), 176399u);
    const Bytes file = ReadBytes(path);
    ASSERT_EQ(file.size(), 44u + 2 * 176399);
    // Bytes 40 to 43 hold the data size: 2 * 176399 = 352798.
    EXPECT_EQ(Bytes(file.begin() + 40, file.begin() + 44), Join({2u * 176399}));
}

TEST_F(WaveRecorder, ARecordingPlaysBackThroughWavePlayer) {
    // Noise within +-0.9 for 0.1 s, played back at 5 V: half the recording, one frame on.
    auto noise = [](uint32_t t) {
        // A multiplicative hash of t + 1. Its top 24 bits scaled to [0, 1) and then mapped onto
        // [-0.9, 0.9) give a value that is reproducible for any t.
        const uint32_t h = (t + 1) * 2654435761u;
        return static_cast<float>(h >> 8) / 16777216.0f * 1.8f - 0.9f;
    };
    for (const char* format : {"1", "0"}) {
        SCOPED_TRACE(format[0] == '1' ? "float: sample for sample" : "16-bit: within one step");
        const std::string name = std::string("round-") + format;
        const std::string path = Recording(name + ".wav");
        {
            auto e = StartHere({"Wave Recorder",
                                {{"Left (Mono)", noise}},
                                {{"File Name", name}, {"Format", format}, {"Time Limit", "0.1"}},
                                ""});
            e->Run(5000);
        }
        auto e = Start({"Wave Player", {}, {{"File Name", path}}, ""});
        const std::vector<float> y = Render(*e, "Left Out", 4000);
        for (uint32_t k = 0; k < y.size(); ++k) {
            if (format[0] == '1') {
                // The player gives half amplitude one frame on, so doubling output k gives
                // recorded sample k + 1.
                ASSERT_NEAR(2.0f * y[k], noise(k + 1), 1e-9) << k;
            } else {
                // 16-bit storage loses up to one step of 1 / 32768.
                ASSERT_NEAR(2.0f * y[k], noise(k + 1), 1.0 / 32768) << k;
            }
        }
    }
}

TEST_F(WaveRecorder, TellsWhatWentWrongAndWhatNeedsARestart) {
    {
        SCOPED_TRACE("a file that can't be created: the recordings folder is a link out");
        test::TempFolder outside;
        // The data folder has to exist before the link can be made inside it.
        ASSERT_TRUE(platform::CreateFolder(data_));
        std::filesystem::create_symlink(outside.path(), data_ + "Recordings");
        auto e = StartHere({"Wave Recorder", {{"Left (Mono)", Left}}, {{"File Name", "out"}}, ""});
        e->Run(1000);
        EXPECT_EQ(messages_.texts(),
                  std::vector<std::string>{"M : File open error : " + Recording("out.wav")});
        EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
        // Removing the link lets the later sections make a real recordings folder.
        std::filesystem::remove(data_ + "Recordings");
    }
    {
        SCOPED_TRACE("a new file name while running");
        messages_.clear();
        auto e = StartHere(
            {"Audio Out", {{"Left (Mono)", Left}}, {{"File Name", "first"}, {"Mode", "0"}}, ""});
        UPlug* name = e->Plug("M", "File Name");
        // At sample 1000 the constant feeding "File Name" gets the new text, as a GUI edit would.
        // It is flagged and the UI notify is posted, and the only response expected is the restart
        // message.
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
        auto e = StartHere({"Wave Recorder",
                            {{"Left (Mono)", Left}},
                            {{"File Name", "stats"}, {"Time Limit", "0.1"}, {"Report Stats", "1"}},
                            ""});
        // The capture is cleared after Start, so only the messages from running are counted.
        messages_.clear();
        e->Run(5000);
        ASSERT_EQ(messages_.texts().size(), 2u);
        EXPECT_EQ(messages_.texts()[0], Saved(Recording("stats.wav")));
        // Timings vary from run to run, so only the form of the statistics line is matched.
        EXPECT_TRUE(std::regex_match(
            messages_.texts()[1],
            std::regex("M : 0\\.1 seconds of sound rendered in [0-9]+\\.[0-9]{2} s\\.  "
                       "Efficiency = [0-9]+\\.[0-9]{2}%\n")))
            << messages_.texts()[1];
    }
}

TEST_F(WaveRecorder, WritersStopPolyphony) {
    for (const char* type : {"Audio Out", "Wave Recorder", "Sound Out"}) {
        ModuleSetup s{type, {}, {}, ""};
        // "Sound Out" is started without a file name; each of the three types is expected to set
        // kPolyStop.
        if (std::string(type) != "Sound Out") s.values["File Name"] = "poly";
        auto e = StartHere(s);
        EXPECT_TRUE(e->Unit("M")->flags & ug_flag::kPolyStop) << type;
    }
}

// A host resumes on load, on a new sample rate, on bypass: every resume starts a new take,
// which never replaces the one before. A resume with nothing recorded leaves no file.
TEST_F(WaveRecorder, ANewTakeNeverReplacesTheLastOne) {
    auto e = StartHere({"Wave Recorder",
                        {{"Left (Mono)", Left}},
                        {{"File Name", "take"}, {"Time Limit", "0.05"}},
                        ""});
    // 0.05 s is 2205 samples; the time is up at 2204, so 2204 frames are written.
    e->Run(5000);
    const Bytes first = ReadBytes(Recording("take.wav"));
    ASSERT_EQ(first.size(), 44u + 2 * 2204);

    // Each Stop/Start pair is a resume. The second take records 1000 samples of the negated wave,
    // and the third records nothing before it is stopped.
    e->app().StopEngine();
    ASSERT_TRUE(e->Start());
    // The negated shape makes the second take distinguishable: its first sample is -32735.
    WaveNumber(*e, 0).shape = [](uint32_t t) { return -Left(t); };
    e->Run(1000);  // 0.02 s, and the engine stops before the time is up
    e->app().StopEngine();
    ASSERT_TRUE(e->Start());
    e->app().StopEngine();

    EXPECT_EQ(ReadBytes(Recording("take.wav")), first) << "the first take, byte for byte";
    const Bytes second = ReadBytes(Recording("take-2.wav"));
    ASSERT_EQ(second.size(), 44u + 2 * 1000);
    EXPECT_EQ(Sample16(second, 0), -32735);
    EXPECT_FALSE(std::filesystem::exists(Recording("take-3.wav"))) << "an empty take";
    EXPECT_EQ(messages_.texts(), (std::vector<std::string>{Saved(Recording("take.wav")),
                                                           Saved(Recording("take-2.wav"))}));
}

// A name that would leave the recordings folder is recorded inside it under its file name, and
// the user is told; nothing is written where the name pointed.
TEST_F(WaveRecorder, NamesLeavingTheRecordingsFolderAreRecordedInside) {
    // The cases are an absolute path into the temporary folder, relative climbs with either
    // separator, a drive path and a network path.
    const std::string outside = folder_ / "a.wav";
    const struct {
        std::string name;
        std::string file;
    } cases[] = {
        {outside, "a.wav"},     {"..\\..\\b.wav", "b.wav"},     {"../c.wav", "c.wav"},
        {"C:\\d.wav", "d.wav"}, {"\\\\server\\e.wav", "e.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        auto e = StartHere({"Wave Recorder",
                            {{"Left (Mono)", Left}},
                            {{"File Name", InPatchText(c.name)}, {"Time Limit", "0.01"}},
                            ""});
        e->Run(1000);
        const std::string path = Recording(c.file);
        EXPECT_EQ(ReadBytes(path).size(), 44u + 2 * 440);
        EXPECT_EQ(messages_.texts(),
                  (std::vector<std::string>{
                      "M : The file name leads outside the recordings folder, so the take goes "
                      "to " +
                          path,
                      Saved(path)}));
    }
    // Every file made is in the recordings folder.
    std::vector<std::string> made;
    // Walks the whole temporary folder, so a file written anywhere outside Recordings would show
    // up in `made`.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
        if (entry.is_regular_file()) made.push_back(entry.path().string());
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made,
              (std::vector<std::string>{Recording("a.wav"), Recording("b.wav"), Recording("c.wav"),
                                        Recording("d.wav"), Recording("e.wav")}));
}

TEST_F(WaveRecorder, ALinkInTheRecordingsFolderIsNotWrittenThrough) {
    test::TempFolder outside;
    const std::string victim = outside / "settings.conf";
    ASSERT_TRUE(platform::WriteWholeFile(victim, Bytes{'k', 'e', 'e', 'p'}));
    ASSERT_TRUE(platform::CreateFolder(Recording("")));
    // The name "take" would resolve to the link. The expected result is that the victim keeps its
    // bytes and the take goes to "take-2.wav".
    std::filesystem::create_symlink(victim, Recording("take.wav"));
    auto e = StartHere({"Wave Recorder",
                        {{"Left (Mono)", Left}},
                        {{"File Name", "take"}, {"Time Limit", "0.01"}},
                        ""});
    e->Run(1000);
    EXPECT_EQ(ReadBytes(victim), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(ReadBytes(Recording("take-2.wav")).size(), 44u + 2 * 440);
    EXPECT_EQ(messages_.texts(), std::vector<std::string>{Saved(Recording("take-2.wav"))});
}

// The user's settings cap one file: 1 MB here, reached after 511 buffers of stereo float.
TEST_F(WaveRecorder, TheSizeLimitStopsARecording) {
    const UserSettingsLine limit("recording_limit_mb", "1");

    auto e = StartHere({"Wave Recorder",
                        {{"Left (Mono)", Left}, {"Right", Left}},
                        {{"File Name", "long"}, {"Format", "1"}, {"Time Limit", "4"}},
                        ""});
    e->Run(180000);
    const Bytes file = ReadBytes(Recording("long.wav"));
    // 511 buffers of 2048 bytes (256 stereo float frames each) are 1,046,528 data bytes.
    constexpr uint32_t kData = 511 * 2048;
    ASSERT_EQ(file.size(), 44u + kData);
    EXPECT_EQ(Bytes(file.begin() + 40, file.begin() + 44), Join({kData}));
    std::vector<std::string> told = messages_.texts();
    // The two messages are compared as a set, since their order is not fixed.
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{
                        Saved(Recording("long.wav")),
                        "M : Recording stopped at the size limit of 1 MB (recording_limit_mb in "
                        "the settings file)"}));
}

}  // namespace
}  // namespace md
