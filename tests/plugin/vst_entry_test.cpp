// The plug-in library as a host loads it: its two exported entries, and the patch it finds
// beside itself.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "document/patch_document.h"
#include "platform/fixtures/temp_folder.h"
#include "platform/shared_library.h"
#include "support/vst_test_host.h"
#include "tools/patch_text/patch_text.h"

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

std::vector<uint8_t> Archive(std::string_view text) {
    ApplicationFiles files;
    PatchDocument doc(files);
    patch_text::Error e;
    const auto no_files = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
        return std::nullopt;
    };
    EXPECT_TRUE(patch_text::BuildText(text, doc, no_files, &e)) << e.message;
    return doc.Save();
}

// A copy of the plug-in library in a folder of its own, optionally with a patch beside it.
struct InstalledPlugin {
    TempFolder folder;
    platform::SharedLibrary library;

    explicit InstalledPlugin(bool with_patch) {
        const std::string path = folder / "Entry.so";
        std::filesystem::copy_file(MD_VST_PATH, path);
        if (with_patch) {
            const std::vector<uint8_t> bytes = Archive(kPatch);
            std::ofstream(folder / "Entry.dat", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        library = platform::SharedLibrary::Load(path);
    }
    vst::PluginEntryProc Entry(const char* name) const {
        return library.Function<vst::PluginEntryProc>(name);
    }
};

TEST(VstEntry, BothEntriesBuildTheEffectOfThePatchBesideTheLibrary) {
    InstalledPlugin plugin(true);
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
    InstalledPlugin with_patch(true);
    ASSERT_TRUE(with_patch.library.IsLoaded()) << with_patch.library.error();
    const auto silent_host = [](vst::AEffect*, int32_t, int32_t, intptr_t, void*,
                                float) -> intptr_t { return 0; };
    EXPECT_EQ(with_patch.Entry("VSTPluginMain")(silent_host), nullptr);

    InstalledPlugin without_patch(false);
    ASSERT_TRUE(without_patch.library.IsLoaded()) << without_patch.library.error();
    TestHost host;  // the library's own message (no data file) goes to its default sink
    EXPECT_EQ(without_patch.Entry("VSTPluginMain")(&TestHost::Callback), nullptr);
}

}  // namespace
}  // namespace md::test
