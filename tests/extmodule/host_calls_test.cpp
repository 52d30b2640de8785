// The DSP part's calls to the host, made through the callback a library gets, with the
// instance record of a running unit: what each answers, and that a call the host can't serve
// answers 0 without harm.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/container.h"
#include "engine/engine_test_types.h"
#include "engine/md_audio_master.h"
#include "extmodule/fixture_libraries.h"
#include "extmodule/ug_plugin.h"
#include "support/offline_engine.h"
#include "support/test_patches.h"
#include "support/vst_test_host.h"

namespace md {
namespace {

using test::OfflineEngine;

class HostCalls : public ::testing::Test {
protected:
    void SetUp() override {
        test::RegisterEngineTestTypes();
        test::RegisterLibrary(test::kTwoTypesLibrary);
        engine = std::make_unique<OfflineEngine>(512);
        ASSERT_TRUE(engine->LoadText(R"(root "Container" title "Root" {
  module ramp "Test Ramp" title "Ramp"
  module gain "FixtureGain" title "Gain"
  module probe "FixtureProbe" title "Probe"
  module sink "Test MIDI Sink" title "Sink"
  connect ramp."Signal Out" -> gain."Signal In"
  connect probe."MIDI Out" -> sink."MIDI In"
  set probe."Text In" = "samples/kick"
}
)")) << engine->error();
        ASSERT_TRUE(engine->Start()) << engine->error();
        engine->Run(200);
    }
    ug_plugin& Unit(const char* title) { return dynamic_cast<ug_plugin&>(*engine->Unit(title)); }
    intptr_t Call(const char* title, int32_t opcode, intptr_t index = 0, intptr_t value = 0,
                  void* ptr = nullptr, float opt = 0.0f) {
        return ModuleHostCallback(Unit(title).instance_record(), opcode, index, value, ptr, opt);
    }

    std::unique_ptr<OfflineEngine> engine;
};

TEST_F(HostCalls, PinsBuffersAndClocks) {
    ug_plugin& probe = Unit("Probe");
    EXPECT_EQ(Call("Probe", HOST_GET_PIN_COUNT), 10);
    EXPECT_EQ(Call("Probe", HOST_GET_AUDIO_INPUT_COUNT), 0);
    EXPECT_EQ(Call("Probe", HOST_GET_AUDIO_OUTPUT_COUNT), 1);
    EXPECT_EQ(Call("Gain", HOST_GET_AUDIO_INPUT_COUNT), 1);
    EXPECT_EQ(Call("Probe", HOST_GET_PIN_BUFFER, 9),
              reinterpret_cast<intptr_t>(probe.plug(9)->Block()->data()));
    EXPECT_EQ(Call("Gain", HOST_GET_PIN_BUFFER, 0),
              reinterpret_cast<intptr_t>(engine->Plug("Ramp", "Signal Out")->Block()->data()))
        << "an input's buffer is its source's";
    EXPECT_EQ(Call("Probe", HOST_GET_SAMPLE_CLOCK), static_cast<intptr_t>(probe.position));
    EXPECT_EQ(Call("Probe", HOST_GET_BLOCK_START_CLOCK),
              static_cast<intptr_t>(engine->engine().sub_block_start));
    EXPECT_EQ(Call("Probe", HOST_GET_HANDLE), engine->Module("Probe")->handle());

    struct Case {
        const char* module;
        intptr_t pin;
        intptr_t connected;
    };
    const Case cases[] = {
        {"Gain", 0, 1},    // fed by the ramp
        {"Gain", 1, 0},    // a set value: fed by the container's constant source only
        {"Gain", 2, 0},    // an output without connection
        {"Probe", 6, 1},   // an output with one
        {"Probe", -1, 0},  // no such pin
        {"Probe", 10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.module, HOST_IS_PIN_CONNECTED, c.pin), c.connected)
            << c.module << " pin " << c.pin;
    }
}

TEST_F(HostCalls, CallsThatCantBeServedAnswerZero) {
    for (intptr_t pin : {intptr_t{-1}, intptr_t{2}, intptr_t{99}}) {
        EXPECT_EQ(Call("Probe", HOST_GET_PIN_BUFFER, pin), 0) << pin;  // not an audio pin
    }
    EXPECT_EQ(Call("Probe", HOST_GET_TIME_INFO), 0) << "no host here";
    VstHostCall version{1, 0, 0, nullptr, 0.0f};
    EXPECT_EQ(Call("Probe", HOST_CALL_VST_HOST, 0, 0, &version), 0);
    EXPECT_EQ(Call("Probe", HOST_GET_FIRST_CLONE, 0, 0, nullptr), 0) << "null destination";
    for (int32_t opcode : {11, 24, -1, 1000}) EXPECT_EQ(Call("Probe", opcode), 0) << opcode;

    // Only a unit's own record reaches it.
    ModuleInstance copy = *static_cast<ModuleInstance*>(Unit("Probe").instance_record());
    EXPECT_EQ(ModuleHostCallback(&copy, HOST_GET_PIN_COUNT, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(ModuleHostCallback(nullptr, HOST_GET_PIN_COUNT, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(HostCalls, FileNamesAndSharedTables) {
    char narrow[8];
    Call("Probe", HOST_RESOLVE_PIN_FILENAME, 1, sizeof narrow, narrow);
    EXPECT_STREQ(narrow, "samples") << "the text pin's name, cut to the buffer";
    char16_t wide[16];
    Call("Probe", HOST_RESOLVE_FILENAME_W, reinterpret_cast<intptr_t>("a.wav"), 16, wide);
    EXPECT_EQ(std::u16string(wide), u"a.wav");

    float* table = nullptr;
    EXPECT_EQ(Call("Probe", HOST_GET_SHARED_TABLE, reinterpret_cast<intptr_t>(&table), 64,
                   const_cast<char*>("host test table"), 44100.0f),
              1);
    ASSERT_NE(table, nullptr);
    table[63] = 1.0f;
    float* again = nullptr;
    EXPECT_EQ(Call("Gain", HOST_GET_SHARED_TABLE, reinterpret_cast<intptr_t>(&again), 64,
                   const_cast<char*>("host test table"), 44100.0f),
              1);
    EXPECT_EQ(again, table) << "found by name and rate";
    float* resized = table;
    EXPECT_EQ(Call("Gain", HOST_GET_SHARED_TABLE, reinterpret_cast<intptr_t>(&resized), 32,
                   const_cast<char*>("host test table"), 44100.0f),
              0)
        << "a table others may read is never resized";
    EXPECT_EQ(resized, nullptr);
}

TEST(HostCallsInVoices, TheCloneChainLeadsThroughEveryVoice) {
    test::RegisterEngineTestTypes();
    test::RegisterLibrary(test::kTwoTypesLibrary);
    OfflineEngine e(512);
    ASSERT_TRUE(e.LoadText(R"(root "Container" title "Root" {
  container poly "Container" title "Poly" {
    module keys "Midi to CV" title "Keys"
    module lib "FixtureGain" title "Lib"
    connect keys."Pitch" -> lib."Signal In"
  }
  set poly."Polyphony" = "3"
}
)")) << e.error();
    ASSERT_TRUE(e.Start()) << e.error();
    auto& first = dynamic_cast<ug_plugin&>(*e.Unit("Lib"));
    void* record = nullptr;
    ASSERT_EQ(
        ModuleHostCallback(first.instance_record(), HOST_GET_FIRST_CLONE, 0, 0, &record, 0.0f), 1);
    EXPECT_EQ(record, first.instance_record());
    int voices = 0;
    for (void* at = first.instance_record(); at != nullptr; ++voices) {
        void* next = nullptr;
        ModuleHostCallback(at, HOST_GET_NEXT_CLONE, 0, 0, &next, 0.0f);
        if (next != nullptr) {
            void* head = nullptr;
            ModuleHostCallback(next, HOST_GET_FIRST_CLONE, 0, 0, &head, 0.0f);
            EXPECT_EQ(head, first.instance_record()) << "every copy knows the first";
        }
        at = next;
    }
    EXPECT_EQ(voices, 3);
}

// Inside the plug-in the host's time and callback are there for the module.
TEST(HostCallsInThePlugin, TimeAndTheVstHostReachTheModule) {
    test::RegisterLibrary(test::kTwoTypesLibrary);
    test::TestHost host;
    host.time.samplePos = 1000.0;
    test::EffectUnderTest e(test::StereoThroughPatch(
        {}, "Through", "    module probe \"FixtureProbe\" title \"Probe\"\n"));
    ASSERT_TRUE(e.ok());
    e.Start(44100.0f, 512);
    const CContainer* root = e.effect().application().document()->root();
    const auto* patch = dynamic_cast<const CContainer*>(root->children().front().get());
    ASSERT_NE(patch, nullptr);
    ug_plugin* probe = nullptr;
    for (const auto& child : patch->children()) {
        if (auto* m = dynamic_cast<const CUG*>(child.get()); m && m->title() == "Probe") {
            probe = dynamic_cast<ug_plugin*>(m->dsp_object());
        }
    }
    ASSERT_NE(probe, nullptr);
    const intptr_t time = ModuleHostCallback(probe->instance_record(), HOST_GET_TIME_INFO, 0,
                                             vst::kVstTempoValid, nullptr, 0.0f);
    ASSERT_NE(time, 0);
    EXPECT_EQ(host.last_time_filter.load() & (vst::kVstPpqPosValid | vst::kVstBarsValid),
              vst::kVstPpqPosValid | vst::kVstBarsValid)
        << "the musical position and bars are always asked for";
    VstHostCall version{vst::audioMasterVersion, 0, 0, nullptr, 0.0f};
    EXPECT_EQ(
        ModuleHostCallback(probe->instance_record(), HOST_CALL_VST_HOST, 0, 0, &version, 0.0f),
        host.version);
}

}  // namespace
}  // namespace md
