// The plug-in library as a host loads it: its two exported entries, and the patch it finds
// beside itself.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace md::test
