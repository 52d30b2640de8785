// examples/midi_router.txt as a user gets it: compiled with mrouter.mdm embedded, shipped
// beside a copy of the plug-in and rendered by the command-line host, with the library's hash
// allowed in MD_VST_ALLOW_LIBRARIES (the host asks no one). The plug-in writes the library out
// and registers it before it reads the router's record, so the notes reach the voice the panel
// switch chooses; not allowed, or without the library, the patch still loads and plays (its
// router silent), and it plays again once the library is put in the data folder and allowed.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document/patch_document.h"
#include "document/sha256.h"
#include "extmodule/fixture_libraries.h"
#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"
#include "support/example_patches.h"
#include "tools/mdhost_support.h"
#include "tools/patch_text/patch_text.h"

namespace md::test {
namespace {

using namespace mdhost::test;

// The example's archive; `with_library`: with the library it embeds.
std::vector<uint8_t> ExampleArchive(bool with_library) {
    static const TempFolder modules;  // the registry keeps what it registered from here
    ApplicationFiles app;
    PatchDocument doc(app);
    doc.set_module_folder(modules.path().string());
    // The example names the library where the build leaves it.
    const std::string built(platform::FolderPart(kRouterLibrary));
    const patch_text::FileLoader load = [&built](const std::string& path) {
        return platform::ReadWholeFile(built + std::string(platform::FileNamePart(path)));
    };
    patch_text::Error error;
    EXPECT_TRUE(patch_text::BuildText(ExampleText("midi_router"), doc, load, &error))
        << error.line << ": " << error.message;
    EXPECT_EQ(doc.files().size(), 1u);
    if (!with_library) doc.files().clear();
    return doc.Save();
}

class RouterExample : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MdhostBuilt()) GTEST_SKIP() << "mdhost is not built here";
        // Keys 57 and 64 from 0.2 s to 1.2 s at 120 beats per minute (480 ticks a beat).
        const std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x81,
                                            0x40, 0x90, 57,   100,  0x00, 0x90, 64,   100,
                                            0x87, 0x40, 0x80, 57,   64,   0x00, 0x80, 64,
                                            64,   0x00, 0xFF, 0x2F, 0x00};
        WriteBytes(folder / "notes.mid", SmfBytes(0, 480, {track}));
    }

    // The router library's hash, as MD_VST_ALLOW_LIBRARIES holds it.
    static std::string RouterHash() {
        return Sha256HexOf(
            platform::ReadWholeFile(kRouterLibrary).value_or(std::vector<uint8_t>{}));
    }

    // Installs the plug-in with the archive and renders the notes; `param` sets the panel
    // switch ("0=1": the second voice); `allowed`: the libraries allowed to load.
    std::vector<float> Render(const std::vector<uint8_t>& archive, const std::string& param,
                              std::string* err = nullptr,
                              const std::string& allowed = RouterHash()) {
        const std::string plugin = folder / "RouterSynth.so";
        std::filesystem::copy_file(MD_VST_PATH, plugin,
                                   std::filesystem::copy_options::overwrite_existing);
        WriteBytes(folder / "RouterSynth.dat", archive);
        std::vector<std::string> args = {"render", plugin, "--midi", folder / "notes.mid",
                                         "-o", folder / "out.wav", "--seconds", "2"};
        if (!param.empty()) args.insert(args.end(), {"--param", param});
        const RunResult r = RunMdhost(args, {{"MD_VST_ALLOW_LIBRARIES", allowed}});
        EXPECT_EQ(r.status, 0) << r.err;
        if (err != nullptr) *err = r.err;
        const Wav out = ReadWav(folder / "out.wav");
        return out.channels.empty() ? std::vector<float>() : out.channels[0];
    }

    TempFolder folder;
};

TEST_F(RouterExample, ThePanelSwitchChoosesTheVoiceThatPlays) {
    const std::vector<uint8_t> archive = ExampleArchive(true);
    const std::vector<float> a = Render(archive, "");
    const std::vector<float> b = Render(archive, "0=1");
    ASSERT_EQ(a.size(), 2u * 44100u);
    ASSERT_EQ(b.size(), a.size());
    EXPECT_GT(Rms(a), 0.01) << "voice A plays";
    EXPECT_GT(Rms(b), 0.01) << "voice B plays";
    EXPECT_NE(a, b) << "a saw through a filter and a sine sound different";
    // Both start with the notes, at the same sample.
    const auto first_sound = [](const std::vector<float>& s) {
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] != 0.0f) return static_cast<long>(i);
        }
        return -1L;
    };
    EXPECT_EQ(first_sound(a), first_sound(b));
    EXPECT_NEAR(static_cast<double>(first_sound(a)), 0.2 * 44100, 600);
}

TEST_F(RouterExample, NotAllowedTheLibraryIsRefusedWithHowToAllowIt) {
    std::string err;
    const std::vector<float> refused = Render(ExampleArchive(true), "", &err, "");
    ASSERT_EQ(refused.size(), 2u * 44100u);
    EXPECT_EQ(Rms(refused), 0.0) << "no router, no notes";
    for (const std::string& part : {std::string("carries the module library \"mrouter.mdm\""),
                                    "allow_library = " + RouterHash() + " mrouter.mdm",
                                    std::string("MD_VST_ALLOW_LIBRARIES")}) {
        EXPECT_NE(err.find(part), std::string::npos) << part << "\n" << err;
    }
}

TEST_F(RouterExample, WithoutItsLibraryThePatchLoadsSilentAndPlaysOnceItIsInstalled) {
    const std::vector<float> embedded = Render(ExampleArchive(true), "");
    std::filesystem::remove_all(folder / "RouterSynth");  // what the plug-in wrote out

    const std::vector<uint8_t> bare = ExampleArchive(false);
    std::string err;
    const std::vector<float> missing = Render(bare, "", &err);
    ASSERT_EQ(missing.size(), embedded.size());
    EXPECT_EQ(Rms(missing), 0.0) << "no router, no notes";
    const std::string told = "Can't load Module. 'Halvo Midi Router'";
    ASSERT_NE(err.find(told), std::string::npos) << err;
    EXPECT_EQ(err.find(told), err.rfind(told)) << "told once";

    std::filesystem::create_directories(folder / "RouterSynth");
    std::filesystem::copy_file(kRouterLibrary, folder / "RouterSynth/mrouter.mdm");
    EXPECT_EQ(Rms(Render(bare, "", nullptr, "")), 0.0)
        << "in the data folder, where a patch puts what it carries, it needs the user's word";
    EXPECT_EQ(Render(bare, ""), embedded) << "allowed there, it plays as embedded";
}

}  // namespace
}  // namespace md::test
