// External modules running in the engine: the fixture libraries' modules in patches, measured
// on their outputs and on what the modules themselves logged of the host's calls.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_test_types.h"
#include "engine/md_audio_master.h"
#include "engine/message_stream.h"
#include "extmodule/fixture_libraries.h"
#include "extmodule/module_info_plugin.h"
#include "extmodule/ug_plugin.h"
#include "support/message_capture.h"
#include "support/offline_engine.h"

namespace md {
namespace {

using test::OfflineEngine;
using test::ProbeEntry;
using test::ProbeLog;

void RegisterFixtures() {
    test::RegisterEngineTestTypes();
    // Registration runs again in every test through Start. Registering the same file twice drops
    // the duplicate silently, as the registration tests show.
    for (const std::string& path : {test::kTwoTypesLibrary, test::kLegacyGainLibrary}) {
        test::RegisterLibrary(path);
    }
}

// The patch in a root container, started with the given host block (the sub-block is the
// block itself below 96 samples).
std::unique_ptr<OfflineEngine> Start(const std::string& body, int host_block = 512) {
    RegisterFixtures();
    auto e = std::make_unique<OfflineEngine>(host_block);
    // The body is wrapped in a root container. EXPECT is used rather than ASSERT because this
    // helper returns a value. With the default 512 host block, the module is opened with a block
    // of 128 (see OpensWithRateAndBlockAndSleepsUntilAnEventWakesIt).
    EXPECT_TRUE(e->LoadText("root \"Container\" title \"Root\" {\n" + body + "}\n")) << e->error();
    EXPECT_TRUE(e->Start()) << e->error();
    return e;
}

uint32_t Midi(uint32_t status, uint32_t d1, uint32_t d2) {
    // Packs a short MIDI message with status in the low byte and the data bytes above it. For
    // example, Midi(0x90, 60, 100) = 0x90 | 0x3C<<8 | 0x64<<16 = 0x643C90.
    return status | d1 << 8 | d2 << 16;
}

// What the probe logged of the events of one type.
std::vector<ProbeEntry> EventsOfType(const ProbeLog& log, int32_t type) {
    // The probe logs each event as an 'E' entry with the event type in field b. Only entries of
    // the requested type are kept, in logged order.
    std::vector<ProbeEntry> out;
    for (const ProbeEntry& e : log.Entries('E')) {
        if (e.b == type) out.push_back(e);
    }
    return out;
}

TEST(ExtModuleRegistry, TypesComeWithTheirPinsAsPlugs) {
    RegisterFixtures();
    const auto* gain =
        dynamic_cast<const Module_Info_Plugin*>(Registry().FindModule("FixtureGain"));
    ASSERT_NE(gain, nullptr);
    ASSERT_EQ(gain->plugs().size(), 3u);
    EXPECT_EQ(gain->plugs()[0].name, "Signal In");
    EXPECT_EQ(gain->plugs()[0].data_type, PT_AUDIO);
    // A pin flagged audio without 0x200 gets the default audio flags. FixtureAsked's pin below,
    // with 0x200, keeps its own.
    EXPECT_EQ(gain->plugs()[0].flags, plug_flag::kAudioDefault);  // an audio pin without 0x200
    EXPECT_EQ(gain->plugs()[1].default_value, "1");
    EXPECT_EQ(gain->plugs()[2].direction, DR_OUT);
    EXPECT_EQ(gain->doc_class(), "CPlugin2");

    const auto* asked =
        dynamic_cast<const Module_Info_Plugin*>(Registry().FindModule("FixtureAsked"));
    ASSERT_NE(asked, nullptr) << "the identifier comes from MOD_GET_PROPERTIES";
    EXPECT_EQ(asked->name(), "Fixture Asked");
    EXPECT_EQ(asked->about(), "asked for");
    // FixtureAsked reports version 0 in its properties, so the host asks again with
    // MOD_GET_VERSION and gets 2081.
    EXPECT_EQ(asked->version(), 2081) << "a version of 0 is asked for with MOD_GET_VERSION";
    ASSERT_EQ(asked->plugs().size(), 1u);
    EXPECT_EQ(asked->plugs()[0].flags, plug_flag::kNoAudioDefault) << "0x200 keeps the flags";

    const auto* legacy =
        dynamic_cast<const Module_Info_Plugin*>(Registry().FindModule("FixtureLegacyGain"));
    ASSERT_NE(legacy, nullptr) << "a first-generation library is named by MOD_GET_ID";
    EXPECT_EQ(legacy->name(), "Legacy Gain");
    EXPECT_EQ(legacy->about(), "FixtureLegacyGain") << "the identifier doubles as about text";
    EXPECT_EQ(legacy->version(), 1000);
    EXPECT_EQ(legacy->doc_class(), "CPlugin");
    EXPECT_EQ(legacy->plugs().size(), 3u);
}

// Both generations compute their samples in the module; through the host they must come out
// exactly as the same arithmetic in a built-in unit, across a change of the input's state.
TEST(ExtModuleAudio, LibraryGainsMatchTheBuiltInGainSampleForSample) {
    for (const char* type : {"FixtureGain", "FixtureLegacyGain"}) {
        SCOPED_TRACE(type);
        // The ramp feeds both the library gain and the built-in "Test Gain", with equal gain. The
        // ramp stopping at 700 gives a change of the input's state inside the 1500 samples.
        auto e = Start(std::string(R"(
  module ramp "Test Ramp" title "Ramp"
  module lib ")") + type +
                       R"(" title "Lib"
  module ref "Test Gain" title "Ref"
  connect ramp."Signal Out" -> lib."Signal In"
  connect ramp."Signal Out" -> ref."Signal In"
  set ramp."Stop At" = "700"
  set lib."Gain" = "0.7"
  set ref."Gain" = "0.7"
)");
        e->Record(e->Plug("Lib", "Signal Out"));
        e->Record(e->Plug("Ref", "Signal Out"));
        e->Run(1500);
        const auto& lib = e->Recorded(e->Plug("Lib", "Signal Out"));
        const auto& ref = e->Recorded(e->Plug("Ref", "Signal Out"));
        ASSERT_EQ(lib.size(), 1500u);
        // The comparison is exact, sample for sample, with no tolerance.
        EXPECT_EQ(lib, ref);
        EXPECT_NE(lib[600], 0.0f);
        // Sample 800 and sample 1400 both lie after the ramp stops at 700, so they must match.
        EXPECT_EQ(lib[1400], lib[800]) << "constant after the ramp stops";
    }
}

// The second generation's process runs up to each event, the event is handed over, and the
// rest follows; an event due at a slice's end waits for the next slice.
TEST(ExtModuleEvents, SecondGenerationSlicesAtEventTimes) {
    ProbeLog log;
    auto e = Start(R"(
  module probe "FixtureProbe" title "Probe"
)",
                   32);
    // The first 32 samples run before the log is cleared, so the events posted at 42 and 96 fall
    // in the three 32-sample slices of the next Run: 32-64, 64-96 and 96-128.
    e->Run(32);
    log.Reset();
    UPlug* in = e->Plug("Probe", "MIDI In");
    e->PostMidi(42, Midi(0x90, 60, 100), in);
    e->PostMidi(96, Midi(0x80, 60, 0), in);
    e->Run(96);
    const std::vector<ProbeEntry> got = log.Entries();
    std::vector<std::vector<int32_t>> calls;
    for (const ProbeEntry& x : got) {
        if (x.kind == 'P') calls.push_back({'P', x.a, x.b, x.c});
        if (x.kind == 'E') calls.push_back({'E', x.a, x.b, x.c});
    }
    // 'P' entries hold slice time, offset and sample count. The 32-64 slice runs 10 samples to 42,
    // hands over the note-on, then runs the remaining 22 (10 + 22 = 32). The 64-96 slice runs
    // whole. The note-off is handed over at the start of 96-128, before that slice's 32 samples.
    const std::vector<std::vector<int32_t>> expected = {
        {'P', 32, 0, 10},
        {'E', 42, 2, static_cast<int32_t>(Midi(0x90, 60, 100))},
        {'P', 42, 10, 22},
        {'P', 64, 0, 32},  // the note-off at 96 is at this slice's end
        {'E', 96, 2, static_cast<int32_t>(Midi(0x80, 60, 0))},
        {'P', 96, 0, 32},
    };
    EXPECT_EQ(calls, expected);
}

TEST(ExtModuleEvents, FirstGenerationHearsTheEventsFirstThenProcessesTheWholeSlice) {
    RegisterFixtures();
    // The library is loaded here as well so the test can reach its own log functions, legacyReset
    // and legacyLog.
    const platform::SharedLibrary library = platform::SharedLibrary::Load(test::kLegacyGainLibrary);
    struct Entry {
        int32_t kind, a, b, c;
    };
    auto e = Start(R"(
  module ramp "Test Ramp" title "Ramp"
  module lib "FixtureLegacyGain" title "Lib"
  connect ramp."Signal Out" -> lib."Signal In"
  set ramp."Stop At" = "42"
)",
                   32);
    e->Run(32);
    // Clears the library's log after the first slice, so only the 32-64 slice's calls remain, the
    // one containing the ramp's stop at 42.
    library.Function<void (*)()>("legacyReset")();
    e->Run(32);
    int32_t count = 0;
    const Entry* log = library.Function<const Entry* (*)(int32_t*)>("legacyLog")(&count);
    std::vector<std::vector<int32_t>> calls;
    for (int32_t i = 0; i < count; ++i) {
        calls.push_back({log[i].kind, log[i].a, log[i].b, log[i].c});
    }
    // The first generation gets the ramp's static state at 42 before any processing, then
    // processes the whole slice from offset 0 for 32 samples.
    const std::vector<std::vector<int32_t>> expected = {{'E', 42, 0, ST_STATIC}, {'P', 32, 0, 32}};
    EXPECT_EQ(calls, expected);
}

TEST(ExtModuleEvents, StatesMidiAndTheModulesOwnEventsArriveAsSent) {
    ProbeLog log;
    auto e = Start(R"(
  module probe "FixtureProbe" title "Probe"
  module sink "Test MIDI Sink" title "Sink"
  connect probe."MIDI Out" -> sink."MIDI In"
)");
    e->Run(128);
    log.Reset();
    UPlug* level = e->Plug("Probe", "Level");
    ug_base* probe = e->Unit("Probe");
    // A stop state reaches the module as static.
    probe->PostStatChange(150, level->connections.front(), ST_STOP);
    e->PostMidi(200, Midi(0xB0, 1, 64), e->Plug("Probe", "MIDI In"));
    e->Run(128);

    const std::vector<ProbeEntry> states = EventsOfType(log, UET_STAT_CHANGE);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].a, 150);
    EXPECT_EQ(states[0].c, ST_STATIC);
    EXPECT_EQ(states[0].e, 2) << "the pointer value holds the pin index";

    const std::vector<ProbeEntry> midi = EventsOfType(log, UET_MIDI);
    ASSERT_EQ(midi.size(), 1u);
    EXPECT_EQ(midi[0].a, 200);
    EXPECT_EQ(midi[0].d, 0) << "the first MIDI input";
    const auto& received = dynamic_cast<test::MidiSink&>(*e->Unit("Sink")).received;
    ASSERT_EQ(received.size(), 1u);
    // The sink receives the probe's MIDI out at 200, the same time as the incoming controller
    // message.
    EXPECT_EQ(received[0].time, 200u) << "HOST_MIDI_OUT sends at the time it names";
    EXPECT_EQ(received[0].message, Midi(0xB0, 1, 64));

    // Type 1000 is the event the probe scheduled for itself. It arrives at 205 with values 7, 8
    // and 9.
    const std::vector<ProbeEntry> own = EventsOfType(log, 1000);
    ASSERT_EQ(own.size(), 1u) << "the event the module scheduled came back";
    EXPECT_EQ(own[0].a, 205);
    EXPECT_EQ(own[0].c, 7);
    EXPECT_EQ(own[0].d, 8);
    EXPECT_EQ(own[0].e, 9);
}

TEST(ExtModuleValues, InputsReachTheModulesVariablesAndOutputsLeaveThroughTheHost) {
    ProbeLog log;
    auto e = Start(R"(
  module probe "FixtureProbe" title "Probe"
  set probe."Flag" = "1"
  set probe."Choice" = "2"
  set probe."Amount" = "0.25"
  set probe."Level" = "3"
  set probe."Text In" = "first"
)");
    e->Run(128);
    ASSERT_FALSE(log.Entries('V').empty());
    const ProbeEntry v = log.Entries('V').back();
    EXPECT_EQ(v.a, 1);
    EXPECT_EQ(v.b, 2);
    // Flag 1 and Choice 2 arrive as set. Amount 0.25 is logged as 250.
    EXPECT_EQ(v.c, 250);
    // Level 3 comes back on Level Out as 6.0.
    EXPECT_EQ(e->Plug("Probe", "Level Out")->FloatValue(), 6.0f) << "read from the variable";
    EXPECT_EQ(e->Plug("Probe", "Text Out")->TextValue(), "first");

    // A new text: the module's char* moves to a fresh terminated copy.
    UPlug* text_in = e->Plug("Probe", "Text In");
    // The set value reaches Text In through its first connection. Changing that upstream plug and
    // transmitting a static state delivers a new text at sample 200.
    UPlug* source = text_in->connections.front()->from;
    e->AtTime(200, [source](OfflineEngine& engine) {
        source->TextValue() = "second";
        source->TransmitState(engine.now(), ST_STATIC);
    });
    e->Run(128);
    const std::vector<ProbeEntry> texts = log.Entries('T');
    ASSERT_EQ(texts.size(), 2u);
    // Field e holds the char pointer the module saw. The second text must be at a different
    // address and read "second" there.
    EXPECT_NE(texts[0].e, texts[1].e) << "a new copy for a new text";
    EXPECT_STREQ(reinterpret_cast<const char*>(texts[1].e), "second");
    EXPECT_EQ(e->Plug("Probe", "Text Out")->TextValue(), "second");

    // Stopping the engine closes the modules, which logs the 'C' entries checked next.
    e->app().StopEngine();
    const std::vector<ProbeEntry> closes = log.Entries('C');
    ASSERT_FALSE(closes.empty());
    EXPECT_EQ(closes.back().e, 0) << "the text variable is cleared before MOD_CLOSE";
}

TEST(ExtModuleLifecycle, OpensWithRateAndBlockAndSleepsUntilAnEventWakesIt) {
    RegisterFixtures();
    ProbeLog log(/*allow_sleep=*/true);
    auto e = Start(R"(
  module probe "FixtureProbe" title "Probe"
)");
    std::vector<ProbeEntry> opening;
    for (const ProbeEntry& x : log.Entries()) {
        if (x.kind == 'S' || x.kind == 'B' || x.kind == 'O') opening.push_back(x);
    }
    // Opening calls come in this order: sample rate 44100, then block size 128 (the 512 host
    // block's sub-block), then open with 1.
    ASSERT_EQ(opening.size(), 3u);
    EXPECT_EQ(opening[0].kind, 'S');
    EXPECT_EQ(opening[0].a, 44100);
    EXPECT_EQ(opening[1].kind, 'B');
    EXPECT_EQ(opening[1].a, 128);
    EXPECT_EQ(opening[2].kind, 'O');
    EXPECT_EQ(opening[2].a, 1);

    // 1024 samples are eight blocks of 128, yet at most two process calls are logged once the
    // probe has asked to sleep.
    e->Run(1024);
    const size_t processed = log.Entries('P').size();
    EXPECT_LE(processed, 2u) << "asleep after asking to";
    // The event wakes the unit now; it runs up to the event and then sleeps again.
    e->PostMidi(e->now() + 10, Midi(0x90, 64, 1), e->Plug("Probe", "MIDI In"));
    e->Run(1024);
    const std::vector<ProbeEntry> resumed = log.Entries('R');
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(EventsOfType(log, UET_MIDI).size(), 1u);
    EXPECT_LE(log.Entries('P').size(), processed + 2) << "asleep again after the event";
}

TEST(ExtModuleLifecycle, VoicesGetInstancesOfTheirOwnAndCloseThem) {
    ProbeLog log;
    const int32_t before = log.Instances();
    {
        auto e = Start(R"(
  container poly "Container" title "Poly" {
    module keys "Midi to CV" title "Keys"
    module lib "FixtureGain" title "Lib"
    connect keys."Pitch" -> lib."Signal In"
  }
  set poly."Polyphony" = "4"
)");
        // Polyphony 4 gives each voice its own instance of the library gain, so four more
        // instances are open.
        EXPECT_EQ(log.Instances(), before + 4);
        e->Run(256);
    }
    // Leaving the block destroys the engine. The count returning to its start value means all four
    // voices' instances closed.
    EXPECT_EQ(log.Instances(), before) << "every instance got MOD_CLOSE";
}

TEST(ExtModuleLifecycle, GuiDataReachesTheModule) {
    ProbeLog log;
    auto e = Start(R"(
  module probe "FixtureProbe" title "Probe"
)");
    e->Run(128);
    const int32_t handle = e->Module("Probe")->handle();
    e->AtTime(200, [handle](OfflineEngine& engine) {
        const uint8_t bytes[] = {7, 8, 9};
        {
            // The message is addressed by the module's handle and tagged as module data. Send
            // follows the end of the stream's scope, so the message the stream wrote is finished
            // when the queue goes.
            my_msg_que_output_stream out(engine.engine().gui_queue(), handle, MD_MODULE_DATA_TAG);
            out.write(bytes, 3);
        }
        engine.engine().gui_queue().Send();
    });
    e->Run(256);
    const std::vector<ProbeEntry> data = log.Entries('G');
    ASSERT_EQ(data.size(), 1u);
    // 'G' logs the byte count followed by the first and last bytes: 3 bytes, 7 and 9.
    EXPECT_EQ(data[0].a, 3);
    EXPECT_EQ(data[0].b, 7);
    EXPECT_EQ(data[0].c, 9);
}

}  // namespace
}  // namespace md
