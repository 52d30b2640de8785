// The plug-in library as a host loads it: its two exported entries, and the patch it finds
// beside itself.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/shared_library.h"
#include "support/installed_plugin.h"
#include "support/vst_test_host.h"

namespace md::test {
namespace {

constexpr const char* kPatch = R"(plugin_id "Ent1"
root "Container" title "Root" {
  container patch "Container" title "Loaded" {
    module mix "Float Adder" title "Mix"
    connect io."Spare" -> mix."In"
    connect mix."Out" -> io."Spare"
  }
}
)";

// The library copy, loaded as a host loads it.
struct LoadedPlugin {
    InstalledPlugin installed;
    platform::SharedLibrary library;

    explicit LoadedPlugin(bool with_patch)
        : installed("Entry", with_patch ? kPatch : ""),
          library(platform::SharedLibrary::Load(installed.path)) {}
    vst::PluginEntryProc Entry(const char* name) const {
        return library.Function<vst::PluginEntryProc>(name);
    }
};

TEST(VstEntry, BothEntriesBuildTheEffectOfThePatchBesideTheLibrary) {
    LoadedPlugin plugin(true);
    ASSERT_TRUE(plugin.library.IsLoaded()) << plugin.library.error();
    for (const char* name : {"VSTPluginMain", "main"}) {
        SCOPED_TRACE(name);
        TestHost host;
        const vst::PluginEntryProc entry = plugin.Entry(name);
        ASSERT_NE(entry, nullptr);
        vst::AEffect* e = entry(&TestHost::Callback);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->magic, vst::kEffectMagic);
        EXPECT_EQ(e->uniqueID, 0x456E7431);
        EXPECT_EQ(e->numInputs, 1);
        EXPECT_EQ(e->numOutputs, 1);
        char text[64] = {};
        e->dispatcher(e, vst::effGetEffectName, 0, 0, text, 0.0f);
        EXPECT_STREQ(text, "Loaded - Modara");
        e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f);
    }
    // Nothing of the engine's code is visible to the host.
    EXPECT_EQ(plugin.library.Symbol("_ZN2md5MdVstD0Ev"), nullptr);
}

TEST(VstEntry, RefusesAHostWithoutVersionAndALibraryWithoutPatch) {
    LoadedPlugin with_patch(true);
    ASSERT_TRUE(with_patch.library.IsLoaded()) << with_patch.library.error();
    const auto silent_host = [](vst::AEffect*, int32_t, int32_t, intptr_t, void*,
                                float) -> intptr_t { return 0; };
    EXPECT_EQ(with_patch.Entry("VSTPluginMain")(silent_host), nullptr);

    LoadedPlugin without_patch(false);
    ASSERT_TRUE(without_patch.library.IsLoaded()) << without_patch.library.error();
    TestHost host;  // the library's own message (no data file) goes to its default sink
    EXPECT_EQ(without_patch.Entry("VSTPluginMain")(&TestHost::Callback), nullptr);
}

// A host that sets a decimal-comma locale for its own use (as Qt-based hosts do with
// setlocale(LC_ALL, "")) must not change how the plug-in reads and writes numbers: a stored
// 2.5 read as 2, or a saved "2,5", would change the sound and the patch files.
class ForeignLocale {
public:
    ForeignLocale() {
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + folder_ / "de_DE.UTF-8" + "' > /dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;  // no locale sources here
        ::setenv("LOCPATH", folder_.path().c_str(), 1);
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~ForeignLocale() {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
    }
    bool active() const { return active_; }

private:
    TempFolder folder_;
    bool active_ = false;
};

constexpr const char* kLevelPatch = R"(plugin_id "Loc1"
root "Container" title "Root" {
  container patch "Container" title "Level" {
    module level "FloatToVolts" title "Level"
    module knob "Slider" title "Knob"
    set level."Float In" = "2.5"
    set knob."Lo Value" = "4"
    set knob."Hi Value" = "10"
    connect level."Volts Out" -> io."Spare"
  }
}
)";

// The output after a few blocks, the knob's value as the host shows it, and the patch as the
// plug-in saves it once the host has moved the knob.
struct Played {
    float level = 0.0f;
    std::string knob;
    std::vector<uint8_t> chunk;
};

Played Play(const InstalledPlugin& installed) {
    Played played;
    const platform::SharedLibrary library = platform::SharedLibrary::Load(installed.path);
    if (!library.IsLoaded()) return played;
    TestHost host;
    vst::AEffect* e = library.Function<vst::PluginEntryProc>("VSTPluginMain")(&TestHost::Callback);
    if (e == nullptr) return played;
    e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, vst::effSetBlockSize, 0, 64, nullptr, 0.0f);
    e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> in(64, 0.0f), out(64, 0.0f);
    float* ins[] = {in.data()};
    float* outs[] = {out.data()};
    for (int i = 0; i < 8; ++i) e->processReplacing(e, ins, outs, 64);
    played.level = out[63];
    e->setParameter(e, 0, 0.3f);
    e->processReplacing(e, ins, outs, 64);
    char text[64] = {};
    e->dispatcher(e, vst::effGetParamDisplay, 0, 0, text, 0.0f);
    played.knob = text;
    void* data = nullptr;
    const intptr_t size = e->dispatcher(e, vst::effGetChunk, 0, 0, &data, 0.0f);
    if (data != nullptr && size > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        played.chunk.assign(bytes, bytes + size);
    }
    e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f);
    return played;
}

TEST(VstEntry, AHostsDecimalCommaLocaleChangesNeitherSoundNorSavedPatch) {
    InstalledPlugin installed("Level", kLevelPatch);
    const Played plain = Play(installed);
    EXPECT_FLOAT_EQ(plain.level, 0.25f) << "2.5 V";
    EXPECT_EQ(plain.knob, "5.8");
    ASSERT_FALSE(plain.chunk.empty());
    ForeignLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no de_DE locale could be made here (localedef)";
    const Played foreign = Play(installed);
    EXPECT_FLOAT_EQ(foreign.level, 0.25f);
    EXPECT_EQ(foreign.knob, plain.knob);
    EXPECT_EQ(foreign.chunk, plain.chunk);
}

}  // namespace
}  // namespace md::test
