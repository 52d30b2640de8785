// mdhost against plug-ins built by others (Debian's dpf-plugins-vst and dragonfly-reverb-vst):
// they prove the interface header and the host right from the outside. Skipped when the
// packages are not installed (.ci/install-deps installs them).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "platform/fixtures/temp_folder.h"
#include "tools/mdhost_support.h"

namespace mdhost {
namespace {

using namespace mdhost::test;

constexpr const char* kPackages[] = {"dpf-plugins-vst", "dragonfly-reverb-vst"};

// The plug-in libraries a Debian package installed.
std::vector<std::string> PackagePlugins(const std::string& package) {
    // Runs dpkg -L with its errors dropped, so a package that is not installed prints nothing and
    // gives an empty list, which SetUp takes as a reason to skip.
    std::vector<std::string> plugins;
    const std::string command = "dpkg -L " + package + " 2>/dev/null";
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) return plugins;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string path(line);
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
        // Only readable files named like shared libraries are kept; the size check needs at least
        // one character before ".so".
        if (path.size() > 3 && path.compare(path.size() - 3, 3, ".so") == 0 &&
            access(path.c_str(), R_OK) == 0) {
            plugins.push_back(path);
        }
    }
    return plugins;
}

std::string Basename(const std::string& path) {
    // rfind gives npos when there is no slash, and npos + 1 wraps to 0, so the whole path comes
    // back; "/a/b/MVerb-vst.so" gives "MVerb-vst.so".
    return path.substr(path.rfind('/') + 1);
}

class MdhostThirdParty : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MdhostBuilt()) GTEST_SKIP() << "mdhost is not built (libsndfile missing)";
        // Both packages must be installed, or every test is skipped; their plug-ins go into one
        // map keyed by file name, so a later file with the same name replaces an earlier one.
        for (const char* package : kPackages) {
            const auto found = PackagePlugins(package);
            if (found.empty()) GTEST_SKIP() << "package " << package << " is not installed";
            for (const std::string& path : found) plugins_[Basename(path)] = path;
        }
    }

    // Plug-in path by file name; fails the test when the package no longer has it.
    std::string Plugin(const std::string& name) {
        // A missing name records a non-fatal failure and returns an empty path, so the caller can
        // skip just that case and go on.
        const auto it = plugins_.find(name);
        if (it == plugins_.end()) {
            ADD_FAILURE() << name << " is not among the packaged plug-ins";
        }
        return it == plugins_.end() ? std::string() : it->second;
    }

    // Always passes foreign_plugin so a sanitizer build does not report the plug-in's own leaks.
    RunResult Info(const std::string& path) { return RunMdhost({"info", path}, {}, true); }

    std::map<std::string, std::string> plugins_;  // file name -> path
    md::test::TempFolder temp_;
};

int Count(const std::string& text, const std::string& key) {
    // A missing field counts as -1, which fails the ">= 0" checks; stoi reads the leading integer
    // and ignores the rest, and text without a leading number throws.
    return std::stoi(Field(text, key).empty() ? "-1" : Field(text, key));
}

TEST_F(MdhostThirdParty, EveryPlugInReportsAPlausibleConsistentIdentity) {
    // Matches text such as "1633837924 'abcd'"; the minus is allowed because the number may be
    // printed signed.
    const std::regex unique_id(R"((-?\d+) '(.{4})')");
    const std::regex param(
        R"re(param (\d+): name "(.*)", display ".*", label ".*", value (\S+), automatable (yes|no))re");
    for (const auto& [name, path] : plugins_) {
        SCOPED_TRACE(name);
        const RunResult r = Info(path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(Field(r.out, "name"), "\"\"");
        EXPECT_NE(Field(r.out, "vendor"), "\"\"");
        EXPECT_GE(Count(r.out, "vst version"), 2000);

        // The unique id printed as a number and as its four characters says the same.
        std::smatch id;
        const std::string id_text = Field(r.out, "unique id");
        ASSERT_TRUE(std::regex_match(id_text, id, unique_id)) << id_text;
        // A negative id wraps on the cast to uint32_t, so -1 becomes 0xFFFFFFFF and its bytes
        // still compare with the characters.
        const auto number = static_cast<uint32_t>(std::stol(id[1]));
        for (int i = 0; i < 4; ++i) {
            // Character i is byte 3 - i, most significant first: 0x61626364 must print as 'abcd'.
            EXPECT_EQ(static_cast<unsigned char>(id[2].str()[i]), (number >> (24 - 8 * i)) & 0xFF);
        }

        EXPECT_GE(Count(r.out, "inputs"), 0);
        EXPECT_GE(Count(r.out, "outputs"), 1);
        const std::string category = Field(r.out, "category");
        // The category must be one of the two, and the IsSynth flag must agree with it.
        const bool synth = category == "synth (2)";
        EXPECT_TRUE(synth || category == "effect (1)") << category;
        EXPECT_EQ(synth, Field(r.out, "flags").find("IsSynth") != std::string::npos);
        if (synth) {
            EXPECT_EQ(Field(r.out, "can do receiveVstMidiEvent"), "yes (1)");
        }

        // Parameters: as many lines as declared, in order, each named, values normalised.
        int params = 0;
        int programs = 0;
        for (const std::string& line : Lines(r.out)) {
            std::smatch m;
            if (std::regex_match(line, m, param)) {
                // Parameter indices must run 0, 1, 2 with no gap or repeat; params++ counts the
                // lines while checking the order.
                EXPECT_EQ(std::stoi(m[1]), params++) << line;
                EXPECT_FALSE(m[2].str().empty()) << line;
                const double value = std::stod(m[3]);
                EXPECT_TRUE(value >= 0 && value <= 1) << line;
            } else if (line.rfind("program ", 0) == 0) {
                ++programs;
                EXPECT_NE(line.find(": \""), std::string::npos) << line;
            }
        }
        // The counted lines must equal the totals the same output declares.
        EXPECT_EQ(params, Count(r.out, "parameters"));
        EXPECT_EQ(programs, Count(r.out, "programs"));
    }
}

TEST_F(MdhostThirdParty, KnownStereoEffectsReportTheirShape) {
    struct Case {
        const char* file;
        int inputs;
        int outputs;
        const char* a_parameter;
    };
    const Case cases[] = {
        {"DragonflyRoomReverb-vst.so", 2, 2, "Dry Level"},
        {"DragonflyHallReverb-vst.so", 2, 2, "Dry Level"},
        {"MVerb-vst.so", 2, 2, "Decay"},
        {"3BandEQ-vst.so", 2, 2, "Low"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Plugin(c.file);
        // Plugin has already reported the missing file; the other cases still run.
        if (path.empty()) continue;
        const RunResult r = Info(path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Count(r.out, "inputs"), c.inputs);
        EXPECT_EQ(Count(r.out, "outputs"), c.outputs);
        EXPECT_GT(Count(r.out, "parameters"), 0);
        // Searched in the whole output, so any parameter line naming it passes.
        EXPECT_NE(r.out.find("name \"" + std::string(c.a_parameter) + "\""), std::string::npos)
            << r.out;
        EXPECT_NE(Field(r.out, "flags").find("CanReplacing"), std::string::npos);
    }
}

TEST_F(MdhostThirdParty, EffectsTurnInputIntoSound) {
    for (const auto& [name, path] : plugins_) {
        SCOPED_TRACE(name);
        const RunResult info = Info(path);
        ASSERT_EQ(info.status, 0) << info.err;
        const int inputs = Count(info.out, "inputs");
        // Synths and effects without inputs have nothing to feed here.
        if (Field(info.out, "category") != "effect (1)" || inputs < 1) continue;

        // A 440 Hz sine on every input (some effects take a side chain on inputs 3 and 4).
        std::vector<float> sine(22050);
        // 22050 samples at 44100 Hz make 0.5 s of a 0.5-amplitude sine.
        for (size_t i = 0; i < sine.size(); ++i) {
            sine[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 *
                                                         static_cast<double>(i) / 44100));
        }
        const std::string in = temp_ / "in.wav";
        // The same sine is copied to each of the plug-in's inputs.
        WriteWav(in, {44100, std::vector<std::vector<float>>(static_cast<size_t>(inputs), sine)});
        const RunResult r =
            RunMdhost({"render", path, "--in", in, "-o", temp_ / "out.wav"}, {}, true);
        ASSERT_EQ(r.status, 0) << r.err;
        const Wav out = ReadWav(temp_ / "out.wav");
        // The output keeps the plug-in's declared channel count and the input's length.
        ASSERT_EQ(out.channels.size(), static_cast<size_t>(Count(info.out, "outputs")));
        double loudest = 0;
        for (const auto& channel : out.channels) {
            EXPECT_EQ(channel.size(), sine.size());
            loudest = std::max(loudest, Rms(channel));
        }
        // A plain 0.5 sine has an RMS of about 0.354; at least one channel must stay above 0.01.
        EXPECT_GT(loudest, 0.01);
    }
}

// Middle C for a quarter note from 0.5 s at 120 bpm, 480 ticks per quarter, then a chord.
std::vector<uint8_t> Tune() {
    // The delta 0x83 0x60 is a variable-length 3 * 128 + 96 = 480 ticks, one quarter, 0.5 s at 120
    // bpm; the events are one note on, its off, three chord ons at 960 ticks and three offs at
    // 1440, eight in all.
    const std::vector<uint8_t> track = {
        0x83, 0x60, 0x90, 60,   100,  // 0.5 s
        0x83, 0x60, 60,   0,          // 1 s: off (running status)
        0x00, 64,   90,   0x00, 67,   90, 0x00, 72,   90,   0x83, 0x60, 64,
        0,    0x00, 67,   0,    0x00, 72, 0,    0x00, 0xFF, 0x2F, 0x00,
    };
    return SmfBytes(0, 480, {track});
}

TEST_F(MdhostThirdParty, InstrumentsSoundFromTheirFirstNoteAndAreSilentWithout) {
    const std::string tune = temp_ / "tune.mid";
    WriteBytes(tune, Tune());
    const std::string empty = temp_ / "empty.mid";
    // A track holding only the end-of-track event, so the render gets no notes at all.
    WriteBytes(empty, SmfBytes(0, 480, {{0x00, 0xFF, 0x2F, 0x00}}));
    for (const char* file : {"Kars-vst.so", "Nekobi-vst.so"}) {
        SCOPED_TRACE(file);
        const std::string path = Plugin(file);
        if (path.empty()) continue;

        // The first note is at frame 22050, inside a 512-sample block.
        const RunResult played = RunMdhost(
            {"render", path, "--midi", tune, "-o", temp_ / "played.wav", "--block", "512"}, {},
            true);
        ASSERT_EQ(played.status, 0) << played.err;
        // The eight note events of Tune, each counted once.
        EXPECT_EQ(Field(played.out, "midi in"), "8 events");
        const Wav sound = ReadWav(temp_ / "played.wav");
        ASSERT_FALSE(sound.channels.empty());
        const auto& samples = sound.channels[0];
        // 1.5 s of MIDI and 2 s more make 154350 frames.
        EXPECT_EQ(samples.size(), 44100u * 7 / 2);  // 1.5 s of MIDI and 2 s after
        EXPECT_GT(Rms(samples), 1e-3);
        const auto first =
            std::find_if(samples.begin(), samples.end(), [](float s) { return s != 0; });
        // The index of the first sample that is not exactly zero.
        const auto onset = first - samples.begin();
        EXPECT_GE(onset, 22050);
        // Frame 22050 falls in the block that starts at 43 * 512 = 22016, at offset 34; the sound
        // must start there, or within 256 samples of it.
        EXPECT_LT(onset, 22050 + 256);

        // Two renders that should be silent: one second with no MIDI at all, and one with the MIDI
        // file that holds no notes.
        for (const std::vector<std::string>& silent : {std::vector<std::string>{"--seconds", "1"},
                                                       std::vector<std::string>{"--midi", empty}}) {
            std::vector<std::string> args = {"render", path, "-o", temp_ / "silent.wav"};
            args.insert(args.end(), silent.begin(), silent.end());
            const RunResult r = RunMdhost(args, {}, true);
            ASSERT_EQ(r.status, 0) << r.err;
            const Wav quiet = ReadWav(temp_ / "silent.wav");
            ASSERT_FALSE(quiet.channels.empty());
            for (const auto& channel : quiet.channels) {
                ASSERT_FALSE(channel.empty());
                // Every channel must exist and stay below 1e-6 RMS, far under the 1e-3 the played
                // note must reach.
                EXPECT_LT(Rms(channel), 1e-6);
            }
        }
    }
}

}  // namespace
}  // namespace mdhost
