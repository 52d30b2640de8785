// Finished plug-ins (a copy of the library with a patch beside it) played by the command-line
// host, as a user renders them: an effect must pass its input through untouched at any host
// block size, and an instrument must play its notes at their pitch and fall silent after.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/installed_plugin.h"
#include "support/test_patches.h"
#include "tools/mdhost_support.h"

namespace md::test {
namespace {

using namespace mdhost::test;

TEST(Render, APassThroughPatchGivesItsInputBackBitForBitAtEveryBlockSize) {
    if (!MdhostBuilt()) GTEST_SKIP() << "mdhost is not built here";
    InstalledPlugin plugin("Through", StereoThroughPatch());
    Wav in;
    in.rate = 44100;
    in.channels.assign(2, std::vector<float>(20000));
    for (size_t i = 0; i < 20000; ++i) {
        in.channels[0][i] = 0.4f * std::sin(0.013f * static_cast<float>(i));
        in.channels[1][i] = static_cast<float>(i % 977) / 977.0f - 0.5f;
    }
    const std::string in_path = plugin.folder / "in.wav";
    WriteWav(in_path, in);
    for (int block : {1, 7, 64, 441, 512, 4096}) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        const std::string out_path = plugin.folder / "out.wav";
        const RunResult r = RunMdhost({"render", plugin.path, "--in", in_path, "-o", out_path,
                                       "--block", std::to_string(block)});
        ASSERT_EQ(r.status, 0) << r.err;
        const Wav out = ReadWav(out_path);
        ASSERT_EQ(out.channels.size(), 2u);
        EXPECT_EQ(out.channels, in.channels);
    }
}

// The README's kind of instrument, 4 voices: a sine through an open filter, quick release.
const std::string kSynth = SubtractivePatch(4, 1,
                                            "    set osc.\"Waveform\" = \"0\"\n"
                                            "    set filter.\"Pitch\" = \"9\"\n"
                                            "    set env.\"Release\" = \"2\"\n",
                                            "plugin_id \"Syn1\"\nvst_flags instrument");

TEST(Render, AnInstrumentPlaysKey57At220HzAndIsSilentAfterItsRelease) {
    if (!MdhostBuilt()) GTEST_SKIP() << "mdhost is not built here";
    InstalledPlugin plugin("Synth", kSynth);
    // Key 57 from 0.5 s to 1.5 s at 120 beats per minute (480 ticks a beat).
    const std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                                        0x83, 0x60, 0x90, 57,   100,  0x87, 0x40,
                                        0x80, 57,   64,   0x00, 0xFF, 0x2F, 0x00};
    const std::string midi_path = plugin.folder / "note.mid";
    WriteBytes(midi_path, SmfBytes(0, 480, {track}));
    const std::string out_path = plugin.folder / "out.wav";
    const RunResult r =
        RunMdhost({"render", plugin.path, "--midi", midi_path, "-o", out_path, "--seconds", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Wav out = ReadWav(out_path);
    ASSERT_EQ(out.channels.size(), 1u);
    const std::vector<float>& s = out.channels[0];
    ASSERT_EQ(s.size(), 3u * 44100u);

    const auto slice = [&s](double from, double to) {
        return std::vector<float>(s.begin() + static_cast<long>(from * 44100),
                                  s.begin() + static_cast<long>(to * 44100));
    };
    EXPECT_EQ(Rms(slice(0.0, 0.49)), 0.0) << "silent before the note";
    EXPECT_GT(Rms(slice(0.6, 1.4)), 0.01) << "sounding while held";
    EXPECT_LT(Rms(slice(2.5, 3.0)), 1e-5) << "silent after the release";

    // The pitch, from upward zero crossings over the held part.
    const std::vector<float> held = slice(0.7, 1.4);
    int crossings = 0;
    double first = -1, last = -1;
    for (size_t i = 1; i < held.size(); ++i) {
        if (held[i - 1] < 0 && held[i] >= 0) {
            const double t = static_cast<double>(i - 1) + held[i - 1] / (held[i - 1] - held[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    ASSERT_GT(crossings, 10);
    EXPECT_NEAR(44100.0 * (crossings - 1) / (last - first), 220.0, 0.5);
}

}  // namespace
}  // namespace md::test
