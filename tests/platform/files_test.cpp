/*
 * Checks the platform layer's path and file helpers. The path-text tests are pure string cases run
 * through tables. The file-system tests each get a fresh TempFolder and use std::filesystem
 * alongside to set up and inspect what the helpers did. Entries lists that folder sorted, which is
 * how the tests show that no temporary or partial file was left behind. Two tests are built only
 * when _WIN32 is not defined, since they check how paths read on a POSIX system.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fixtures/temp_folder.h"

namespace md::platform {
namespace {

namespace fs = std::filesystem;

// Turns text into a byte vector, one byte per char, for comparing with file contents.
std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Writes the text byte for byte in binary mode without going through the helpers under test, so a
// test's setup does not depend on them.
void WriteText(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// ---- Path text ----

#ifndef _WIN32
TEST(PlatformPathText, NativePathTurnsBackslashesIntoSlashes) {
    const struct {
        std::string_view stored;
        std::string_view expected;
    } cases[] = {
        {"Samples\\Drums\\kick.wav", "Samples/Drums/kick.wav"},
        {"C:\\Samples\\kick.wav", "C:/Samples/kick.wav"},
        {"\\\\server\\share\\a.wav", "//server/share/a.wav"},
        {"/already/posix.wav", "/already/posix.wav"},
        {"mixed/dir\\file", "mixed/dir/file"},
        {"", ""},
    };
    // Every backslash becomes a slash, including both of a UNC prefix, and an empty path stays
    // empty.
    for (const auto& c : cases) EXPECT_EQ(NativePath(c.stored), c.expected) << c.stored;
}
#endif

TEST(PlatformPathText, SplitsFolderAndFileName) {
    const struct {
        std::string_view path;
        std::string_view folder;
        std::string_view name;
    } cases[] = {
        {"/a/b/c.wav", "/a/b/", "c.wav"},
        {"C:\\Samples\\kick.wav", "C:\\Samples\\", "kick.wav"},
        {"mixed/dir\\file", "mixed/dir\\", "file"},
        {"dir\\mixed/file", "dir\\mixed/", "file"},
        {"file.txt", "", "file.txt"},
        {"/a/b/", "/a/b/", ""},
        {"/", "/", ""},
        {"", "", ""},
    };
    // FolderPart keeps everything up to and including the last separator of either kind, and
    // FileNamePart takes the rest. A path that ends in a separator therefore has an empty name.
    for (const auto& c : cases) {
        EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
    }
}

TEST(PlatformPathText, ExtensionAndStemComeFromTheFileNameOnly) {
    const struct {
        std::string_view path;
        std::string_view extension;
        std::string_view stem;
    } cases[] = {
        {"a.wav", "wav", "a"},
        {"/p/Synth.so", "so", "Synth"},
        {"archive.tar.gz", "gz", "archive.tar"},
        {"/dir.d/noext", "", "noext"},
        {"C:\\dir.d\\noext", "", "noext"},
        {"name.", "", "name"},
        {".hidden", "hidden", ""},
        {"UPPER.WAV", "WAV", "UPPER"},
        {"", "", ""},
    };
    // The extension is what follows the last dot of the file name only, so a dot in a folder name
    // such as dir.d does not count. name. has an empty extension, and .hidden is all extension
    // with an empty stem.
    for (const auto& c : cases) {
        EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
        EXPECT_EQ(StemOf(c.path), c.stem) << c.path;
    }
}

TEST(PlatformPathText, JoinPathPutsOneSeparatorBetween) {
    // kPathSeparator is inserted only when the folder does not already end in a separator of
    // either kind, so the expected texts are built from it rather than written out.
    const std::string sep(1, kPathSeparator);
    const struct {
        std::string_view folder;
        std::string_view name;
        std::string expected;
    } cases[] = {
        {"/a", "b.wav", "/a" + sep + "b.wav"},         {"/a/", "b.wav", "/a/b.wav"},
        {"C:\\a\\", "b.wav", "C:\\a\\b.wav"},          {"", "b.wav", "b.wav"},
        {"/a", "sub/b.wav", "/a" + sep + "sub/b.wav"}, {"/a", "/abs/b.wav", "/abs/b.wav"},
        {"/a", "C:\\abs\\b.wav", "C:\\abs\\b.wav"},
    };
    // An empty folder gives the name alone, and an absolute name of either platform replaces the
    // folder entirely.
    for (const auto& c : cases) {
        EXPECT_EQ(JoinPath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
    }
}

TEST(PlatformPathText, RecognisesAbsolutePathsOfEitherPlatform) {
    const struct {
        std::string_view path;
        bool absolute;
    } cases[] = {
        {"/usr/lib", true},    {"\\Samples\\a.wav", true}, {"\\\\server\\share", true},
        {"C:\\Samples", true}, {"c:/Samples", true},       {"C:", false},
        {"C:relative", false}, {"1:\\x", false},           {"relative/a.wav", false},
        {"./a.wav", false},    {"a.wav", false},           {"", false},
    };
    // A drive letter counts only when a separator follows the colon: C: and C:relative are
    // relative, and a digit is no drive letter.
    for (const auto& c : cases) EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
}

#ifndef _WIN32
TEST(PlatformPathText, OnlySlashRootedPathsOpenAsWrittenHere) {
    const struct {
        std::string_view path;
        bool native;
    } cases[] = {
        {"/usr/lib", true},          {"//server/share", true},
        {"\\Samples\\a.wav", false}, {"\\\\server\\x", false},
        {"C:\\Samples", false},      {"c:/Samples", false},
        {"relative/a.wav", false},   {"", false},
    };
    // Here only a path that starts with a slash is absolute as written; Windows forms, even c:/
    // with a forward slash, are not.
    for (const auto& c : cases) EXPECT_EQ(IsNativeAbsolutePath(c.path), c.native) << c.path;
}
#endif

// ---- File system ----

class PlatformFiles : public ::testing::Test {
protected:
    // Lists only the names directly inside the temp folder, sorted so they compare with a fixed
    // vector.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(temp_.path())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempFolder temp_;
};

TEST_F(PlatformFiles, TellsFilesFoldersAndMissingPathsApart) {
    const std::string file = temp_ / "file.bin";
    WriteText(file, "x");
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(IsDirectory(file));
    // The temp folder counts for FileExists as well as for IsDirectory, while a missing path is
    // neither.
    EXPECT_TRUE(FileExists(temp_.path().string()));
    EXPECT_TRUE(IsDirectory(temp_.path().string()));
    EXPECT_FALSE(FileExists(temp_ / "missing"));
    EXPECT_FALSE(IsDirectory(temp_ / "missing"));
}

TEST_F(PlatformFiles, CreateFolderMakesMissingParents) {
    const std::string nested = temp_ / "a/b/c";
    EXPECT_TRUE(CreateFolder(nested));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(CreateFolder(nested)) << "an existing folder counts as success";
    // A trailing slash is accepted, and the folder is made under the name without it.
    EXPECT_TRUE(CreateFolder(temp_ / "trailing/"));
    EXPECT_TRUE(fs::is_directory(temp_ / "trailing"));

    WriteText(temp_ / "file", "x");
    EXPECT_FALSE(CreateFolder(temp_ / "file")) << "a file is in the way";
    // A path under a file fails too, as does an empty path.
    EXPECT_FALSE(CreateFolder(temp_ / "file/sub"));
    EXPECT_FALSE(CreateFolder(""));
}

TEST_F(PlatformFiles, WholeFileRoundTripReplacesTheContent) {
    const std::string file = temp_ / "data.bin";
    // These bytes include zeros, the top bit and line ends, so any text-mode translation or stop
    // at a zero byte would show in the read-back.
    const std::vector<uint8_t> first = {0, 1, 2, 0xFF, 0x80, '\n', '\r', 0};
    ASSERT_TRUE(WriteWholeFile(file, first));
    EXPECT_EQ(ReadWholeFile(file), first);

    const std::vector<uint8_t> shorter = Bytes("ab");
    ASSERT_TRUE(WriteWholeFile(file, shorter));
    EXPECT_EQ(ReadWholeFile(file), shorter);

    // An empty write leaves an empty file, which reads back as an empty vector rather than
    // nullopt.
    ASSERT_TRUE(WriteWholeFile(file, {}));
    EXPECT_EQ(ReadWholeFile(file), std::vector<uint8_t>{});

    EXPECT_EQ(Entries(), std::vector<std::string>{"data.bin"}) << "temporary files left behind";
}

TEST_F(PlatformFiles, FailedWriteLeavesNothingBehind) {
    CreateFolder(temp_ / "folder");
    WriteText(temp_ / "folder/inside", "keep");
    EXPECT_FALSE(WriteWholeFile(temp_ / "folder", Bytes("data"))) << "can't replace a folder";
    EXPECT_TRUE(fs::is_directory(temp_ / "folder"));
    // The failed write left the folder and the file inside it untouched.
    EXPECT_EQ(ReadWholeFile(temp_ / "folder/inside"), Bytes("keep"));

    EXPECT_FALSE(WriteWholeFile(temp_ / "missing/file", Bytes("data")));
    // After both failures no partial or temporary file remains beside the folder.
    EXPECT_EQ(Entries(), std::vector<std::string>{"folder"});
}

TEST_F(PlatformFiles, WriteKeepsPermissionsAndFollowsLinks) {
    const std::string file = temp_ / "lib.so";
    WriteText(file, "old");
    // An unusual mode is used so that a write which produced a file with default permissions would
    // show a difference.
    const auto mode = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec;
    fs::permissions(file, mode);
    ASSERT_TRUE(WriteWholeFile(file, Bytes("new")));
    EXPECT_EQ(fs::status(file).permissions(), mode);

    const std::string link = temp_ / "link.so";
    fs::create_symlink(file, link);
    // Writing through the link changes its target and leaves the link itself a link.
    ASSERT_TRUE(WriteWholeFile(link, Bytes("through")));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(file), Bytes("through"));
}

TEST_F(PlatformFiles, ReadWholeFileRefusesWhatItCannotHold) {
    EXPECT_EQ(ReadWholeFile(temp_ / "missing"), std::nullopt);
    EXPECT_EQ(ReadWholeFile(temp_.path().string()), std::nullopt);

    // Sparse: takes no disk space, and the size check comes before any allocation.
    const std::string huge = temp_ / "huge";
    WriteText(huge, "");
    // One byte over kMaxWholeFileSize is enough for the read to refuse the file.
    fs::resize_file(huge, kMaxWholeFileSize + 1);
    EXPECT_EQ(ReadWholeFile(huge), std::nullopt);
}

TEST_F(PlatformFiles, LastWriteTimeRoundTripsInNanoseconds) {
    const std::string file = temp_ / "timed";
    WriteText(file, "x");
    // Times are in nanoseconds since the epoch, and 0 and a negative time before it must
    // round-trip as well.
    for (const int64_t t :
         {int64_t{1'600'000'000'123'456'789}, int64_t{0}, int64_t{-1'500'000'000}}) {
        ASSERT_TRUE(SetLastWriteTime(file, t)) << t;
        EXPECT_EQ(LastWriteTime(file), t);
    }
    EXPECT_EQ(LastWriteTime(temp_ / "missing"), std::nullopt);
    EXPECT_FALSE(SetLastWriteTime(temp_ / "missing", 0));
}

TEST_F(PlatformFiles, LastWriteTimeFollowsWrites) {
    const std::string file = temp_ / "timed";
    WriteText(file, "x");
    // After a fixed time is set, a write must leave a later one on the file.
    ASSERT_TRUE(SetLastWriteTime(file, 1'000'000'000'000'000'000));
    ASSERT_TRUE(WriteWholeFile(file, Bytes("y")));
    const auto after = LastWriteTime(file);
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(*after, 1'000'000'000'000'000'000);
}

TEST_F(PlatformFiles, FileReaderReadsOnlyInsideTheFile) {
    const std::string file = temp_ / "ten";
    WriteText(file, "0123456789");
    const FileReader reader = FileReader::Open(file);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.size(), 10u);

    std::vector<uint8_t> buffer(4);
    // Offset 6 plus four bytes ends exactly at size 10, while offset 7 would need an eleventh
    // byte.
    ASSERT_TRUE(reader.ReadAt(6, buffer));
    EXPECT_EQ(buffer, Bytes("6789"));
    EXPECT_FALSE(reader.ReadAt(7, buffer)) << "runs past the end";
    EXPECT_FALSE(reader.ReadAt(~uint64_t{0} - 1, buffer)) << "offset + size overflows";
    EXPECT_TRUE(reader.ReadAt(10, std::span<uint8_t>{})) << "empty read at the end";

    EXPECT_FALSE(FileReader::Open(temp_ / "missing").IsOpen());
    EXPECT_FALSE(FileReader::Open(temp_.path().string()).IsOpen());
    // A default-constructed reader is closed, so every read fails.
    EXPECT_FALSE(FileReader{}.ReadAt(0, buffer));
}

// A writer appends and fills in a header at the front without moving where appending goes on.
TEST_F(PlatformFiles, FileWriterAppendsAndPatchesAHeader) {
    CreateResult result = CreateResult::kFailed;
    FileWriter writer = FileWriter::CreateNewInside(temp_.path().string(), "out.bin", &result);
    ASSERT_TRUE(writer.IsOpen());
    EXPECT_EQ(result, CreateResult::kCreated);
    // The body is written first behind four placeholder dots. WriteAt then fills them with HEAD,
    // and the next Write still lands after body, giving HEADbody!.
    ASSERT_TRUE(writer.Write(Bytes("....body")));
    ASSERT_TRUE(writer.WriteAt(0, Bytes("HEAD")));
    ASSERT_TRUE(writer.Write(Bytes("!")));
    EXPECT_TRUE(writer.FreeSpace().has_value());
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(ReadWholeFile(temp_ / "out.bin"), Bytes("HEADbody!"));

    // A writer that never opened refuses writes and has no free space to report, yet closing it
    // succeeds.
    FileWriter closed;
    EXPECT_FALSE(closed.Write(Bytes("x")));
    EXPECT_FALSE(closed.FreeSpace().has_value());
    EXPECT_TRUE(closed.Close());
}

// A new file never replaces what is there, is never written through a link, and no folder on
// its way may be a link: whatever a link points at stays as it was.
TEST_F(PlatformFiles, CreateNewInsideMakesOnlyNewFilesAndFollowsNoLink) {
    test::TempFolder outside;
    const std::string victim = outside / "victim";
    WriteText(victim, "precious");
    const std::string base = temp_ / "base";
    fs::create_directories(base + "/real");
    WriteText(base + "/taken", "mine");
    WriteText(base + "/plain", "a file");
    fs::create_symlink(victim, base + "/link");
    fs::create_symlink(outside / "nothing-yet", base + "/dangling");
    // Three links lead out of base: one to an existing file, one to a path that does not exist
    // yet, and one to the outside folder.
    fs::create_symlink(outside.path(), base + "/folder-link");

    // Any existing entry, link or not, gives kExists. A link or a plain file standing where a
    // folder is needed gives kLinkOnTheWay. An empty name, a .. or . part, an empty part or a
    // trailing slash gives kFailed.
    const struct {
        std::string relative;
        CreateResult result;
    } cases[] = {
        {"new.bin", CreateResult::kCreated},
        {"made/on/the/way.bin", CreateResult::kCreated},
        {"real/inside.bin", CreateResult::kCreated},
        {"taken", CreateResult::kExists},
        {"link", CreateResult::kExists},
        {"dangling", CreateResult::kExists},
        {"real", CreateResult::kExists},
        {"folder-link/x.bin", CreateResult::kLinkOnTheWay},
        {"plain/x.bin", CreateResult::kLinkOnTheWay},
        {"", CreateResult::kFailed},
        {"real/../escape.bin", CreateResult::kFailed},
        {"./x.bin", CreateResult::kFailed},
        {"real//x.bin", CreateResult::kFailed},
        {"real/", CreateResult::kFailed},
    };
    // result starts as kCreated, so a failure case passes only if CreateNewInside writes the
    // result itself. A writer is open exactly when the result is kCreated.
    for (const auto& c : cases) {
        CreateResult result = CreateResult::kCreated;
        FileWriter writer = FileWriter::CreateNewInside(base, c.relative, &result);
        EXPECT_EQ(result, c.result) << c.relative;
        EXPECT_EQ(writer.IsOpen(), c.result == CreateResult::kCreated) << c.relative;
        if (writer.IsOpen()) {
            EXPECT_TRUE(writer.Write(Bytes("x")));
        }
    }
    // Missing folders on the way were made. Nothing outside base was written, the dangling link's
    // target was not created, and the .. path did not escape.
    EXPECT_EQ(ReadWholeFile(base + "/made/on/the/way.bin"), Bytes("x"));
    EXPECT_EQ(ReadWholeFile(base + "/taken"), Bytes("mine"));
    EXPECT_EQ(ReadWholeFile(victim), Bytes("precious"));
    EXPECT_FALSE(fs::exists(outside / "nothing-yet"));
    EXPECT_FALSE(fs::exists(outside / "x.bin"));
    EXPECT_FALSE(fs::exists(temp_ / "escape.bin"));

    // A base folder that does not exist fails outright rather than being created.
    CreateResult result = CreateResult::kCreated;
    EXPECT_FALSE(FileWriter::CreateNewInside(temp_ / "missing", "x.bin", &result).IsOpen());
    EXPECT_EQ(result, CreateResult::kFailed);
}

// A file removed by its writer goes only when it is still the one at that path.
TEST_F(PlatformFiles, CloseAndRemoveTakesAwayOnlyItsOwnFile) {
    FileWriter own = FileWriter::CreateNewInside(temp_.path().string(), "own.bin");
    ASSERT_TRUE(own.IsOpen());
    // The file at the path is still the one the writer made, so it is removed and the writer is
    // closed.
    EXPECT_TRUE(own.CloseAndRemove(temp_ / "own.bin"));
    EXPECT_FALSE(own.IsOpen());
    EXPECT_FALSE(fs::exists(temp_ / "own.bin"));

    FileWriter moved = FileWriter::CreateNewInside(temp_.path().string(), "moved.bin");
    ASSERT_TRUE(moved.IsOpen());
    // After the rename a different file sits at moved.bin, so CloseAndRemove refuses and leaves
    // that file as it is.
    fs::rename(temp_ / "moved.bin", temp_ / "elsewhere.bin");
    WriteText(temp_ / "moved.bin", "someone else's");
    EXPECT_FALSE(moved.CloseAndRemove(temp_ / "moved.bin"));
    EXPECT_EQ(ReadWholeFile(temp_ / "moved.bin"), Bytes("someone else's"));
}

TEST_F(PlatformFiles, MovedFileReaderKeepsTheFile) {
    const std::string file = temp_ / "ab";
    WriteText(file, "ab");
    FileReader first = FileReader::Open(file);
    // Moving hands the open file to second and leaves first closed.
    FileReader second = std::move(first);
    EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move)
    std::vector<uint8_t> buffer(2);
    ASSERT_TRUE(second.ReadAt(0, buffer));
    EXPECT_EQ(buffer, Bytes("ab"));
    // After Close, every read fails.
    second.Close();
    EXPECT_FALSE(second.ReadAt(0, buffer));
}

}  // namespace
}  // namespace md::platform
