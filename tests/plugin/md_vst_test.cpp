// The effect object as a host sees it: identity, channels, capabilities, programs,
// parameters and chunks, driven through the AEffect record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "document/container.h"
#include "document/control.h"
#include "engine/md_audio_master.h"
#include "gui/patch_memory_modules.h"
#include "parameters/patch_chunk.h"
#include "parameters/patch_manager.h"
#include "parameters/patch_parameter.h"
#include "support/archive_bytes.h"
#include "support/message_capture.h"
#include "support/test_patches.h"
#include "support/vst_test_host.h"
#include "tools/patch_text/patch_text.h"

namespace md::test {
namespace {

// A patch container with `n` audio outputs fed from one adder, and nothing else.
std::string OutputsPatch(int n, std::string_view header) {
    std::string text = std::string(header) +
                       "\nroot \"Container\" title \"Root\" {\n"
                       "  container patch \"Container\" title \"Outs\" {\n"
                       "    module src \"Float Adder\" title \"Src\"\n";
    for (int i = 0; i < n; ++i) text += "    connect src.\"Out\" -> io.\"Spare\"\n";
    return text + "  }\n}\n";
}

TEST(MdVstIdentity, NamesIdsAndCapabilitiesComeFromThePatch) {
    const std::string forty(40, 'x');
    struct Case {
        const char* what;
        std::string header;
        std::string title;
        std::string name;
        int32_t unique_id;
        std::string vendor;
    } cases[] = {
        {"long name, default branding", "plugin_id \"Ab\"", forty,
         std::string(20, 'x') + " - Modara", 0x41622020, "Modara Runtime"},
        {"long name, own branding", "plugin_id \"Abcd\"\nvst_flags own_branding\nvendor \"V\"",
         forty, std::string(31, 'x'), 0x41626364, "V"},
        {"short name, empty id", "", "Pad", "Pad - Modara", 0x20202020, "Modara Runtime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        EffectUnderTest e(StereoThroughPatch(c.header, c.title));
        ASSERT_TRUE(e.ok());
        EXPECT_EQ(e.Text(vst::effGetEffectName), c.name);
        EXPECT_EQ(e.aeffect()->uniqueID, c.unique_id);
        EXPECT_EQ(e.Text(vst::effGetVendorString), c.vendor);
        EXPECT_EQ(e.Text(vst::effGetProductString), "");
        EXPECT_EQ(e.Dispatch(vst::effGetVendorVersion), 1);
        EXPECT_EQ(e.Dispatch(vst::effGetVstVersion), 2300);
        EXPECT_EQ(e.aeffect()->version, 1);
        EXPECT_EQ(e.aeffect()->numInputs, 2);
        EXPECT_EQ(e.aeffect()->numOutputs, 2);
        EXPECT_TRUE(e.aeffect()->flags & vst::effFlagsProgramChunks);
        EXPECT_TRUE(e.aeffect()->flags & vst::effFlagsCanReplacing);
        EXPECT_FALSE(e.aeffect()->flags & vst::effFlagsHasEditor);
    }
}

TEST(MdVstIdentity, CanDoAnswersFromThePatchPins) {
    struct Case {
        const char* what;
        std::string patch;
        intptr_t receive, send, time;
        int want_midi;
    } cases[] = {
        {"MIDI pins, host time", StereoThroughPatch("vst_flags host_time", "P"), 1, 1, 1, 1},
        {"no MIDI pins", OutputsPatch(2, ""), -1, -1, -1, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        EffectUnderTest e(c.patch);
        ASSERT_TRUE(e.ok());
        char receive[] = "receiveVstMidiEvent";
        char send[] = "sendVstMidiEvent";
        char time[] = "sendVstTimeInfo";
        char other[] = "receiveVstMidiEventX";
        EXPECT_EQ(e.Dispatch(vst::effCanDo, 0, 0, receive), c.receive);
        EXPECT_EQ(e.Dispatch(vst::effCanDo, 0, 0, send), c.send);
        EXPECT_EQ(e.Dispatch(vst::effCanDo, 0, 0, time), c.time);
        EXPECT_EQ(e.Dispatch(vst::effCanDo, 0, 0, other), 0);
        e.Start();
        EXPECT_EQ(host.want_midi.load(), c.want_midi);
    }
}

TEST(MdVstIdentity, OutputPinsArePairedOnlyForAnEvenCountWithTheStereoFlag) {
    struct Case {
        int outputs;
        const char* header;
        int32_t flags;
    } cases[] = {
        {3, "vst_flags stereo_pairs", vst::kVstPinIsActive},
        {4, "vst_flags stereo_pairs", vst::kVstPinIsActive | vst::kVstPinIsStereo},
        {4, "", vst::kVstPinIsActive},
        {1, "vst_flags stereo_pairs", vst::kVstPinIsActive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outputs << " outputs, " << c.header);
        TestHost host;
        EffectUnderTest e(OutputsPatch(c.outputs, c.header));
        ASSERT_TRUE(e.ok());
        ASSERT_EQ(e.aeffect()->numOutputs, c.outputs);
        for (int i = 0; i < c.outputs; ++i) {
            vst::VstPinProperties p;
            std::memset(&p, 0x55, sizeof p);
            ASSERT_EQ(e.Dispatch(vst::effGetOutputProperties, i, 0, &p), 1);
            EXPECT_EQ(p.flags, c.flags);
            EXPECT_EQ(std::string(p.label), "Out");
            EXPECT_EQ(p.future[47], 0);
        }
        vst::VstPinProperties p{};
        EXPECT_EQ(e.Dispatch(vst::effGetOutputProperties, c.outputs, 0, &p), 0);
        EXPECT_EQ(e.Dispatch(vst::effGetInputProperties, 0, 0, &p), 0);
    }
}

TEST(MdVstConstruction, RefusesAPatchWithoutContainerModule) {
    TestHost host;
    EffectUnderTest no_container(
        "root \"Container\" title \"Root\" {\n  module a \"Float "
        "Adder\"\n}\n");
    EXPECT_FALSE(no_container.ok());
    EffectUnderTest no_patch("this is not a patch");
    EXPECT_FALSE(no_patch.ok());
}

// --- programs -------------------------------------------------------------------------------

TEST(MdVstPrograms, OneProgramWithoutPatchSelectAndTheStoredCountWithOne) {
    TestHost host;
    EffectUnderTest plain(StereoThroughPatch("programs 32", "P"));
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain.aeffect()->numPrograms, 1);

    EffectUnderTest selecting(
        StereoThroughPatch("programs 32", "P", "    module sel \"Patch Select\" title \"Sel\"\n"));
    ASSERT_TRUE(selecting.ok());
    EXPECT_EQ(selecting.aeffect()->numPrograms, 32);
}

TEST(MdVstPrograms, SelectRenameAndCopy) {
    TestHost host;
    EffectUnderTest e(StereoThroughPatch("programs 8", "P", "    module sel \"Patch Select\"\n"));
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e.Text(vst::effGetProgramName), "Patch   1");
    e.Dispatch(vst::effSetProgram, 0, 2);
    EXPECT_EQ(e.Dispatch(vst::effGetProgram), 2);
    char lead[] = "Lead";
    e.Dispatch(vst::effSetProgramName, 0, 0, lead);
    EXPECT_EQ(e.Text(vst::effGetProgramName), "Lead");
    EXPECT_EQ(e.effect().patch_container()->CurrentProgram(), 2);

    EXPECT_EQ(e.Dispatch(vst::effCopyProgram, 3), 1);
    char name[64] = {};
    EXPECT_EQ(e.Dispatch(vst::effGetProgramNameIndexed, 3, -1, name), 1);
    EXPECT_EQ(std::string(name), "(Copy 1) Lead");
    EXPECT_EQ(e.Dispatch(vst::effGetProgramNameIndexed, 127, -1, name), 1);
    EXPECT_EQ(std::string(name), "Patch 128");

    // Beyond the program count nothing changes.
    e.Dispatch(vst::effSetProgram, 0, 8);
    EXPECT_EQ(e.Dispatch(vst::effGetProgram), 2);
}

// --- parameters --------------------------------------------------------------------------------

constexpr const char* kControlsHeader = "";
constexpr const char* kControls =
    "    module vol \"Slider\" title \"Volume\"\n"
    "    module meter \"Peak Meter\" title \"Meter\"\n";

TEST(MdVstParameters, PanelControlsOfThePatchContainerAreListedAlwaysReportingLast) {
    TestHost host;
    EffectUnderTest e(StereoThroughPatch(kControlsHeader, "P", kControls));
    ASSERT_TRUE(e.ok());
    ASSERT_EQ(e.aeffect()->numParams, 2);
    EXPECT_EQ(e.Text(vst::effGetParamName, 0), "Volume");
    EXPECT_EQ(e.Text(vst::effGetParamName, 1), "Meter");
    EXPECT_EQ(e.Dispatch(vst::effCanBeAutomated, 0), 1);
    EXPECT_EQ(e.Dispatch(vst::effCanBeAutomated, 1), 0);  // always reports
    EXPECT_EQ(e.Dispatch(vst::effCanBeAutomated, 2), 0);
    EXPECT_EQ(e.aeffect()->getParameter(e.aeffect(), 5), 0.0f);
    EXPECT_EQ(e.Text(vst::effGetParamName, 5), "");
}

TEST(MdVstParameters, HostValuesAreNotEchoedButPanelChangesAreReported) {
    TestHost host;
    EffectUnderTest e(StereoThroughPatch(kControlsHeader, "P", kControls));
    ASSERT_TRUE(e.ok());
    vst::AEffect* a = e.aeffect();
    auto* slider =
        dynamic_cast<generic_parameter*>(e.effect().patch_container()->children()[3].get());
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(slider->GetName(), "Volume");

    a->setParameter(a, 0, 0.25f);
    EXPECT_FLOAT_EQ(a->getParameter(a, 0), 0.25f);
    EXPECT_FLOAT_EQ(slider->GetNormalised(), 0.25f);
    EXPECT_TRUE(host.automation.empty());

    // The same value again changes nothing; a value out of range is brought into it.
    a->setParameter(a, 0, 0.25f);
    a->setParameter(a, 0, 7.0f);
    EXPECT_FLOAT_EQ(a->getParameter(a, 0), 1.0f);
    EXPECT_TRUE(host.automation.empty());

    slider->SetNormalised(0.5f);
    ASSERT_EQ(host.automation.size(), 1u);
    EXPECT_EQ(host.automation[0].first, 0);
    EXPECT_FLOAT_EQ(host.automation[0].second, 0.5f);
    EXPECT_FLOAT_EQ(a->getParameter(a, 0), 0.5f);
}

TEST(MdVstParameters, ValuesFromAnotherThreadWaitForTheAudioAndApplicationThreads) {
    TestHost host;
    EffectUnderTest e(StereoThroughPatch(kControlsHeader, "P", kControls));
    ASSERT_TRUE(e.ok());
    e.Start();
    vst::AEffect* a = e.aeffect();
    auto* slider =
        dynamic_cast<generic_parameter*>(e.effect().patch_container()->children()[3].get());
    ASSERT_NE(slider, nullptr);
    const float before = slider->GetNormalised();
    std::thread([a] { a->setParameter(a, 0, 0.75f); }).join();
    EXPECT_FLOAT_EQ(a->getParameter(a, 0), 0.75f);
    // Neither the engine nor the document was touched from the other thread.
    MdAudioMaster* engine = e.effect().application().engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->parameters_pending.load());
    EXPECT_FLOAT_EQ(slider->GetNormalised(), before);
    // The next process call hands it to the engine, the next idle call to the document,
    // without reporting it back to the host.
    std::vector<std::vector<float>> in(2, std::vector<float>(64)), out(2, std::vector<float>(64));
    e.Run(in, out, 64);
    EXPECT_FALSE(engine->parameters_pending.load());
    e.Dispatch(vst::effIdle, 0);
    EXPECT_FLOAT_EQ(slider->GetNormalised(), 0.75f);
    EXPECT_TRUE(host.automation.empty());
}

// A patch parameter of the patch memory as a host parameter: the synth's sustain level.
std::string SustainParameterPatch() {
    return SubtractivePatch(2, 1,
                            "    module sel \"Patch Select\"\n"
                            "    parameter 0 float \"Sustain\" plug env.\"Sustain\"\n");
}

TEST(MdVstParameters, PatchParametersTravelBetweenHostPanelAndEngineWithoutEchoes) {
    TestHost host;
    EffectUnderTest e(SustainParameterPatch());
    ASSERT_TRUE(e.ok());
    vst::AEffect* a = e.aeffect();
    ASSERT_EQ(a->numParams, 1);
    EXPECT_EQ(e.Text(vst::effGetParamName, 0), "Sustain");
    EXPECT_EQ(e.Dispatch(vst::effCanBeAutomated, 0), 1);
    CPatchManager* pm = e.effect().patch_container()->patch_manager();
    ASSERT_NE(pm, nullptr);
    generic_feature& panel = pm->parameters().begin()->second->control_side();

    // The host on the application thread: the value reaches the patch memory, unreported.
    a->setParameter(a, 0, 0.5f);
    EXPECT_EQ(panel.ValueText(), "5");
    EXPECT_EQ(e.Text(vst::effGetParamDisplay, 0), "5");
    EXPECT_TRUE(host.automation.empty());

    // The panel: reported.
    panel.SetValueFromText("7");
    ASSERT_EQ(host.automation.size(), 1u);
    EXPECT_EQ(host.automation[0].first, 0);
    EXPECT_FLOAT_EQ(host.automation[0].second, 0.7f);

    // The host on its audio thread: applied at the next process call, back on the panel after
    // the idle step, and still not reported.
    e.Start();
    std::thread([a] { a->setParameter(a, 0, 0.25f); }).join();
    EXPECT_FLOAT_EQ(a->getParameter(a, 0), 0.25f);
    EXPECT_EQ(panel.ValueText(), "7");
    std::vector<std::vector<float>> none;
    std::vector<std::vector<float>> out(1, std::vector<float>(64));
    e.Run(none, out, 64);
    e.Dispatch(vst::effIdle);
    EXPECT_EQ(panel.ValueText(), "2.5");
    EXPECT_EQ(host.automation.size(), 1u);
    EXPECT_FLOAT_EQ(a->getParameter(a, 0), 0.25f);
}

// --- chunks and state ------------------------------------------------------------------------

TEST(MdVstChunk, TwoCallsGiveTheSameBytesAndTheyLoadBack) {
    TestHost host;
    EffectUnderTest e(StereoThroughPatch("", "P", "    module sel \"Patch Select\"\n"));
    ASSERT_TRUE(e.ok());
    char lead[] = "Lead";
    e.Dispatch(vst::effSetProgramName, 0, 0, lead);
    void* first = nullptr;
    const intptr_t n1 = e.Dispatch(vst::effGetChunk, 0, 0, &first);
    ASSERT_GT(n1, 0);
    const std::vector<uint8_t> copy(static_cast<uint8_t*>(first),
                                    static_cast<uint8_t*>(first) + n1);
    void* second = nullptr;
    const intptr_t n2 = e.Dispatch(vst::effGetChunk, 0, 0, &second);
    ASSERT_EQ(n1, n2);
    EXPECT_EQ(std::memcmp(copy.data(), second, copy.size()), 0);

    EffectUnderTest other(StereoThroughPatch("", "P", "    module sel \"Patch Select\"\n"));
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other.Dispatch(vst::effSetChunk, 0, n2, second), 1);
    EXPECT_EQ(other.Text(vst::effGetProgramName), "Lead");
}

// A patch whose one control, "Vol" (5 V), ignores program changes and is heard at the output;
// with `programs`, a "Patch Select" gives it 128 programs.
struct IgnoringControl {
    EffectUnderTest e;
    vst::AEffect* a;
    int32_t vol = 0;  // its host parameter
    std::vector<std::vector<float>> in, out{std::vector<float>(64)};

    explicit IgnoringControl(bool programs)
        : e(std::string(R"(plugin_id "MdIg"
root "Container" title "Root" {
  container ign "Container" title "Ign" {
    module vol "Slider" title "Vol"
)") + (programs ? "    module presets \"Patch Select\" title \"Presets\"\n" : "") +
            R"(    module io "IO Mod" rect 20 20 40 40
    connect vol."Signal Out" -> io."Spare"
    set vol."Ignore Program Change" = "1"
    control_value vol 0 "5"
  }
}
)"),
          a(e.ok() ? e.aeffect() : nullptr) {
        if (!e.ok()) return;
        e.Start(44100.0f, 64);
        while (vol < a->numParams && e.Text(vst::effGetParamName, vol) != "Vol") ++vol;
    }
    // The output once the engine has taken what the document holds.
    float Level() {
        e.Run(in, out, 64);
        e.Dispatch(vst::effIdle);
        e.Run(in, out, 64);
        return out[0][63];
    }
    std::vector<uint8_t> Chunk(bool preset) {
        void* data = nullptr;
        const intptr_t size = e.Dispatch(vst::effGetChunk, preset ? 1 : 0, 0, &data);
        return {static_cast<uint8_t*>(data),
                static_cast<uint8_t*>(data) + std::max<intptr_t>(size, 0)};
    }
    intptr_t Load(std::vector<uint8_t>& chunk, bool preset) {
        return e.Dispatch(vst::effSetChunk, preset ? 1 : 0, static_cast<intptr_t>(chunk.size()),
                          chunk.data());
    }
};

// A chunk loaded while the plug-in plays reaches the sound of every control, also of one that
// ignores program changes (a chunk is the host's saved state, not a program change), and the
// load is not reported back to the host as automation.
TEST(MdVstChunk, ALoadedChunkReachesEveryControlsSoundWhilePlaying) {
    TestHost host;
    IgnoringControl p(false);
    ASSERT_TRUE(p.e.ok());
    ASSERT_FLOAT_EQ(p.Level(), 0.5f);
    std::vector<uint8_t> saved = p.Chunk(false);
    ASSERT_FALSE(saved.empty());
    p.a->setParameter(p.a, p.vol, 0.9f);
    ASSERT_FLOAT_EQ(p.Level(), 0.9f);
    host.automation.clear();
    EXPECT_EQ(p.Load(saved, false), 1);
    EXPECT_FLOAT_EQ(p.a->getParameter(p.a, p.vol), 0.5f);
    EXPECT_FLOAT_EQ(p.Level(), 0.5f) << "the engine took the loaded value";
    EXPECT_TRUE(host.automation.empty());
}

// A preset (the current program alone) saves and restores the value a control that ignores
// program changes actually has: the one it shares between programs, not the current program's
// unused slot.
TEST(MdVstChunk, APresetKeepsTheValueOfAControlThatIgnoresProgramChanges) {
    TestHost host;
    IgnoringControl p(true);
    ASSERT_TRUE(p.e.ok());
    ASSERT_EQ(p.e.Text(vst::effGetParamName, p.vol), "Vol");
    p.e.Dispatch(vst::effSetProgram, 0, 3);
    p.a->setParameter(p.a, p.vol, 0.9f);
    std::vector<uint8_t> preset = p.Chunk(true);
    ASSERT_FALSE(preset.empty());
    p.a->setParameter(p.a, p.vol, 0.1f);
    EXPECT_EQ(p.Load(preset, true), 1);
    EXPECT_FLOAT_EQ(p.a->getParameter(p.a, p.vol), 0.9f);
    EXPECT_FLOAT_EQ(p.Level(), 0.9f) << "and it sounds";
}

// A chunk that can't be read changes nothing, is answered 0 and the user is told.
TEST(MdVstChunk, ADamagedChunkIsRefusedAndReported) {
    TestHost host;
    EffectUnderTest e(StereoThroughPatch("", "P", "    module sel \"Patch Select\"\n"));
    ASSERT_TRUE(e.ok());
    char lead[] = "Lead";
    e.Dispatch(vst::effSetProgramName, 0, 0, lead);
    void* data = nullptr;
    const intptr_t n = e.Dispatch(vst::effGetChunk, 0, 0, &data);
    std::vector<uint8_t> damaged(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
    damaged.resize(damaged.size() / 2);
    char other_name[] = "Pad";
    e.Dispatch(vst::effSetProgramName, 0, 0, other_name);
    for (const bool preset : {false, true}) {
        test::MessageCapture messages;
        EXPECT_EQ(e.Dispatch(vst::effSetChunk, preset, static_cast<intptr_t>(damaged.size()),
                             damaged.data()),
                  0);
        EXPECT_EQ(e.Dispatch(vst::effSetChunk, preset, 0, nullptr), 0);
        EXPECT_EQ(messages.texts().size(), 2u);
        EXPECT_EQ(e.Text(vst::effGetProgramName), "Pad");
    }
}

// --- the patch memory of a patch container without "Patch Select" -----------------------------

// Loads patch text the way the plug-in loads its stored patch: built, saved as an archive and
// read back, so that the patch memory is the one the archive holds.
PatchLoader ArchiveLoader(std::string text) {
    return [text = std::move(text)](PatchDocument& doc) {
        ApplicationFiles files;
        PatchDocument built(files);
        patch_text::Error e;
        const auto no_files = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
            return std::nullopt;
        };
        if (!patch_text::BuildText(text, built, no_files, &e)) {
            ADD_FAILURE() << "line " << e.line << ": " << e.message;
            return false;
        }
        LoadOptions options;
        options.plugin_mode = false;
        return doc.LoadFromBytes(built.Save(), options);
    };
}

// A patch container without "Patch Select", as the editor stores it: the values its modules
// keep per patch live in the root's patch memory. "Level" (a "PatchMemFloatIn": 2 V in program
// 0, 4 V in program 1) feeds, as a signal, a "WaveShaper2" whose curve is "x" in program 0 and
// "x*2" in program 1, and that goes to the output; "Vol" is a panel control of the container. With
// `select`, a "Patch Select" beside the container gives the host four programs.
std::string RootMemoryPatch(bool select) {
    return std::string("plugin_id \"MdRm\"\nprograms 4\nroot \"Container\" title \"Root\" {\n") +
           "  patch 0 \"Soft\"\n  patch 1 \"Bright\"\n" +
           (select ? "  module sel \"Patch Select\" title \"Sel\"\n" : "") +
           R"(  container synth "Container" title "Synth" {
    module io "IO Mod"
    module level "PatchMemFloatIn" title "Level"
    module volts "FloatToVolts" title "Volts"
    module shaper "WaveShaper2" title "Shaper"
    module vol "Slider" title "Vol"
    connect level."Value Out" -> volts."Float In"
    connect volts."Volts Out" -> shaper."Signal In"
    connect shaper."Signal Out" -> io."Spare"
    set volts."Smoothing" = "0"
  }
  parameter 0 float "Level" plug synth.level."Value"
  value 0 0 "2"
  value 0 1 "4"
  parameter 1 text "Shape" plug synth.shaper."shape"
  value 1 0 "x"
  value 1 1 "x*2"
}
)";
}

struct RootMemory {
    EffectUnderTest e;
    std::vector<std::vector<float>> in, out{std::vector<float>(64)};

    explicit RootMemory(bool select) : e(ArchiveLoader(RootMemoryPatch(select))) {}
    CUG* Module(const std::string& title) {
        for (const auto& c : e.effect().patch_container()->children()) {
            auto* m = dynamic_cast<CUG*>(c.get());
            if (m != nullptr && m->title() == title) return m;
        }
        ADD_FAILURE() << "no module " << title;
        return nullptr;
    }
    // What the panel does: a knob moves the level, the formula field sets the curve.
    void SetLevel(const char* volts) {
        auto* level = dynamic_cast<ui_param_float_in2*>(Module("Level"));
        ASSERT_NE(level, nullptr);
        level->value(ui_param_float_in2::kValue).SetValueFromText(volts);
    }
    void SetShape(const char* formula) {
        CUG* shaper = Module("Shaper");
        ASSERT_NE(shaper, nullptr);
        shaper->FindPlug("shape")->SetValueText(formula);
    }
    // The output, in volts, once the engine has taken what the document holds.
    float Volts() {
        e.Run(in, out, 64);
        e.Run(in, out, 64);
        return out[0][63] * 10.0f;
    }
    std::vector<uint8_t> Chunk() {
        void* data = nullptr;
        const intptr_t size = e.Dispatch(vst::effGetChunk, 0, 0, &data);
        return {static_cast<uint8_t*>(data),
                static_cast<uint8_t*>(data) + std::max<intptr_t>(size, 0)};
    }
};

// The values kept per patch by the modules of such a container are host parameters (after
// the panel controls' order rules), their changes on the panel are reported, they are in the
// chunk and come back from it into another instance, where they are heard.
TEST(MdVstPatchMemory, ValuesOfAContainerWithoutPatchSelectAreHostParametersAndInTheChunk) {
    for (const bool select : {false, true}) {
        SCOPED_TRACE(select ? "\"Patch Select\" in the root" : "no \"Patch Select\"");
        TestHost host;
        RootMemory p(select);
        ASSERT_TRUE(p.e.ok());
        vst::AEffect* a = p.e.aeffect();
        ASSERT_EQ(a->numParams, 3);
        EXPECT_EQ(p.e.Text(vst::effGetParamName, 0), "Level");
        EXPECT_EQ(p.e.Text(vst::effGetParamName, 1), "Shape");
        EXPECT_EQ(p.e.Text(vst::effGetParamName, 2), "Vol");
        EXPECT_EQ(p.e.Text(vst::effGetParamDisplay, 0), "2");
        EXPECT_EQ(p.e.Text(vst::effGetParamDisplay, 1), "x");
        EXPECT_EQ(a->numPrograms, select ? 4 : 1);
        EXPECT_EQ(p.e.Text(vst::effGetProgramName), "Soft") << "the stored names";

        // The panel moves the level and types a curve; the host hears of the level.
        p.SetLevel("3");
        p.SetShape("x+1");
        ASSERT_EQ(host.automation.size(), 1u);
        EXPECT_EQ(host.automation[0].first, 0);
        EXPECT_FLOAT_EQ(a->getParameter(a, 0), host.automation[0].second);
        const std::vector<uint8_t> chunk = p.Chunk();

        RootMemory again(select);
        ASSERT_TRUE(again.e.ok());
        ASSERT_EQ(again.e.Dispatch(vst::effSetChunk, 0, static_cast<intptr_t>(chunk.size()),
                                   const_cast<uint8_t*>(chunk.data())),
                  1);
        EXPECT_EQ(again.e.Text(vst::effGetParamDisplay, 0), "3");
        EXPECT_EQ(again.e.Text(vst::effGetParamDisplay, 1), "x+1");
        again.e.Start(44100.0f, 64);
        EXPECT_NEAR(again.Volts(), 4.0f, 1e-4f) << "3 V through x+1";
        EXPECT_EQ(again.Chunk(), chunk) << "the same state, the same bytes";
        if (!select) continue;
        again.e.Dispatch(vst::effSetProgram, 0, 1);
        EXPECT_EQ(again.e.Text(vst::effGetParamDisplay, 0), "4") << "program 1 as stored";
        EXPECT_EQ(again.e.Text(vst::effGetParamDisplay, 1), "x*2");
    }
}

// Program changes of the host reach the values such a container keeps per patch: the level and
// the curve both switch, and are heard.
TEST(MdVstPatchMemory, ValuesOfAContainerWithoutPatchSelectFollowProgramChanges) {
    TestHost host;
    RootMemory p(true);
    ASSERT_TRUE(p.e.ok());
    p.e.Start(44100.0f, 64);
    EXPECT_NEAR(p.Volts(), 2.0f, 1e-4f) << "2 V through x";
    p.e.Dispatch(vst::effSetProgram, 0, 1);
    EXPECT_EQ(p.e.Text(vst::effGetProgramName), "Bright");
    EXPECT_EQ(p.e.Text(vst::effGetParamDisplay, 0), "4");
    EXPECT_EQ(p.e.Text(vst::effGetParamDisplay, 1), "x*2");
    EXPECT_NEAR(p.Volts(), 8.0f, 1e-4f) << "4 V through x*2";
    // An edit stays with its program.
    p.SetLevel("1");
    EXPECT_NEAR(p.Volts(), 2.0f, 1e-4f);
    p.e.Dispatch(vst::effSetProgram, 0, 0);
    EXPECT_NEAR(p.Volts(), 2.0f, 1e-4f);
    EXPECT_EQ(p.e.Text(vst::effGetParamDisplay, 0), "2");
    p.e.Dispatch(vst::effSetProgram, 0, 1);
    EXPECT_EQ(p.e.Text(vst::effGetParamDisplay, 0), "1");
}

// A chunk a host saved before such a patch's memory was the host's holds the names and control
// values of a memory of its own, and no patch parameters: it still loads, and the values the
// patch stores stay as they are.
TEST(MdVstPatchMemory, AChunkWithoutTheContainersPatchParametersStillLoads) {
    TestHost host;
    RootMemory p(true);
    ASSERT_TRUE(p.e.ok());
    test::ArchiveBytes old;
    old.le32(kChunkWithParameters).le32(1).le32(0);  // the control "Vol", no parameters
    old.le32(0);                                     // its id
    old.le32(CPatchManager::kPatchCount);
    old.text("Mine");
    for (int i = 1; i < CPatchManager::kPatchCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Patch %3d", i + 1);
        old.text(name);
    }
    for (int i = 0; i < CPatchManager::kPatchCount; ++i) old.text(i == 1 ? "7.5" : "2.5");
    std::vector<uint8_t> bytes = old.bytes();
    test::MessageCapture messages;
    ASSERT_EQ(p.e.Dispatch(vst::effSetChunk, 0, static_cast<intptr_t>(bytes.size()), bytes.data()),
              1);
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(p.e.Text(vst::effGetProgramName), "Mine");
    auto* vol = dynamic_cast<CControl*>(p.Module("Vol"));
    ASSERT_NE(vol, nullptr);
    EXPECT_EQ(vol->DoubleValue(1), 7.5);
    EXPECT_EQ(p.e.Text(vst::effGetParamDisplay, 0), "2") << "the stored level";
    EXPECT_EQ(p.e.Text(vst::effGetParamDisplay, 1), "x");
    p.e.Dispatch(vst::effSetProgram, 0, 1);
    EXPECT_EQ(p.e.Text(vst::effGetParamDisplay, 0), "4");
    EXPECT_EQ(p.e.Text(vst::effGetParamDisplay, 1), "x*2");
}

TEST(MdVstState, SettingTheSameRateKeepsTheGraphAndANewRateRebuildsIt) {
    TestHost host;
    EffectUnderTest e(StereoThroughPatch("", "P"));
    ASSERT_TRUE(e.ok());
    e.Start(44100.0f);
    std::vector<std::vector<float>> in(2, std::vector<float>(64)), out(2, std::vector<float>(64));
    e.Run(in, out, 64);
    // The engine's clock counts on across calls and starts from 0 in a new engine.
    const auto clock = [&e] { return e.effect().application().engine()->now; };
    ASSERT_EQ(clock(), 64u);
    e.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    EXPECT_EQ(clock(), 64u);
    e.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(clock(), 0u);
    const auto rate = [&e] { return e.effect().application().engine()->sample_rate(); };
    EXPECT_FLOAT_EQ(rate(), 48000.0f);
    // Rates no engine can run at are refused.
    e.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, -1.0f);
    e.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, 0.0f);
    EXPECT_FLOAT_EQ(rate(), 48000.0f);
    e.Dispatch(vst::effMainsChanged, 0, 0);
    EXPECT_EQ(e.effect().application().engine(), nullptr);
}

}  // namespace
}  // namespace md::test
