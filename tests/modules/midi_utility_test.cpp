// The MIDI utility modules measured on what they send and output: "MIDI Filter" ranges,
// "MIDI Adder2" merging, "KeyBoard" notes, "Controllers" voltages, "Trigger to MIDI" notes and
// the "MIDI Monitor" lines on its text display.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/control.h"
#include "engine/engine_test_types.h"
#include "engine/test_units.h"
#include "envelope_gain_rig.h"
#include "modules/midi_controllers.h"
#include "modules/midi_monitor.h"
#include "modules/trigger_to_midi.h"

namespace md {
namespace {

using test::OfflineEngine;
using test::rig::Volts;

// Registers the engine's test module types before the patch that names them is started, then wraps
// the given body in a root "Container" block, so each body only needs its module, connect and set
// lines.
std::unique_ptr<OfflineEngine> Start(const std::string& body) {
    test::RegisterEngineTestTypes();
    return test::rig::StartPatch("root \"Container\" title \"Root\" {\n" + body + "}\n");
}

// Packs a short MIDI message with the status in the low byte, the first data byte in the next and
// the second above it. For example, Msg(0x90, 60, 100) is 0x90 | 0x3C00 | 0x640000 = 0x643C90.
// Each data byte must stay below 256 or it spills into the next field.
uint32_t Msg(uint32_t status, uint32_t d1 = 0, uint32_t d2 = 0) {
    return status | d1 << 8 | d2 << 16;
}

// Returns the list kept by the "Test MIDI Sink" with the given title, so it is read after Run. The
// default title matches the sink in every patch below.
const std::vector<test::MidiSink::Received>& Received(const OfflineEngine& e,
                                                      const char* title = "Sink") {
    return dynamic_cast<test::MidiSink*>(e.Unit(title))->received;
}

// ---- MIDI Filter ----------------------------------------------------------------------------

TEST(MidiFilter, PassesOnlyWhatLiesInItsRanges) {
    // passes says whether the single message posted reaches the sink unchanged and at its own
    // time.
    struct Case {
        const char* name;
        std::string settings;
        uint32_t message;
        bool passes;
    };
    // Channel limits count from 1, so channel 2 is status nibble 1: the cases below let 0x91
    // through and stop 0x90 and 0x92.
    const std::string channel_2 =
        "  set f.\"Channel Lo\" = \"2\"\n  set f.\"Channel Hi\" = \"2\"\n";
    // Only note-ons are tested against the velocity floor. A 0x80 note-off of velocity 0 passes,
    // while a 0x90 of velocity 0 does not.
    const std::string velocity_from_1 = "  set f.\"Velocity Lo\" = \"1\"\n";
    // The note range applies to note-offs as well, but the first data byte of a controller or a
    // bend is not read as a key.
    const std::string keys_60_72 = "  set f.\"Note Lo\" = \"60\"\n  set f.\"Note Hi\" = \"72\"\n";
    const std::string velocity_to_100 = "  set f.\"Velocity Hi\" = \"100\"\n";
    const Case cases[] = {
        {"defaults pass a note", "", Msg(0x90, 60, 100), true},
        {"defaults pass channel 16", "", Msg(0x9F, 60, 100), true},
        {"channel 2 only: channel 2", channel_2, Msg(0x91, 60, 100), true},
        {"channel 2 only: channel 1", channel_2, Msg(0x90, 60, 100), false},
        {"channel 2 only: channel 3", channel_2, Msg(0x92, 60, 100), false},
        {"channel 2 only: a controller on channel 1", channel_2, Msg(0xB0, 7, 100), false},
        {"channel 2 only: a clock passes", channel_2, Msg(0xF8), true},
        {"channel 2 only: a stop passes", channel_2, Msg(0xFC), true},
        {"velocity from 1: note-on of velocity 0", velocity_from_1, Msg(0x90, 60, 0), false},
        {"velocity from 1: true note-off", velocity_from_1, Msg(0x80, 60, 0), true},
        {"velocity to 100: 101", velocity_to_100, Msg(0x90, 60, 101), false},
        {"velocity to 100: 100", velocity_to_100, Msg(0x90, 60, 100), true},
        {"velocity to 100: a note-off of 127 is not tested", velocity_to_100,
         Msg(0x80, 60, 127), true},
        {"keys 60-72: 59", keys_60_72, Msg(0x90, 59, 100), false},
        {"keys 60-72: 60", keys_60_72, Msg(0x90, 60, 100), true},
        {"keys 60-72: 72", keys_60_72, Msg(0x90, 72, 100), true},
        {"keys 60-72: note-off 73", keys_60_72, Msg(0x80, 73, 64), false},
        {"keys 60-72: a controller 10 passes", keys_60_72, Msg(0xB0, 10, 5), true},
        {"keys 60-72: pitch bend passes", keys_60_72, Msg(0xE0, 0, 64), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's settings are appended after the connect line, still inside the root braces
        // that Start adds.
        auto e = Start("  module f \"MIDI Filter\" title \"F\"\n"
                       "  module sink \"Test MIDI Sink\" title \"Sink\"\n"
                       "  connect f.\"MIDI Out\" -> sink.\"MIDI In\"\n" +
                       c.settings);
        // Posted straight into the filter's input at sample 40. Each case needs a fresh engine
        // because the sink keeps everything it received.
        e->PostMidi(40, c.message, e->Plug("F", "MIDI In"));
        e->Run(256);
        const auto& got = Received(*e);
        if (c.passes) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].message, c.message);
            EXPECT_EQ(got[0].time, 40u) << "sent at the time it came";
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
}

// ---- MIDI Adder2 ----------------------------------------------------------------------------

// Two sources into one "In": every message leaves at its own time, in time order.
TEST(MidiAdder, MergesSeveralSourcesAtTheirOwnTimes) {
    // Both sources feed the same "In" plug, which is the merge under test.
    auto e = Start(R"(
  module a "Test MIDI Source" title "A"
  module b "Test MIDI Source" title "B"
  module add "MIDI Adder2" title "Add"
  module sink "Test MIDI Sink" title "Sink"
  connect a."MIDI Out" -> add."In"
  connect b."MIDI Out" -> add."In"
  connect add."Out" -> sink."MIDI In"
)");
    UPlug* in = e->Plug("Add", "In");
    // The messages are posted out of time order (10, 300, 20). The expectations require the adder
    // to send them sorted by time, each keeping its own sample.
    e->PostMidi(10, Msg(0x90, 60, 1), in);
    e->PostMidi(300, Msg(0x80, 60, 2), in);
    e->PostMidi(20, Msg(0x91, 61, 3), in);
    e->Run(512);
    const auto& got = Received(*e);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].time, 10u);
    EXPECT_EQ(got[0].message, Msg(0x90, 60, 1));
    EXPECT_EQ(got[1].time, 20u);
    EXPECT_EQ(got[1].message, Msg(0x91, 61, 3));
    EXPECT_EQ(got[2].time, 300u);
    EXPECT_EQ(got[2].message, Msg(0x80, 60, 2));
}

// ---- KeyBoard --------------------------------------------------------------------------------

TEST(KeyBoard, KeysFromThePanelBecomeNotesOnItsChannel) {
    struct Case {
        const char* channel;  // the plug's value; "0" is channel 1
        uint32_t status_channel;
    };
    // The "Channel" plug counts from 0, so "9" appears as status nibble 9.
    for (const Case c : {Case{"0", 0u}, Case{"9", 9u}}) {
        SCOPED_TRACE(c.channel);
        auto e = Start(std::string(R"(
  module k "KeyBoard" title "K"
  module sink "Test MIDI Sink" title "Sink"
  connect k."MIDI Out" -> sink."MIDI In"
  set k."Channel" = ")") + c.channel + "\"\n");
        ug_base* keys = e->Unit("K");
        // Each notification is posted from an AtTime callback, so it reaches the keyboard at that
        // sample. The two posted at 300 both leave at 300, and they must come out in the order
        // they were posted.
        e->AtTime(100, [keys](OfflineEngine& en) { en.engine().PostUiNotify(keys, 3, 60); });
        e->AtTime(200, [keys](OfflineEngine& en) { en.engine().PostUiNotify(keys, 4, 60); });
        e->AtTime(300, [keys](OfflineEngine& en) {
            en.engine().PostUiNotify(keys, 3, 64);
            en.engine().PostUiNotify(keys, 3, 67);
        });
        e->Run(512);
        const auto& got = Received(*e);
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(got[0].message, Msg(0x90 | c.status_channel, 60, 90));
        EXPECT_EQ(got[0].time, 100u);
        EXPECT_EQ(got[1].message, Msg(0x80 | c.status_channel, 60, 64));
        EXPECT_EQ(got[1].time, 200u);
        EXPECT_EQ(got[2].message, Msg(0x90 | c.status_channel, 64, 90)) << "oldest first";
        EXPECT_EQ(got[3].message, Msg(0x90 | c.status_channel, 67, 90));
        EXPECT_EQ(got[3].time, 300u);
        // Once its queue of panel keys is empty, the keyboard unit is no longer linked in the
        // engine.
        EXPECT_FALSE(e->engine().IsLinked(keys)) << "asleep once the queue is empty";
    }
}

// ---- Controllers -----------------------------------------------------------------------------

class ControllersRig {
public:
    explicit ControllersRig(const std::string& settings = "")
        : e_(Start("  module c \"Controllers\" title \"C\"\n" + settings)) {
        unit_ = e_->Unit("C");
        // Records every plug from pn_aftertouch through the last plug, so any output a case names
        // can be read back afterwards.
        for (int p = ug_midi_controllers::pn_aftertouch; p < unit_->plug_count(); ++p) {
            e_->Record(unit_->plug(p));
        }
    }
    void Midi(uint32_t time, uint32_t message) {
        // Posts to the unit's MIDI input plug, found by its index rather than by a title lookup.
        e_->PostMidi(time, message, unit_->plug(ug_midi_controllers::pn_midi_in_plug));
    }
    void Run(int n) { e_->Run(n); }
    const std::vector<float>& Out(int plug) const { return e_->Recorded(unit_->plug(plug)); }
    OfflineEngine& engine() { return *e_; }
    // The static_cast relies on title "C" being the "Controllers" module that the constructor
    // created.
    ug_midi_controllers& unit() { return *static_cast<ug_midi_controllers*>(unit_); }

private:
    std::unique_ptr<OfflineEngine> e_;
    ug_base* unit_ = nullptr;
};

// Ten volts stand for 16256, that is 127 << 7. So MSB 64 gives 8192 / 16256 x 10 ≈ 5.04 V, and an
// added LSB of 127 (controller 33 = 1 + 32) lifts 16256 to 16383, about 10.08 V. Bend is 14-bit
// around 8192: (0, 64) is 8192 and gives 0 V, (127, 127) is 16383 and gives 8191 / 8192 of 10 V,
// and (0, 0) gives -10 V.
TEST(Controllers, MessagesDriveTheirOutputsAfterAOneSixtiethSecondRamp) {
    constexpr int kController1 = ug_midi_controllers::pn_controller_first;
    constexpr int kController4 = ug_midi_controllers::pn_controller_first + 3;
    struct Case {
        const char* name;
        std::vector<uint32_t> messages;
        int plug;
        double volts;
    };
    const Case cases[] = {
        {"MSB 127: full scale", {Msg(0xB0, 1, 127)}, kController1, 10.0},
        {"MSB then LSB 127: 16383 / 16256", {Msg(0xB0, 1, 127), Msg(0xB0, 33, 127)},
         kController1, 10.0 * 16383.0 / 16256.0},
        {"LSB alone: low bits only", {Msg(0xB0, 33, 127)}, kController1, 10.0 * 127.0 / 16256.0},
        {"MSB 64", {Msg(0xB0, 1, 64)}, kController1, 10.0 * 64 * 128 / 16256.0},
        {"Type 4 follows controller 4", {Msg(0xB0, 4, 127)}, kController4, 10.0},
        {"another controller moves nothing", {Msg(0xB0, 7, 127)}, kController1, 0.0},
        {"channel pressure 127", {Msg(0xD0, 127)}, ug_midi_controllers::pn_aftertouch, 10.0},
        {"channel pressure 0", {Msg(0xD0, 0)}, ug_midi_controllers::pn_aftertouch, 0.0},
        {"bend full up", {Msg(0xE0, 127, 127)}, ug_midi_controllers::pn_bender,
         10.0 * 8191.0 / 8192.0},
        {"bend full down", {Msg(0xE0, 0, 0)}, ug_midi_controllers::pn_bender, -10.0},
        {"bend centre", {Msg(0xE0, 0, 64)}, ug_midi_controllers::pn_bender, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllersRig r;
        uint32_t t = 100;
        // Consecutive messages go out one sample apart from 100, so the LSB always follows its
        // MSB.
        for (uint32_t m : c.messages) r.Midi(t++, m);
        // 2048 samples leave room for the 735-sample ramp to finish before the last sample is
        // checked.
        r.Run(2048);
        const std::vector<float>& out = r.Out(c.plug);
        ASSERT_EQ(out.size(), 2048u);
        EXPECT_NEAR(out.back(), Volts(static_cast<float>(c.volts)), 1e-6);
    }
}

TEST(Controllers, RampIsLinearOverSampleRateOverSixtySamplesThenSleeps) {
    ControllersRig r;
    r.Midi(100, Msg(0xB0, 1, 127));
    r.Run(4096);
    const std::vector<float>& out = r.Out(ug_midi_controllers::pn_controller_first);
    // The ramp length uses integer division: 44100 / 60 = 735.
    constexpr int kRamp = 44100 / 60;  // 735 samples
    EXPECT_EQ(out[99], 0.0f);
    // The first ramp sample is already one step up. After k + 1 samples the value is (k + 1) /
    // 735, so sample 100 + 367 reads 368 / 735.
    EXPECT_NEAR(out[100], 1.0f / kRamp, 1e-6);
    EXPECT_NEAR(out[100 + kRamp / 2], (kRamp / 2 + 1) / static_cast<float>(kRamp), 1e-5);
    EXPECT_NEAR(out[100 + kRamp - 2], (kRamp - 1) / static_cast<float>(kRamp), 1e-5);
    // The final step lands exactly on the target rather than on an accumulated sum, and the unit
    // then unlinks itself while keeping the 14-bit value 16256.
    EXPECT_EQ(out[100 + kRamp - 1], 1.0f) << "the last ramp sample is the value";
    EXPECT_FALSE(r.engine().engine().IsLinked(&r.unit()));
    EXPECT_EQ(r.unit().value(0), 127 << 7);
}

TEST(Controllers, NoneFollowsNoControllerNotEvenItsLsb) {
    // Plug #2 set to -1 selects no controller. Neither controller 0 nor controller 31 (which is -1
    // + 32) may move output 1 or its stored value.
    ControllersRig r("  set c.#2 = \"-1\"\n");
    r.Midi(10, Msg(0xB0, 31, 127));  // would be the LSB of controller -1
    r.Midi(11, Msg(0xB0, 0, 127));
    r.Run(2048);
    EXPECT_EQ(r.Out(ug_midi_controllers::pn_controller_first).back(), 0.0f);
    EXPECT_EQ(r.unit().value(0), 0);
}

// ---- Trigger to MIDI ------------------------------------------------------------------------

TEST(TriggerToMidi, NoteAndVelocityFromTheVoltagesAtTheGate) {
    struct Case {
        float pitch_volts;
        float velocity_volts;
        const char* scale;
        uint32_t note;
        uint32_t velocity;
    };
    // Pitch is 1/12 V per semitone with 5 V at key 69. So 5.05 V is 69.6 and rounds to 70, 4 V is
    // 57, and ±20 V clamps to 127 or 0. Velocity maps 5 V to 63 and 10 V to 127, clamps 20 V to
    // 127, and lifts 0 V to 1. With scale "1", doubling the voltage raises an octave: 0.45 V is 69
    // and 0.9 V is 81, while 0 V clamps to key 0.
    const Case cases[] = {
        {5.0f, 5.0f, "0", 69, 63},    {5.05f, 10.0f, "0", 70, 127}, {6.0f, 0.0f, "0", 81, 1},
        {4.0f, 20.0f, "0", 57, 127},  {20.0f, 5.0f, "0", 127, 63},  {-20.0f, 5.0f, "0", 0, 63},
        {0.45f, 5.0f, "1", 69, 63},   {0.9f, 5.0f, "1", 81, 63},    {0.0f, 5.0f, "1", 0, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch_volts << " V, scale " << c.scale);
        auto e = Start(std::string(R"(
  module t "Trigger to MIDI" title "T"
  module sink "Test MIDI Sink" title "Sink"
  connect t."MIDI Out" -> sink."MIDI In"
  set t."Channel" = "-1"
  set t."Freq Scale" = ")") + c.scale + "\"\n");
        UPlug* gate = e->Plug("T", "Gate");
        // Pitch and velocity are set at sample 0, before the gate rises at 50, so the note-on
        // reads them.
        test::rig::SetVoltsAt(*e, 0, e->Plug("T", "Pitch"), c.pitch_volts);
        test::rig::SetVoltsAt(*e, 0, e->Plug("T", "Velocity"), c.velocity_volts);
        test::rig::SetVoltsAt(*e, 50, gate, 5.0f);
        test::rig::SetVoltsAt(*e, 60, gate, 7.0f);  // still high: nothing more
        // Changing the pitch while the gate is high must not alter the key of the later note-off.
        test::rig::SetVoltsAt(*e, 90, e->Plug("T", "Pitch"), 9.0f);
        test::rig::SetVoltsAt(*e, 100, gate, 0.0f);
        e->Run(512);
        const auto& got = Received(*e);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].time, 50u);
        EXPECT_EQ(got[0].message, Msg(0x90, c.note, c.velocity)) << "\"All\" sends on channel 1";
        EXPECT_EQ(got[1].time, 100u);
        EXPECT_EQ(got[1].message, Msg(0x80, c.note, 64)) << "the remembered key";
    }
}

TEST(TriggerToMidi, AStreamingGateCountsEveryCrossingAtItsSample) {
    // Here the gate is a streamed signal rather than a step, so every crossing inside a block must
    // be reported at its own sample.
    auto e = Start(R"(
  module w "Test Wave" title "W"
  module t "Trigger to MIDI" title "T"
  module sink "Test MIDI Sink" title "Sink"
  connect w."Signal Out" -> t."Gate"
  connect t."MIDI Out" -> sink."MIDI In"
  set t."Channel" = "3"
)");
    // High on [130, 150) and [400, 401), negative elsewhere after 300.
    static_cast<test::rig::Wave*>(e->Unit("W"))->shape = [](uint32_t t) {
        // The gate is 0.5 on [130, 150) and at 400 only, which gives note-ons at 130 and 400 and
        // note-offs at 150 and 401. The -0.2 after 300 never counts as a rise.
        if ((t >= 130 && t < 150) || t == 400) return 0.5f;
        return t > 300 ? -0.2f : 0.0f;
    };
    e->Run(1024);
    const auto& got = Received(*e);
    ASSERT_EQ(got.size(), 4u);
    const uint32_t times[] = {130, 150, 400, 401};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].time, times[i]) << i;
        // Even entries are note-ons and odd ones note-offs, and "Channel" "3" gives status nibble
        // 3.
        EXPECT_EQ(got[i].message & 0xFF, i % 2 == 0 ? 0x93u : 0x83u) << i;
        EXPECT_EQ((got[i].message >> 8) & 0x7F, 69u) << "Pitch default 5 V";
    }
}

// ---- MIDI Monitor ---------------------------------------------------------------------------

TEST(MidiMonitor, LinesForEachKindOfMessage) {
    struct Case {
        uint32_t message;
        const char* line;
    };
    // Channels print counting from 1, and a note-on of velocity 0 prints as Note Off. The bender
    // prints its MSB minus 64, and a program change counts from 1. Other system messages print the
    // whole packed word in hex, so Msg(0xF9, 1, 2) = 0x201F9.
    const Case cases[] = {
        {Msg(0x99, 60, 100), "C10 Note On  ( 60,100)\n"},
        {Msg(0x90, 7, 0), "C 1 Note Off (  7,  0)\n"},
        {Msg(0x83, 127, 64), "C 4 Note Off (127, 64)\n"},
        {Msg(0xA0, 5, 9), "C 1 Pattern (5)\n"},
        {Msg(0xB0, 7, 100), "C 1 Cntlr: 7 - Volume (100)\n"},
        {Msg(0xB0, 99, 1), "C 1 Cntlr: 98/99 - NRPN (1)\n"},
        {Msg(0xB0, 98, 1), "C 1 Cntlr:  98 (1)\n"},
        {Msg(0xB0, 80, 1), "C 1 Cntlr: 80 - General Purpose (1)\n"},
        {Msg(0xB0, 200, 1), "C 1 Cntlr: ILEGAL CNTRLR\n"},
        {Msg(0xC2, 0), "C 3 Prg change (  1)\n"},
        {Msg(0xD0, 33), "C 1 Channel Pressure ( 33)\n"},
        {Msg(0xE0, 0, 0), "C 1 Bender (-64)\n"},
        {Msg(0xF8), "CLOCK\n"},
        {Msg(0xFA), "CLOCK - Start\n"},
        {Msg(0xFB), "CLOCK - Continue\n"},
        {Msg(0xFC), "CLOCK - Stop\n"},
        {Msg(0xF9, 1, 2), "SYSTEM (201f9)\n"},
        {Msg(0xF2, 3), "SYSTEM (3f2)\n"},
        {0, "Zeros bytes!\n"},
        {Msg(0x45, 1, 2), "Byte = 40 01 02\n"},
    };
    const ControllerNames names;
    for (const Case& c : cases) {
        // FormatLine returns the count it wrote, and the string is built from that count without
        // relying on a terminator.
        char line[ug_midi_monitor::kLineLength];
        const size_t n = ug_midi_monitor::FormatLine(names, c.message, line);
        EXPECT_EQ(std::string(line, n), c.line);
    }
}

// The lines reach the document's text display through the DSP-to-GUI queue; "Channel" filters
// what arrives on a connection, system messages pass.
TEST(MidiMonitor, WritesWhatItsChannelTakesToItsDisplay) {
    auto e = Start(R"(
  module src "Test MIDI Source" title "Src"
  module m "MIDI Monitor" title "Mon"
  connect src."MIDI Out" -> m."MIDI In"
  set m."Channel" = "9"
)");
    // Runs one block first so that now() lies past start-up. The messages then go out of the
    // source's plug at now() and after it.
    e->Run(e->engine().block());
    const uint32_t t = e->now();
    UPlug* out = e->Plug("Src", "MIDI Out");
    out->SendMidi(t, Msg(0x90, 61, 100));  // channel 1: filtered out
    out->SendMidi(t + 10, Msg(0x99, 60, 100));
    out->SendMidi(t + 20, Msg(0xF8));
    e->Run(256);
    auto* display = dynamic_cast<Ctl_tty*>(e->Module("Mon"));
    ASSERT_NE(display, nullptr);
    // The display already holds "Sound ON" from start-up. The note on status 0x90 is dropped
    // because "Channel" "9" takes only nibble 9, while the clock passes regardless of channel.
    EXPECT_EQ(display->display_text(), "Sound ON\nC10 Note On  ( 60,100)\nCLOCK\n");
}

// "Controllers" takes only its channel too (its "MIDI In" comes before its "Channel").
TEST(Controllers, FollowOnlyTheirChannel) {
    auto e = Start(R"(
  module src "Test MIDI Source" title "Src"
  module c "Controllers" title "C"
  connect src."MIDI Out" -> c."MIDI In"
  set c."Channel" = "2"
)");
    // As in the monitor test, "Channel" "2" takes status nibble 2, so the 0xB0 message is ignored
    // and only output 2 stores 127 << 7.
    e->Run(e->engine().block());
    const uint32_t t = e->now();
    UPlug* out = e->Plug("Src", "MIDI Out");
    out->SendMidi(t, Msg(0xB0, 1, 127));      // channel 1
    out->SendMidi(t + 1, Msg(0xB2, 2, 127));  // channel 3: the second "Type"
    e->Run(2048);
    auto& c = *static_cast<ug_midi_controllers*>(e->Unit("C"));
    EXPECT_EQ(c.value(0), 0);
    EXPECT_EQ(c.value(1), 127 << 7);
}

TEST(MidiMonitor, DisplayKeepsTheNewestWholeLines) {
    Ctl_tty display;
    const std::string line = "C 1 Note On  ( 60,100)\n";
    // Appends ten more lines than the limit can hold, so trimming must happen. Each line here is
    // 23 characters.
    for (size_t i = 0; i < Ctl_tty::kDisplayLimit / line.size() + 10; ++i) {
        display.AppendDisplayText(line);
    }
    const std::string& text = display.display_text();
    EXPECT_LE(text.size(), Ctl_tty::kDisplayLimit);
    EXPECT_EQ(text.substr(0, line.size()), line);
    // A size that is a whole number of lines, starting on a line boundary, shows that trimming
    // drops only complete lines.
    EXPECT_EQ(text.size() % line.size(), 0u);
}

}  // namespace
}  // namespace md
