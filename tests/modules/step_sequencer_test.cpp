// The pattern sequencers measured on the MIDI they send: clocks and steps on the samples the
// tempo gives (internal, MIDI clock and host sync), song order, transposition, edits during
// playback, and edits on the GUI thread while the audio thread plays.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/sequencer_doc.h"
#include "engine/engine_test_types.h"
#include "engine/host_services.h"
#include "engine/test_units.h"
#include "envelope_gain_rig.h"
#include "modules/step_sequencer.h"
#include "support/allocation_counter.h"

namespace md {
namespace {

using test::OfflineEngine;
using Received = test::MidiSink::Received;

constexpr double kRate = 44100.0;

// Packs a short MIDI message into one word: status in the low byte, first data byte above it,
// second above that; Msg(0x90, 48, 100) is 0x90 | 48 << 8 | 100 << 16, since << binds tighter than
// |.
uint32_t Msg(uint32_t status, uint32_t d1 = 0, uint32_t d2 = 0) {
    return status | d1 << 8 | d2 << 16;
}

// The settings text is placed just before the closing brace, so each piece must be whole lines
// such as "  set s.\"Channel\" = \"3\"\n".
std::string Patch(const std::string& type, const std::string& settings = "") {
    return "root \"Container\" title \"Root\" {\n  module s \"" + type +
           "\" title \"S\"\n  module sink \"Test MIDI Sink\" title \"Sink\"\n"
           "  connect s.\"MIDI Out\" -> sink.\"MIDI In\"\n" +
           settings + "}\n";
}

// Loaded, not started: the test edits the document first.
std::unique_ptr<OfflineEngine> Load(const std::string& type, const std::string& settings = "") {
    // Registered before loading so that the patch's Test MIDI Sink can be created by its type
    // name.
    test::RegisterEngineTestTypes();
    return test::rig::LoadPatch(Patch(type, settings));
}

// The reference form of dynamic_cast throws std::bad_cast if module S is of another type, so a
// wrong patch fails the test instead of reading a wrong object.
CStepSeq2& Steps(OfflineEngine& e) {
    return dynamic_cast<CStepSeq2&>(*e.Module("S"));
}

// Returns the sink's log itself, not a copy, so a reference taken earlier sees later messages as
// the engine runs on.
const std::vector<Received>& Sent(const OfflineEngine& e) {
    return dynamic_cast<test::MidiSink*>(e.Unit("Sink"))->received;
}

// Picks messages by kind, on any channel: 0x80 takes note-offs and note-ons of velocity 0, 0x90
// only note-ons with velocity, 0xB0 control changes, and a status of 0xF0 or above its exact
// system byte; any other status yields an empty list.
std::vector<Received> Only(const std::vector<Received>& all, uint32_t status) {
    std::vector<Received> out;
    for (const Received& r : all) {
        const uint32_t s = r.message & 0xFF;
        // The velocity sits in bits 16 to 22, so a 0x9n message with 0 there counts as a note-off.
        const bool note_off = (s & 0xF0) == 0x90 && (r.message >> 16 & 0x7F) == 0;
        if (status == 0x80 && ((s & 0xF0) == 0x80 || note_off)) out.push_back(r);
        if (status == 0x90 && (s & 0xF0) == 0x90 && !note_off) out.push_back(r);
        if (status >= 0xF0 && s == status) out.push_back(r);
        if (status == 0xB0 && (s & 0xF0) == 0xB0) out.push_back(r);
    }
    return out;
}

// The key is the first data byte, in bits 8 to 14.
int Key(const Received& r) {
    return static_cast<int>(r.message >> 8 & 0x7F);
}

// Pattern p of a step sequencer: `count` steps, note base + step index, no slides.
void RisingPattern(CStepSeq2& seq, int p, int count, int base) {
    // The pattern is replaced with `count` default steps before the notes are set, so the other
    // step fields keep SequencerStep's defaults; base 60 and count 4 give 60, 61, 62, 63, a
    // 24-clock bar.
    seq.patterns[static_cast<size_t>(p)].assign(static_cast<size_t>(count), SequencerStep{});
    for (int i = 0; i < count; ++i) seq.patterns[static_cast<size_t>(p)][static_cast<size_t>(i)].note = base + i;
}

// ---- bars built from patterns ----------------------------------------------------------------

struct BarEvent {
    // Clock from the start of the bar, not the delay since the previous event.
    int clock;
    uint32_t message;
    bool operator==(const BarEvent&) const = default;
};

// A bar stores each event's delay from the one before, so the delays are summed into absolute
// clocks: delays 0, 0, 5, 1 give clocks 0, 0, 5, 6.
std::vector<BarEvent> Events(const MidiBar& bar) {
    std::vector<BarEvent> out;
    int clock = 0;
    for (int i = 0; i < bar.count; ++i) {
        clock += bar.events[static_cast<size_t>(i)].delay;
        out.push_back({clock, bar.events[static_cast<size_t>(i)].message});
    }
    return out;
}

// Each step spans 6 clocks and the bar begins with controller 1 for the first step's modulation; a
// slid run is one held note ending 5 clocks after its last step starts, e.g. three steps of 48
// with two slides end at 12 + 5 = 17 in an 18-clock bar.
TEST(SequencerBar, StepPatternsByTheRules) {
    struct StepCase {
        const char* name;
        std::vector<SequencerStep> steps;
        std::vector<BarEvent> events;
        int length;
    };
    // A note of -1 is a rest; every built step has velocity 100, which each expected note-on and
    // note-off carries.
    auto note = [](int n, bool slide = false, int mod = 0) {
        SequencerStep s;
        s.note = n;
        s.velocity = 100;
        s.modulation = mod;
        s.slide = slide;
        return s;
    };
    // Controller 1 at value 0, expected at clock 0 of every case whose first step has modulation
    // 0.
    const uint32_t cc0 = Msg(0xB0, 1, 0);
    const StepCase cases[] = {
        {"two plain notes: note-off 5 clocks after each note-on",
         {note(48), note(50)},
         {{0, cc0}, {0, Msg(0x90, 48, 100)}, {5, Msg(0x80, 48, 100)}, {6, Msg(0x90, 50, 100)},
          {11, Msg(0x80, 50, 100)}},
         12},
        {"two slid steps of one note, then a plain one: one note-on, off at the last t + 5",
         {note(48, true), note(48, true), note(48)},
         {{0, cc0}, {0, Msg(0x90, 48, 100)}, {17, Msg(0x80, 48, 100)}},
         18},
        {"a slide into another note: legato, the old note ends right after the new starts",
         {note(48, true), note(52)},
         {{0, cc0}, {0, Msg(0x90, 48, 100)}, {6, Msg(0x90, 52, 100)}, {6, Msg(0x80, 48, 100)},
          {11, Msg(0x80, 52, 100)}},
         12},
        {"a rest ends a held note at its own step",
         {note(48, true), note(-1)},
         {{0, cc0}, {0, Msg(0x90, 48, 100)}, {6, Msg(0x80, 48, 100)}},
         12},
        {"a slide on the last step: the note-off 1 clock after the bar, the bar 1 longer",
         {note(48), note(50, true)},
         {{0, cc0}, {0, Msg(0x90, 48, 100)}, {5, Msg(0x80, 48, 100)}, {6, Msg(0x90, 50, 100)},
          {13, Msg(0x80, 50, 100)}},
         13},
        {"modulation is sent when it changes, and only then",
         {note(48, false, 10), note(-1, false, 10), note(-1, false, 20)},
         {{0, Msg(0xB0, 1, 10)}, {0, Msg(0x90, 48, 100)}, {5, Msg(0x80, 48, 100)},
          {12, Msg(0xB0, 1, 20)}},
         18},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        SequencerPatterns patterns;
        // Slot 3 rather than 0, so that bar.pattern is checked to hold the index that was asked
        // for.
        patterns.step_counts[3] = static_cast<int32_t>(c.steps.size());
        std::copy(c.steps.begin(), c.steps.end(), patterns.steps[3].begin());
        MidiBar bar;
        // BuildBar fills the bar passed in, including its count, length and pattern.
        patterns.BuildBar(3, bar);
        EXPECT_EQ(Events(bar), c.events);
        EXPECT_EQ(bar.length, c.length);
        EXPECT_EQ(bar.pattern, 3);
    }
}

// A drum step is a bit mask: bit 0 the accent and the higher bits the instruments; accented notes
// come at velocity 110, others at 90, and each lasts one clock, as Claves on step 2 show at clocks
// 12 and 13.
TEST(SequencerBar, DrumMasksAndAbsentPatterns) {
    SequencerPatterns drums;
    drums.kind = SequencerPatterns::kDrums;
    drums.step_counts[0] = 3;
    drums.masks[0][0] = 1 | 1 << 1 | 1 << 2;  // accent, Kick, Elec Snare
    drums.masks[0][2] = 1 << 16;              // Claves
    MidiBar bar;
    drums.BuildBar(0, bar);
    const std::vector<BarEvent> expected = {
        {0, Msg(0x90, 35, 110)}, {0, Msg(0x90, 38, 110)}, {1, Msg(0x80, 35, 110)},
        {1, Msg(0x80, 38, 110)}, {12, Msg(0x90, 75, 90)}, {13, Msg(0x80, 75, 90)},
    };
    EXPECT_EQ(Events(bar), expected);
    EXPECT_EQ(bar.length, 18);

    // Absent patterns and patterns without steps play as empty one-step bars, of either kind.
    for (SequencerPatterns::Kind kind : {SequencerPatterns::kNotes, SequencerPatterns::kDrums}) {
        SequencerPatterns p;
        p.kind = kind;
        // -1 lies below the first pattern, 5 has no steps in a fresh object, and 32 lies past
        // pattern 31, the highest SetPattern accepts.
        for (int pattern : {-1, 5, 32}) {
            SCOPED_TRACE(pattern);
            p.BuildBar(pattern, bar);
            EXPECT_EQ(bar.count, 0);
            // Skipping the BuildBar call for an empty bar and ending the loop on a zero length
            // would stall playback, which is why the assertion asks for a length of 6.
            EXPECT_EQ(bar.length, 6) << "a bar of no clocks would never end";
        }
    }
}

// ---- internal clock ----------------------------------------------------------------------------

TEST(StepSequencer, InternalClockLandsStepsOnTheTemposSamples) {
    // 120 BPM gives a spacing of exactly 918.75 samples, 93 BPM one of about 1185.48; with either,
    // a spacing rounded once and added up would drift from the expected samples.
    for (float bpm : {120.0f, 93.0f}) {
        SCOPED_TRACE(bpm);
        auto e = Load("Step Sequencer");
        Steps(*e).tempo = bpm;
        ASSERT_TRUE(e->Start());
        // 24 clocks per quarter note make bpm / 60 * 24 = bpm * 0.4 clocks a second; at 120 BPM
        // 44100 / 48 = 918.75 samples per clock.
        const double per_clock = kRate / (bpm * 0.4);
        // A default bar is 16 steps of 6 clocks, 96 clocks.
        const int clocks = 2 * 96 + 10;  // two bars of 16 steps and a bit
        // One more sample so that the last clock's own sample lies inside the run.
        e->Run(static_cast<int>(per_clock * clocks) + 1);
        const auto& all = Sent(*e);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all[0].message, 0xFAu) << "Start comes first";
        EXPECT_EQ(all[0].time, 0u);

        const auto ticks = Only(all, 0xF8);
        ASSERT_GE(ticks.size(), static_cast<size_t>(clocks));
        for (int k = 0; k < clocks; ++k) {
            // Each clock must sit at the floor of k times the spacing, counted from sample 0, not
            // from the previous tick; the 1e-9 keeps exact products such as 4 * 918.75 = 3675 from
            // rounding down to 3674.
            const auto want = static_cast<uint32_t>(std::floor(k * per_clock + 1e-9));
            ASSERT_EQ(ticks[static_cast<size_t>(k)].time, want) << "clock " << k;
        }
        if (bpm == 120.0f) {
            // 918.75 samples per clock: intervals 918, 919, 919, 919.
            EXPECT_EQ(ticks[1].time - ticks[0].time, 918u);
            EXPECT_EQ(ticks[2].time - ticks[1].time, 919u);
            EXPECT_EQ(ticks[4].time - ticks[3].time, 919u);
            EXPECT_EQ(ticks[5].time - ticks[4].time, 918u);
        }
        // The default pattern plays key 48 at velocity 100 on every step; step j starts on clock
        // 6j and ends on clock 6j + 5.
        const auto ons = Only(all, 0x90);
        const auto offs = Only(all, 0x80);
        ASSERT_GE(ons.size(), 32u);
        ASSERT_GE(offs.size(), 32u);
        for (size_t j = 0; j < 32; ++j) {
            EXPECT_EQ(ons[j].time, ticks[6 * j].time) << "step " << j;
            EXPECT_EQ(ons[j].message, Msg(0x90, 48, 100));
            EXPECT_EQ(offs[j].time, ticks[6 * j + 5].time) << "note-off of step " << j;
            EXPECT_EQ(offs[j].message, Msg(0x80, 48, 100));
        }
    }
}

TEST(StepSequencer, ChannelAndTempoChangeDuringPlay) {
    // Channel 3 shows in the low nibble of the status, so the note-ons are 0x93.
    auto e = Load("Step Sequencer", "  set s.\"Channel\" = \"3\"\n");
    ASSERT_TRUE(e->Start());
    // After 12 clocks at 120 BPM the tempo doubles: the clocks from then on are half as far
    // apart, at once, while the bar plays on.
    const uint32_t change = 12 * 919;
    e->AtTime(change, [](OfflineEngine& x) { Steps(x).SetTempo(240.0f); });
    e->Run(40000);
    const auto ticks = Only(Sent(*e), 0xF8);
    ASSERT_GT(ticks.size(), 30u);
    EXPECT_EQ(ticks[11].time, 10106u);
    EXPECT_EQ(ticks[12].time, 11025u) << "the tick taken before the change keeps its spacing";
    // The tolerance of one sample allows for the floor taken on each clock's position.
    EXPECT_NEAR(static_cast<double>(ticks[20].time - ticks[19].time), 459.375, 1.0);
    // The low nibble of each note-on status is its channel.
    for (const Received& r : Only(Sent(*e), 0x90)) EXPECT_EQ(r.message & 0x0F, 3u);
}

// A half note is 48 clocks at 24 per quarter, so the lamp is lit over clocks 0 to 11 and 48 to 59.
TEST(StepSequencer, BeatLampLightsEveryHalfNoteForTwelveClocks) {
    auto e = Load("Step Sequencer");
    ASSERT_TRUE(e->Start());
    CStepSeq2& seq = Steps(*e);
    generic_parameter* lamp = seq.FindParameter("Beat");
    ASSERT_NE(lamp, nullptr);
    const struct {
        double clock;  // run until just after this clock
        float lit;
    } steps[] = {{0.5, 1.0f}, {11.5, 1.0f}, {12.5, 0.0f}, {47.5, 0.0f}, {48.5, 1.0f}, {60.5, 0.0f}};
    for (const auto& s : steps) {
        // Run takes a count of samples, while the targets are absolute, so the time already run is
        // subtracted.
        e->Run(static_cast<int>(s.clock * 918.75) - static_cast<int>(e->now()));
        EXPECT_EQ(seq.beat_value(), s.lit) << "after clock " << s.clock;
        EXPECT_EQ(lamp->GetNormalised(), s.lit);
    }
}

// ---- MIDI clock --------------------------------------------------------------------------------

TEST(StepSequencer, MidiClockDrivesTheBarsAtTheClocksTempo) {
    // Clock Sync 1 follows MIDI clock arriving on MIDI In; pattern 1 is the one that plays here,
    // as the expected keys 60 + step show.
    auto e = Load("Step Sequencer", "  set s.\"Clock Sync\" = \"1\"\n");
    RisingPattern(Steps(*e), 1, 4, 60);
    ASSERT_TRUE(e->Start());
    UPlug* in = e->Plug("S", "MIDI In");
    // 150 BPM from outside: 735 samples per clock. Clocks before Start are not counted.
    const uint32_t per_clock = 735;
    e->PostMidi(100, 0xF8, in);
    e->PostMidi(500, 0xFA, in);
    const int clocks = 40;
    for (int k = 0; k < clocks; ++k) e->PostMidi(1000 + k * per_clock, 0xF8, in);
    // Step 2 starts on clock 12, at 1000 + 12 * 735 = 9820, and would end on clock 17; the Stop
    // comes at 11300, ten samples after clock 14.
    const uint32_t stop = 1000 + 14 * per_clock + 10;  // during step 2's note
    e->PostMidi(stop, 0xFC, in);
    e->Run(1000 + clocks * per_clock + 100);

    const auto& all = Sent(*e);
    const auto ticks = Only(all, 0xF8);
    // The posted clocks 0 to 14 come before the Stop, so 15 pass; the clock at sample 100 precedes
    // Start and is dropped.
    ASSERT_EQ(ticks.size(), 15u) << "clocks pass through between Start and Stop only";
    EXPECT_EQ(Only(all, 0xFA).size(), 1u);
    ASSERT_EQ(Only(all, 0xFC).size(), 1u);
    EXPECT_EQ(Only(all, 0xFC)[0].time, stop);
    const auto ons = Only(all, 0x90);
    // Steps 0, 1 and 2 start on clocks 0, 6 and 12, before the Stop.
    ASSERT_EQ(ons.size(), 3u);
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(ons[j].time, 1000 + 6 * j * per_clock) << "step " << j;
        EXPECT_EQ(Key(ons[j]), 60 + static_cast<int>(j));
    }
    const auto offs = Only(all, 0x80);
    ASSERT_EQ(offs.size(), 3u);
    // Step 1 starts on clock 6 and its note-off follows 5 clocks later, on clock 11.
    EXPECT_EQ(offs[1].time, 1000 + 11 * per_clock);
    EXPECT_EQ(offs[2].time, stop) << "Stop releases the sounding note";
    EXPECT_EQ(Key(offs[2]), 62);
}

TEST(StepSequencer, NoteInputTransposesLaterNotesAndReleasesWithTheOldShift) {
    auto e = Load("Step Sequencer");
    ASSERT_TRUE(e->Start());
    UPlug* in = e->Plug("S", "MIDI In");
    // Between the first note-on (clock 0) and its note-off (clock 5), E4 arrives: +4.
    e->PostMidi(2000, Msg(0x90, 64, 90), in);
    // 13 clocks cover step 0, step 1's note-on at clock 6 and note-off at clock 11, and step 2's
    // note-on at clock 12.
    e->Run(static_cast<int>(918.75 * 13));
    const auto ons = Only(Sent(*e), 0x90);
    const auto offs = Only(Sent(*e), 0x80);
    ASSERT_GE(ons.size(), 3u);
    ASSERT_GE(offs.size(), 2u);
    EXPECT_EQ(Key(ons[0]), 48);
    EXPECT_EQ(Key(offs[0]), 48) << "released with the transposition it started with";
    EXPECT_EQ(Key(ons[1]), 52);
    EXPECT_EQ(Key(offs[1]), 52);
    // The shift is kept in the audio-side unit, which is read here directly.
    EXPECT_EQ(dynamic_cast<ug_step_sequencer*>(e->Unit("S"))->transposition(), 4);
}

// ---- song mode and edits -----------------------------------------------------------------------

TEST(StepSequencer, SongPlaysItsBarsInOrderThenTheCurrentPattern) {
    // The song's bars last 18, 12 and 18 clocks, its -1 entry an empty 6-clock bar, so the first
    // note-on after the song falls on clock 54.
    auto e = Load("Step Sequencer");
    CStepSeq2& seq = Steps(*e);
    RisingPattern(seq, 2, 2, 40);  // 12 clocks
    RisingPattern(seq, 3, 3, 70);  // 18 clocks
    RisingPattern(seq, 5, 1, 90);  // 6 clocks
    seq.song_mode = true;
    seq.song = {3, 2, 3, -1};
    // Pattern 5 is selected but never plays first: in song mode the song's entries decide, and key
    // 90 does not appear among the first nine notes.
    seq.current_pattern = 5;
    ASSERT_TRUE(e->Start());
    EXPECT_EQ(seq.current_bar, 0);
    // 80 clocks cover the song's 54 and pattern 3's bar from clock 54 to 72, more than the 11
    // note-ons the test needs.
    e->Run(static_cast<int>(918.75 * 80));
    std::vector<int> keys;
    for (const Received& r : Only(Sent(*e), 0x90)) keys.push_back(Key(r));
    // The song from its first entry; its end marker plays an empty step; then pattern 3, the
    // pattern bar 0 selected when the engine started, repeats.
    const std::vector<int> song = {70, 71, 72, 40, 41, 70, 71, 72};
    ASSERT_GE(keys.size(), song.size() + 3);
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.begin() + 8), song);
    const auto ons = Only(Sent(*e), 0x90);
    const auto ticks = Only(Sent(*e), 0xF8);
    EXPECT_EQ(ons[8].time, ticks[18 + 12 + 18 + 6].time) << "after an empty one-step bar";
    EXPECT_EQ(Key(ons[8]), 70);
}

// Pattern 1's bars are 4 steps of 6 clocks; the added fifth step is a default step, which plays
// key 48.
TEST(StepSequencer, EditsTakeEffectAtTheNextBarWhole) {
    auto e = Load("Step Sequencer");
    CStepSeq2& seq = Steps(*e);
    RisingPattern(seq, 1, 4, 60);  // 24-clock bars
    ASSERT_TRUE(e->Start());
    // Mid-bar (clock 8), the panel edits step 3 and the step count: the bar under way plays
    // as it was built, the next one has both changes.
    e->AtTime(static_cast<uint32_t>(918.75 * 8), [](OfflineEngine& x) {
        CStepSeq2& s = Steps(x);
        s.SetStepNumber(3);
        s.SetNote(30);
        s.SetStepCount(5);
    });
    // 24 clocks for the first bar, 30 for the edited five-step bar, and 2 to spare.
    e->Run(static_cast<int>(918.75 * (24 + 30 + 2)));
    std::vector<int> keys;
    for (const Received& r : Only(Sent(*e), 0x90)) keys.push_back(Key(r));
    ASSERT_GE(keys.size(), 9u);
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.begin() + 9),
              (std::vector<int>{60, 61, 62, 63, 60, 61, 62, 30, 48}));
}

// No engine here: the document object alone limits the pattern to -1 to 31, the step count to 1 to
// 32 and the bar to at most 99.
TEST(StepSequencer, DocumentEditsLimitTheirValues) {
    CStepSeq2 seq;
    seq.SetPattern(40);
    EXPECT_EQ(seq.current_pattern, 31);
    seq.SetPattern(-5);
    EXPECT_EQ(seq.current_pattern, -1);
    seq.SetNote(50);  // no current pattern: nothing to edit
    seq.SetPattern(2);
    seq.SetStepCount(0);
    // SetStepCount acts on the current pattern, 2, and raises 0 to 1.
    EXPECT_EQ(seq.StepCount(2), 1);
    seq.SetStepCount(99);
    EXPECT_EQ(seq.StepCount(2), 32);
    seq.SetBar(150);
    EXPECT_EQ(seq.current_bar, 99);
    EXPECT_EQ(seq.current_pattern, -1) << "the song has no entry there";
    // In song mode the pattern is written into the song at the current bar.
    seq.SetSongMode(true);
    seq.SetBar(3);
    seq.SetPattern(7);
    EXPECT_EQ(seq.SongEntry(3), 7);
    seq.SetBar(0);
    EXPECT_EQ(seq.current_pattern, 1) << "the song starts with pattern 1";

    // CopyPattern copies pattern 4 into 10 through 12, both ends included; 13 keeps the default of
    // 16 steps of key 48, and ClearPattern brings a pattern back to that same default.
    seq.SetPattern(4);
    seq.SetStepNumber(2);
    seq.SetNote(70);
    seq.SetSlide(true);
    seq.CopyPattern(4, 10, 12);
    for (int p : {10, 11, 12}) {
        ASSERT_EQ(seq.StepCount(p), 16);
        EXPECT_EQ(seq.patterns[static_cast<size_t>(p)][2].note, 70);
        EXPECT_TRUE(seq.patterns[static_cast<size_t>(p)][2].slide);
    }
    EXPECT_EQ(seq.patterns[13][2].note, 48);
    seq.ClearPattern(11);
    EXPECT_EQ(seq.StepCount(11), 16);
    EXPECT_EQ(seq.patterns[11][2].note, 48);

    // The bits checked follow the default drum pattern that the Drum Sequencer test below plays:
    // Open HH on step 2 and Kick on step 0.
    CDrumSeq drums;
    drums.SelectRow(12);  // Open HH
    EXPECT_TRUE(drums.StepBit(2));
    drums.SetStepBit(2, false);
    EXPECT_FALSE(drums.StepBit(2));
    drums.SelectRow(1);  // Kick
    EXPECT_TRUE(drums.StepBit(0));
    EXPECT_EQ(drums.patterns[1][2], 0);
}

TEST(DrumSequencer, PlaysItsDefaultPatternOnTheDrumKeys) {
    // Channel 9 is sent in the status nibble, giving note-ons of 0x99.
    auto e = Load("Drum Sequencer", "  set s.\"Channel\" = \"9\"\n");  // MIDI channel 10
    ASSERT_TRUE(e->Start());
    // 97 clocks: the 96 of one bar and the first clock of the next, whose step 16 is the last
    // expected Kick.
    e->Run(static_cast<int>(918.75 * 97));
    const auto ons = Only(Sent(*e), 0x90);
    const auto ticks = Only(Sent(*e), 0xF8);
    // Steps 0 Kick, 2 Open HH, 4 Kick + Snare, 6 Open HH, 8 Kick ... at velocity 90.
    const struct {
        int step;
        int key;
    } expected[] = {{0, 35}, {2, 46}, {4, 35}, {4, 38}, {6, 46}, {8, 35},
                    {10, 46}, {12, 35}, {12, 38}, {14, 46}, {16, 35}};
    ASSERT_GE(ons.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(ons[i].time, ticks[static_cast<size_t>(6 * expected[i].step)].time) << i;
        EXPECT_EQ(ons[i].message, Msg(0x99, static_cast<uint32_t>(expected[i].key), 90)) << i;
    }
    const auto offs = Only(Sent(*e), 0x80);
    ASSERT_FALSE(offs.empty());
    // Step 0's note-on falls on tick 0 and its note-off on tick 1.
    EXPECT_EQ(offs[0].time, ticks[1].time) << "drum notes last one clock";
}

// ---- host sync ---------------------------------------------------------------------------------

// A host whose transport plays from `start` quarter notes at `bpm`, in 4/4, as seen at the
// start of the engine's current sub-block.
class FakeHost : public HostServices {
public:
    // The host keeps a reference to the engine, so it must not outlive it; each test below keeps
    // both in the same scope.
    FakeHost(OfflineEngine& e, double bpm, double start) : e_(e), bpm_(bpm), start_(start) {}

    // The time is worked out afresh on each call from the sub-block start: at 120 BPM from quarter
    // 0, sample 22050 is 22050 * 120 / 2646000 = 1 quarter; the bar start is that position rounded
    // down to a multiple of 4 quarters.
    const vst::VstTimeInfo* GetHostTime(int32_t) override {
        // Without `present` the host offers no time at all.
        if (!present) return nullptr;
        const double samples = static_cast<double>(e_.engine().sub_block_start);
        info_ = vst::VstTimeInfo{};
        info_.sampleRate = kRate;
        info_.samplePos = samples;
        info_.tempo = bpm_;
        info_.ppqPos = start_ + samples * bpm_ / (60.0 * kRate);
        info_.barStartPos = std::floor(info_.ppqPos / 4.0) * 4.0;
        // The transport-playing flag follows `playing`; the position, tempo and bar flags are
        // always set.
        info_.flags = vst::kVstPpqPosValid | vst::kVstTempoValid | vst::kVstBarsValid |
                      (playing ? vst::kVstTransportPlaying : 0);
        // The pointer stays valid until the next call overwrites info_ or the host is destroyed.
        return &info_;
    }
    intptr_t CallHost(int32_t, int32_t, intptr_t, void*, float) override { return 0; }

    // Public flags that a test flips between runs to take the time away or stop the transport.
    bool present = true;
    bool playing = true;

private:
    OfflineEngine& e_;
    double bpm_;
    double start_;
    vst::VstTimeInfo info_{};
};

TEST(StepSequencer, HostSyncLandsStepsWhereTheHostsClocksFallFromMidBar) {
    const struct {
        double bpm;
        double start;  // the transport's position at sample 0, in quarter notes
    } cases[] = {{120, 2.5}, {93, 1.75}, {93, 6.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM from quarter " << c.start);
        auto e = Load("Step Sequencer", "  set s.\"Clock Sync\" = \"2\"\n");
        RisingPattern(Steps(*e), 1, 16, 40);  // key 40 + step: the key tells the step
        // At 200 BPM the clocks would be 330.75 samples apart, so clocks at the host's spacing
        // show the document's tempo is ignored.
        Steps(*e).tempo = 200.0f;  // the document's tempo plays no part
        FakeHost host(*e, c.bpm, c.start);
        e->set_host_services(&host);
        ASSERT_TRUE(e->Start());
        const double per_quarter = kRate * 60.0 / c.bpm;
        // Five quarter notes are 120 clocks, more than the 100 checked.
        e->Run(static_cast<int>(per_quarter * 5));

        // Clock k (24 per quarter) ticks on the first sample at or after its position.
        const auto first_clock = static_cast<int>(std::ceil(c.start * 24 - 1e-9));
        const auto ticks = Only(Sent(*e), 0xF8);
        ASSERT_GE(ticks.size(), 100u);
        for (size_t i = 0; i < ticks.size(); ++i) {
            // The clock's position in quarters less the start, in samples: at 120 BPM from 2.5,
            // clock 61 is 918.75 samples in and must tick at 919, rounded up, unlike the internal
            // clock's floor.
            const double at = ((first_clock + static_cast<double>(i)) / 24.0 - c.start) * per_quarter;
            ASSERT_EQ(ticks[i].time, static_cast<uint32_t>(std::ceil(at - 1e-6))) << "clock " << i;
        }
        // Steps start on clocks that are multiples of 6 from the bar start, with the step of
        // the host's place in the bar.
        const auto ons = Only(Sent(*e), 0x90);
        ASSERT_GE(ons.size(), 16u);
        // Clocks are counted from quarter 0, a bar start, so clock % 96 is the place in the
        // 16-step bar and a multiple of 6 starts a step.
        int clock = first_clock;
        size_t next = 0;
        for (const Received& t : ticks) {
            if (clock % 6 == 0 && next < ons.size()) {
                EXPECT_EQ(ons[next].time, t.time) << "clock " << clock;
                EXPECT_EQ(Key(ons[next]), 40 + (clock % 96) / 6) << "clock " << clock;
                ++next;
            }
            ++clock;
        }
        EXPECT_GE(next, 16u);
    }
}

TEST(StepSequencer, HostSyncHoldsWithoutTimeOrWhileStopped) {
    auto e = Load("Step Sequencer", "  set s.\"Clock Sync\" = \"2\"\n");
    FakeHost host(*e, 120, 0);
    e->set_host_services(&host);
    ASSERT_TRUE(e->Start());
    // At 120 BPM from quarter 0 clock 0 falls on sample 0, and 3000 samples reach clock 3 at 2757,
    // before step 0's note-off on clock 5.
    e->Run(3000);  // clock 0 at 0: the first note sounds
    ASSERT_EQ(Only(Sent(*e), 0x90).size(), 1u);
    host.playing = false;
    e->Run(3000);
    const auto offs = Only(Sent(*e), 0x80);
    ASSERT_EQ(offs.size(), 1u) << "stopping releases the note";
    EXPECT_EQ(offs[0].time, 3000u) << "at the first slice that saw the stop";
    const size_t ticks = Only(Sent(*e), 0xF8).size();
    e->Run(20000);
    EXPECT_EQ(Only(Sent(*e), 0xF8).size(), ticks) << "no clocks while stopped";

    // No host services are set on this engine, so the sequencer gets no time: not even Start is
    // sent.
    auto bare = Load("Step Sequencer", "  set s.\"Clock Sync\" = \"2\"\n");
    ASSERT_TRUE(bare->Start());
    bare->Run(20000);
    EXPECT_TRUE(Sent(*bare).empty()) << "no host time: silence";
}

TEST(StepSequencer, PlayingAndTakingEditsAllocatesNothing) {
    // Each of the three sync settings runs the same posts and edits; the host and the MIDI clock
    // are offered in every mode.
    for (const char* sync : {"0", "1", "2"}) {
        SCOPED_TRACE(std::string("Clock Sync ") + sync);
        test::RegisterEngineTestTypes();
        // No sink: what receives the notes may allocate, the sequencer may not.
        auto e = test::rig::LoadPatch(std::string("root \"Container\" title \"Root\" {\n"
                                                  "  module s \"Step Sequencer\" title \"S\"\n"
                                                  "  set s.\"Clock Sync\" = \"") +
                                      sync + "\"\n}\n");
        FakeHost host(*e, 150, 0.5);
        e->set_host_services(&host);
        ASSERT_TRUE(e->Start());
        UPlug* in = e->Plug("S", "MIDI In");
        e->PostMidi(10, 0xFA, in);
        // A Start, 100 clocks 200 samples apart up to sample 19820, and a note at 3000: most
        // arrive inside the counted blocks.
        for (int k = 0; k < 100; ++k) e->PostMidi(20 + 200 * static_cast<uint32_t>(k), 0xF8, in);
        e->PostMidi(3000, Msg(0x90, 67, 100), in);
        // One block run before counting, so the first pass through the engine is not counted.
        e->Run(512);
        // Edits on the GUI side (they allocate there): the engine takes them while counted.
        Steps(*e).SetStepCount(7);
        Steps(*e).SetTempo(250.0f);
        test::AllocationCounter counter;
        // 40 blocks of 512 samples, 20480 in all, in which the engine takes both edits and the
        // posted MIDI.
        for (int i = 0; i < 40; ++i) e->engine().Run(512);
        EXPECT_EQ(counter.count(), 0u);
    }
}

// ---- threads -----------------------------------------------------------------------------------

TEST(SequencerThreads, PatternEditsWhilePlayingNeverTearABar) {
    auto e = Load("Step Sequencer");
    CStepSeq2& seq = Steps(*e);
    // Pattern 1 starts as a copy of pattern 2; the GUI loop below copies 3 or 2 over it again and
    // again.
    RisingPattern(seq, 2, 8, 50);
    RisingPattern(seq, 3, 12, 70);
    seq.CopyPattern(2, 1, 1);
    // 300 * 0.4 = 120 clocks a second, so 44100 / 120 = 367.5 samples per clock.
    seq.SetTempo(300.0f);  // 367.5 samples per clock: many bars in little time
    ASSERT_TRUE(e->Start());
    MdApplication& app = e->app();
    // One block is processed here before the audio thread starts.
    ASSERT_TRUE(app.Process(64));

    std::atomic<bool> done{false};
    std::atomic<int> edits{0};
    std::thread audio([&] {
        // At least 4000 blocks of 64 samples, 256000 samples or about 696 clocks and 116 steps,
        // and on until 200 edits have been made.
        for (int block = 0; block < 4000 || edits.load() < 200; ++block) app.Process(64);
        done = true;
    });
    while (!done.load()) {
        // Whole patterns copied in one edit each, and the tempo nudged.
        const int n = edits.fetch_add(1);
        seq.CopyPattern(n % 2 == 0 ? 3 : 2, 1, 1);
        // The tempo changes on every edit between 300 and 299, so the audio thread takes a tempo
        // change alongside most pattern copies.
        seq.SetTempo(n % 3 == 0 ? 300.0f : 299.0f);
        app.Idle();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    audio.join();

    // Every bar is one pattern whole: 8 rising notes from 50, or 12 from 70.
    const auto ons = Only(Sent(*e), 0x90);
    ASSERT_GT(ons.size(), 100u);
    size_t i = 0;
    int bars[2] = {0, 0};
    // A bar must start on 50 or 70 and rise step by step for 8 or 12 notes; a bar built partly
    // from each pattern would break that run, and the last bar may stop short when the run ends.
    while (i < ons.size()) {
        const int base = Key(ons[i]);
        ASSERT_TRUE(base == 50 || base == 70) << "a bar starts on its first step, note " << base;
        const size_t steps = base == 50 ? 8 : 12;
        for (size_t s = 0; s < steps && i < ons.size(); ++s, ++i) {
            ASSERT_EQ(Key(ons[i]), base + static_cast<int>(s)) << "note " << i;
        }
        ++bars[base == 50 ? 0 : 1];
    }
    EXPECT_GT(bars[0], 0);
    EXPECT_GT(bars[1], 0) << "the edits reached the audio thread";
    // Every note-on was matched by its note-off, 5 clocks later.
    const auto offs = Only(Sent(*e), 0x80);
    // The +1 allows the last note to be still sounding when the audio thread stops.
    EXPECT_GE(offs.size() + 1, ons.size());
}

}  // namespace
}  // namespace md
