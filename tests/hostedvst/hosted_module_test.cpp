// The "VST Plugin" module hosting the probe fixture: the host callback's answers, refused
// libraries, parameter objects and programs, audio through both process paths, MIDI into and
// out of the library, MIDI automation of its parameters, the archive record and bank files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_test_types.h"
#include "engine/test_units.h"
#include "hostedvst/fx_file.h"
#include "hostedvst/ug_vst_plugin.h"
#include "hostedvst/vst_plugin_doc.h"
#include "platform/denormals.h"
#include "platform/files.h"
#include "probe_access.h"
#include "support/message_capture.h"
#include "support/vst_test_host.h"

namespace md {
namespace {

using test::FirstDifference;
using test::HostModule;
using test::HostPatch;
using test::LoadHostPatch;
using test::Probe;
using test::Reloaded;
using test::ScopedEnvironment;

constexpr const char* kProbe = "hosted_probe_fixture.dll";

// Packs a short MIDI message into one word, with the status in the low byte, d1 in bits 8 to 15
// and d2 in bits 16 to 23. For example, Msg(0x90, 60, 100) is 0x90 | 0x3C00 | 0x640000 = 0x643C90.
uint32_t Msg(uint32_t status, uint32_t d1 = 0, uint32_t d2 = 0) {
    return status | d1 << 8 | d2 << 16;
}

// Every test of this fixture runs with VST_PATH set to the probe's folder, so patches can name the
// library by file name alone.
class HostedProbe : public ::testing::Test {
protected:
    ScopedEnvironment env_{{{"VST_PATH", test::ProbeFolder()}}};
};

// Loads the probe through a patch, then has the probe call the host callback with each opcode and
// compares the answer against a fixed table.
TEST_F(HostedProbe, HostCallbackAnswers) {
    auto e = LoadHostPatch(HostPatch(kProbe));
    ASSERT_TRUE(HostModule(*e)->has_library());
    Probe probe;
    char text[128] = {};
    struct Case {
        int32_t opcode;
        intptr_t answer;
    };
    const Case cases[] = {
        {vst::audioMasterVersion, 2200},
        {vst::audioMasterGetBlockSize, 96},  // whatever block size was set
        {vst::audioMasterGetSampleRate, 44100},
        {vst::audioMasterWantMidi, 1},
        {vst::audioMasterGetParameterQuantization, 1},
        {vst::audioMasterGetVendorVersion, 1},
        {vst::audioMasterGetLanguage, 1},
        {vst::audioMasterCurrentId, 0},
        {vst::audioMasterGetTime, 0},  // no outer host here
        {vst::audioMasterSizeWindow, 0},
        {vst::audioMasterGetCurrentProcessLevel, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(probe.Ask(c.opcode), c.answer) << "opcode " << c.opcode;
    }
    // The query string is copied into the writable buffer because the same buffer is reused
    // afterwards to receive the product and vendor strings.
    for (const char* query : {"sendVstEvents", "receiveVstMidiEvent", "sizeWindow"}) {
        std::snprintf(text, sizeof text, "%s", query);
        EXPECT_EQ(probe.Ask(vst::audioMasterCanDo, 0, 0, text), 0) << query;
    }
    EXPECT_EQ(probe.Ask(vst::audioMasterGetProductString, 0, 0, text), 0);
    EXPECT_STREQ(text, "Modara");
    EXPECT_EQ(probe.Ask(vst::audioMasterGetVendorString, 0, 0, text), 0);
    EXPECT_STREQ(text, kHostVendor);
    // The directory answer comes back as a pointer packed into the integer result, and it must
    // name the module's full library path.
    const auto* directory = reinterpret_cast<const char*>(probe.Ask(vst::audioMasterGetDirectory));
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(std::string(directory), HostModule(*e)->library_full_path());
    EXPECT_EQ(probe.Ask(vst::audioMasterSetTime), 1);
}

// Inside the plug-in, the library's time queries reach the outer host.
TEST_F(HostedProbe, TheOuterHostsTimeIsPassedThrough) {
    // The test host plays the outer host, and the probe's time request inside the effect must
    // reach it and return its tempo.
    test::TestHost host;
    host.time.tempo = 133.0;
    host.time.sampleRate = 44100.0;
    host.time.flags = vst::kVstTempoValid | vst::kVstTransportPlaying;
    test::EffectUnderTest effect(
        "root \"Container\" title \"Root\" {\n"
        "  container synth \"Container\" title \"Synth\" {\n"
        "    module vst \"VST Plugin\" title \"Host\" library \"" +
        std::string(kProbe) +
        "\"\n"
        "  }\n"
        "}\n");
    ASSERT_TRUE(effect.ok());
    effect.Start();
    Probe probe;
    // The third argument is the filter; the host records it in last_time_filter, and the check
    // below shows the filter was passed on unchanged.
    const auto* time = reinterpret_cast<const vst::VstTimeInfo*>(
        probe.Ask(vst::audioMasterGetTime, 0, vst::kVstTempoValid));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->tempo, 133.0);
    EXPECT_NE(host.last_time_filter.load() & vst::kVstTempoValid, 0);
    // Once the outer host stops giving time, the hosted library gets a null answer instead of
    // stale data.
    host.gives_time = false;
    EXPECT_EQ(probe.Ask(vst::audioMasterGetTime, 0, vst::kVstTempoValid), 0);
}

// MD_PROBE_ENTRY=ask makes the probe call the host while its entry point is still running, before
// any effect pointer exists. The answer 2200 matches the audioMasterVersion row of the callback
// table.
TEST_F(HostedProbe, ACallFromInsideTheEntryPointReachesTheLoadingWrapper) {
    ScopedEnvironment ask{{{"MD_PROBE_ENTRY", "ask"}}};
    auto e = LoadHostPatch(HostPatch(kProbe), false);
    ASSERT_TRUE(HostModule(*e)->has_library());
    EXPECT_EQ(Probe().AnswerInEntry(), 2200);
}

// Starting the engine opens and resumes the library at 44100 Hz with the unit's block size.
// Stopping the engine must suspend it again, so resumed drops to 0.
TEST_F(HostedProbe, TheLibraryIsOpenedAndResumedWithTheEnginesRateAndBlock) {
    auto e = LoadHostPatch(HostPatch(kProbe));
    const Probe::State s = Probe().GetState();
    EXPECT_EQ(s.rate, 44100.0f);
    EXPECT_EQ(s.block, e->Unit("Host")->block());
    EXPECT_EQ(s.resumed, 1);
    auto* unit = dynamic_cast<ug_vst_plugin*>(e->Unit("Host"));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->input_count(), 2);
    EXPECT_EQ(unit->output_count(), 2);
    e->app().StopEngine();
    EXPECT_EQ(Probe().GetState().resumed, 0);
}

// MD_PROBE_FLUSH makes the probe switch on denormal flushing. The host's mode is checked before
// loading, after loading, and after a parameter change plus a run, which give the library further
// calls in which to change it.
TEST_F(HostedProbe, ALibrarySettingTheFloatingPointModeDoesNotChangeTheHosts) {
    ScopedEnvironment flush{{{"MD_PROBE_FLUSH", "1"}}};
    ASSERT_FALSE(platform::DenormalsFlushed::Active());
    auto e = LoadHostPatch(HostPatch(kProbe));
    EXPECT_FALSE(platform::DenormalsFlushed::Active());
    HostModule(*e)->FindVstParameter("P0")->SetNormalised(0.5f);
    e->Run(256);
    EXPECT_FALSE(platform::DenormalsFlushed::Active());
}

// LoadHostPatch's second argument false leaves the engine stopped, as the explicit Start calls in
// later tests show. Plugs are counted by exact name, so "Signal in" and "Signal Out" are matched
// with their differing case.
TEST_F(HostedProbe, PlugsFollowTheLibrarysInputsAndOutputs) {
    auto e = LoadHostPatch(HostPatch(kProbe), false);
    const Ctl_VST_Plugin* m = HostModule(*e);
    int ins = 0;
    int outs = 0;
    for (const auto& p : m->plugs()) {
        const std::string name = p->Descriptor().name;
        ins += name == "Signal in";
        outs += name == "Signal Out";
    }
    EXPECT_EQ(ins, 2);
    EXPECT_EQ(outs, 2);
    // The probe says it can send MIDI: its "MIDI Out" shows.
    EXPECT_FALSE(m->FindPlug("MIDI Out")->hidden());
    // The three parameter plugs stay the last three.
    const auto& plugs = m->plugs();
    // Only the first and last of the three trailing parameter plugs are checked by name; the
    // middle one is checked only by position.
    ASSERT_GE(plugs.size(), 3u);
    EXPECT_EQ(plugs[plugs.size() - 3]->Descriptor().name, "ProcessReplacing Fix");
    EXPECT_EQ(plugs.back()->Descriptor().name, "MIDI Automation");
}

// MD_PROBE_PARAMS=41 gives the probe 41 parameters, and the module adds "Program Name" and
// "Program" after them, making 43 slots. Slots for empty-named parameters are null from index 33
// on.
TEST_F(HostedProbe, ParameterObjectsFollowTheLibrarysNames) {
    ScopedEnvironment params{{{"MD_PROBE_PARAMS", "41"}}};
    auto e = LoadHostPatch(HostPatch(kProbe), false);
    const auto& p = HostModule(*e)->vst_parameters();
    ASSERT_EQ(p.size(), 43u);
    ASSERT_NE(p[0], nullptr);
    EXPECT_EQ(p[0]->GetName(), "P0");
    EXPECT_NE(p[10], nullptr);  // empty name, but among the first 33
    EXPECT_EQ(p[10]->GetName(), "");
    EXPECT_EQ(p[40], nullptr);  // empty name beyond 32
    EXPECT_EQ(p[41]->GetName(), "Program Name");
    EXPECT_EQ(p[42]->GetName(), "Program");
}

TEST_F(HostedProbe, ProgramNameChoicesListTheCachedNames) {
    struct Case {
        const char* empty_first;
        const char* list;
    };
    // The meta text lists the cached program names, with "=0" after the first. When the first name
    // is empty the list starts with a bare comma and no "=0". A list maximum of 2 is the last
    // index of the three programs.
    const Case cases[] = {{"0", "Alpha=0,Beta,Gamma"}, {"1", ",Beta,Gamma"}};
    for (const Case& c : cases) {
        ScopedEnvironment first{{{"MD_PROBE_EMPTY_FIRST", c.empty_first}}};
        auto e = LoadHostPatch(HostPatch(kProbe), false);
        parameter_vst* names = HostModule(*e)->FindVstParameter("Program Name");
        ASSERT_NE(names, nullptr);
        EXPECT_EQ(names->GetMetaText(), c.list);
        EXPECT_EQ(names->GetListMaximum(), 2);
    }
}

// MD_PROBE_VERSION=1 makes the probe report an old version. The names must then be collected by
// stepping through the programs, and the current program must be back at 0 afterwards.
TEST_F(HostedProbe, ProgramNamesAreReadOneByOneFromOldLibraries) {
    ScopedEnvironment old{{{"MD_PROBE_VERSION", "1"}}};
    auto e = LoadHostPatch(HostPatch(kProbe), false);
    Ctl_VST_Plugin* m = HostModule(*e);
    EXPECT_EQ(m->wrapper().program_names(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(m->wrapper().Dispatch(vst::effGetProgram), 0);        // the current one again
    // Without an effect name from the library, the module's library name is the file name without
    // its extension.
    EXPECT_EQ(m->wrapper().LibraryName(), "hosted_probe_fixture");  // no effect name asked
}

// Values set through the parameter objects must reach the probe unchanged. The text forms come
// back from both sides: GetValueText gives six decimals, while the display text and "dB" units
// come from the library.
TEST_F(HostedProbe, ParameterValuesReachTheLibraryAndComeBack) {
    auto e = LoadHostPatch(HostPatch(kProbe), false);
    Ctl_VST_Plugin* m = HostModule(*e);
    parameter_vst* p0 = m->FindVstParameter("P0");
    parameter_vst* p1 = m->FindVstParameter("P1");
    ASSERT_NE(p0, nullptr);
    ASSERT_NE(p1, nullptr);
    Probe probe;
    p0->SetNormalised(0.75f);
    EXPECT_EQ(probe.Value(0), 0.75f);
    EXPECT_EQ(p0->GetNormalised(), 0.75f);
    EXPECT_EQ(p0->GetValueText(), "0.750000");
    EXPECT_EQ(p0->GetDisplayText(), "0.75");
    EXPECT_EQ(p0->GetUnits(), "dB");
    p1->SetValueText("0.125");
    EXPECT_EQ(probe.Value(1), 0.125f);
    EXPECT_TRUE(p0->IsAutomatable());
    EXPECT_FALSE(p1->IsAutomatable());

    parameter_vst* program = m->FindVstParameter("Program");
    parameter_vst* name = m->FindVstParameter("Program Name");
    // Switching to program 2 changes what "Program Name" shows. Renaming then replaces only the
    // current program's entry in the cached list.
    program->SetValueText("2");
    EXPECT_EQ(program->GetValueText(), "2");
    EXPECT_EQ(name->GetValueText(), "Gamma");
    name->SetValueText("Renamed");
    EXPECT_EQ(name->GetMetaText(), "Alpha=0,Beta,Renamed");
    EXPECT_EQ(name->GetValueText(), "Renamed");
}

// The probe's output is its input (gain 2 x 0.5) on both outputs.
TEST_F(HostedProbe, AudioPassesThroughEveryProcessPath) {
    // Each case adds settings lines to the patch. call_frames is checked only when non-zero, and
    // the Data Alignment Fix cases expect the library to be called with 32 frames.
    struct Case {
        const char* what;
        const char* settings;
        int call_frames;  // of the last library call; 0: any
    };
    const Case cases[] = {
        {"replacing", "", 0},
        {"accumulating", "  set vst.\"ProcessReplacing Fix\" = \"1\"\n", 0},
        {"aligned replacing", "  set vst.\"Data Alignment Fix\" = \"1\"\n", 32},
        {"aligned accumulating",
         "  set vst.\"Data Alignment Fix\" = \"1\"\n  set vst.\"ProcessReplacing Fix\" = \"1\"\n",
         32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = LoadHostPatch(HostPatch(kProbe, c.settings));
        UPlug* in = e->Plug("Src", "Signal Out");
        ug_base* unit = e->Unit("Host");
        std::vector<UPlug*> outs;
        // Collects the running unit's audio outputs, which must be exactly the two the probe
        // reports.
        for (auto& p : unit->plugs) {
            if (p->IsAudio() && p->IsOutput()) outs.push_back(p.get());
        }
        ASSERT_EQ(outs.size(), 2u);
        e->Record(in);
        for (UPlug* o : outs) e->Record(o);
        e->Run(2048);
        const auto& x = e->Recorded(in);
        for (UPlug* o : outs) {
            const auto& y = e->Recorded(o);
            ASSERT_EQ(y.size(), x.size());
            // The comparison is exact, sample by sample, so any offset or gain error in either the
            // replacing or the accumulating path fails here.
            for (size_t i = 0; i < x.size(); ++i) {
                ASSERT_EQ(y[i], x[i]) << "sample " << i;
            }
        }
        if (c.call_frames != 0) {
            EXPECT_EQ(Probe().GetState().call_frames, c.call_frames);
        }
    }
}

// In a polyphonic container the voices meet before the module: the library is called once
// per slice, not once per voice.
TEST_F(HostedProbe, OneUnitServesTheLibraryBehindAVoice) {
    // Four voices feed one "VST Plugin" unit. If each voice called the library, the total frames
    // would be 4 x 1024 = 4096; calls times frames per call must equal 1024 instead. Stopping the
    // engine must still suspend it.
    auto e = LoadHostPatch(
        "root \"Container\" title \"Root\" {\n"
        "  container voice \"Container\" title \"Voice\" {\n"
        "    module keys \"Midi to CV\" title \"Keys\"\n"
        "    module vst \"VST Plugin\" title \"Host\" library \"" +
        std::string(kProbe) +
        "\"\n"
        "    connect keys.\"Gate\" -> vst.#3\n"
        "  }\n"
        "  set voice.\"Polyphony\" = \"4\"\n"
        "}\n");
    e->Run(1024);
    const Probe::State s = Probe().GetState();
    EXPECT_EQ(s.calls * s.call_frames, 1024);
    e->app().StopEngine();
    EXPECT_EQ(Probe().GetState().resumed, 0);
}

TEST_F(HostedProbe, AddingLibrariesAreFoundByTheReplacingTest) {
    // MD_PROBE_ADDS=1 makes the probe's replacing call add to its outputs. ReplacingAddsToOutputs
    // must detect exactly that case.
    for (const char* adds : {"0", "1"}) {
        ScopedEnvironment env{{{"MD_PROBE_ADDS", adds}}};
        auto e = LoadHostPatch(HostPatch(kProbe), false);
        EXPECT_EQ(HostModule(*e)->ReplacingAddsToOutputs(), adds[0] == '1') << adds;
    }
}

// ---- MIDI ----------------------------------------------------------------------------------

struct MidiCase {
    const char* what;
    const char* settings;
    uint32_t time;
    uint32_t message;
    bool arrives;
    // The frame the library sees, which is offset by 32 under the alignment fix.
    int64_t frame;  // where the library is told the event lies
    uint8_t bytes[3];
};

TEST_F(HostedProbe, MidiReachesTheLibraryAtItsSampleAndInItsForm) {
    const char* channel_5 = "  set vst.\"Channel\" = \"4\"\n";
    const char* aligned = "  set vst.\"Data Alignment Fix\" = \"1\"\n";
    // Channel "4" is the fifth channel, and with it set a note on 0x92 reaches the library
    // rewritten to 0x90. Messages with a single data byte arrive with 0xFF as the third byte, so
    // the 0x40 sent with the program change is dropped. Clock and system exclusive starts are
    // filtered out, and the alignment fix moves the event from 100 to 132.
    const MidiCase cases[] = {
        {"note, channel All", "", 100, Msg(0x92, 60, 100), true, 100, {0x92, 60, 100}},
        {"note, Channel 5: first channel",
         channel_5,
         100,
         Msg(0x92, 60, 100),
         true,
         100,
         {0x90, 60, 100}},
        {"program change", "", 300, Msg(0xC3, 5, 0x40), true, 300, {0xC3, 5, 0xFF}},
        {"channel pressure", "", 300, Msg(0xD0, 9), true, 300, {0xD0, 9, 0xFF}},
        {"control change", "", 7, Msg(0xB1, 7, 99), true, 7, {0xB1, 7, 99}},
        {"a clock never arrives", "", 50, 0xF8, false, 0, {}},
        {"system exclusive start never arrives", "", 50, Msg(0xF0, 1, 2), false, 0, {}},
        {"32 samples later with the alignment fix",
         aligned,
         100,
         Msg(0x90, 61, 1),
         true,
         132,
         {0x90, 61, 1}},
        {"in a later block", "", 1000, Msg(0x80, 60, 0), true, 1000, {0x80, 60, 0}},
    };
    for (const MidiCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = LoadHostPatch(HostPatch(kProbe, c.settings));
        e->PostMidi(c.time, c.message, e->Plug("Host", "MIDI In"));
        e->Run(2048);
        const auto got = Probe().Events();
        if (!c.arrives) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].frame, c.frame);
        EXPECT_EQ(got[0].bytes[0], c.bytes[0]);
        EXPECT_EQ(got[0].bytes[1], c.bytes[1]);
        EXPECT_EQ(got[0].bytes[2], c.bytes[2]);
        // The fourth byte of every forwarded event is zero.
        EXPECT_EQ(got[0].bytes[3], 0);
    }
}

// The probe sends back each event it receives. Both notes must leave "MIDI Out" at their original
// times and with unchanged messages.
TEST_F(HostedProbe, MidiFromTheLibraryLeavesThroughMidiOut) {
    auto e = LoadHostPatch(HostPatch(kProbe,
                                     "  module sink \"Test MIDI Sink\" title \"Sink\"\n"
                                     "  connect vst.\"MIDI Out\" -> sink.\"MIDI In\"\n"));
    UPlug* in = e->Plug("Host", "MIDI In");
    e->PostMidi(40, Msg(0x90, 60, 100), in);
    e->PostMidi(700, Msg(0x80, 60, 0), in);
    e->Run(2048);
    const auto& got = dynamic_cast<test::MidiSink*>(e->Unit("Sink"))->received;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].time, 40u);
    EXPECT_EQ(got[0].message, Msg(0x90, 60, 100));
    EXPECT_EQ(got[1].time, 700u);
    EXPECT_EQ(got[1].message, Msg(0x80, 60, 0));
}

// ---- MIDI automation -----------------------------------------------------------------------

struct AutomationCase {
    const char* what;
    // Each message is posted 10 samples after the previous one, starting at sample 10.
    std::vector<uint32_t> controls;  // sent 10 samples apart
    float value0;                    // parameter 0 afterwards (assigned to CC 7)
    float value1;                    // parameter 1 afterwards (NRPN 300)
};

TEST_F(HostedProbe, ControllersMoveTheParametersAssignedToThem) {
    // kScale is 1/(127 x 128), so coarse 127 with fine 0 gives exactly 1.0. Coarse 64 with fine 5
    // gives (64 x 128 + 5) x kScale, about 0.5042. An untouched parameter keeps the probe's 0.5.
    // CC 39 is the fine part of CC 7. NRPN 300 is selected as CC 99 = 2 and CC 98 = 44 (2 x 128 +
    // 44), and data entry CC 6 = 64 then gives 64 x 128 x kScale. Sending CC 101 and 100
    // afterwards does not undo that NRPN selection.
    constexpr float kScale = 0.00006151575f;
    const AutomationCase cases[] = {
        {"coarse 127, fine 0 is 1.0", {Msg(0xB0, 7, 127), Msg(0xB0, 39, 0)}, 1.0f, 0.5f},
        {"coarse then fine", {Msg(0xB0, 7, 64), Msg(0xB0, 39, 5)}, (64 * 128 + 5) * kScale, 0.5f},
        {"the second channel moves nothing", {Msg(0xB1, 7, 127)}, 0.5f, 0.5f},
        {"data entry without NRPN selected", {Msg(0xB0, 6, 64)}, 0.5f, 0.5f},
        {"data entry after NRPN 300",
         {Msg(0xB0, 99, 2), Msg(0xB0, 98, 44), Msg(0xB0, 6, 64)},
         0.5f,
         64 * 128 * kScale},
        {"data entry after another NRPN",
         {Msg(0xB0, 99, 2), Msg(0xB0, 98, 45), Msg(0xB0, 6, 64)},
         0.5f,
         0.5f},
        {"CC 100 and 101 without an RPN parameter change nothing",
         {Msg(0xB0, 99, 2), Msg(0xB0, 98, 44), Msg(0xB0, 101, 0), Msg(0xB0, 100, 0),
          Msg(0xB0, 6, 64)},
         0.5f,
         64 * 128 * kScale},
    };
    for (const AutomationCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = LoadHostPatch(HostPatch(kProbe, "  set vst.\"MIDI Automation\" = \"1\"\n"), false);
        Ctl_VST_Plugin* m = HostModule(*e);
        // P1 is assigned controller 99 together with NRPN 300, which is how the NRPN cases reach
        // it.
        m->FindVstParameter("P0")->SetMidiController(7);
        m->FindVstParameter("P1")->SetMidiController(99);
        m->FindVstParameter("P1")->SetMidiNrpn(300);
        ASSERT_TRUE(e->Start());
        UPlug* in = e->Plug("Host", "MIDI In");
        uint32_t t = 10;
        for (uint32_t msg : c.controls) {
            e->PostMidi(t, msg, in);
            t += 10;
        }
        e->Run(1024);
        Probe probe;
        EXPECT_FLOAT_EQ(probe.Value(0), c.value0);
        EXPECT_FLOAT_EQ(probe.Value(1), c.value1);
        // Every control change is also passed to the library.
        EXPECT_EQ(probe.Events().size(), c.controls.size());
    }
}

// P0 is assigned CC 7, but without the "MIDI Automation" setting, CC 7 = 127 leaves it at 0.5.
TEST_F(HostedProbe, AutomationIsOffUnlessSwitchedOn) {
    auto e = LoadHostPatch(HostPatch(kProbe), false);
    HostModule(*e)->FindVstParameter("P0")->SetMidiController(7);
    ASSERT_TRUE(e->Start());
    e->PostMidi(10, Msg(0xB0, 7, 127), e->Plug("Host", "MIDI In"));
    e->Run(512);
    EXPECT_EQ(Probe().Value(0), 0.5f);
}

TEST_F(HostedProbe, ANewControllerAssignmentReachesTheRunningUnit) {
    auto e = LoadHostPatch(HostPatch(kProbe, "  set vst.\"MIDI Automation\" = \"1\"\n"));
    Ctl_VST_Plugin* m = HostModule(*e);
    // The assignment is made while the engine is running, at sample 256.
    e->AtTime(256, [m](test::OfflineEngine&) { m->FindVstParameter("P2")->SetMidiController(20); });
    UPlug* in = e->Plug("Host", "MIDI In");
    // Posted as they happen: whether a control change is automation is decided on arrival.
    auto send = [in](uint32_t message) {
        return [in, message](test::OfflineEngine& engine) {
            engine.PostMidi(engine.now(), message, in);
        };
    };
    // The fine controller of CC 20 is CC 52. With the coarse part still 0, the value becomes 0 x
    // 128 + 0 = 0, so P2 reads 0.0 instead of the probe's 0.5.
    e->AtTime(100, send(Msg(0xB0, 20, 127)));  // before the assignment: ignored
    e->AtTime(900, send(Msg(0xB0, 52, 0)));    // fine part first: coarse still 0
    e->Run(2048);
    EXPECT_FLOAT_EQ(Probe().Value(2), 0.0f);
    // The refresh after the change told the parameter's listeners; its flag is clear again.
    EXPECT_FALSE(m->FindVstParameter("P2")->changed.load());
}

// ---- the archive record --------------------------------------------------------------------

std::vector<uint8_t> SavedWith(const std::function<void(Ctl_VST_Plugin&)>& change) {
    auto e = LoadHostPatch(HostPatch(kProbe), false);
    change(*HostModule(*e));
    return e->document().Save();
}

TEST_F(HostedProbe, APatchRestoresTheLibrarysStateInBothForms) {
    // MD_PROBE_CHUNKS chooses whether the probe keeps its state as parameter values or as an
    // opaque chunk, and both forms must restore the same state.
    for (const char* chunks : {"0", "1"}) {
        SCOPED_TRACE(std::string("chunks ") + chunks);
        ScopedEnvironment env{{{"MD_PROBE_CHUNKS", chunks}}};
        const auto bytes = SavedWith([](Ctl_VST_Plugin& m) {
            m.FindVstParameter("P0")->SetNormalised(0.25f);
            m.FindVstParameter("Program")->SetValueText("1");
            m.FindVstParameter("Program Name")->SetValueText("Mine");
            // Because the program was switched to 1 first, this value belongs to program 1, and
            // the reload must come back on program 1 with it.
            m.FindVstParameter("P3")->SetNormalised(0.875f);  // in program 1
            m.FindVstParameter("P3")->SetMidiController(74);
            m.FindVstParameter("P1")->SetMidiController(99);
            m.FindVstParameter("P1")->SetMidiNrpn(300);
        });
        auto e = Reloaded(bytes);
        Ctl_VST_Plugin* m = HostModule(*e);
        ASSERT_TRUE(m->has_library());
        EXPECT_EQ(m->uses_chunks(), chunks[0] == '1');
        EXPECT_EQ(m->FindVstParameter("Program")->GetValueText(), "1");
        EXPECT_EQ(m->FindVstParameter("Program Name")->GetMetaText(), "Alpha=0,Mine,Gamma");
        Probe probe;
        EXPECT_EQ(probe.Value(0), 0.25f);
        EXPECT_EQ(probe.Value(3), 0.875f);
        EXPECT_EQ(m->FindVstParameter("P3")->GetMidiController(), 74);
        EXPECT_EQ(m->FindVstParameter("P1")->GetMidiController(), 99);
        EXPECT_EQ(m->FindVstParameter("P1")->GetMidiNrpn(), 300);
        // -1 is what an unassigned parameter reports.
        EXPECT_EQ(m->FindVstParameter("P0")->GetMidiController(), -1);
        // Saved and loaded again, the patch is the same bytes. (The first load of a patch built
        // from text adds the document's own parts, so it is the reference.)
        const auto once = e->document().Save();
        e.reset();
        // FirstDifference returns -1 when both byte sequences are equal.
        EXPECT_EQ(FirstDifference(Reloaded(once)->document().Save(), once), -1);
    }
}

// The state is saved by an 8-parameter probe and reloaded into a 9-parameter one. Only the program
// names survive: "Kept" replaced "Alpha", while P0 returns to the library's default.
TEST_F(HostedProbe, AStateOfAnotherVersionKeepsOnlyTheProgramNames) {
    std::vector<uint8_t> bytes;
    {
        ScopedEnvironment eight{{{"MD_PROBE_PARAMS", "8"}}};
        bytes = SavedWith([](Ctl_VST_Plugin& m) {
            m.FindVstParameter("P0")->SetNormalised(0.25f);
            m.FindVstParameter("Program Name")->SetValueText("Kept");
        });
    }
    ScopedEnvironment nine{{{"MD_PROBE_PARAMS", "9"}}};
    auto e = Reloaded(bytes);
    Ctl_VST_Plugin* m = HostModule(*e);
    ASSERT_TRUE(m->has_library());
    EXPECT_EQ(m->FindVstParameter("Program Name")->GetMetaText(), "Kept=0,Beta,Gamma");
    EXPECT_EQ(Probe().Value(0), 0.5f);  // the library's own value
}

TEST_F(HostedProbe, AMissingLibraryLeavesTheModuleDisabledAndItsRecordUnchanged) {
    // A copy under a name of its own, so that it can go away.
    const std::string folder = platform::CreateTempFolder("hosted-missing");
    // The ".dll" name in the patch resolves to this ".so" copy. The nested VST_PATH points at the
    // temporary folder for this test only.
    std::filesystem::copy_file(HOSTED_PROBE_FIXTURE, folder + "/probe_copy.so");
    ScopedEnvironment here{{{"VST_PATH", folder}}};
    std::vector<uint8_t> bytes;
    {
        auto e = LoadHostPatch(HostPatch("probe_copy.dll"), false);
        ASSERT_TRUE(HostModule(*e)->has_library());
        HostModule(*e)->FindVstParameter("P0")->SetNormalised(0.25f);
        // The first reload's save is taken as the reference, because loading a patch built from
        // text adds the document's own parts.
        auto loaded = Reloaded(e->document().Save());
        bytes = loaded->document().Save();
    }
    std::filesystem::remove_all(folder);
    test::MessageCapture messages;
    auto e = Reloaded(bytes);
    Ctl_VST_Plugin* m = HostModule(*e);
    EXPECT_FALSE(m->has_library());
    EXPECT_TRUE(m->IsDisabled());
    // A missing library at load time disables the module without any message. Its library name
    // stays, the engine still starts without creating a "Host" unit, and saving reproduces the
    // earlier bytes exactly.
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(m->library_name, "probe_copy.dll");
    EXPECT_TRUE(e->Start()) << e->error();
    e->Run(256);
    EXPECT_EQ(e->Unit("Host"), nullptr);
    EXPECT_EQ(FirstDifference(e->document().Save(), bytes), -1);
}

// ---- refused libraries ---------------------------------------------------------------------

TEST(HostedLibraries, BadLibrariesAreRefusedWithAMessage) {
    // This test has no fixture, so VST_PATH is not set, and the engine test types are registered
    // explicitly before any patch is loaded.
    const std::string folder = platform::CreateTempFolder("hosted-bad");
    const std::string text_file = folder + "/text.so";
    const std::string text = "not a library";
    ASSERT_TRUE(platform::WriteWholeFile(
        text_file, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
    // An ELF header of a 64-bit library for another machine (AArch64).
    std::vector<uint8_t> elf(64, 0);
    // The ELF identification bytes: the magic, then 64-bit class, little-endian data and version
    // 1. Everything after the few fields set below stays zero.
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), elf.begin());
    elf[16] = 3;    // a shared object
    elf[18] = 183;  // EM_AARCH64
    elf[20] = 1;
    const std::string arm_file = folder + "/arm.so";
    ASSERT_TRUE(platform::WriteWholeFile(arm_file, elf));

    struct Case {
        const char* what;
        std::string path;
        const char* fault;  // the fault fixture's mode
        std::string message_start;
    };
    // Each refusal must give one message that starts with the given text and contains the path.
    // MDHOST_FIXTURE_FAULT sets how the fault fixture's entry point misbehaves.
    const Case cases[] = {
        {"missing file", folder + "/missing.so", "", "Can't load VST Plugin("},
        {"not a library", text_file, "", "Can't load VST Plugin("},
        {"another architecture", arm_file, "", "Can't load VST Plugin("},
        {"no entry point", HOSTED_NO_ENTRY_FIXTURE, "",
         "Can't open VST Plugin. (Plugin Entrypoint call failed). ("},
        {"entry gives null", MDHOST_FAULT_FIXTURE, "null",
         "Can't open VST Plugin. (not a vst plugin). ("},
        {"entry gives a bad magic", MDHOST_FAULT_FIXTURE, "magic",
         "Can't open VST Plugin. (not a vst plugin). ("},
    };
    test::RegisterEngineTestTypes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnvironment fault{{{"MDHOST_FIXTURE_FAULT", c.fault}}};
        auto e = LoadHostPatch(
            "root \"Container\" title \"Root\" {\n  module vst \"VST Plugin\" title \"Host\"\n}\n",
            false);
        Ctl_VST_Plugin* m = HostModule(*e);
        // The number of listed wrappers must not change, so a refused library leaves no wrapper
        // behind.
        const size_t listed = Wrappers().size();
        test::MessageCapture messages;
        EXPECT_FALSE(m->LoadLibraryAt(c.path, "x.dll"));
        ASSERT_EQ(messages.texts().size(), 1u);
        const std::string said = messages.texts()[0];
        EXPECT_EQ(said.compare(0, c.message_start.size(), c.message_start), 0) << said;
        EXPECT_NE(said.find(c.path), std::string::npos) << said;
        EXPECT_FALSE(m->has_library());
        EXPECT_TRUE(m->IsDisabled());
        EXPECT_EQ(Wrappers().size(), listed);
        // A disabled module must not stop the engine from starting and running.
        EXPECT_TRUE(e->Start()) << e->error();
        e->Run(256);
    }
    std::filesystem::remove_all(folder);
}

// ---- bank and instrument files -------------------------------------------------------------

class HostedFiles : public HostedProbe {
protected:
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string File(const char* name) const { return folder_ + "/" + name; }
    std::string folder_ = platform::CreateTempFolder("hosted-fx");
};

TEST_F(HostedFiles, BanksAndInstrumentsRoundTripInBothForms) {
    for (const char* chunks : {"0", "1"}) {
        for (bool bank : {false, true}) {
            SCOPED_TRACE(std::string(bank ? "bank" : "instrument") + ", chunks " + chunks);
            ScopedEnvironment env{{{"MD_PROBE_CHUNKS", chunks}}};
            const std::string path = File(bank ? "state.fxb" : "state.fxp");
            {
                auto e = LoadHostPatch(HostPatch(kProbe), false);
                Ctl_VST_Plugin* m = HostModule(*e);
                m->FindVstParameter("Program")->SetValueText("1");
                m->FindVstParameter("P0")->SetNormalised(0.25f);
                m->FindVstParameter("P2")->SetNormalised(0.125f);
                m->FindVstParameter("Program Name")->SetValueText("Saved");
                ASSERT_TRUE(m->SaveFxFile(path, bank));
            }
            // A program file without a chunk is the 56-byte fxp header followed by four 4-byte
            // parameter values, 72 bytes in all.
            if (chunks[0] == '0' && !bank) {
                EXPECT_EQ(platform::ReadWholeFile(path)->size(), 56u + 4 * 4);
            }
            auto e = LoadHostPatch(HostPatch(kProbe), false);
            Ctl_VST_Plugin* m = HostModule(*e);
            // Program 1 is selected before loading, so the program file lands there and "Program
            // Name" shows the saved name.
            m->FindVstParameter("Program")->SetValueText("1");
            ASSERT_TRUE(m->LoadFxFile(path, bank));
            Probe probe;
            EXPECT_EQ(probe.Value(0), 0.25f);
            EXPECT_EQ(probe.Value(2), 0.125f);
            EXPECT_EQ(m->FindVstParameter("Program Name")->GetValueText(), "Saved");
        }
    }
}

TEST_F(HostedFiles, FilesOfAnotherLibraryOrDamagedAreRefused) {
    auto e = LoadHostPatch(HostPatch(kProbe), false);
    Ctl_VST_Plugin* m = HostModule(*e);
    ASSERT_TRUE(m->SaveFxFile(File("good.fxb"), true));
    ASSERT_TRUE(m->SaveFxFile(File("good.fxp"), false));
    auto good = *platform::ReadWholeFile(File("good.fxb"));
    auto other = good;
    // Offset 16 of an fx header is the plug-in id.
    other[16] = 'X';  // another plug-in's id
    ASSERT_TRUE(platform::WriteWholeFile(File("other.fxb"), other));
    auto cut = good;
    cut.resize(cut.size() - 3);
    ASSERT_TRUE(platform::WriteWholeFile(File("cut.fxb"), cut));
    auto mixed = good;
    // The bank header is 156 bytes and each program inside it is 72. This offset therefore is the
    // id field of the second program, at 156 + 72 + 16 = 244.
    mixed[156 + (56 + 4 * 4) + 16] = 'X';  // the second program names another plug-in
    ASSERT_TRUE(platform::WriteWholeFile(File("mixed.fxb"), mixed));
    FxFile chunk;
    chunk.form = FxFile::Form::kBankChunk;
    chunk.fx_id = FourCC("Othr");
    chunk.chunk = {1, 2, 3};
    ASSERT_TRUE(platform::WriteWholeFile(File("chunk.fxb"), WriteFxFile(chunk)));

    m->FindVstParameter("P0")->SetNormalised(0.75f);
    struct Case {
        const char* file;
        bool bank;
        const char* said;
        // For mixed.fxb the first program has already been applied before the second is refused,
        // so P0 is not checked. P0 is reset to 0.75 after every case.
        bool untouched;  // the programs before a refused one are applied
    };
    const Case cases[] = {
        {"other.fxb", true, "This file not compatible\n", true},
        {"cut.fxb", true, "The file is cut short.", true},
        {"missing.fxb", true, "Couldn't open file.\n", true},
        {"good.fxp", true, "This file not compatible\n", true},  // a program where a bank belongs
        {"chunk.fxb", true, "This file not compatible\n", true},
        {"mixed.fxb", true, "This file not compatible\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        test::MessageCapture messages;
        EXPECT_FALSE(m->LoadFxFile(File(c.file), c.bank));
        ASSERT_EQ(messages.texts().size(), 1u);
        // rfind at position 0 returning 0 means the message starts with the expected text.
        EXPECT_EQ(messages.texts()[0].rfind(c.said, 0), 0u) << messages.texts()[0];
        if (c.untouched) {
            EXPECT_EQ(Probe().Value(0), 0.75f);
        }
        m->FindVstParameter("P0")->SetNormalised(0.75f);
    }
}

// Each case saves the probe's own chunk at P0 = 0.125, moves P0 to 0.75, then rewrites the chunk
// as a program file under the case's id. An accepted load must bring P0 back to 0.125 without a
// message. A refused one leaves 0.75 and names the foreign id.
TEST_F(HostedFiles, ChunkFilesOfAnotherLibraryNameItsId) {
    ScopedEnvironment env{{{"MD_PROBE_CHUNKS", "1"}}};
    auto e = LoadHostPatch(HostPatch(kProbe), false);
    Ctl_VST_Plugin* m = HostModule(*e);
    const struct {
        const char* id;
        bool accepted;
    } cases[] = {{"Othr", false}, {"MDpb", true}, {"    ", true}, {"MDra", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        FxFile f;
        f.form = FxFile::Form::kProgramChunk;
        // The four id characters are copied into a null-terminated buffer before FourCC.
        char id[5] = {c.id[0], c.id[1], c.id[2], c.id[3], 0};
        f.fx_id = FourCC(id);
        f.chunk_name = "From file";
        m->FindVstParameter("P0")->SetNormalised(0.125f);
        ASSERT_TRUE(m->SaveFxFile(File("mine.fxp"), false));
        m->FindVstParameter("P0")->SetNormalised(0.75f);
        std::string error;
        const FxFile mine = *ReadFxFile(*platform::ReadWholeFile(File("mine.fxp")), error);
        f.chunk = mine.chunk;
        ASSERT_TRUE(platform::WriteWholeFile(File("c.fxp"), WriteFxFile(f)));
        test::MessageCapture messages;
        EXPECT_EQ(m->LoadFxFile(File("c.fxp"), false), c.accepted);
        EXPECT_EQ(Probe().Value(0), c.accepted ? 0.125f : 0.75f);
        if (c.accepted) {
            EXPECT_TRUE(messages.texts().empty());
        } else {
            ASSERT_EQ(messages.texts().size(), 1u);
            EXPECT_EQ(messages.texts()[0], std::string("This file not compatible - ") + c.id);
        }
    }
}

}  // namespace
}  // namespace md
