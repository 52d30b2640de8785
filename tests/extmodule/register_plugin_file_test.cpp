/*
 * These tests check how a ModuleRegistry takes in external module libraries. Each type a library
 * offers becomes a Module_Info_Plugin read from the library by its index, and what the registry
 * holds and which messages it gives are checked. Duplicates of the same path, copies at another
 * path, clashes with a built-in identifier, files that fail to load and upper-case extensions each
 * get a test. ScratchFolder provides a temporary folder for copies and broken files. Every TEST_F
 * starts with an empty registry and a fresh message capture; the last two tests construct
 * Module_Info_Plugin directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "document/module_registry.h"
#include "engine/ug_base.h"
#include "extmodule/module_info_plugin.h"
#include "extmodule/module_interface.h"
#include "platform/files.h"
#include "support/message_capture.h"

namespace md {
namespace {

namespace fs = std::filesystem;

// The fixture libraries' paths are build-time macros.
const std::string kTwoTypes = MD_FIXTURE_TWO_TYPES_MDM;
const std::string kNoProperties = MD_FIXTURE_NO_PROPERTIES_MDP;

// A fresh folder for one test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        do {
            // A random name is drawn again whenever create_directory returns false because the
            // folder already exists. The loop ends only with a folder this test created.
            path_ = fs::temp_directory_path() / ("md-extmodule-" + std::to_string(random()));
        } while (!fs::create_directory(path_));
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // Uses the error_code overload, so a folder that cannot be removed does not throw from the
        // destructor.
        fs::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

class ExtModuleRegistration : public ::testing::Test {
protected:
    // Registers a library the way the patch loader does: no folder, the file name, the path.
    void Register(const std::string& path) {
        // The folder argument is empty and the file name is split from the full path, as the patch
        // loader does.
        registry.RegisterPluginFile("", platform::FileNamePart(path), path);
    }
    const Module_Info_Plugin* Plugin(const char* id) const {
        return dynamic_cast<const Module_Info_Plugin*>(registry.FindModule(id));
    }

    // Starting empty means every count in these tests is only the libraries' own types.
    ModuleRegistry registry{ModuleRegistry::Contents::kEmpty};
    test::MessageCapture messages;
};

TEST_F(ExtModuleRegistration, RegistersEveryTypeTheLibraryOffers) {
    Register(kTwoTypes);
    EXPECT_TRUE(messages.texts().empty());
    ASSERT_EQ(registry.modules().size(), 3u);

    const Module_Info_Plugin* gain = Plugin("FixtureGain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->full_path(), kTwoTypes);
    EXPECT_EQ(gain->index(), 0);
    EXPECT_EQ(gain->name(), "Fixture Gain");
    EXPECT_EQ(gain->about(), "Gain stage\nfor tests");
    EXPECT_EQ(gain->unit_flags(), 0x200);
    EXPECT_EQ(gain->flags(), 0x0180);  // the library's registry flags replace the default
    EXPECT_EQ(gain->version(), 2080);
    EXPECT_EQ(gain->legacy_number(), -1);
    EXPECT_EQ(gain->GetDisplayName(), "FixtureGain");
    EXPECT_EQ(gain->doc_class(), "CPlugin2");  // it exports makeModule
    // Registration does not keep the library loaded.
    EXPECT_FALSE(gain->library().IsLoaded());  // loaded again when a module is created

    const Module_Info_Plugin* probe = Plugin("FixtureProbe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->index(), 1);
    // FixtureProbe gives no registry flags, empty about text and version 0, so it gets
    // kPluginModuleFlags.
    EXPECT_EQ(probe->flags(), kPluginModuleFlags);
    EXPECT_EQ(probe->about(), "");
    EXPECT_EQ(probe->version(), 0);
    EXPECT_EQ(Plugin("FixtureAsked")->index(), 2);
    EXPECT_EQ(registry.files(), std::vector<std::string>{});
}

TEST_F(ExtModuleRegistration, TheSameFileAgainIsDroppedSilently) {
    Register(kTwoTypes);
    const Module_Info* first = registry.FindModule("FixtureGain");
    // The second registration of the identical path adds nothing and gives no message. The first
    // entry, same pointer, stays in place.
    Register(kTwoTypes);
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(registry.modules().size(), 3u);
    EXPECT_EQ(registry.FindModule("FixtureGain"), first);
}

TEST_F(ExtModuleRegistration, ACopyElsewhereIsReportedAndIgnored) {
    ScratchFolder folder;
    const std::string copy = folder / "two_types_copy.mdm";
    fs::copy_file(kTwoTypes, copy);
    Register(kTwoTypes);
    Register(copy);
    // The message names the new copy first, then the already registered path, and is repeated once
    // for each of the three types.
    const std::string expected = "Module FOUND TWICE!, only one loaded\n" + copy + "\n" + kTwoTypes;
    // One per type.
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{expected, expected, expected}));
    EXPECT_EQ(registry.modules().size(), 3u);
    // All entries keep pointing at the file registered first.
    EXPECT_EQ(Plugin("FixtureGain")->full_path(), kTwoTypes);
    EXPECT_EQ(Plugin("FixtureProbe")->full_path(), kTwoTypes);
}

TEST_F(ExtModuleRegistration, ABuiltInTypeOfTheSameIdWinsWithoutMessage) {
    // The built-in comes first, so the library's FixtureProbe is skipped silently while the
    // library's other types still register.
    registry.RegisterModule(
        std::make_unique<Module_Info>("FixtureProbe", "", 0, 0, nullptr, UnitClass{}, 0, -1));
    Register(kTwoTypes);
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(Plugin("FixtureProbe"), nullptr);
    EXPECT_NE(Plugin("FixtureGain"), nullptr);
}

// A library that doesn't load (missing, damaged, another architecture) registers nothing;
// the message names it and the system's reason, so the user knows what the patch lacks.
TEST_F(ExtModuleRegistration, FilesThatDoNotLoadAreNamedAndRegisterNothing) {
    ScratchFolder folder;
    const std::string not_a_library = folder / "text.mdm";
    std::ofstream(not_a_library) << "not a library";
    for (const std::string& path :
         {folder / "missing.mdm", folder / "missing.mdp", not_a_library}) {
        SCOPED_TRACE(path);
        messages.clear();
        Register(path);
        ASSERT_EQ(messages.texts().size(), 1u);
        const std::string text = messages.texts()[0];
        EXPECT_TRUE(text.starts_with("Can't load MD Plugin(")) << text;
        EXPECT_TRUE(text.ends_with("). (" + path + ").")) << text;
    }
    messages.clear();
    // An empty full path registers nothing and gives no message at all.
    registry.RegisterPluginFile("", "unwritten.mdm", "");  // a file that could not be written
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(registry.modules().empty());
    EXPECT_TRUE(registry.files().empty());
}

TEST_F(ExtModuleRegistration, ALibraryWithoutAnyEntryIsNamed) {
    // A library exporting no entry is named in one message and registers nothing.
    Register(kNoProperties);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"Can't load MD Plugin. (dosn't export 'main()' function). (" +
                                       kNoProperties + ")."});
    EXPECT_TRUE(registry.modules().empty());
}

TEST_F(ExtModuleRegistration, ExtensionsAreCaseSensitive) {
    ScratchFolder folder;
    const std::string upper = folder / "TWO.MDM";
    fs::copy_file(kTwoTypes, upper);
    // No message is checked here, only that the upper-case copy registers no type.
    Register(upper);
    EXPECT_TRUE(registry.modules().empty());
}

TEST(ExtModulePropertiesQuery, AMissingLibraryIsReportedWithItsPath) {
    test::MessageCapture messages;
    const std::string path = "/nonexistent/folder/gone.mdm";
    // Constructing the entry loads the library at once, so the failure is reported here.
    Module_Info_Plugin info(path, 0);
    ASSERT_EQ(messages.texts().size(), 1u);
    const std::string text = messages.texts()[0];
    EXPECT_TRUE(text.starts_with("Can't load MD Plugin(")) << text;
    EXPECT_TRUE(text.ends_with("). (" + path + ").")) << text;
    // The message is longer than the bare prefix and path, so the reason between the parentheses
    // is not empty.
    EXPECT_GT(text.size(), std::string("Can't load MD Plugin(). (" + path + ").").size()) << text;
    EXPECT_EQ(info.GetId(), "");
    // With the load failed, the entry has an empty identifier and creates no DSP object.
    EXPECT_EQ(info.CreateDspObject(), nullptr);
}

TEST(ExtModulePropertiesQuery, ReadsTheRecordOfItsOwnIndex) {
    test::MessageCapture messages;
    const Module_Info_Plugin probe(kTwoTypes, 1);
    EXPECT_EQ(probe.GetId(), "FixtureProbe");
    EXPECT_EQ(probe.name(), "Fixture Probe");
    // The library offers three types, indexes 0 to 2, so index 3 yields an empty identifier
    // without any message.
    const Module_Info_Plugin beyond(kTwoTypes, 3);  // getModuleProperties answers 0 there
    EXPECT_EQ(beyond.GetId(), "");
    EXPECT_TRUE(messages.texts().empty());
}

}  // namespace
}  // namespace md
