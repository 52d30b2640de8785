// "MIDI Player" measured on what reaches a MIDI sink: every message at its sample, computed
// here from ticks, tempo and rate; the clock, Start and Stop; loops; tempo from the input and
// from the file; and damaged files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/embedded_file.h"
#include "engine/engine_test_types.h"
#include "engine/test_units.h"
#include "envelope_gain_rig.h"
#include "support/message_capture.h"
#include "support/smf_bytes.h"

namespace md {
namespace {

using Bytes = std::vector<uint8_t>;
using test::OfflineEngine;
using test::SmfBytes;
using test::Vlq;
using Received = test::MidiSink::Received;

// SampleOf turns ticks into samples at this rate, so every expected time below assumes the engine
// runs at 44100 samples a second.
constexpr double kRate = 44100.0;
// MIDI real-time status bytes (Timing Clock, Start, Stop) as a Received message holds them: one
// byte, with both data bytes zero as Msg would pack them.
constexpr uint32_t kClock = 0xF8;
constexpr uint32_t kStart = 0xFA;
constexpr uint32_t kStop = 0xFC;
// Half a second at kRate; after Stop the clock keeps going for this long before the player falls
// quiet.
constexpr uint32_t kHalfSecond = 22050;
// The patch's File Name carries this bare name, while the embedded file is stored under it with
// ".mid" added.
constexpr const char* kFileName = "midi_player_test_song";

// Packs a short message into one word, status in the low byte and each data byte 8 bits higher:
// Msg(0x91, 60, 100) is 0x00643C91.
uint32_t Msg(uint32_t status, uint32_t d1 = 0, uint32_t d2 = 0) {
    return status | d1 << 8 | d2 << 16;
}

// A delta time followed by the bytes of an event.
Bytes Ev(uint32_t delta, const Bytes& event) {
    // The delta's bytes come first and the event's bytes follow unchanged, the order each event
    // takes in a Standard MIDI File track.
    Bytes out = Vlq(delta);
    out.insert(out.end(), event.begin(), event.end());
    return out;
}

// Joins the events into a track body only; no end-of-track meta is added, so tests that want one
// list it themselves.
Bytes Track(const std::vector<Bytes>& events) {
    Bytes out;
    for (const Bytes& e : events) out.insert(out.end(), e.begin(), e.end());
    return out;
}

// Set Tempo meta event: microseconds per quarter in three big-endian bytes, e.g. 1000000
// (0x0F4240) gives 0x0F 0x42 0x40, which is 60 bpm; bits above the 24th are dropped.
Bytes Tempo(uint32_t us) {
    return {0xFF, 0x51, 3, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8),
            static_cast<uint8_t>(us)};
}

// The player "P" playing `file` (embedded in the patch) into "Sink", started.
std::unique_ptr<OfflineEngine> Play(const Bytes& file, const std::string& settings = "") {
    // The "Test MIDI Sink" type has to be registered before a patch naming it can load.
    test::RegisterEngineTestTypes();
    auto e = test::rig::LoadPatch(std::string("root \"Container\" title \"Root\" {\n"
                                              "  module p \"MIDI Player\" title \"P\"\n"
                                              "  module sink \"Test MIDI Sink\" title \"Sink\"\n"
                                              "  connect p.\"MIDI Out\" -> sink.\"MIDI In\"\n"
                                              "  set p.\"File Name\" = \"") +
                                  kFileName + "\"\n" + settings + "}\n");
    // The file joins the document after the patch loads and before Start, so the player can find
    // it by its File Name when the engine starts.
    e->document().files().push_back(EmbeddedFile{std::string(kFileName) + ".mid", file});
    // A failed Start is only recorded, not fatal: the damaged-file cases still need the engine to
    // check that nothing was sent.
    EXPECT_TRUE(e->Start());
    return e;
}

// Every message the sink received, in order, with its sample time; the cast assumes "Sink" is a
// test::MidiSink.
const std::vector<Received>& Sent(const OfflineEngine& e) {
    return dynamic_cast<test::MidiSink*>(e.Unit("Sink"))->received;
}

// What was sent, the clock left out.
std::vector<Received> WithoutClock(const std::vector<Received>& all) {
    std::vector<Received> out;
    for (const Received& r : all) {
        if (r.message != kClock) out.push_back(r);
    }
    return out;
}

std::vector<uint32_t> ClockTimes(const std::vector<Received>& all) {
    std::vector<uint32_t> out;
    for (const Received& r : all) {
        if (r.message == kClock) out.push_back(r.time);
    }
    return out;
}

// The sample of a tick at a steady tempo from sample 0.
uint32_t SampleOf(double tick, double bpm, double division) {
    // Floor gives the sample the tick falls in: tick 96 at 120 bpm and division 96 is 96 * 44100 *
    // 60 / 11520 = 22050 exactly.
    return static_cast<uint32_t>(std::floor(tick * kRate * 60.0 / (bpm * division)));
}

void ExpectSent(const std::vector<Received>& got, const std::vector<Received>& expected) {
    // A size mismatch stops here, before the loop could index past the shorter list.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].time, expected[i].time) << i;
        EXPECT_EQ(got[i].message, expected[i].message) << std::hex << i;
    }
}

// ---- timing ---------------------------------------------------------------------------------

// 120 bpm, division 96: a tick is 44100 / 192 samples, a clock every 4 ticks.
TEST(MidiPlayer, SendsEachEventAtItsSampleWithClockStartAndStop) {
    // A note-on at tick 0, its note-off at tick 96, a controller change at tick 100, then
    // end-of-track at tick 100.
    const Bytes file =
        SmfBytes(0, 96,
                 {Track({Ev(0, {0x91, 60, 100}), Ev(96, {0x81, 60, 64}), Ev(4, {0xB1, 7, 99}),
                         Ev(0, {0xFF, 0x2F, 0})})});
    auto e = Play(file);
    e->Run(80000);
    const auto& sent = Sent(*e);
    ASSERT_GE(sent.size(), 3u);
    // Start comes first, then the clock and the first note of tick 0.
    EXPECT_EQ(sent[0].message, kStart);
    EXPECT_EQ(sent[1].message, kClock);
    EXPECT_EQ(sent[2].message, Msg(0x91, 60, 100));

    // Tick 100 is 22968.75 samples, so end is 22968; the controller change and Stop share that
    // sample.
    const uint32_t end = SampleOf(100, 120, 96);
    ExpectSent(WithoutClock(sent), {{0, kStart},
                                    {0, Msg(0x91, 60, 100)},
                                    {SampleOf(96, 120, 96), Msg(0x81, 60, 64)},
                                    {end, Msg(0xB1, 7, 99)},
                                    {end, kStop}});
    // The clock runs on after Stop for half a second, then the player is quiet.
    std::vector<uint32_t> expected_clocks;
    // A clock every 4 ticks is 918.75 samples; expected clocks run up to end + 22050 = 45018, well
    // inside the 80000 samples run.
    for (int tick = 0; SampleOf(tick, 120, 96) < end + kHalfSecond; tick += 4) {
        expected_clocks.push_back(SampleOf(tick, 120, 96));
    }
    EXPECT_EQ(ClockTimes(sent), expected_clocks);
}

TEST(MidiPlayer, TempoInputIsLimitedTo10To300Bpm) {
    struct Case {
        const char* volts;
        double bpm;
    };
    // The cases show 10 bpm per volt: 12 V and 3 V read directly, 50 V would be 500 and is held at
    // 300, 0.5 V would be 5 and is raised to 10.
    for (const Case c : {Case{"12", 120}, Case{"50", 300}, Case{"0.5", 10}, Case{"3", 30}}) {
        SCOPED_TRACE(c.volts);
        // One long note: only the clock marks time.
        const Bytes file = SmfBytes(0, 96, {Track({Ev(0, {0x90, 1, 1}), Ev(2000, {0x80, 1, 0})})});
        auto e = Play(file, std::string("  set p.\"Tempo\" = \"") + c.volts + "\"\n");
        // One sample past the clock of tick 40, so clocks at ticks 0, 4, ..., 40 arrive, eleven in
        // all.
        e->Run(SampleOf(40, c.bpm, 96) + 1);
        const auto clocks = ClockTimes(Sent(*e));
        ASSERT_EQ(clocks.size(), 11u);
        for (size_t i = 0; i < clocks.size(); ++i) {
            EXPECT_EQ(clocks[i], SampleOf(4.0 * static_cast<double>(i), c.bpm, 96)) << i;
        }
    }
}

// The file's Set Tempo rules unless ignored; a change of "Tempo" later wins over it.
TEST(MidiPlayer, FileTempoAndTempoInputTheLatestWins) {
    // 60 bpm from tick 0 (1 000 000 us per quarter).
    const Bytes file = SmfBytes(
        0, 96, {Track({Ev(0, Tempo(1000000)), Ev(0, {0x90, 1, 1}), Ev(9600, {0x80, 1, 0})})});
    struct Case {
        const char* name;
        const char* settings;
        double bpm;
    };
    // Without a tempo change from the input, the file's Set Tempo gives 60 bpm; with the ignore
    // setting the player keeps 120 bpm.
    const Case cases[] = {
        {"file tempo", "", 60},
        {"ignored", "  set p.\"Ignore MIDI tempo Changes\" = \"1\"\n", 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = Play(file, c.settings);
        e->Run(SampleOf(40, c.bpm, 96) + 1);
        const auto clocks = ClockTimes(Sent(*e));
        ASSERT_EQ(clocks.size(), 11u);
        EXPECT_EQ(clocks.back(), SampleOf(40, c.bpm, 96));
    }

    // "Tempo" to 24 V (240 bpm) at sample 10000. At 60 bpm a clock (4 ticks) is 1837.5
    // samples: the one at 11025 was scheduled at the old tempo, the later ones come 459.375
    // samples apart.
    auto e = Play(file);
    test::rig::SetVoltsAt(*e, 10000, e->Plug("P", "Tempo"), 24.0f);
    e->Run(20000);
    const auto clocks = ClockTimes(Sent(*e));
    ASSERT_GT(clocks.size(), 10u);
    // Clock 5 is at 5 * 1837.5 = 9187.5 samples, before the change, and floors to 9187.
    EXPECT_EQ(clocks[5], 9187u);
    EXPECT_EQ(clocks[6], 11025u);
    EXPECT_EQ(clocks[7], 11484u);
    EXPECT_EQ(clocks[8], 11943u);
    // Clock 10 is at 11025 + 4 * 459.375 = 12862.5: fractions carry from clock to clock instead of
    // each step being rounded.
    EXPECT_EQ(clocks[10], 12862u);
}

// ---- the file's events -----------------------------------------------------------------------

TEST(MidiPlayer, RunningStatusAcrossSysexAndMeta) {
    const Bytes file = SmfBytes(0, 96,
                                {Track({
                                    Ev(0, {0x92, 60, 100}),
                                    Ev(16, {62, 101}),                  // running status
                                    Ev(0, {0xFF, 0x01, 2, 'h', 'i'}),   // a text event
                                    Ev(0, {63, 102}),                   // read with status 0
                                    Ev(0, {0x93, 64, 1}),
                                    Ev(0, {0xF0, 2, 0x7E, 0xF7}),       // sysex
                                    Ev(0, {65, 66}),                    // read with status 0
                                    Ev(4, {0xC4, 5}),
                                    Ev(0, {6}),                         // one data byte
                                    Ev(0, {0xFF, 0x2F, 0}),
                                })});
    auto e = Play(file);
    e->Run(20000);
    const uint32_t t16 = SampleOf(16, 120, 96);
    const uint32_t t20 = SampleOf(20, 120, 96);
    // Neither pair read with status 0 makes a message, nor does the sysex; the lone 6 reuses 0xC4
    // because a program change takes one data byte.
    ExpectSent(WithoutClock(Sent(*e)), {{0, kStart},
                                        {0, Msg(0x92, 60, 100)},
                                        {t16, Msg(0x92, 62, 101)},
                                        {t16, Msg(0x93, 64, 1)},
                                        {t20, Msg(0xC4, 5)},
                                        {t20, Msg(0xC4, 6)},
                                        {t20, kStop}});
}

TEST(MidiPlayer, TracksOnTheSameTickPlayInTrackOrder) {
    const Bytes first = Track({Ev(10, {0x90, 1, 1}), Ev(0, {0x90, 2, 1}), Ev(10, {0x80, 1, 0})});
    const Bytes second = Track({Ev(10, {0x91, 3, 1}), Ev(5, {0x81, 3, 0})});
    // Format 1 with two tracks; at tick 10 both of the first track's note-ons come before the
    // second track's note-on.
    auto e = Play(SmfBytes(1, 96, {first, second}));
    e->Run(10000);
    ExpectSent(WithoutClock(Sent(*e)), {{0, kStart},
                                        {SampleOf(10, 120, 96), Msg(0x90, 1, 1)},
                                        {SampleOf(10, 120, 96), Msg(0x90, 2, 1)},
                                        {SampleOf(10, 120, 96), Msg(0x91, 3, 1)},
                                        {SampleOf(15, 120, 96), Msg(0x81, 3, 0)},
                                        {SampleOf(20, 120, 96), Msg(0x80, 1, 0)},
                                        {SampleOf(20, 120, 96), kStop}});
}

// ---- the end ---------------------------------------------------------------------------------

TEST(MidiPlayer, LoopModeStartsAgainAtTheLastTickWithTheClockRunningOn) {
    // 90 ticks a pass: the loop point falls between two clocks.
    const Bytes file = SmfBytes(0, 96, {Track({Ev(0, {0x90, 60, 100}), Ev(90, {0x80, 60, 0})})});
    // Loop Mode 1 restarts the file once its last tick is reached.
    auto e = Play(file, "  set p.\"Loop Mode\" = \"1\"\n");
    const int passes = 5;
    // Five passes are 450 ticks, 103359.375 samples, so one sample past 103359 catches the sixth
    // pass's note-on.
    e->Run(static_cast<int>(SampleOf(90.0 * passes, 120, 96)) + 1);
    std::vector<Received> expected = {{0, kStart}};
    for (int pass = 0; pass < passes; ++pass) {
        // At each loop point the old pass's note-off comes before the new pass's note-on on the
        // same sample; Start is not sent again and Stop never is.
        expected.push_back({SampleOf(90.0 * pass, 120, 96), Msg(0x90, 60, 100)});
        expected.push_back({SampleOf(90.0 * (pass + 1), 120, 96), Msg(0x80, 60, 0)});
    }
    expected.push_back({SampleOf(90.0 * passes, 120, 96), Msg(0x90, 60, 100)});
    ExpectSent(WithoutClock(Sent(*e)), expected);
    const auto clocks = ClockTimes(Sent(*e));
    // The clock is not reset at the loop point: 450 / 4 = 112 (integer division), plus the one at
    // tick 0, makes 113 clocks evenly spaced from sample 0.
    ASSERT_EQ(clocks.size(), 90u * passes / 4 + 1);
    for (size_t i = 0; i < clocks.size(); ++i) {
        EXPECT_EQ(clocks[i], SampleOf(4.0 * static_cast<double>(i), 120, 96)) << i;
    }
}

TEST(MidiPlayer, AFileWithoutLengthDoesNotLoopForever) {
    // A track whose events all sit at tick 0, and an empty track: both have no length, so looping
    // would never advance.
    for (const Bytes& track : {Track({Ev(0, {0x90, 60, 100}), Ev(0, {0x80, 60, 0})}), Bytes{}}) {
        auto e = Play(SmfBytes(0, 96, {track}), "  set p.\"Loop Mode\" = \"1\"\n");
        e->Run(30000);
        const auto sent = WithoutClock(Sent(*e));
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().message, kStop);
        EXPECT_EQ(sent.back().time, 0u);
        // At most Start, note-on, note-off and Stop, all at sample 0.
        EXPECT_LE(sent.size(), 4u);
    }
}

// ---- a minute of tempo changes ----------------------------------------------------------------

// Notes every 240 ticks at 480 per quarter through tempo changes; each lands in the sample
// the tempo map gives it, after a minute as at the start.
TEST(MidiPlayer, KeepsTimeThroughTempoChangesOverAMinute) {
    constexpr double kDivision = 480;
    struct Change {
        uint32_t tick;
        double bpm;
    };
    const std::vector<Change> changes = {
        {0, 120}, {4800, 90}, {9600, 150}, {19200, 75}, {24000, 133}, {38400, 100}};
    Bytes conductor;
    uint32_t last = 0;
    for (const Change& c : changes) {
        // Microseconds per quarter truncate, e.g. 133 bpm gives 451127; the assert checks the
        // file's tempo still reads back as the whole bpm that seconds_at uses.
        const auto us = static_cast<uint32_t>(60000000 / c.bpm);
        ASSERT_EQ(60000000 / us, static_cast<uint32_t>(c.bpm)) << "the file's bpm is whole";
        // Deltas are the gaps between consecutive changes, so the changes list must be sorted by
        // tick.
        const Bytes ev = Ev(c.tick - last, Tempo(us));
        conductor.insert(conductor.end(), ev.begin(), ev.end());
        last = c.tick;
    }
    const int notes = 260;  // 62400 ticks, a little over a minute
    Bytes melody;
    for (int i = 0; i < notes; ++i) {
        // The first note sits at tick 0, each later one 240 ticks on; i % 128 keeps the note
        // number a valid data byte.
        const Bytes ev = Ev(i == 0 ? 0 : 240, {0x90, static_cast<uint8_t>(i % 128), 1});
        melody.insert(melody.end(), ev.begin(), ev.end());
    }
    // The tempo map, worked out here in seconds.
    const auto seconds_at = [&](double tick) {
        double seconds = 0;
        for (size_t i = 0; i < changes.size(); ++i) {
            const double from = changes[i].tick;
            // The last tempo runs on with no end; 1e12 ticks stands for that open segment.
            const double to = i + 1 < changes.size() ? changes[i + 1].tick : 1e12;
            if (tick <= from) break;
            seconds += (std::min(tick, to) - from) * 60.0 / (changes[i].bpm * kDivision);
        }
        return seconds;
    };
    // The last note is at tick 240 * 259 = 62160.
    const double length = seconds_at(240.0 * (notes - 1));
    ASSERT_GT(length, 60.0);

    auto e = Play(SmfBytes(1, 480, {conductor, melody}));
    e->Run(static_cast<int>(length * kRate) + 100);
    std::vector<Received> got;
    for (const Received& r : Sent(*e)) {
        // Only note-ons on any channel are kept; the clock (0xF8) and Start/Stop fall outside the
        // 0x9n range.
        if ((r.message & 0xF0) == 0x90) got.push_back(r);
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(notes));
    for (int i = 0; i < notes; ++i) {
        // The sample the note's time falls in, give or take the rounding of a sum of
        // fractions that lands exactly on a whole sample.
        const double expected = seconds_at(240.0 * i) * kRate;
        const double time = got[static_cast<size_t>(i)].time;
        // The note must land in the whole sample containing its exact time, i.e. floor(expected),
        // with 1e-6 of slack for the floating sum.
        EXPECT_LE(time, expected + 1e-6) << "note " << i;
        EXPECT_GT(time, expected - 1 - 1e-6) << "note " << i;
    }
}

// ---- damaged files ----------------------------------------------------------------------------

TEST(MidiPlayer, DamagedFilesAreRefusedOrPlayedAsFarAsTheyGo) {
    const Bytes note = Track({Ev(0, {0x90, 60, 100}), Ev(8, {0x80, 60, 0})});
    const Bytes good = SmfBytes(0, 96, {note});
    const std::string not_smf = "P : This is NOT a Standard MIDI File";
    const std::string unknown = "P : We've hit (and skipped over) an UNKNOWN CHUNK\n";
    const uint32_t on = Msg(0x90, 60, 100);
    const uint32_t off = Msg(0x80, 60, 0);

    Bytes missing_track = good;
    // Byte 11 is the low byte of the header's track count, after "MThd", the length, the format
    // and the count's high byte.
    missing_track[11] = 3;  // three tracks promised, one there
    Bytes long_chunk = good;
    // The track chunk starts at byte 14; byte 18 is the most significant byte of its length.
    long_chunk[18] = 0x7F;  // the track's length field says far more than the file holds
    // Ten bytes stop inside the track-count field.
    Bytes cut_header = Bytes(good.begin(), good.begin() + 10);
    Bytes with_alien = SmfBytes(1, 96, {});
    for (const Bytes& part : {test::SmfChunk("XFIH", {1, 2, 3}), test::SmfChunk("MTrk", note)}) {
        with_alien.insert(with_alien.end(), part.begin(), part.end());
    }
    // SmfBytes wrote a count of 0 tracks; the count is set to 1 so it covers only the appended
    // MTrk chunk and not the unknown one.
    with_alien[11] = 1;

    struct Case {
        const char* what;
        Bytes file;
        std::vector<uint32_t> messages;  // the clock left out
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"good", good, {kStart, on, off, kStop}, {}},
        {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'}, {}, {not_smf}},
        {"empty", {}, {}, {not_smf}},
        {"header cut", cut_header, {}, {not_smf}},
        {"fewer tracks than the header says", missing_track, {kStart, on, off, kStop}, {}},
        {"track length past the end", long_chunk, {kStart, on, off, kStop}, {}},
        {"an unknown chunk before the track", with_alien, {kStart, on, off, kStop}, {unknown}},
        {"a number of five bytes ends the track",
         SmfBytes(0, 96, {Track({Ev(0, {0x90, 60, 100}), {0x81, 0x81, 0x81, 0x81, 0x01}})}),
         {kStart, on, kStop}, {}},
        {"a meta event longer than the track",
         SmfBytes(0, 96, {Track({Ev(0, {0x90, 60, 100}), Ev(8, {0xFF, 0x01, 40, 'x'})})}),
         {kStart, on, kStop}, {}},
        {"a note cut by the end of the track",
         SmfBytes(0, 96, {Track({Ev(0, {0x90, 60, 100}), Ev(8, {0x80, 60})})}),
         {kStart, on, kStop}, {}},
        {"a data byte above 127", SmfBytes(0, 96, {Track({Ev(0, {0x90, 60, 0xE4})})}),
         {kStart, Msg(0x90, 60, 0x64), kStop}, {}},
        {"no tracks", SmfBytes(0, 96, {}), {kStart, kStop}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Capture starts before Play so reports made while loading and starting are caught.
        test::MessageCapture capture;
        auto e = Play(c.file);
        e->Run(30000);
        std::vector<uint32_t> messages;
        for (const Received& r : WithoutClock(Sent(*e))) messages.push_back(r.message);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(capture.texts(), c.reports);
        // A refused file sends nothing at all, not even Start or a clock.
        if (c.messages.empty()) {
            EXPECT_TRUE(Sent(*e).empty()) << "not even a clock";
        }
    }
}

TEST(MidiPlayer, ClockEveryTickForDivisionsBelow24AndSetTempo0Ignored) {
    // Division 0 is expected to time like division 1; below 24 ticks per quarter the clock comes
    // every tick.
    for (const uint16_t division : {0, 1, 12}) {
        SCOPED_TRACE(division);
        // Set Tempo 0 is ignored, so the expected times stay at 120 bpm.
        const Bytes file = SmfBytes(
            0, division, {Track({Ev(0, Tempo(0)), Ev(0, {0x90, 1, 1}), Ev(6, {0x80, 1, 0})})});
        auto e = Play(file);
        // Division 12 at 120 bpm makes a tick 1837.5 samples, so tick 6 is at 11025 and the run
        // ends one sample after it.
        e->Run(static_cast<int>(SampleOf(6, 120, std::max<int>(division, 1))) + 1);
        const auto clocks = ClockTimes(Sent(*e));
        ASSERT_EQ(clocks.size(), 7u);
        for (size_t i = 0; i < clocks.size(); ++i) {
            EXPECT_EQ(clocks[i], SampleOf(static_cast<double>(i), 120, std::max<int>(division, 1)));
        }
    }
}

TEST(MidiPlayer, AMissingFileIsReportedAndThePlayerStaysSilent) {
    test::MessageCapture capture;
    test::RegisterEngineTestTypes();
    // Nothing is embedded here, so the player has no file to find under this name.
    auto e = test::rig::StartPatch(
        "root \"Container\" title \"Root\" {\n"
        "  module p \"MIDI Player\" title \"P\"\n"
        "  module sink \"Test MIDI Sink\" title \"Sink\"\n"
        "  connect p.\"MIDI Out\" -> sink.\"MIDI In\"\n"
        "  set p.\"File Name\" = \"no such song\"\n"
        "}\n");
    e->Run(10000);
    EXPECT_TRUE(Sent(*e).empty());
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{"P : Cannot Find/Load this file.  Check your Audio "
                                       "Preferences MIDI path setting: no such song"});
}

}  // namespace
}  // namespace md
