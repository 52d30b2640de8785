// Debian's VST plug-ins hosted inside a patch, against the same plug-ins hosted directly by the
// command-line host's core: an effect gives the same samples bit for bit, an instrument plays
// the notes the patch sends it at their samples, parameters set through the module reach the
// library. Each test is skipped when its plug-in is not installed.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hostedvst/third_party.h"
#include "hostedvst/vst_plugin_doc.h"
#include "platform/files.h"
#include "probe_access.h"
#include "tools/mdhost/event_block.h"
#include "tools/mdhost/host.h"
#include "tools/mdhost/plugin.h"

namespace md {
namespace {

using test::HostModule;
using test::LoadHostPatch;

constexpr const char* kEq = "/usr/lib/vst/3BandEQ-vst.so";
constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";
constexpr int kSlice = 128;  // the engine's sub-block for a host block of 512

// The plug-in hosted directly: `inputs` (one buffer per input, all of the same length) and
// `midi`, in calls of kSlice samples; the outputs.
std::vector<std::vector<float>> HostDirectly(const char* path,
                                             const std::vector<std::vector<float>>& inputs,
                                             std::vector<mdhost::TimedMidi> midi, size_t frames) {
    mdhost::Host host;
    auto plugin = mdhost::Plugin::Load(path, host);
    plugin->SetSampleRate(44100.0);
    plugin->SetBlockSize(kSlice);
    plugin->Resume();
    vst::AEffect& e = plugin->effect();
    std::vector<std::vector<float>> out(static_cast<size_t>(e.numOutputs),
                                        std::vector<float>(frames, 0.0f));
    std::vector<std::vector<float>> in = inputs;
    in.resize(static_cast<size_t>(e.numInputs), std::vector<float>(frames, 0.0f));
    mdhost::MidiSchedule schedule(std::move(midi));
    std::vector<float*> in_ptrs(in.size() + 1);
    std::vector<float*> out_ptrs(out.size() + 1);
    for (size_t at = 0; at < frames; at += kSlice) {
        const auto n = static_cast<int32_t>(std::min<size_t>(kSlice, frames - at));
        for (size_t c = 0; c < in.size(); ++c) in_ptrs[c] = in[c].data() + at;
        for (size_t c = 0; c < out.size(); ++c) out_ptrs[c] = out[c].data() + at;
        if (vst::VstEvents* events = schedule.Next(static_cast<int64_t>(at), n)) {
            plugin->Dispatch(vst::effProcessEvents, 0, 0, events);
        }
        plugin->Process(in_ptrs.data(), out_ptrs.data(), n);
    }
    return out;
}

std::vector<UPlug*> AudioOutputs(ug_base& unit) {
    std::vector<UPlug*> outs;
    for (auto& p : unit.plugs) {
        if (p->IsAudio() && p->IsOutput()) outs.push_back(p.get());
    }
    return outs;
}

TEST(HostedThirdParty, AnEffectInsideAPatchGivesWhatItGivesHostedDirectly) {
    MD_SKIP_UNLESS_HOSTABLE(kEq);
    auto e = LoadHostPatch(
        "root \"Container\" title \"Root\" {\n"
        "  module tone \"1 KHz Tone\" title \"Tone\"\n"
        "  module src \"Test Ramp\" title \"Src\"\n"
        "  module vst \"VST Plugin\" title \"Host\" library \"C:\\\\VST\\\\3BandEQ-vst.dll\"\n"
        "  connect tone.\"Signal Out\" -> vst.#3\n"  // the two "Signal in" plugs
        "  connect src.\"Signal Out\" -> vst.#4\n"
        "  set src.\"Slope\" = \"0.0001\"\n"
        "}\n");
    Ctl_VST_Plugin* m = HostModule(*e);
    ASSERT_TRUE(m->has_library());
    EXPECT_EQ(m->library_full_path(), kEq);
    UPlug* a = e->Plug("Tone", "Signal Out");
    UPlug* b = e->Plug("Src", "Signal Out");
    const auto outs = AudioOutputs(*e->Unit("Host"));
    ASSERT_EQ(outs.size(), 2u);
    for (UPlug* p : {a, b, outs[0], outs[1]}) e->Record(p);
    constexpr size_t kFrames = 8192;
    e->Run(static_cast<int>(kFrames));
    const auto direct = HostDirectly(kEq, {e->Recorded(a), e->Recorded(b)}, {}, kFrames);
    ASSERT_EQ(direct.size(), 2u);
    for (size_t c = 0; c < 2; ++c) {
        const auto& y = e->Recorded(outs[c]);
        ASSERT_EQ(y.size(), kFrames);
        size_t differing = 0;
        for (size_t i = 0; i < kFrames; ++i) differing += y[i] != direct[c][i];
        EXPECT_EQ(differing, 0u) << "output " << c;
    }
    // Not silence: the comparison means something.
    float peak = 0;
    for (float v : e->Recorded(outs[0])) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.1f);
}

// The instrument's excitation is random, so the check is where each note's sound starts: a
// note at sample t gives silence before t and sound from t on, inside a slice or at its start,
// as the same note sent by the direct host does.
TEST(HostedThirdParty, AnInstrumentPlaysTheNotesThePatchSendsAtTheirSamples) {
    MD_SKIP_UNLESS_HOSTABLE(kKars);
    for (uint32_t t : {1024u, 1777u, 60u}) {
        SCOPED_TRACE("note at " + std::to_string(t));
        auto e = LoadHostPatch(
            "root \"Container\" title \"Root\" {\n"
            "  module vst \"VST Plugin\" title \"Host\" library \"Kars-vst.dll\"\n"
            "}\n");
        ASSERT_TRUE(HostModule(*e)->has_library());
        const auto outs = AudioOutputs(*e->Unit("Host"));
        ASSERT_FALSE(outs.empty());
        e->Record(outs[0]);
        e->PostMidi(t, 0x90 | 60 << 8 | 100 << 16, e->Plug("Host", "MIDI In"));
        constexpr size_t kFrames = 4096;
        e->Run(static_cast<int>(kFrames));
        const auto& y = e->Recorded(outs[0]);
        size_t first = 0;
        while (first < y.size() && y[first] == 0.0f) ++first;
        EXPECT_EQ(first, t);
        const auto direct = HostDirectly(kKars, {}, {{t, 3, {0x90, 60, 100}}}, kFrames);
        size_t direct_first = 0;
        while (direct_first < kFrames && direct[0][direct_first] == 0.0f) ++direct_first;
        EXPECT_EQ(direct_first, t);
    }
}

TEST(HostedThirdParty, AParameterSetThroughTheModuleReachesTheLibraryAndBack) {
    MD_SKIP_UNLESS_HOSTABLE(kEq);
    auto e = LoadHostPatch(
        "root \"Container\" title \"Root\" {\n"
        "  module vst \"VST Plugin\" title \"Host\" library \"3BandEQ-vst.dll\"\n"
        "}\n",
        false);
    Ctl_VST_Plugin* m = HostModule(*e);
    ASSERT_TRUE(m->has_library());
    parameter_vst* p = m->vst_parameters()[0].get();
    ASSERT_NE(p, nullptr);
    const std::string before = p->GetDisplayText();
    p->SetNormalised(0.25f);
    vst::AEffect* effect = m->wrapper().effect();
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.25f);
    EXPECT_FLOAT_EQ(p->GetNormalised(), 0.25f);
    EXPECT_NE(p->GetDisplayText(), before);
    // Saved and loaded again, the value is still there.
    const auto bytes = e->document().Save();
    e.reset();
    test::OfflineEngine again(512);
    ASSERT_TRUE(again.LoadBytes(bytes)) << again.error();
    Ctl_VST_Plugin* m2 = HostModule(again);
    ASSERT_TRUE(m2->has_library());
    EXPECT_FLOAT_EQ(m2->vst_parameters()[0]->GetNormalised(), 0.25f);
}

}  // namespace
}  // namespace md
