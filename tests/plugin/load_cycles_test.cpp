// A host that loads and unloads the plug-in library many times (scanning, reopening a
// project) must not see the process grow with each time, nor keep descriptors or threads the
// plug-in left behind. The cycles run in a program of their own that links none of the
// plug-in's libraries, as a host that draws with other libraries would.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "document/patch_document.h"
#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"
#include "platform/window.h"
#include "support/example_patches.h"
#include "tools/patch_text/patch_text.h"

namespace md::test {
namespace {

// The example instrument with its panel and skin, beside a copy of the library: loading it
// reads skin images and text styles, so the graphics libraries are all at work.
struct InstalledPanelSynth {
    TempFolder folder;
    std::string path = folder / "PanelSynth.so";

    bool Install() {
        std::filesystem::copy_file(MD_VST_PATH, path);
        ApplicationFiles files;
        PatchDocument doc(files);
        patch_text::Error e;
        const auto beside = [](const std::string& name) {
            return platform::ReadWholeFile(std::string(MD_SOURCE_DIR) + "/examples/" + name);
        };
        if (!patch_text::BuildText(ExampleText("panel_synth"), doc, beside, &e)) return false;
        const std::vector<uint8_t> bytes = doc.Save();
        std::ofstream(folder / "PanelSynth.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return !bytes.empty();
    }
};

// The measuring program's one line of key=value pairs.
std::map<std::string, double> RunCycles(const std::string& plugin, int cycles, bool editor) {
    const std::string command = std::string("'") + MD_LOAD_CYCLES_PATH + "' '" + plugin + "' " +
                                std::to_string(cycles) + " 5" + (editor ? " --editor" : "");
    std::map<std::string, double> values;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return values;
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
    std::istringstream words(output);
    for (std::string word; words >> word;) {
        const size_t eq = word.find('=');
        if (eq != std::string::npos) values[word.substr(0, eq)] = std::stod(word.substr(eq + 1));
    }
    return values;
}

// What a hundred cycles may leave: under 1 kB a cycle is the aim; the bounds leave room for the
// C runtime's and the graphics libraries' own caches (they fill once), and are far below what
// reloading the graphics libraries costs (over 12 kB a cycle).
void ExpectNothingLeft(const std::map<std::string, double>& m) {
    ASSERT_TRUE(m.count("failed") && m.count("unloaded")) << "the measuring program didn't report";
    std::string reported;
    for (const auto& [key, value] : m) reported += key + "=" + std::to_string(value) + " ";
    SCOPED_TRACE(reported);
    EXPECT_EQ(m.at("failed"), 0) << "every cycle loads, runs and unloads";
    EXPECT_EQ(m.at("unloaded"), 1) << "the library itself goes when the host lets it go";
    EXPECT_LT(m.at("heap_per_cycle"), 512) << "bytes of heap per cycle";
    EXPECT_LT(m.at("rss_per_cycle"), 1024) << "bytes of resident memory per cycle";
    EXPECT_EQ(m.at("fds_after"), m.at("fds_before")) << "file descriptors";
    EXPECT_EQ(m.at("threads_after"), m.at("threads_before")) << "threads";
}

TEST(PluginLibrary, LoadingAndUnloadingAgainAndAgainKeepsTheProcessAsItWas) {
    if (!MD_LOAD_CYCLES_MEASURED) GTEST_SKIP() << "sanitizer builds keep their own books";
    InstalledPanelSynth installed;
    ASSERT_TRUE(installed.Install());
    ExpectNothingLeft(RunCycles(installed.path, 100, false));
}

// The editor's display connections, fonts and pictures go with the library too.
TEST(PluginLibraryEditor, OpeningTheEditorInEveryCycleLeavesNothingBehind) {
    if (!MD_LOAD_CYCLES_MEASURED) GTEST_SKIP() << "sanitizer builds keep their own books";
    if (!platform::DisplayAvailable()) GTEST_SKIP() << "no display";
    InstalledPanelSynth installed;
    ASSERT_TRUE(installed.Install());
    ExpectNothingLeft(RunCycles(installed.path, 100, true));
}

}  // namespace
}  // namespace md::test
