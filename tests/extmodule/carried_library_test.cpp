// Code a patch carries runs only with the user's word. The marker fixture writes a file as it
// is loaded, so each test sees whether its code ran: loaded by the plug-in without consent it
// doesn't run (the question names it and its hash, the patch plays without its module), with
// a Yes it runs at the next load and its module plays; one lying in the data folder needs the
// same word; a hosted plug-in library the patch carries too. The tools never run it, and the
// command-line host refuses it unless the environment allows it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/library_consent.h"
#include "document/module_info.h"
#include "document/module_registry.h"
#include "document/patch_document.h"
#include "document/sha256.h"
#include "engine/engine_test_types.h"
#include "extmodule/fixture_libraries.h"
#include "extmodule/plugin_doc.h"
#include "hostedvst/probe_access.h"
#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"
#include "support/consent_sandbox.h"
#include "support/message_capture.h"
#include "support/offline_engine.h"
#include "tools/mdhost_support.h"
#include "tools/patch_text/patch_text.h"

namespace md {
namespace {

namespace fs = std::filesystem;

const std::string kMarkerLibrary = MD_FIXTURE_MARKER_MDM;
constexpr const char* kMarkerType = "FixtureMark";

std::vector<uint8_t> MarkerBytes() {
    return platform::ReadWholeFile(kMarkerLibrary).value_or(std::vector<uint8_t>{});
}

std::string MarkerHash() {
    return Sha256HexOf(MarkerBytes());
}

// Replaces every `from` in `bytes` by `to` (the same length); answers how many.
int Replace(std::vector<uint8_t>& bytes, const std::string& from, const std::string& to) {
    int n = 0;
    for (auto it = bytes.begin();
         (it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end())) != bytes.end();
         ++n) {
        std::copy(to.begin(), to.end(), it);
    }
    return n;
}

// A patch "Marked Synth" holding one module of the marker's type, its Gain at 0.5; with
// `embed`, the patch carries the marker library as "marker.mdm". Saved with the two_types
// gain, whose pins the marker shares, and its identifier changed: no marker code runs here.
std::vector<uint8_t> MarkedArchive(bool embed) {
    test::RegisterLibrary(test::kTwoTypesLibrary);
    ApplicationFiles app;
    PatchDocument doc(app);
    patch_text::Error error;
    EXPECT_TRUE(patch_text::BuildText(R"(root "Container" title "Root" {
  container synth "Container" title "Marked Synth" {
    module marked "FixtureGain" title "Marked"
    set marked."Gain" = "0.5"
  }
}
)",
                                      doc, {}, &error))
        << error.message;
    if (embed) doc.files().push_back({"marker.mdm", MarkerBytes()});
    std::vector<uint8_t> bytes = doc.Save();
    EXPECT_EQ(Replace(bytes, "FixtureGain", kMarkerType), 2) << "type id and identifier";
    return bytes;
}

// The options of the plug-in's load, with `data_folder` as its data folder.
LoadOptions PluginMode(const std::string& data_folder) {
    LoadOptions options;
    options.plugin_mode = true;
    options.data_folder = data_folder;
    return options;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(CarriedLibrary, ItsCodeRunsOnlyAfterTheUserSaidYes) {
    ASSERT_EQ(Registry().FindModule(kMarkerType), nullptr)
        << "the marker's type was registered before this test (without consent?)";
    const std::vector<uint8_t> archive = MarkedArchive(true);
    test::TempFolder folder;
    const std::string data = folder / "Marked/";
    const std::string ran = data + "marker.mdm.ran";
    test::ConsentSandbox consent;
    test::MessageCapture messages;
    {
        test::OfflineEngine e;
        ASSERT_TRUE(e.LoadBytes(archive, PluginMode(data))) << e.error();
        EXPECT_TRUE(fs::exists(data + "marker.mdm")) << "written to the data folder as before";
        EXPECT_FALSE(fs::exists(ran)) << "its code did not run";
        ASSERT_EQ(consent.asked().size(), 1u);
        const std::string& question = consent.asked()[0].first.text;
        EXPECT_TRUE(Contains(
            question, "The patch \"Marked Synth\" carries the module library \"marker.mdm\""))
            << question;
        EXPECT_TRUE(Contains(question, "SHA-256: " + MarkerHash())) << question;
        // As with a missing library: its module stands in, told once, and the rest plays.
        EXPECT_EQ(messages.texts(), std::vector<std::string>{"Can't load Module. 'FixtureMark'"});
        const auto* marked = dynamic_cast<const CPlugin*>(e.Module("Marked"));
        ASSERT_NE(marked, nullptr);
        EXPECT_EQ(marked->plugin_id(), kMarkerType);
        EXPECT_NE(marked->type()->GetId(), kMarkerType);
        ASSERT_TRUE(e.Start()) << e.error();
        EXPECT_EQ(e.Plug("Marked", "Signal Out"), nullptr) << "no unit of the library's";
        EXPECT_FALSE(fs::exists(ran));
    }

    messages.clear();
    consent.asked()[0].second->Set(platform::Answer::kYes);
    Consent().TakeAnswers();  // the idle step
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(Contains(messages.texts()[0], "loads the next time the plug-in is opened"))
        << messages.texts()[0];
    EXPECT_TRUE(
        Contains(consent.SettingsText(), "allow_library = " + MarkerHash() + " marker.mdm\n"))
        << consent.SettingsText();
    EXPECT_FALSE(fs::exists(ran)) << "not loaded by the answer itself";

    // The plug-in opened again: the library loads and its module plays.
    test::OfflineEngine e;
    ASSERT_TRUE(e.LoadBytes(archive, PluginMode(data))) << e.error();
    EXPECT_TRUE(fs::exists(ran));
    EXPECT_EQ(consent.asked().size(), 1u) << "not asked again";
    ASSERT_TRUE(e.Start()) << e.error();
    UPlug* out = e.Plug("Marked", "Signal Out");
    ASSERT_NE(out, nullptr);
    e.Record(out);
    e.Run(256);
    EXPECT_EQ(e.Recorded(out).back(), 0.5f);
}

TEST(CarriedLibrary, OneLyingInTheDataFolderNeedsTheUsersWordToo) {
    const std::vector<uint8_t> archive = MarkedArchive(false);
    test::TempFolder folder;
    const std::string data = folder / "Marked/";
    fs::create_directories(data);
    fs::copy_file(kMarkerLibrary, data + "dropped.mdm");
    test::ConsentSandbox consent;
    test::MessageCapture messages;
    test::OfflineEngine e;
    ASSERT_TRUE(e.LoadBytes(archive, PluginMode(data))) << e.error();
    EXPECT_FALSE(fs::exists(data + "dropped.mdm.ran")) << "its code did not run";
    ASSERT_EQ(consent.asked().size(), 1u);
    const std::string& question = consent.asked()[0].first.text;
    EXPECT_TRUE(Contains(question,
                         "The patch \"Marked Synth\" uses the module library "
                         "\"dropped.mdm\" found in the plug-in's data folder (" +
                             data + ")"))
        << question;
    EXPECT_TRUE(Contains(question, MarkerHash())) << question;
}

TEST(CarriedLibrary, AHostedPluginLibraryItCarriesLoadsOnlyWhenAllowed) {
    test::RegisterEngineTestTypes();
    ApplicationFiles app;
    PatchDocument doc(app);
    patch_text::Error error;
    ASSERT_TRUE(patch_text::BuildText(test::HostPatch("hosted_probe_fixture.dll"), doc, {}, &error))
        << error.message;
    const auto probe = platform::ReadWholeFile(HOSTED_PROBE_FIXTURE);
    ASSERT_TRUE(probe.has_value());
    // Carried under the name the stored one maps to here.
    doc.files().push_back({"hosted_probe_fixture.so", *probe});
    const std::vector<uint8_t> archive = doc.Save();
    const std::string hash = Sha256HexOf(*probe);

    test::TempFolder folder;
    const std::string data = folder / "Hosting/";
    const std::string previous_data_folder = Registry().DataFolder();
    Registry().SetDataFolder(data);
    struct Restore {
        std::string folder;
        ~Restore() { Registry().SetDataFolder(folder); }
    } restore{previous_data_folder};
    test::ConsentSandbox consent;
    test::MessageCapture messages;
    {
        test::OfflineEngine e;
        ASSERT_TRUE(e.LoadBytes(archive, PluginMode(data))) << e.error();
        EXPECT_TRUE(fs::exists(data + "hosted_probe_fixture.so"));
        EXPECT_FALSE(test::HostModule(e)->has_library())
            << "neither the carried copy nor one of the user's beside it loads";
        ASSERT_EQ(consent.asked().size(), 1u);
        const std::string& question = consent.asked()[0].first.text;
        EXPECT_TRUE(Contains(question, "the plug-in library \"hosted_probe_fixture.so\""))
            << question;
        EXPECT_TRUE(Contains(question, hash)) << question;
    }
    test::ScopedEnvironment allow{{{"MD_VST_ALLOW_LIBRARIES", hash}}};
    test::OfflineEngine e;
    ASSERT_TRUE(e.LoadBytes(archive, PluginMode(data))) << e.error();
    ASSERT_TRUE(test::HostModule(e)->has_library());
    EXPECT_EQ(test::HostModule(e)->library_full_path(), data + "hosted_probe_fixture.so");
}

// The tools and the command-line host, each a process of its own; the marker is the file
// MD_FIXTURE_MARKER names.
class CarriedLibraryTools : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mdhost::test::MdhostBuilt() ||
            access(mdhost::test::MdpatchPath().c_str(), X_OK) != 0) {
            GTEST_SKIP() << "mdhost and mdpatch are not built here";
        }
        ASSERT_TRUE(platform::WriteWholeFile(patch, MarkedArchive(true)));
    }
    mdhost::test::Environment Env(const std::string& allowed = {}) const {
        return {{"MD_FIXTURE_MARKER", marker}, {"MD_VST_ALLOW_LIBRARIES", allowed}};
    }

    test::TempFolder folder;
    const std::string patch = folder / "Marked.dat";
    const std::string marker = folder / "ran";
};

TEST_F(CarriedLibraryTools, MdpatchDumpCheckAndPanelRunNoneOfItsCode) {
    using mdhost::test::RunProgram;
    const std::string mdpatch = mdhost::test::MdpatchPath();
    const std::vector<std::vector<std::string>> commands = {
        {"dump", patch},
        {"dump", patch, "-o", folder / "text/Marked.txt"},
        {"check", patch},
        {"panel", patch, "-o", folder / "panel.png", "--size", "64x48"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + (args.size() > 2 ? " -o" : ""));
        for (const std::string& allowed : {std::string(), MarkerHash()}) {
            const auto r = RunProgram(mdpatch, args, Env(allowed));
            EXPECT_LE(r.status, 1) << r.err;
            EXPECT_FALSE(fs::exists(marker)) << "its code ran; allowed: " << !allowed.empty();
        }
    }

    const std::string line =
        "library \"marker.mdm\" (module library, embedded in the patch): "
        "sha256 " +
        MarkerHash() + ", ";
    const auto refused = RunProgram(mdpatch, {"check", patch}, Env());
    EXPECT_EQ(refused.status, 1) << "a library the patch carries that won't load";
    EXPECT_TRUE(Contains(refused.out, line + "not allowed")) << refused.out;
    EXPECT_TRUE(Contains(refused.out, "allow_library = " + MarkerHash() + " marker.mdm"))
        << refused.out;
    const auto allowed = RunProgram(mdpatch, {"check", patch}, Env(MarkerHash()));
    EXPECT_EQ(allowed.out, line + "allowed: loads\n");
    EXPECT_EQ(allowed.status, 0) << allowed.out;

    // The printed patch names the module as stored, and says why it shows no more of it.
    const auto dumped = RunProgram(mdpatch, {"dump", patch}, Env());
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_TRUE(
        dumped.out.starts_with("# The module libraries this patch carries were not "
                               "loaded"))
        << dumped.out;
    EXPECT_TRUE(Contains(dumped.out, "\"FixtureMark\" title \"Marked\"")) << dumped.out;
}

TEST_F(CarriedLibraryTools, MdhostRefusesItUnlessTheEnvironmentAllowsIt) {
    const std::string plugin = folder / "Marked.so";
    fs::copy_file(MD_VST_PATH, plugin);
    const auto refused = mdhost::test::RunMdhost({"info", plugin}, Env());
    EXPECT_FALSE(fs::exists(marker)) << "its code ran";
    for (const std::string& part : {std::string("\"marker.mdm\""), "SHA-256 " + MarkerHash(),
                                    "allow_library = " + MarkerHash() + " marker.mdm",
                                    std::string("MD_VST_ALLOW_LIBRARIES")}) {
        EXPECT_TRUE(Contains(refused.err, part)) << part << "\n" << refused.err;
    }
    const auto allowed = mdhost::test::RunMdhost({"info", plugin}, Env(MarkerHash()));
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_TRUE(fs::exists(marker)) << "allowed, it loads\n" << allowed.err;
}

}  // namespace
}  // namespace md
