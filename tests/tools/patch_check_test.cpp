// The patch linter: each kind of problem is found and named with its place, and the example
// patches are clean.
#include "tools/patch_check/patch_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/connection.h"
#include "document/container.h"
#include "document/patch_document.h"
#include "document/plug.h"
#include "document/sha256.h"
#include "engine/engine_test_types.h"
#include "extmodule/fixture_libraries.h"
#include "hostedvst/probe_access.h"
#include "hostedvst/third_party.h"
#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"
#include "support/consent_sandbox.h"
#include "tools/patch_text/patch_text.h"

namespace md {
namespace {

// A unit that reads a file named by its "File" plug.
class FileReader : public ug_base {
public:
    // Each call makes a new FileReader of its own.
    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<FileReader>();
    }
    // The "File" input has no storage behind it. Its kFileName flag is what marks it as naming a
    // data file, and that is the file the checks below look for.
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_TEXT, "File", "", "wav",
                                             plug_flag::kFileName));
        list.push_back(InterfaceObject::Make(&out, DR_OUT, PT_AUDIO, "Signal Out"));
    }
    float* out = nullptr;
};

// Registered on first use by Build, under this type id.
constexpr const char* kFileReader = "Test File Reader";
// A type the registry lists with a unit class name that no unit answers to, as a patch made
// by a newer version names one.
constexpr const char* kUnbuilt = "Test Unbuilt Unit";

// Returns early once the type is registered, so Build can call this from every test.
void RegisterUnbuiltType() {
    if (Registry().FindModule(kUnbuilt)) return;
    ModuleInfoFields f;
    f.id = kUnbuilt;
    f.flags = module_flag::kBuiltIn;
    // No unit class answers to this name, which is what the checker reports as "not supported by
    // this version".
    f.dsp_class = "ug_test_unbuilt";
    Registry().RegisterModule(std::make_unique<Module_Info>(std::move(f)));
}

// Files the text embeds are read from `folder` (none without one); module libraries are the
// ones this build made, whatever folder the text names (a 32-bit build can't load the 64-bit
// library beside the sources).
bool Build(std::string_view text, PatchDocument& doc, const std::string& folder = {}) {
    // Each call makes sure the test types exist; the checks beforehand make repeat calls harmless.
    test::RegisterEngineTestTypes();
    if (!Registry().FindModule(kFileReader)) test::RegisterTestType<FileReader>(kFileReader, 0);
    RegisterUnbuiltType();
    patch_text::Error e;
    // Without a folder every file is missing. A ".mdm" path is reduced to its file name and read
    // from the folder of this build's router library, so "Modules\\x.mdm" and "../x.mdm" both end
    // up there.
    const auto files = [&folder](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        if (folder.empty()) return std::nullopt;
        if (path.ends_with(".mdm")) {
            return platform::ReadWholeFile(std::string(platform::FolderPart(test::kRouterLibrary)) +
                                           std::string(platform::FileNamePart(path)));
        }
        // Any other path is appended to `folder` as written, so `folder` must end in a separator.
        return platform::ReadWholeFile(folder + path);
    };
    const bool built = patch_text::BuildText(text, doc, files, &e);
    // A failure is recorded with its line and message, and also returned so the caller can ASSERT
    // on it.
    EXPECT_TRUE(built) << e.line << ": " << e.message;
    return built;
}

// Looks only at direct children, not into nested containers. The first module with the title is
// returned, or nullptr if there is none.
CUG* Find(const CContainer& c, std::string_view title) {
    for (const auto& child : c.children()) {
        auto* m = dynamic_cast<CUG*>(child.get());
        if (m && m->title() == title) return m;
    }
    return nullptr;
}

// Flattens each finding to "place: problem" so that whole lists can be compared with expected
// strings.
std::vector<std::string> Lines(const std::vector<PatchFinding>& findings) {
    std::vector<std::string> out;
    for (const PatchFinding& f : findings) out.push_back(f.where + ": " + f.problem);
    return out;
}

TEST(PatchCheck, FindsEachKindOfProblemWithItsPlace) {
    test::TempFolder folder;
    // kick.wav exists in the data folder, so "kick" (named without its extension) resolves and
    // only Snare's file is reported missing.
    ASSERT_TRUE(platform::WriteWholeFile(folder / "kick.wav", std::vector<uint8_t>{1, 2, 3}));
    ApplicationFiles files;
    PatchDocument doc(files);
    ASSERT_TRUE(Build(R"(
root "Container" title "Root" {
  container synth "Container" title "Synth" {
    module echo "Test Unbuilt Unit" title "Echo"
    module kick "Test File Reader" title "Kick"
    module snare "Test File Reader" title "Snare"
    module a "Test Gain" title "A"
    module b "Test Gain" title "B"
    module c "Test Gain" title "C"
    module d "Test Gain" title "D"
    connect a."Signal Out" -> b."Signal In"
    connect b."Signal Out" -> a."Signal In"
    set kick."File" = "kick"
    set snare."File" = "Samples/snare.wav"
  }
}
)",
                      doc));
    // A stored connection from an output to an output, as only a damaged file holds it.
    auto* synth = dynamic_cast<CContainer*>(doc.root()->children()[0].get());
    // Adding the CLine2 directly skips any check of direction. AttachToPlugs hooks it to both
    // plugs, so the checker meets it as a real connection.
    CPlug2* c_out = Find(*synth, "C")->FindPlug("Signal Out");
    CPlug2* d_out = Find(*synth, "D")->FindPlug("Signal Out");
    auto* line = static_cast<CLine2*>(synth->AddChild(std::make_unique<CLine2>(c_out, d_out)));
    line->AttachToPlugs();

    PatchCheckOptions options;
    // File names are appended to data_folder, hence the trailing separator.
    options.data_folder = folder.path().string() + "/";
    const std::vector<std::string> found = Lines(CheckPatch(doc, options));
    const std::vector<std::string> expected = {
        "Root/Synth/Echo (Test Unbuilt Unit): not supported by this version",
        "Root/Synth/Snare (Test File Reader): file \"Samples/snare.wav\" (named by \"File\") is "
        "neither embedded nor found",
        "Root/Synth: connection C.\"Signal Out\" -> D.\"Signal Out\" doesn't run from an output "
        "to an input",
    };
    // The expected list has one finding fewer than the result: the A and B feedback loop comes
    // last and is checked separately.
    ASSERT_EQ(found.size(), expected.size() + 1) << testing::PrintToString(found);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(found[i], expected[i]);
    // The feedback path, named by the graph build, last.
    EXPECT_TRUE(found.back().starts_with("Root: This patch contains a FEEDBACK path"))
        << found.back();
    // The path is named by container and title, in the order of the connection from A to B.
    EXPECT_NE(found.back().find("Synth.A -> Synth.B"), std::string::npos) << found.back();
}

// How each file name resolved: as the plug-in would look for it, a Windows name by its file
// name, in the embedded files, the data folder, beside the plug-in and the search folders.
TEST(PatchCheck, TellsHowEachFileNameWasFound) {
    // The data folder sits inside the plug-in folder, and the search folder beside it. Each file's
    // folder is made before the file is written.
    test::TempFolder root;
    const std::string data = root / "Plugins/Synth/";
    const std::string plugin = root / "Plugins/";
    const std::string search = root / "Samples";
    for (const std::string& path : {data + "kick.wav", plugin + "Hat.wav", search + "/tom.wav"}) {
        ASSERT_TRUE(platform::CreateFolder(std::string(platform::FolderPart(path))));
        ASSERT_TRUE(platform::WriteWholeFile(path, std::vector<uint8_t>{1, 2, 3}));
    }
    ApplicationFiles files;
    PatchDocument doc(files);
    ASSERT_TRUE(Build(R"(
root "Container" title "Root" {
  module kick "Test File Reader" title "Kick"
  module snare "Test File Reader" title "Snare"
  module hat "Test File Reader" title "Hat"
  module tom "Test File Reader" title "Tom"
  module crash "Test File Reader" title "Crash"
  set kick."File" = "kick"
  set snare."File" = "C:\\Samples\\snare.wav"
  set hat."File" = "C:\\Samples\\HAT"
  set tom."File" = "..\\Sounds\\TOM.wav"
  set crash."File" = "C:\\Samples\\crash.wav"
}
)",
                      doc));
    // An embedded file stored under another drive, folder and letter case. Snare's name matches it
    // by file name alone, with case ignored.
    doc.files().push_back({"D:\\Drums\\Snare.WAV", {4, 5}});

    PatchCheckOptions options;
    options.data_folder = data;
    options.plugin_folder = plugin;
    options.search_folders = {search};
    std::vector<DataFileUse> used;
    // `used` receives one entry for each file-name plug in module order, the unfound one included.
    const std::vector<std::string> found = Lines(CheckPatch(doc, options, &used));
    std::vector<std::string> how;
    for (const DataFileUse& f : used) {
        how.push_back(f.where + " " + f.name + " (" + f.named_by + "): " + f.how + " " + f.found);
    }
    // Hat's extensionless name is matched beside the plug-in as Hat.wav, letter case aside. Tom's
    // relative Windows folder is dropped and only its file name is found in the search folder.
    EXPECT_EQ(how,
              (std::vector<std::string>{
                  "Root/Kick (Test File Reader) kick (\"File\"): data folder " + data + "kick.wav",
                  "Root/Snare (Test File Reader) C:\\Samples\\snare.wav (\"File\"): embedded "
                  "D:\\Drums\\Snare.WAV",
                  "Root/Hat (Test File Reader) C:\\Samples\\HAT (\"File\"): beside the "
                  "plug-in " +
                      plugin + "Hat.wav",
                  "Root/Tom (Test File Reader) ..\\Sounds\\TOM.wav (\"File\"): search "
                  "folder " +
                      search + "/tom.wav",
                  "Root/Crash (Test File Reader) C:\\Samples\\crash.wav (\"File\"): not "
                  "found ",
              }));
    // Of the five names, only the one that resolved nowhere is a problem.
    EXPECT_EQ(found, std::vector<std::string>{
                         "Root/Crash (Test File Reader): file \"C:\\Samples\\crash.wav\" (named "
                         "by \"File\") is neither embedded nor found"});
}

TEST(PatchCheck, ModulesOfUnknownTypesAndDamagedPlugsAreNamed) {
    ApplicationFiles files;
    PatchDocument doc(files);
    ASSERT_TRUE(Build(R"(
root "Container" title "Root" {
  module g "Test Gain" title "G"
}
)",
                      doc));
    CUG* g = Find(*doc.root(), "G");
    // The expected message shows that plugs()[2] is "Signal Out". Removing it leaves the module's
    // plugs out of step with its type.
    g->RemovePlug(g->plugs()[2].get());
    // Default options set no folders, which is enough: the gain module names no files.
    const std::vector<std::string> found = Lines(CheckPatch(doc, {}));
    ASSERT_EQ(found.size(), 1u) << testing::PrintToString(found);
    EXPECT_EQ(found[0],
              "Root/G (Test Gain): its plugs don't match its type (\"Signal Out\" is missing)");
}

// Every library the patch would load, with its place and hash, found without loading any: a
// module library it embeds, another in the data folder, a hosted plug-in library it embeds
// (found, not "neither embedded nor found") and one the user installed.
TEST(PatchCheck, ListsTheLibrariesThePatchWouldLoadWithTheirHashes) {
    // VST_PATH is set to the probe folder, so the probe fixture library is the one found as
    // installed by the user.
    test::ConsentSandbox consent;
    test::ScopedEnvironment vst_path{{{"VST_PATH", test::ProbeFolder()}}};
    ApplicationFiles files;
    PatchDocument doc(files);
    ASSERT_TRUE(Build(R"(
root "Container" title "Root" {
  module carried "VST Plugin" title "Carried" library "C:\\Plugins\\Carried.dll"
  module installed "VST Plugin" title "Installed" library "hosted_probe_fixture.dll"
}
)",
                      doc));
    const auto bytes = [](std::string_view text) {
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    // The patch names Carried.dll, but the hosted library is embedded as Carried.so; the listing
    // below finds it under that name.
    doc.files().push_back({"Modules\\carried.mdm", bytes("module code")});
    doc.files().push_back({"Carried.so", bytes("plug-in code")});
    test::TempFolder data;
    ASSERT_TRUE(platform::WriteWholeFile(data / "found.mdm", bytes("found code")));
    // A copy of carried.mdm with other bytes sits in the data folder. The expected hash shows the
    // embedded copy is the one listed.
    ASSERT_TRUE(platform::WriteWholeFile(data / "carried.mdm", bytes("written out")));
    PatchCheckOptions options;
    options.library_data_folder = data.path().string() + "/";

    // The probe library's own bytes, hashed for the installed entry.
    const auto probe = platform::ReadWholeFile(HOSTED_PROBE_FIXTURE);
    ASSERT_TRUE(probe.has_value());
    const std::string not_allowed = "not allowed: the plug-in asks the user";
    const std::vector<std::string> expected = {
        "library \"carried.mdm\" (module library, embedded in the patch): sha256 " +
            Sha256HexOf(bytes("module code")) + ", " + not_allowed,
        "library \"found.mdm\" (module library, in the data folder " + options.library_data_folder +
            "): sha256 " + Sha256HexOf(bytes("found code")) + ", " + not_allowed,
        "library \"Carried.so\" (hosted plug-in library, named by Root/Carried (VST Plugin), "
        "embedded in the patch): sha256 " +
            Sha256HexOf(bytes("plug-in code")) + ", " + not_allowed,
        "library \"hosted_probe_fixture.so\" (hosted plug-in library, named by Root/Installed "
        "(VST Plugin), in " +
            test::ProbeFolder() + "/): sha256 " + Sha256HexOf(*probe) +
            ", installed by the user: loads without asking",
    };
    // For this patch the order is the embedded then the found module library, then the embedded
    // then the installed hosted library.
    std::vector<PatchLibrary> listed = ListPatchLibraries(doc, options);
    ASSERT_EQ(listed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // starts_with, because each line goes on to say how to allow the library; that tail is
        // checked below for the first one.
        EXPECT_TRUE(listed[i].Line().starts_with(expected[i])) << listed[i].Line();
    }
    EXPECT_TRUE(listed[0].Line().ends_with(
        "add the line \"allow_library = " + Sha256HexOf(bytes("module code")) +
        " carried.mdm\" to " + UserSettings::DefaultPath() +
        " or put the hash in MD_VST_ALLOW_LIBRARIES"))
        << listed[0].Line();
    // A library that is not allowed doesn't load; the one the user installed does.
    EXPECT_FALSE(listed[0].loads());
    EXPECT_TRUE(listed[3].loads());

    // Allowed, it loads; and the embedded hosted library is no problem of the patch's.
    test::ScopedEnvironment allow{{{"MD_VST_ALLOW_LIBRARIES", Sha256HexOf(bytes("module code"))}}};
    // A new listing, made while the variable naming the module library's hash is set, replaces the
    // earlier one.
    listed = ListPatchLibraries(doc, options);
    EXPECT_TRUE(listed[0].Line().ends_with(", allowed: loads")) << listed[0].Line();
    EXPECT_TRUE(listed[0].loads());
    // With its library found embedded, CheckPatch reports nothing about the Carried module.
    for (const std::string& line : Lines(CheckPatch(doc, options))) {
        EXPECT_EQ(line.find("Carried"), std::string::npos) << line;
    }
}

TEST(PatchCheck, TheExamplesAreClean) {
    const std::string dir = std::string(MD_SOURCE_DIR) + "/examples";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Only ".txt" files are example patch texts; anything else in the folder is passed over.
        if (entry.path().extension() != ".txt") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const auto text = platform::ReadWholeFile(entry.path().string());
        ASSERT_TRUE(text.has_value());
        // The file's bytes are viewed as text without a copy, for the hostability check.
        const std::string_view chars(reinterpret_cast<const char*>(text->data()), text->size());
        const std::string why_not = test::WhyPatchNotHostable(chars);
        // An example needing a library that can't be hosted here is reported on stdout and not
        // counted.
        if (!why_not.empty()) {
            std::printf("skipped %s: %s\n", entry.path().filename().c_str(), why_not.c_str());
            continue;
        }
        ApplicationFiles files;
        PatchDocument doc(files);
        // Module libraries an example carries register from a folder of the test's own, as
        // mdpatch registers them (the test must not depend on another having done it first).
        test::TempFolder libraries;
        // Each example gets a new module folder, so libraries it carries register apart from every
        // other example's.
        doc.set_module_folder(libraries.path().string() + "/");
        // dir + "/" lets the files an example embeds resolve relative to the examples folder.
        ASSERT_TRUE(Build(std::string(text->begin(), text->end()), doc, dir + "/"));
        PatchCheckOptions options;
        options.data_folder = dir + "/";
        // A clean example yields no findings at all.
        EXPECT_EQ(Lines(CheckPatch(doc, options)), std::vector<std::string>{});
        ++checked;
    }
    // At least four examples must be checked, so a run that skips them all still fails.
    EXPECT_GE(checked, 4);
}

}  // namespace
}  // namespace md
