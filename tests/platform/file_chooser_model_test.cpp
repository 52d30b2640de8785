// The file chooser's model, without a window: what it lists in a folder (subfolders to walk
// into, files of the types asked for), walking in and out, and what a typed path makes.
#include "platform/file_chooser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"

namespace md::platform {
namespace {

// A name matches when any pattern matches all of it, ignoring case. ? takes exactly one character
// and * any run, so a*?c fails on ac because nothing is left for ?, and *.* needs a dot. An empty
// pattern list matches every name.
TEST(FileChooserModel, FileTypesMatchByPatternInAnyCase) {
    const struct {
        const char* name;
        std::vector<std::string> patterns;
        bool matches;
    } cases[] = {
        {"song.wav", {}, true},  // no types: everything
        {"song.wav", {"*.wav"}, true},
        {"SONG.WAV", {"*.wav"}, true},
        {"song.wav.bak", {"*.wav"}, false},
        {"take1.mid", {"take?.mid"}, true},
        {"take12.mid", {"take?.mid"}, false},
        {"notes.txt", {"*.wav", "*.txt"}, true},
        {"notes", {"*.*"}, false},
        {"abc", {"a*c"}, true},
        {"ac", {"a*?c"}, false},
        {"a", {"*"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << testing::PrintToString(c.patterns));
        EXPECT_EQ(MatchesFileTypes(c.name, c.patterns), c.matches);
    }
}

// A folder with two subfolders, files of three types, and hidden ones of both kinds.
struct ChooserFolder : ::testing::Test {
    // Builds, in a fresh temp folder, two visible folders, one hidden folder, three visible files
    // of different types, one hidden file, and one file inside A_folder.
    void SetUp() override {
        root = CreateTempFolder("md-chooser");
        ASSERT_FALSE(root.empty());
        for (const char* folder : {"b_folder", "A_folder", ".hidden_folder"})
            ASSERT_TRUE(CreateFolder(JoinPath(root, folder)));
        for (const char* file :
             {"song.WAV", "take1.mid", "notes.txt", ".hidden.wav", "A_folder/inner.wav"})
            ASSERT_TRUE(WriteWholeFile(JoinPath(root, file), std::vector<uint8_t>{1}));
    }
    // Files are removed before folders, and folders before the root, because only empty folders
    // are removed. inner.wav therefore has to go before A_folder.
    void TearDown() override {
        for (const char* file :
             {"song.WAV", "take1.mid", "notes.txt", ".hidden.wav", "A_folder/inner.wav"})
            RemoveFile(JoinPath(root, file));
        for (const char* folder : {"b_folder", "A_folder", ".hidden_folder"})
            RemoveEmptyFolder(JoinPath(root, folder));
        RemoveEmptyFolder(root);
    }
    // Marks folders with a trailing slash, so one list of strings shows both the kind and the
    // order of the entries.
    static std::vector<std::string> Names(const FileChooserModel& m) {
        std::vector<std::string> names;
        for (const FileChooserEntry& e : m.entries())
            names.push_back(e.name + (e.folder ? "/" : ""));
        return names;
    }
    std::string root;
};

TEST_F(ChooserFolder, ListsFoldersFirstThenTheFilesOfTheTypesAsked) {
    const struct {
        std::vector<std::string> patterns;
        std::vector<std::string> names;
    } cases[] = {
        {{}, {"../", "A_folder/", "b_folder/", "notes.txt", "song.WAV", "take1.mid"}},
        {{"*.wav"}, {"../", "A_folder/", "b_folder/", "song.WAV"}},
        {{"take?.mid", "*.txt"}, {"../", "A_folder/", "b_folder/", "notes.txt", "take1.mid"}},
    };
    // Each listing starts with ../, then the folders in the order A_folder, b_folder, then the
    // matching files. The hidden folder and hidden file never appear, and song.WAV passes *.wav
    // because case is ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.patterns));
        const FileChooserModel model(root, c.patterns);
        EXPECT_EQ(model.folder(), root);
        EXPECT_TRUE(model.error().empty()) << model.error();
        EXPECT_EQ(Names(model), c.names);
    }
    // At the root of the file system there is no parent to list.
    const std::vector<std::string> top = Names(FileChooserModel("/", {}));
    EXPECT_TRUE(top.empty() || top.front() != "../") << "nothing above the top";
}

TEST_F(ChooserFolder, WalksIntoFoldersAndBackUp) {
    FileChooserModel model(root, {"*.wav"});
    // Enter accepts only a name from the current listing that is a folder, and each refusal leaves
    // the folder unchanged.
    EXPECT_FALSE(model.Enter("song.WAV")) << "a file is no folder";
    EXPECT_FALSE(model.Enter("missing"));
    EXPECT_FALSE(model.Enter(".hidden_folder")) << "not listed, so not entered";
    EXPECT_EQ(model.folder(), root);
    ASSERT_TRUE(model.Enter("A_folder"));
    EXPECT_EQ(model.folder(), root + "/A_folder");
    EXPECT_EQ(Names(model), (std::vector<std::string>{"../", "inner.wav"}));
    // Entering .. returns to root, where the *.wav listing has four entries: ../, the two folders
    // and song.WAV.
    ASSERT_TRUE(model.Enter(".."));
    EXPECT_EQ(model.folder(), root);
    EXPECT_EQ(Names(model).size(), 4u);
}

TEST_F(ChooserFolder, ATypedPathChoosesAFileOrWalksIntoAFolder) {
    using O = FileChooserModel::Outcome;
    const struct {
        std::string typed;
        O outcome;
        std::string path;  // the file chosen, or the folder walked into
        bool error;        // error() says why nothing was chosen
    } cases[] = {
        {"notes.txt", O::kFile, root + "/notes.txt", false},
        {"new.txt", O::kFile, root + "/new.txt", false},  // a file to write
        {root + "/A_folder/../take1.mid", O::kFile, root + "/take1.mid", false},
        {"A_folder/", O::kFolder, root + "/A_folder", false},
        {root + "/b_folder", O::kFolder, root + "/b_folder", false},
        {"nowhere/x.txt", O::kNothing, "", true},
        {"", O::kNothing, "", true},
    };
    // Each case uses a fresh model at root. A relative path is taken from the current folder, ..
    // steps are resolved, and a missing file in an existing folder is still chosen. A path through
    // a missing folder, or nothing typed, chooses nothing and leaves a reason in error(). Only a
    // folder outcome moves the model's folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FileChooserModel model(root, {});
        const FileChooserModel::Result result = model.Accept(c.typed);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(!model.error().empty(), c.error) << model.error();
        if (c.outcome == O::kFile) {
            EXPECT_EQ(result.path, c.path);
        }
        EXPECT_EQ(model.folder(), c.outcome == O::kFolder ? c.path : root);
    }
}

TEST_F(ChooserFolder, TheHomeFolderStandsInForTildeAndForAStartThatIsNoFolder) {
    // HOME points at b_folder for this test, and at the end it is put back, or unset if it was
    // missing before.
    const char* saved = std::getenv("HOME");
    const std::string home_before = saved ? saved : "";
    setenv("HOME", (root + "/b_folder").c_str(), 1);
    FileChooserModel typed(root, {});
    // ~ expands to HOME, so ~/../notes.txt resolves to root/notes.txt.
    EXPECT_EQ(typed.Accept("~/../notes.txt").path, root + "/notes.txt");
    EXPECT_EQ(typed.Accept("~").outcome, FileChooserModel::Outcome::kFolder);
    EXPECT_EQ(typed.folder(), root + "/b_folder");
    // A start that is not an existing folder, or an empty start, opens at HOME instead.
    EXPECT_EQ(FileChooserModel(root + "/missing", {}).folder(), root + "/b_folder");
    EXPECT_EQ(FileChooserModel("", {}).folder(), root + "/b_folder");
    if (saved)
        setenv("HOME", home_before.c_str(), 1);
    else
        unsetenv("HOME");
}

}  // namespace
}  // namespace md::platform
