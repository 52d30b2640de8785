// A hosted library is someone else's code: the module copes with one that has fewer audio
// channels than the patch wires (a plug-in updated, or another one under the same file name),
// one that declares absurd counts or chunk sizes, and one whose parameter values are not
// numbers. The unruly fixture plays each part.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "document/patch_document.h"
#include "hostedvst/ug_vst_plugin.h"
#include "hostedvst/vst_plugin_doc.h"
#include "platform/files.h"
#include "probe_access.h"
#include "support/example_patches.h"
#include "support/message_capture.h"
#include "tools/patch_text/patch_text.h"
#include "unruly_access.h"

namespace md {
namespace {

using test::FirstDifference;
using test::HostModule;
using test::Reloaded;
using test::ScopedEnvironment;

// An example patch built from its text (its skins read from the examples folder) and saved.
std::vector<uint8_t> BuiltExample(const std::string& name) {
    ApplicationFiles files;
    PatchDocument doc(files);
    const auto example_files = [](const std::string& path) {
        return platform::ReadWholeFile(std::string(MD_SOURCE_DIR) + "/examples/" + path);
    };
    patch_text::Error error;
    EXPECT_TRUE(patch_text::BuildText(test::ExampleText(name), doc, example_files, &error))
        << "line " << error.line << ": " << error.message;
    return doc.Save();
}

int ConnectedPlugs(const Ctl_VST_Plugin& m, const std::string& name) {
    return static_cast<int>(std::count_if(m.plugs().begin(), m.plugs().end(), [&](const auto& p) {
        return p->Descriptor().name == name && !p->connections().empty();
    }));
}

float Peak(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float x : samples) peak = std::max(peak, std::fabs(x));
    return peak;
}

// examples/hosted_eq.txt wires both channels of a stereo EQ. Found under the EQ's name, a mono
// library used to lose the plugs the patch connects while the archive was still being read,
// leaving the connections pointing at freed plugs.
TEST(HostedUntrusted, AMonoLibraryUnderAStereoOnesNameLoadsPlaysAndSavesBackUnchanged) {
    test::UnrulyCopies copies;
    copies.Add("3BandEQ-vst.so");
    ScopedEnvironment here{{{"VST_PATH", copies.folder()}}};
    std::vector<uint8_t> saved;  // as a user saved it with the stereo library
    {
        ScopedEnvironment stereo{{{"MD_UNRULY_INPUTS", "2"}, {"MD_UNRULY_OUTPUTS", "2"}}};
        saved = Reloaded(BuiltExample("hosted_eq"))->document().Save();
    }
    ScopedEnvironment mono{{{"MD_UNRULY_INPUTS", "1"}, {"MD_UNRULY_OUTPUTS", "1"}}};
    test::MessageCapture messages;
    auto e = Reloaded(saved);
    Ctl_VST_Plugin* m = HostModule(*e, "3 Band EQ");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->has_library());
    EXPECT_EQ(m->wrapper().InputCount(), 1);
    EXPECT_EQ(ConnectedPlugs(*m, "Signal in"), 2);
    EXPECT_EQ(ConnectedPlugs(*m, "Signal Out"), 2);
    const auto texts = messages.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("\"3 Band EQ\""), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("3BandEQ-vst.dll"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("silence"), std::string::npos) << texts[0];
    EXPECT_EQ(FirstDifference(e->document().Save(), saved), -1);

    // A note through the library's one channel; the output it doesn't have is silent.
    ASSERT_TRUE(e->Start()) << e->error();
    ug_base* unit = e->Unit("3 Band EQ");
    ASSERT_NE(unit, nullptr);
    std::vector<UPlug*> outs;
    for (auto& p : unit->plugs) {
        if (p->IsAudio() && p->IsOutput()) outs.push_back(p.get());
    }
    ASSERT_EQ(outs.size(), 2u);
    for (UPlug* o : outs) e->Record(o);
    e->PostMidi(100, 0x90 | 57 << 8 | 100 << 16, e->Plug("Keys", "MIDI In"));
    e->Run(8192);
    EXPECT_GT(Peak(e->Recorded(outs[0])), 0.01f);
    EXPECT_EQ(Peak(e->Recorded(outs[1])), 0.0f);
}

// A surplus plug nothing connects goes, whether the module is loaded from a patch or built.
TEST(HostedUntrusted, SurplusPlugsWithoutConnectionsGo) {
    test::UnrulyCopies copies;
    copies.Add("wide.so");
    ScopedEnvironment here{{{"VST_PATH", copies.folder()}}};
    const std::string patch =
        "root \"Container\" title \"Root\" {\n"
        "  module src \"Test Ramp\" title \"Src\"\n"
        "  module vst \"VST Plugin\" title \"Host\" library \"wide.dll\"\n"
        "  connect src.\"Signal Out\" -> vst.#3\n"
        "}\n";
    std::vector<uint8_t> saved;
    {
        ScopedEnvironment wide{{{"MD_UNRULY_INPUTS", "4"}, {"MD_UNRULY_OUTPUTS", "4"}}};
        auto built = test::LoadHostPatch(patch, false);
        saved = built->document().Save();
    }
    ScopedEnvironment narrow{{{"MD_UNRULY_INPUTS", "1"}, {"MD_UNRULY_OUTPUTS", "2"}}};
    test::MessageCapture messages;
    auto e = Reloaded(saved);
    const Ctl_VST_Plugin* m = HostModule(*e);
    ASSERT_TRUE(m->has_library());
    int ins = 0;
    int outs = 0;
    for (const auto& p : m->plugs()) {
        ins += p->Descriptor().name == "Signal in";
        outs += p->Descriptor().name == "Signal Out";
    }
    EXPECT_EQ(ins, 1);
    EXPECT_EQ(outs, 2);
    EXPECT_EQ(ConnectedPlugs(*m, "Signal in"), 1);
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(e->Start()) << e->error();
    e->Run(512);
}

// Counts far beyond any real plug-in used to hang the load (a plug per channel, each added
// after a search of the others) or reserve gigabytes for parameters; they are refused at once.
TEST(HostedUntrusted, AbsurdCountsAreRefusedWithAMessageNamingThem) {
    struct Case {
        const char* variable;
        const char* value;
        const char* said;  // empty: loads
    };
    const Case cases[] = {
        {"MD_UNRULY_INPUTS", "100000", "100000 audio inputs, at most 64"},
        {"MD_UNRULY_OUTPUTS", "100000", "100000 audio outputs, at most 64"},
        {"MD_UNRULY_INPUTS_IN_OPEN", "100000", "100000 audio inputs, at most 64"},
        {"MD_UNRULY_PARAMS", "2147483647", "2147483647 parameters, at most 4096"},
        {"MD_UNRULY_PROGRAMS", "2147483647", "2147483647 programs, at most 1024"},
        {"MD_UNRULY_INPUTS", "64", ""},
        {"MD_UNRULY_PARAMS", "4096", ""},
        {"MD_UNRULY_PROGRAMS", "1024", ""},
        {"MD_UNRULY_PROGRAMS", "-3", ""},
    };
    test::RegisterEngineTestTypes();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        ScopedEnvironment count{{{c.variable, c.value}}};
        auto e = test::LoadHostPatch(
            "root \"Container\" title \"Root\" {\n  module vst \"VST Plugin\" title \"Host\"\n}\n",
            false);
        Ctl_VST_Plugin* m = HostModule(*e);
        const size_t listed = Wrappers().size();
        test::MessageCapture messages;
        const bool loaded = m->LoadLibraryAt(HOSTED_UNRULY_FIXTURE, "unruly.dll");
        EXPECT_EQ(loaded, c.said[0] == '\0');
        if (loaded) {
            EXPECT_TRUE(messages.texts().empty());
            EXPECT_EQ(Wrappers().size(), listed + 1);
            m->UnloadLibrary();
            continue;
        }
        ASSERT_EQ(messages.texts().size(), 1u);
        const std::string said = messages.texts()[0];
        EXPECT_EQ(said.rfind("Can't open VST Plugin. (", 0), 0u) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find(HOSTED_UNRULY_FIXTURE), std::string::npos) << said;
        EXPECT_FALSE(m->has_library());
        EXPECT_EQ(Wrappers().size(), listed);
    }
}

// A library's claim of a chunk beyond the limit is not read (the fixture holds 16 bytes): the
// patch and the bank file keep no state, and the user is told. A true claim is kept.
TEST(HostedUntrusted, AChunkBeyondTheLimitIsNotRead) {
    test::UnrulyCopies copies;
    copies.Add("chunky.so");
    ScopedEnvironment here{{{"VST_PATH", copies.folder()}}};
    const std::string patch =
        "root \"Container\" title \"Root\" {\n"
        "  module vst \"VST Plugin\" title \"Host\" library \"chunky.dll\"\n"
        "}\n";
    struct Case {
        const char* claim;
        size_t kept;
        bool told;
    };
    const Case cases[] = {{"16", 16, false}, {"2147483647", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("claims ") + c.claim);
        ScopedEnvironment claim{{{"MD_UNRULY_CHUNK", c.claim}}};
        auto e = test::LoadHostPatch(patch, false);
        Ctl_VST_Plugin* m = HostModule(*e);
        ASSERT_TRUE(m->has_library());
        test::MessageCapture messages;
        e->document().Save();
        EXPECT_EQ(m->bank_chunk.size(), c.kept);
        const std::string bank = copies.folder() + "/state.fxb";
        EXPECT_EQ(m->SaveFxFile(bank, true), !c.told);
        const auto texts = messages.texts();
        if (!c.told) {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_EQ(texts.size(), 2u);  // the patch, then the bank
        for (const std::string& t : texts) {
            EXPECT_NE(t.find("larger than 64 MB"), std::string::npos) << t;
            EXPECT_NE(t.find("chunky.so"), std::string::npos) << t;
        }
    }
}

// Values the library gives that are not numbers would stay in the patch, the bank files and
// the panel's bars: they are taken as 0.
TEST(HostedUntrusted, AParameterValueThatIsNotANumberIsTakenAsZero) {
    ScopedEnvironment nan{{{"MD_UNRULY_NAN", "1"}}};
    auto e = test::LoadHostPatch(
        "root \"Container\" title \"Root\" {\n  module vst \"VST Plugin\" title \"Host\"\n}\n",
        false);
    Ctl_VST_Plugin* m = HostModule(*e);
    ASSERT_TRUE(m->LoadLibraryAt(HOSTED_UNRULY_FIXTURE, "unruly.dll"));
    parameter_vst* p = m->FindVstParameter("U0");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetNormalised(), 0.0f);
    EXPECT_EQ(p->GetValueText(), "0.000000");
    e->document().Save();
    ASSERT_FALSE(m->programs.empty());
    for (const auto& program : m->programs) {
        for (uint32_t bits : program.parameter_bits) EXPECT_EQ(bits, 0u);
    }
}

}  // namespace
}  // namespace md
