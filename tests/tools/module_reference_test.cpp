// The module reference in docs/modules/ is what `mdpatch types --reference` writes from the
// registry: a plug or a description changed without writing the pages again fails here. And
// what the pages say can be used: each page's patch text makes its module.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/module_info.h"
#include "document/module_registry.h"
#include "document/patch_document.h"
#include "hostedvst/third_party.h"
#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"
#include "tools/mdhost_support.h"
#include "tools/patch_text/patch_text.h"

namespace md::test {
namespace {

using mdhost::test::RunResult;
using mdhost::test::RunTool;
using mdhost::test::Slurp;

// The command that brings docs/modules/ back in line; it is only printed in the failure message,
// never run.
constexpr const char* kRegenerate = "build/out/mdpatch types --reference docs/modules";

// The files of a folder by name, with their bytes.
std::map<std::string, std::string> FilesIn(const std::filesystem::path& folder) {
    // A folder that doesn't exist gives an empty map rather than an error. Compared against such a
    // folder, every written page then counts as stale.
    std::map<std::string, std::string> files;
    if (!std::filesystem::is_directory(folder)) return files;
    // Only the folder's own entries are read, not its subfolders. Keys are bare file names, so the
    // map iterates in name order.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = Slurp(entry.path().string());
    }
    return files;
}

// Gives each test its own empty TempFolder to write pages into. It skips the test, rather than
// failing it, when the mdpatch executable is missing.
class ModuleReference : public ::testing::Test {
protected:
    void SetUp() override {
        // X_OK requires the tool to exist and be executable. GTEST_SKIP in SetUp stops the test
        // body from running too.
        if (access(mdhost::test::ToolPath("mdpatch").c_str(), X_OK) != 0) {
            GTEST_SKIP() << "mdpatch is not built here";
        }
    }

    // Runs the command into `folder`.
    static RunResult Write(const std::filesystem::path& folder) {
        // Writes the pages into `folder`; the caller checks the exit status and stderr of the
        // result.
        return RunTool("mdpatch", {"types", "--reference", folder.string()});
    }

    // A new folder for each test, so no test sees pages another one wrote.
    TempFolder temp_;
};

TEST_F(ModuleReference, TheCommittedPagesAreWhatTheCommandWrites) {
    // Pages go to the empty temporary folder, never into docs/modules, so the test leaves the
    // committed pages untouched.
    const RunResult r = Write(temp_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto written = FilesIn(temp_.path());
    // MD_SOURCE_DIR points at the checked-in copy that the written pages are compared with.
    const auto committed = FilesIn(std::filesystem::path(MD_SOURCE_DIR) / "docs" / "modules");
    // One page per built-in type and the index.
    EXPECT_EQ(written.size(), ModuleRegistry().modules().size() + 1);
    // Stale names are collected in both directions, so a single failure lists every differing page
    // at once.
    std::vector<std::string> stale;
    for (const auto& [name, bytes] : written) {
        const auto it = committed.find(name);
        // A page missing from the committed folder counts as stale, just like one whose bytes
        // differ.
        if (it == committed.end() || it->second != bytes) stale.push_back(name);
    }
    for (const auto& [name, bytes] : committed) {
        // A page that is committed but written by no type now, for example after a type left the
        // registry, is listed with a note.
        if (!written.contains(name)) stale.push_back(name + " (no type writes it now)");
    }
    EXPECT_TRUE(stale.empty()) << "docs/modules/ differs from the registry in "
                               << ::testing::PrintToString(stale) << "; write it again with "
                               << kRegenerate;
}

// The heading of a page (its type id) and the block of its "In patch text" section.
struct PageText {
    // The first '# ' heading with Markdown backslash escapes taken out.
    std::string id;
    // Every line inside the ```patch fences, each followed by a newline.
    std::string patch;
};

// Only the first '# ' heading sets the id: once id is non-empty, later headings fall through to
// the fence checks.
PageText ReadPage(const std::string& page) {
    PageText out;
    bool open = false;
    for (const std::string& line : mdhost::test::Lines(page)) {
        if (out.id.empty() && line.rfind("# ", 0) == 0) {
            for (size_t i = 2; i < line.size(); ++i) {
                // A backslash with a character after it copies only that character, so "# VCA\_2"
                // gives "VCA_2". A backslash at the very end of the line is kept.
                if (line[i] == '\\' && i + 1 < line.size()) ++i;  // Markdown escapes
                out.id += line[i];
            }
        } else if (!open && line == "```patch") {
            open = true;
        } else if (open && line == "```") {
            open = false;
        } else if (open) {
            out.patch += line + "\n";
        }
    }
    return out;
}

// Searches depth first. A child whose type id matches counts, and any child that is itself a
// container is searched as well, so a module nested deep in the tree still counts.
bool Holds(const CContainer& container, const std::string& id) {
    for (const auto& child : container.children()) {
        // A child without a type can't match, but it is still searched below if it is a container.
        if (child->type() != nullptr && child->type()->GetId() == id) return true;
        if (const auto* inner = dynamic_cast<const CContainer*>(child.get())) {
            if (Holds(*inner, id)) return true;
        }
    }
    return false;
}

TEST_F(ModuleReference, EveryPagesPatchTextMakesItsModule) {
    // The pages are written fresh rather than read from docs/modules, so this test judges the
    // command's output even while the committed copy is stale.
    ASSERT_EQ(Write(temp_.path()).status, 0);
    // This loader finds no file at all, so each page's patch text must build without embedded
    // files.
    const auto no_files = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
        return std::nullopt;
    };
    int pages = 0;
    for (const auto& [name, bytes] : FilesIn(temp_.path())) {
        // The index page holds no patch block of its own.
        if (name == "README.md") continue;
        const PageText page = ReadPage(bytes);
        SCOPED_TRACE(name + ": " + page.id);
        ASSERT_FALSE(page.patch.empty());
        // A page whose text needs a library that can't be hosted here is skipped and not counted.
        if (!WhyPatchNotHostable(page.patch).empty()) continue;  // names a hosted library
        // The block is wrapped in a root container so it parses as a whole patch. Its statements
        // must therefore stand at root level.
        const std::string text = "root \"Container\" title \"Root\" {\n" + page.patch + "}\n";
        ApplicationFiles app;
        PatchDocument doc(app);
        patch_text::Error error;
        ASSERT_TRUE(patch_text::BuildText(text, doc, no_files, &error))
            << error.line << ": " << error.message << "\n"
            << text;
        // Building is not enough: the tree must also hold a module of the page's own type.
        EXPECT_TRUE(Holds(*doc.root(), page.id)) << text;
        ++pages;
    }
    // All but "VST Plugin" where its library can't be hosted.
    EXPECT_GE(pages, static_cast<int>(ModuleRegistry().modules().size()) - 1);
}

// The earlier page opens with the comment line the command writes and the notes file doesn't. The
// earlier page must go; the notes must stay byte for byte.
TEST_F(ModuleReference, PagesOfAnEarlierRunGoAndOtherFilesStay) {
    const std::string earlier = temp_ / "retired-type.md";
    const std::string notes = temp_ / "notes.md";
    {
        // The inner block closes both streams before the command runs, so both files are complete
        // on disk.
        std::ofstream(earlier) << "<!-- Written by `mdpatch types --reference` long ago -->\n";
        std::ofstream(notes) << "# My notes\n";
    }
    ASSERT_EQ(Write(temp_.path()).status, 0);
    EXPECT_FALSE(std::filesystem::exists(earlier));
    EXPECT_EQ(Slurp(notes), "# My notes\n");
    // The same run still wrote its own pages.
    EXPECT_TRUE(std::filesystem::exists(temp_ / "vca.md"));
}

// The target lies under a regular file, so its folder can't be made. The command must exit with 1
// and begin its error with the command's name.
TEST_F(ModuleReference, ACommandThatCannotWriteSaysWhere) {
    const std::string blocked = temp_ / "file";
    std::ofstream(blocked) << "x";
    const RunResult r = Write(std::filesystem::path(blocked) / "pages");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("mdpatch types: ", 0), 0u) << r.err;
}

}  // namespace
}  // namespace md::test
