// mdhost run as a program against the two fixture plug-ins, which report what a host handed
// them and fail on demand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fixtures/temp_folder.h"
#include "tools/mdhost/file_bytes.h"
#include "tools/mdhost/smf.h"
#include "tools/mdhost_support.h"

namespace mdhost {
namespace {

using namespace mdhost::test;
using Bytes = std::vector<uint8_t>;

// Base of the command groups below: each test gets its own temporary folder and is skipped when
// the mdhost program was not built.
class MdhostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MdhostBuilt()) GTEST_SKIP() << "mdhost is not built (libsndfile missing)";
    }
    md::test::TempFolder temp_;
};

using MdhostInfo = MdhostFixture;
using MdhostRender = MdhostFixture;
using MdhostChunk = MdhostFixture;
using MdhostTorture = MdhostFixture;
using MdhostErrors = MdhostFixture;

// Matches a whole output line, so a line that only contains the text does not count.
bool HasLine(const std::string& text, const std::string& line) {
    const auto lines = Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(MdhostInfo, ReportsWhatThePlugInDeclares) {
    const RunResult gain = RunMdhost({"info", MDHOST_GAIN_FIXTURE});
    ASSERT_EQ(gain.status, 0) << gain.err;
    // Each line is looked up on its own, so the check does not depend on their order or on other
    // lines mdhost prints.
    for (const char* line : {
             "name: \"Gain Fixture\"",
             "vendor: \"md tests\"",
             "product: \"mdhost fixture\"",
             "vendor version: 100",
             "unique id: 1835288430 'mdGn'",
             "vst version: 2400",
             "category: effect (1)",
             "inputs: 2",
             "outputs: 2",
             "input 1: \"Gain In R\" active",
             "output 0: \"Gain Out L\" active stereo",
             "flags: 0x30 CanReplacing ProgramChunks",
             "can do receiveVstMidiEvent: yes (1)",
             "can do offline: unknown (0)",
             "parameters: 1",
             "param 0: name \"Gain\", display \"1.000\", label \"x\", value 1, automatable yes",
             "programs: 2",
             "current program: 0",
             "program 0: \"Unity\"",
             "program 1: \"Half\"",
         }) {
        EXPECT_TRUE(HasLine(gain.out, line)) << line << "\n" << gain.out;
    }

    // Found through the old entry name; no pin properties, nothing but defaults.
    const RunResult fault = RunMdhost({"info", MDHOST_FAULT_FIXTURE});
    ASSERT_EQ(fault.status, 0) << fault.err;
    // The id's four characters are written with escapes, so the question marks form no trigraph in
    // the source.
    for (const char* line : {"name: \"Fault Fixture\"", "inputs: 1", "outputs: 1", "flags: 0x0",
                             "unique id: 0 '?\?\?\?'", "parameters: 0", "programs: 1"}) {
        EXPECT_TRUE(HasLine(fault.out, line)) << line << "\n" << fault.out;
    }
    // An empty field means mdhost printed no "output 0" line, since this fixture gives no pin
    // properties.
    EXPECT_EQ(Field(fault.out, "output 0"), "");
}

// 441 ticks per quarter: 50 samples a tick at 120 bpm and 44100 Hz, 25 after the tempo
// doubles at tick 882 (frame 44100).
struct Note {
    // Position of the note in the file, in ticks.
    uint32_t tick;
    uint8_t key;
    uint8_t velocity;
    // The sample at which the note must reach the plug-in, from the tempo map.
    int64_t frame;
};
// Traced through the tempo map: tick 441 × 50 = 22050; tick 883 is 44100 + 1 × 25 = 44125; tick
// 1000 is 44100 + 118 × 25 = 47050.
constexpr Note kNotes[] = {
    {0, 60, 127, 0},      {1, 61, 64, 50},      {441, 62, 100, 22050},
    {882, 63, 90, 44100}, {883, 64, 80, 44125}, {1000, 65, 70, 47050},
};

Bytes NotesFile() {
    // 0x86 0x72 is the variable-length delta 882: (6 × 128) + 114. Each track ends with the
    // end-of-track meta event FF 2F 00.
    const Bytes conductor = {0x00, 0xFF, 0x51, 3,    0x07, 0xA1, 0x20,        // 500000 us
                             0x86, 0x72, 0xFF, 0x51, 3,    0x03, 0xD0, 0x90,  // 250000 at 882
                             0x00, 0xFF, 0x2F, 0x00};
    Bytes notes;
    uint32_t tick = 0;
    for (size_t i = 0; i < std::size(kNotes); ++i) {
        const Note& n = kNotes[i];
        // Each delta is counted from the previous note's tick, as SMF tracks store them.
        const Bytes delta = Vlq(n.tick - tick);
        notes.insert(notes.end(), delta.begin(), delta.end());
        if (i == 0) notes.push_back(0x90);  // then running status throughout
        // The off is a note-on of velocity 0 at delta 0, so each note makes two events at the same
        // tick: 12 events for the six notes.
        notes.insert(notes.end(), {n.key, n.velocity, 0x00, n.key, 0x00});  // on, then off
        tick = n.tick;
    }
    notes.insert(notes.end(), {0x00, 0xFF, 0x2F, 0x00});
    // Format 1 with 441 ticks per quarter: the first track carries the tempo, the second carries
    // the notes.
    return SmfBytes(1, 441, {conductor, notes});
}

// A plug-in named without a folder is the file in the current folder, not a library on the
// system's search path.
TEST_F(MdhostInfo, ABareFileNameIsTheFileInTheCurrentFolder) {
    std::filesystem::copy_file(MDHOST_GAIN_FIXTURE, temp_ / "Gain.so");
    const auto previous = std::filesystem::current_path();
    // The current folder is process-wide. It is put back right after both runs, before any
    // expectation, so a failing check cannot leave it changed.
    std::filesystem::current_path(temp_.path());
    const RunResult bare = RunMdhost({"info", "Gain.so"});
    const RunResult missing = RunMdhost({"info", "Nothing.so"});
    std::filesystem::current_path(previous);
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_TRUE(HasLine(bare.out, "name: \"Gain Fixture\"")) << bare.out;
    // A file that cannot be loaded exits with status 1 rather than the usage status 2.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot load Nothing.so"), std::string::npos) << missing.err;
}

TEST_F(MdhostRender, MidiArrivesAtItsSampleWhateverTheBlockSize) {
    const std::string midi = temp_ / "notes.mid";
    WriteBytes(midi, NotesFile());
    // Block sizes down to one sample, some dividing the note frames and some not; whatever call
    // holds a note, it must land at its own sample.
    for (const int block : {1, 7, 64, 441, 512, 4096}) {
        SCOPED_TRACE("block " + std::to_string(block));
        const std::string out = temp_ / "out.wav";
        const std::string midi_out = temp_ / "out.mid";
        const RunResult r =
            RunMdhost({"render", MDHOST_GAIN_FIXTURE, "-o", out, "--midi", midi, "--midi-out",
                       midi_out, "--seconds", "1.5", "--block", std::to_string(block)});
        ASSERT_EQ(r.status, 0) << r.err;
        // The fixture names any event outside its call and any time position it did not expect.
        EXPECT_EQ(r.err.find("gain fixture:"), std::string::npos) << r.err;
        // Six notes, each an on and an off, make the 12 events.
        EXPECT_EQ(Field(r.out, "midi in"), "12 events");
        EXPECT_EQ(Field(r.out, "midi out"), "12 events");

        const Wav wav = ReadWav(out);
        ASSERT_EQ(wav.channels.size(), 2u);
        // 1.5 s at the default 44100 Hz is 66150 frames.
        ASSERT_EQ(wav.channels[0].size(), 66150u);
        for (const auto& channel : wav.channels) {
            std::vector<std::pair<int64_t, float>> impulses;
            for (size_t i = 0; i < channel.size(); ++i) {
                if (channel[i] != 0) impulses.emplace_back(static_cast<int64_t>(i), channel[i]);
            }
            std::vector<std::pair<int64_t, float>> expected;
            // Exactly one nonzero sample per note, at its frame and of height velocity/127; the
            // zero-velocity offs at the same frames add no others.
            for (const Note& n : kNotes) expected.emplace_back(n.frame, n.velocity / 127.0f);
            EXPECT_EQ(impulses, expected);
        }

        // The echoed events come back at the same frames: one tick is one sample in the file.
        const auto echoed = ReadSmf(ReadFileBytes(midi_out));
        // 22050 ticks per quarter at 120 bpm is 44100 ticks a second.
        EXPECT_EQ(echoed.ticks_per_quarter, 22050);
        ASSERT_EQ(echoed.events.size(), 2 * std::size(kNotes));
        for (size_t i = 0; i < std::size(kNotes); ++i) {
            const Note& n = kNotes[i];
            const SmfEvent& on = echoed.events[2 * i];
            const SmfEvent& off = echoed.events[2 * i + 1];
            EXPECT_EQ(on.tick, static_cast<uint64_t>(n.frame));
            EXPECT_EQ(off.tick, static_cast<uint64_t>(n.frame));
            // The offs come back as 0x90 with velocity 0, just as they were sent.
            EXPECT_EQ(on.bytes, (std::array<uint8_t, 3>{0x90, n.key, n.velocity}));
            EXPECT_EQ(off.bytes, (std::array<uint8_t, 3>{0x90, n.key, 0}));
        }
    }
}

// Twelve bytes: the four tag bytes, then the gain float, then the program number, both in the
// machine's byte order.
Bytes GainChunk(float gain, int32_t program) {
    Bytes chunk = {'M', 'D', 'G', 'N'};
    chunk.resize(12);
    std::memcpy(&chunk[4], &gain, 4);
    std::memcpy(&chunk[8], &program, 4);
    return chunk;
}

TEST_F(MdhostRender, ChunkProgramAndParametersApplyInThatOrder) {
    const std::string in = temp_ / "in.wav";
    WriteWav(in, {44100, {std::vector<float>(1000, 0.5f), std::vector<float>(1000, -0.5f)}});
    const std::string chunk = temp_ / "gain.chunk";
    WriteBytes(chunk, GainChunk(0.75f, 0));
    struct Case {
        std::vector<std::string> options;
        float gain;
    };
    // The chunk, the program and --param are applied in that order, each overriding the one
    // before. The chunk's 0.75 gives way to program 1's 0.5, and a later --param replaces an
    // earlier one.
    const Case cases[] = {
        {{}, 1},
        {{"--param", "0=0.25"}, 0.25f},
        {{"--program", "1"}, 0.5f},
        {{"--chunk", chunk}, 0.75f},
        {{"--chunk", chunk, "--program", "1"}, 0.5f},
        {{"--program", "1", "--param", "0=1"}, 1},
        {{"--param", "0=0.25", "--param", "0=0.125"}, 0.125f},
    };
    for (const Case& c : cases) {
        // With a block of 300, the 1000 frames go through in calls of 300, 300, 300 and 100.
        std::vector<std::string> args = {"render", MDHOST_GAIN_FIXTURE, "--in",    in,
                                         "-o",     temp_ / "out.wav",   "--block", "300"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = RunMdhost(args);
        SCOPED_TRACE(::testing::PrintToString(c.options));
        ASSERT_EQ(r.status, 0) << r.err;
        const Wav wav = ReadWav(temp_ / "out.wav");
        ASSERT_EQ(wav.channels.size(), 2u);
        EXPECT_EQ(wav.channels[0], std::vector<float>(1000, 0.5f * c.gain));
        EXPECT_EQ(wav.channels[1], std::vector<float>(1000, -0.5f * c.gain));
    }
}

TEST_F(MdhostRender, AutomationStepsAtBlockStartsAndSendsOnlyChangedValues) {
    // At 1000 Hz a block of N frames starts every N ms; the fixture's output is its input
    // times the gain parameter (0) it holds during the block.
    constexpr uint32_t kRate = 1000;
    constexpr size_t kFrames = 1500;
    const std::string in = temp_ / "in.wav";
    WriteWav(in, {kRate, {std::vector<float>(kFrames, 0.5f), std::vector<float>(kFrames, -0.5f)}});
    struct Case {
        std::vector<std::string> options;
        int block;
        double (*gain)(double seconds);
    };
    // The expected gain is sampled at each block's start time. With ramp_up and a block of 300,
    // the five blocks starting at 0, 300, 600, 900 and 1200 ms hold 0, 0.3, 0.6, 0.9 and 1.
    const auto ramp_up = [](double t) { return std::min(t, 1.0); };
    // Before its first point at 0.2 s, the curve holds that point's value of 1; after 0.6 s it
    // holds 0.
    const auto ramp_down = [](double t) { return t < 0.2 ? 1 : t < 0.6 ? 1 - (t - 0.2) / 0.4 : 0; };
    const Case cases[] = {
        {{"--automate", "0=0:0,1:1"}, 100, ramp_up},
        {{"--automate", "0=0:0,1:1"}, 1, ramp_up},
        {{"--automate", "0=0:0,1:1"}, 300, ramp_up},
        {{"--automate", "0=0.2:1,0.6:0"}, 128, ramp_down},
        {{"--automate", "0=0.2:1,0.6:0"}, 7, ramp_down},
        {{"--automate", "0=0.75:0.5"}, 100, [](double) { return 0.5; }},
        // --param sets the gain before processing starts; automation takes over from the
        // first block.
        {{"--param", "0=0.25", "--automate", "0=0:1,1:0"},
         64,
         [](double t) { return std::max(1 - t, 0.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options) + " block " + std::to_string(c.block));
        std::vector<std::string> args = {
            "render", MDHOST_GAIN_FIXTURE, "--in",    in,
            "-o",     temp_ / "out.wav",   "--block", std::to_string(c.block)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = RunMdhost(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("gain fixture:"), std::string::npos) << r.err;
        const Wav wav = ReadWav(temp_ / "out.wav");
        ASSERT_EQ(wav.channels.size(), 2u);
        ASSERT_EQ(wav.channels[0].size(), kFrames);

        // Counts the runs of equal block-start gains. The first block always counts because
        // previous starts at −1, below any gain; the single-point case gives 1 change over its 15
        // blocks.
        int64_t changes = 0;
        float previous = -1;
        for (size_t start = 0; start < kFrames; start += static_cast<size_t>(c.block)) {
            const auto gain = static_cast<float>(c.gain(static_cast<double>(start) / kRate));
            changes += gain != previous;
            previous = gain;
            const size_t end = std::min(kFrames, start + static_cast<size_t>(c.block));
            for (size_t channel = 0; channel < 2; ++channel) {
                const std::vector<float>& samples = wav.channels[channel];
                const float input = channel == 0 ? 0.5f : -0.5f;
                // Compared within 1e-6, because the lambda and mdhost's interpolation may round
                // differently.
                ASSERT_NEAR(samples[start], input * gain, 1e-6) << "frame " << start;
                // One value for the whole block: a step, not a ramp within it.
                for (size_t i = start; i < end; ++i) {
                    // Exact equality: every sample of a block must match the block's first sample.
                    ASSERT_EQ(samples[i], samples[start]) << "frame " << i;
                }
            }
        }
        // A value is sent for the first block and then only when it changes.
        EXPECT_EQ(Field(r.out, "automation"),
                  std::to_string(changes) + " values sent to 1 parameters");
    }
}

TEST_F(MdhostRender, OldProcessCallGetsClearedOutputs) {
    // The fault fixture has no replacing call: its process adds half its input to the output.
    // Were the buffers not cleared before each call, every block would add up.
    const std::string in = temp_ / "in.wav";
    // Mono at 22050 Hz; with a block of 64, the 5000 frames take 78 full calls and one call of 8.
    WriteWav(in, {22050, {std::vector<float>(5000, 0.5f)}});
    const RunResult r = RunMdhost(
        {"render", MDHOST_FAULT_FIXTURE, "--in", in, "-o", temp_ / "out.wav", "--block", "64"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Wav wav = ReadWav(temp_ / "out.wav");
    // The output keeps the input's sample rate.
    EXPECT_EQ(wav.rate, 22050u);
    ASSERT_EQ(wav.channels.size(), 1u);
    EXPECT_EQ(wav.channels[0], std::vector<float>(5000, 0.25f));
}

TEST_F(MdhostRender, LengthComesFromSecondsInputOrMidi) {
    const std::string in = temp_ / "in.wav";
    WriteWav(in, {48000,
                  {std::vector<float>(777, 0.1f), std::vector<float>(777, 0.1f),
                   std::vector<float>(777, 0.1f)}});  // a third channel is not used
    const std::string midi = temp_ / "notes.mid";
    WriteBytes(midi, NotesFile());  // ends at tick 1000: 47050 frames at 44100 Hz
    struct Case {
        std::vector<std::string> options;
        uint32_t rate;
        size_t frames;
    };
    // Worked lengths: 0.25 s at 96000 Hz is 24000 frames. --seconds beats --in's own length, and
    // 0.01 s at the input's 48000 Hz is 480 frames. A MIDI file alone gives its last event's frame
    // plus 88200 frames, two seconds at 44100 Hz. --seconds 0 writes an empty file.
    const Case cases[] = {
        {{"--seconds", "0.25"}, 44100, 11025},
        {{"--seconds", "0.25", "--rate", "96000"}, 96000, 24000},
        {{"--in", in}, 48000, 777},
        {{"--in", in, "--seconds", "0.01"}, 48000, 480},
        {{"--midi", midi}, 44100, 47050 + 88200},
        {{"--seconds", "0"}, 44100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> args = {"render", MDHOST_GAIN_FIXTURE, "-o", temp_ / "out.wav"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = RunMdhost(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Wav wav = ReadWav(temp_ / "out.wav");
        EXPECT_EQ(wav.rate, c.rate);
        // Only the gain fixture's two outputs are written, though the input has three channels.
        ASSERT_EQ(wav.channels.size(), 2u);
        EXPECT_EQ(wav.channels[0].size(), c.frames);
    }
}

TEST_F(MdhostChunk, GetSetRoundTrip) {
    const std::string saved = temp_ / "saved.chunk";
    // With nothing set, get saves the fixture's starting state: gain 1, program 0.
    const RunResult get = RunMdhost({"chunk", "get", MDHOST_GAIN_FIXTURE, saved});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(ReadFileBytes(saved), GainChunk(1, 0));

    const std::string changed = temp_ / "changed.chunk";
    WriteBytes(changed, GainChunk(0.5f, 1));
    const RunResult set = RunMdhost({"chunk", "set", MDHOST_GAIN_FIXTURE, changed});
    ASSERT_EQ(set.status, 0) << set.err;
    // set reads the chunk back after setting it and reports whether the bytes match.
    EXPECT_EQ(Field(set.out, "read back"), "12 bytes, identical");

    // The fixture refuses a chunk that is not its own and keeps its state.
    const std::string garbage = temp_ / "garbage.chunk";
    WriteBytes(garbage, {1, 2, 3, 4, 5});
    const RunResult refused = RunMdhost({"chunk", "set", MDHOST_GAIN_FIXTURE, garbage});
    ASSERT_EQ(refused.status, 0) << refused.err;
    // A refused chunk is no error to mdhost: the status is 0, and the read-back is the fixture's
    // 12 bytes against the 5 sent.
    EXPECT_EQ(Field(refused.out, "read back"), "12 bytes, different size");
}

TEST_F(MdhostTorture, PassesARobustPlugInAndCatchesCrashHangAndBadOutput) {
    struct Case {
        const char* what;
        const char* plugin;
        Environment env;
        std::vector<std::string> options;
        int status;
        const char* message;  // in stdout when passing, in stderr when failing
    };
    const Environment after_five = {{"MDHOST_FIXTURE_FAULT_AFTER", "5"}};
    // Each faulty case adds MDHOST_FIXTURE_FAULT with the kind of fault to the same
    // MDHOST_FIXTURE_FAULT_AFTER of 5.
    auto with = [&](const char* fault) {
        Environment env = after_five;
        env.emplace_back("MDHOST_FIXTURE_FAULT", fault);
        return env;
    };
    const Case cases[] = {
        {"robust", MDHOST_GAIN_FIXTURE, {}, {}, 0, "torture: passed"},
        {"robust, valid only", MDHOST_GAIN_FIXTURE, {}, {"--valid-only"}, 0, "torture: passed"},
        {"no fault", MDHOST_FAULT_FIXTURE, {}, {}, 0, "torture: passed"},
        {"crash", MDHOST_FAULT_FIXTURE, with("crash"), {}, 1, "the plug-in crashed with signal"},
        {"hang",
         MDHOST_FAULT_FIXTURE,
         with("hang"),
         {},
         1,
         "the plug-in hung (no progress for 1 s)"},
        {"nan", MDHOST_FAULT_FIXTURE, with("nan"), {}, 1, "is non-finite: nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixed seed must be echoed back; --watchdog 1 is the one second that the hang message
        // quotes.
        std::vector<std::string> args = {"torture", c.plugin, "--seconds",  "1",
                                         "--seed",  "42",     "--watchdog", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = RunMdhost(args, c.env);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(Field(r.out, "seed"), "42");
        const std::string& where = c.status == 0 ? r.out : r.err;
        EXPECT_NE(where.find(c.message), std::string::npos) << r.out << r.err;
        if (c.status != 0) {
            // mdhost's one line ends stderr (a crashing plug-in, or a sanitizer watching it,
            // may have written before it) and names the seed; the steps that led there are on
            // stdout.
            const auto lines = Lines(r.err);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().rfind("mdhost: torture failed (seed 42): ", 0), 0u) << r.err;
            // Only one stderr line may start with "mdhost:", so mdhost adds no lines of its own
            // besides the failure line.
            EXPECT_EQ(
                std::count_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.rfind("mdhost:", 0) == 0; }),
                1)
                << r.err;
            EXPECT_NE(r.out.find("recent steps"), std::string::npos) << r.out;
        }
    }
}

// A wrong command line exits with status 2, bad files, plug-ins and values with 1; either is
// one line on stderr.
TEST_F(MdhostErrors, BadArgumentsAndFilesGiveOneLineAndTheirStatus) {
    const std::string out = temp_ / "out.wav";
    const std::string text = temp_ / "text.txt";
    WriteBytes(text, {'h', 'i', '\n'});
    const std::string cut = temp_ / "cut.mid";
    // Cutting 10 bytes off the end of the notes file cuts its last track short, which mdhost must
    // report as truncated.
    Bytes midi = NotesFile();
    midi.resize(midi.size() - 10);
    WriteBytes(cut, midi);
    const std::string gain = MDHOST_GAIN_FIXTURE;
    const std::string fault = MDHOST_FAULT_FIXTURE;
    struct Case {
        std::vector<std::string> args;
        const char* message;
        Environment env = {};
        int status = 1;
    };
    constexpr int kUsage = 2;
    // Usage status 2 covers the shape of the command line: unknown commands and options, missing
    // values, and an option given twice. Values that parse but do not fit, and bad files or
    // plug-ins, give 1. So --seconds twice is a usage error, while --automate twice for one
    // parameter exits with 1.
    const Case cases[] = {
        {{}, "no command", {}, kUsage},
        {{"frobnicate"}, "unknown command 'frobnicate'", {}, kUsage},
        {{"info"}, "missing arguments", {}, kUsage},
        {{"info", gain, "extra"}, "unexpected argument extra", {}, kUsage},
        {{"info", temp_ / "missing.so"}, "cannot load"},
        {{"info", text}, "cannot load"},
        {{"info", fault},
         "the plug-in's entry returned no effect",
         {{"MDHOST_FIXTURE_FAULT", "null"}}},
        {{"info", fault}, "bad magic number", {{"MDHOST_FIXTURE_FAULT", "magic"}}},
        {{"render", gain}, "render needs -o"},
        {{"render", gain, "-o", out}, "nothing gives the render a length"},
        {{"render", gain, "-o", out, "--bogus", "1"}, "unknown option --bogus", {}, kUsage},
        {{"render", gain, "-o", out, "--seconds"}, "--seconds needs a value", {}, kUsage},
        {{"render", gain, "-o", out, "--seconds", "soon"}, "--seconds wants a number"},
        {{"render", gain, "-o", out, "--seconds", "1", "--seconds", "2"},
         "more than once",
         {},
         kUsage},
        {{"render", gain, "-o", out, "--seconds", "1", "--block", "0"}, "--block wants"},
        {{"render", gain, "-o", out, "--seconds", "1", "--param", "1=0.5"}, "has 1 parameters"},
        {{"render", gain, "-o", out, "--seconds", "1", "--param", "0=2"}, "--param wants"},
        {{"render", gain, "-o", out, "--seconds", "1", "--param", "gain"}, "--param wants"},
        {{"render", gain, "-o", out, "--seconds", "1", "--program", "2"}, "has 2 programs"},
        {{"render", gain, "-o", out, "--seconds", "1", "--automate", "1=0:0.5"},
         "--automate 1: the plug-in has 1 parameters"},
        {{"render", gain, "-o", out, "--seconds", "1", "--automate", "0=1:0.5,0.5:0.2"},
         "--automate '0=1:0.5,0.5:0.2': point 2: time '0.5' is not after"},
        {{"render", gain, "-o", out, "--seconds", "1", "--automate", "0=0:1", "--automate",
          "0=1:0"},
         "--automate is given more than once for parameter 0"},
        {{"render", gain, "-o", out, "--seconds", "1", "--automate"},
         "--automate needs a value",
         {},
         kUsage},
        {{"render", gain, "-o", out, "--midi", cut}, "truncated"},
        {{"render", gain, "-o", out, "--midi", temp_ / "none.mid"}, "cannot read"},
        {{"render", gain, "-o", out, "--in", text}, "cannot read"},
        {{"render", gain, "-o", temp_ / "no/such/dir.wav", "--seconds", "1"}, "cannot write"},
        {{"render", fault, "-o", out, "--seconds", "1", "--chunk", text}, "no program-chunks flag"},
        {{"chunk", "get", fault, out}, "no program-chunks flag"},
        {{"chunk", "swap", gain, out}, "chunk wants get or set", {}, kUsage},
        {{"chunk", "set", gain, temp_ / "none.chunk"}, "cannot read"},
        {{"torture", gain, "--seconds", "-1"}, "--seconds wants"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = RunMdhost(c.args, c.env);
        EXPECT_EQ(r.status, c.status);
        // Each failure is exactly one line on stderr, prefixed "mdhost: ".
        ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("mdhost: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Everything is refused before rendering starts: no output file is left.
    EXPECT_FALSE(std::filesystem::exists(out));

    // Help goes to stdout with status 0 and lists every command and the --automate form.
    const RunResult help = RunMdhost({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: mdhost", 0), 0u) << help.out;
    for (const char* command :
         {"info PLUGIN", "render PLUGIN", "chunk get", "chunk set", "torture PLUGIN"}) {
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    }
    EXPECT_NE(help.out.find("--automate INDEX=T0:V0,T1:V1"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace mdhost
