/*
 * Tests how names from a patch are turned into readable or writable files. OpenDataFile looks on
 * disk, either inside a data folder or at an absolute path, and otherwise falls back to a table of
 * embedded files matched by file name without regard to case. FindDataFile widens that search to
 * the folder beside the plug-in and to user search folders, and reports where the file was found.
 * DataFileCreatePath, RecordingNameFor, TakeName and CreateRecordingFile keep the paths they write
 * below the data or recordings folder, and give each new take a name not yet in use. The read
 * cases show that a disk file and an embedded view give the same answers to size, ReadAll and
 * ReadAt.
 */
#include "document/data_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"

namespace md {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters of text into a byte vector. It is used both to write test files and to
// compare what is read back.
Bytes Text(std::string_view text) {
    return {text.begin(), text.end()};
}

// Stored names as Windows and POSIX patches write them. Two share a file-name part.
const std::vector<EmbeddedFile> kEmbedded = {
    {"C:\\Samples\\Kick.wav", Text("embedded kick")}, {"Loops/beat.mid", Text("embedded beat")},
    {"C:\\Other\\kick.wav", Text("second kick")},     {"Tom.wav", Text("embedded tom")},
    {"D:Snare.wav", Text("embedded snare")},
};

// Fixture that gives each test its own temporary data folder. data_folder_ is declared after
// data_, so it is initialised from a folder that already exists, and it carries a trailing '/'.
class OpenDataFileTest : public ::testing::Test {
protected:
    // Writes `text` at `relative` ('/'-separated) inside the data folder.
    void WriteData(const std::string& relative, std::string_view text) {
        // The path is built by plain concatenation, so relative must not start with a separator.
        // The parent folder is created first so that nested names such as "Drums/Snare.wav" can be
        // written.
        const std::string path = data_folder_ + relative;
        ASSERT_TRUE(platform::CreateFolder(std::string(platform::FolderPart(path))));
        ASSERT_TRUE(platform::WriteWholeFile(path, Text(text)));
    }

    // Every fixture lookup passes kEmbedded, so a name missed on disk can still be found in that
    // table.
    std::optional<DataFile> Open(std::string_view name, std::string_view extension) {
        return OpenDataFile(name, extension, data_folder_, kEmbedded);
    }

    test::TempFolder data_;
    const std::string data_folder_ = data_.path().string() + "/";
};

// What a lookup found: "disk:<path>" or "embedded:<stored name>", then the content.
std::string Found(const std::optional<DataFile>& file) {
    // Keeps three outcomes apart: no file, a file whose ReadAll failed, and a found file. A found
    // file is labelled by its source, with the name and content joined by a space, for example
    // "embedded:Tom.wav embedded tom".
    if (!file) return "none";
    const auto bytes = file->ReadAll();
    if (!bytes) return "unreadable";
    return (file->embedded() ? "embedded:" : "disk:") + file->name() + " " +
           std::string(bytes->begin(), bytes->end());
}

// The data folder is empty, so every hit here is embedded. Only the last path part is compared,
// after a backslash, '/' or a drive colon, with the extension added when missing and case ignored.
// For example, "D:\\Other\\KICK" plus "wav" becomes "KICK.wav", which matches
// "C:\\Samples\\Kick.wav". That is the first of the two kick entries, even though the folder name
// matches the other.
TEST_F(OpenDataFileTest, FallsBackToEmbeddedFilesByFileNameIgnoringCase) {
    const struct {
        std::string_view name;
        std::string_view extension;
        std::string expected;
    } cases[] = {
        {"kick.wav", "wav", "embedded:C:\\Samples\\Kick.wav embedded kick"},
        {"D:\\Other\\KICK", "wav", "embedded:C:\\Samples\\Kick.wav embedded kick"},
        {"Kick", "WAV", "embedded:C:\\Samples\\Kick.wav embedded kick"},
        {"Drums\\beat", "mid", "embedded:Loops/beat.mid embedded beat"},
        {"/abs/Beat.MID", "", "embedded:Loops/beat.mid embedded beat"},
        {"D:KICK", "wav", "embedded:C:\\Samples\\Kick.wav embedded kick"},
        {"snare", "wav", "embedded:D:Snare.wav embedded snare"},
        {"kick", "", "none"},  // nothing appended, and "kick" is not "Kick.wav"
        {"kick.wa", "wav", "none"},
        {"kick.wav.bak", "wav", "none"},
        {"nothing.wav", "wav", "none"},
        {"Samples\\", "wav", "none"},
        {"C:", "wav", "none"},
        {"", "wav", "none"},
    };
    // A name that ends in a separator, a bare drive or the empty name has no file name part, so it
    // finds nothing. "kick.wav.bak" misses as well, because the whole file name must match.
    for (const auto& c : cases) {
        EXPECT_EQ(Found(Open(c.name, c.extension)), c.expected) << c.name;
    }
    // With no embedded table and nothing on disk, even a name that matched above is not found.
    EXPECT_EQ(Found(OpenDataFile("kick.wav", "wav", data_folder_, {})), "none");
}

// Relative names with either separator, and names with one leading backslash, are looked up inside
// the data folder. A POSIX absolute path is used as it stands. A name with a drive is never joined
// to the data folder, so the decoys stay unread and the lookup falls through to the embedded
// table.
TEST_F(OpenDataFileTest, TakesNamesInsideTheDataFolderUnlessRootedOrOnADrive) {
    WriteData("Kick.wav", "disk kick");
    WriteData("Drums/Snare.wav", "disk snare");
    WriteData("C:/Samples/Kick.wav", "decoy");  // where joining a drive name would look
    WriteData("C:Kick.wav", "decoy");
    ASSERT_TRUE(platform::CreateFolder(data_folder_ + "Tom.wav"));  // a folder is not a file

    test::TempFolder elsewhere;
    // hat lies outside the data folder, so only its absolute path reaches it. Cutting the last
    // four characters (".wav") checks that the extension is also added to absolute names.
    const std::string hat = elsewhere / "Hat.wav";
    ASSERT_TRUE(platform::WriteWholeFile(hat, Text("disk hat")));

    // The folder named "Tom.wav" is skipped as not a file, so the embedded "Tom.wav" answers
    // instead.
    const std::string data = data_folder_;
    const struct {
        std::string name;
        std::string_view extension;
        std::string expected;
    } cases[] = {
        {"Kick.wav", "wav", "disk:" + data + "Kick.wav disk kick"},
        {"Kick", "wav", "disk:" + data + "Kick.wav disk kick"},
        {"Drums\\Snare.wav", "wav", "disk:" + data + "Drums/Snare.wav disk snare"},
        {"Drums/Snare", "wav", "disk:" + data + "Drums/Snare.wav disk snare"},
        {"\\Drums\\Snare.wav", "wav", "disk:" + data + "Drums/Snare.wav disk snare"},
        {hat, "wav", "disk:" + hat + " disk hat"},
        {hat.substr(0, hat.size() - 4), "wav", "disk:" + hat + " disk hat"},
        {"C:\\Samples\\Kick.wav", "wav", "embedded:C:\\Samples\\Kick.wav embedded kick"},
        {"c:/Samples/Kick", "wav", "embedded:C:\\Samples\\Kick.wav embedded kick"},
        {"C:Kick.wav", "wav", "embedded:C:\\Samples\\Kick.wav embedded kick"},
        {"Tom.wav", "wav", "embedded:Tom.wav embedded tom"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Found(Open(c.name, c.extension)), c.expected) << c.name;
    }

    // data_.path().string() has no trailing separator, and the file is still found inside that
    // folder. The expected name is built with data_ / "Kick.wav" rather than from data_folder_.
    EXPECT_EQ(Found(OpenDataFile("Kick.wav", "wav", data_.path().string(), kEmbedded)),
              "disk:" + (data_ / "Kick.wav") + " disk kick")
        << "a data folder without its final separator";
}

// A file the patch writes goes where reading the same name would look on disk.
TEST(DataFileCreatePath, AddsTheExtensionAndPlacesRelativeNamesInTheDataFolder) {
    // The extension is added only when the file name has none. "take.aif" keeps its own, while
    // "dir.v2/take" gets ".wav" because its dot lies in a folder part. Backslashes become '/', a
    // POSIX absolute path is kept whole, and a name with no file name part gives the empty string.
    const struct {
        std::string_view name;
        std::string_view extension;
        std::string expected;
    } cases[] = {
        {"take", "wav", "/data/take.wav"},
        {"take.aif", "wav", "/data/take.aif"},
        {"Takes\\one", "mid", "/data/Takes/one.mid"},
        {"/tmp/out", "wav", "/tmp/out.wav"},
        {"dir.v2/take", "wav", "/data/dir.v2/take.wav"},
        {"", "wav", ""},
        {"Takes/", "wav", ""},
        // Names that would leave the data folder, or that name another system's drive or
        // server, keep only their file name.
        {"..\\x", "wav", "/data/x.wav"},
        {"Takes/../../x", "wav", "/data/x.wav"},
        {"C:\\Windows\\x.wav", "wav", "/data/x.wav"},
        {"\\\\server\\share\\x.wav", "wav", "/data/x.wav"},
    };
    // Each case uses "/data/" as the data folder, so every kept relative name appears directly
    // after it.
    for (const auto& c : cases) {
        EXPECT_EQ(DataFileCreatePath(c.name, c.extension, "/data/"), c.expected) << c.name;
    }
}

// A patch made on Windows names its files by Windows paths. A name not found as written is
// looked for by its file name, ignoring case: embedded, in the data folder, beside the
// plug-in, then in each search folder. A ".." never takes the name out of the data folder.
TEST(FindDataFile, NamesFromAnotherSystemAreFoundByFileNameInOrder) {
    // Lays out a plug-in folder with the data folder "Synth/" inside it, two search folders, and
    // an absolute file elsewhere under root. Each file is placed so that a case passes only if the
    // search stops at the right step.
    test::TempFolder root;
    const std::string plugin = root / "Plugins";
    const std::string data = plugin + "/Synth/";
    const std::string first = root / "first";
    const std::string second = root / "second";
    const std::string absolute = root / "absolute.wav";
    const auto write = [](const std::string& path, std::string_view text) {
        ASSERT_TRUE(platform::CreateFolder(std::string(platform::FolderPart(path))));
        ASSERT_TRUE(platform::WriteWholeFile(path, Text(text)));
    };
    // "c:\\ride.wav" reduces to "ride.wav". The exact spelling is tried before a case-blind match
    // could pick "Ride.wav".
    write(data + "Snare.wav", "data snare");
    write(data + "Ride.wav", "data Ride");
    write(data + "ride.wav", "data ride");
    write(data + "Clap.wav", "data clap");
    // "snare.wav" beside the plug-in loses to "Snare.wav" in the data folder, which is searched
    // earlier. "..\\Sounds\\gm.sf2" is not allowed to climb to Plugins/Sounds, so only "gm.sf2" is
    // looked for, and it is found as "GM.sf2" beside the plug-in.
    write(plugin + "/snare.wav", "beside snare");
    write(plugin + "/GM.sf2", "beside gm");
    write(plugin + "/Sounds/gm.sf2", "where ..\\Sounds climbs to");
    write(plugin + "/Kick.wav", "beside kick");
    // The search folders are tried in their listed order. "hat.wav" is found as "HAT.wav" in first
    // before the exact "hat.wav" in second, and "tom.wav" exists only in second.
    write(first + "/HAT.wav", "first hat");
    write(first + "/kick.wav", "first kick");
    write(second + "/hat.wav", "second hat");
    write(second + "/tom.wav", "second tom");
    write(absolute, "absolute");
    const std::vector<EmbeddedFile> embedded = {{"C:\\Samples\\kick.wav", Text("embedded kick")}};
    // The data folder, the folder beside the plug-in and the search folders are given in the order
    // they are searched, after the embedded table.
    const DataFileFolders folders{data, plugin + "/", {first, second}};

    const struct {
        std::string name;
        DataFileOrigin origin;
        std::string content;
    } cases[] = {
        {"C:\\Samples\\KICK.WAV", DataFileOrigin::kEmbedded, "embedded kick"},
        {"C:\\Samples\\SNARE", DataFileOrigin::kDataFolder, "data snare"},
        {"c:\\ride.wav", DataFileOrigin::kDataFolder, "data ride"},  // the exact name first
        {"Snare.wav", DataFileOrigin::kDataFolder, "data snare"},    // as written
        {"..\\Sounds\\gm.sf2", DataFileOrigin::kBesidePlugin, "beside gm"},
        {"Drums/../Clap.wav", DataFileOrigin::kDataFolder, "data clap"},
        {"\\\\server\\share\\hat.wav", DataFileOrigin::kSearchFolder, "first hat"},
        {"D:/Drums/Tom", DataFileOrigin::kSearchFolder, "second tom"},
        {absolute, DataFileOrigin::kAsWritten, "absolute"},
        {"C:\\Samples\\crash.wav", DataFileOrigin::kNotFound, ""},
    };
    // Each case checks both the origin and the content. The ASSERT ends the whole test if a file
    // is present or absent against the expected origin, so ReadAll never runs on an absent file.
    // DataFileOriginText only labels a failed origin check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DataFileLookup found = FindDataFile(c.name, "wav", folders, embedded);
        EXPECT_EQ(found.origin, c.origin) << DataFileOriginText(found.origin);
        ASSERT_EQ(found.file.has_value(), c.origin != DataFileOrigin::kNotFound);
        if (found.file) {
            EXPECT_EQ(found.file->ReadAll(), Text(c.content));
        }
    }

    // Without the embedded file, the folders are next in line.
    EXPECT_EQ(Found(FindDataFile("C:\\Samples\\KICK.WAV", "wav", folders, {}).file),
              "disk:" + plugin + "/Kick.wav beside kick");
}

// The ':'-separated environment list comes first, then the search_folder lines from the settings.
// Empty entries and relative folders are dropped, and a folder already listed keeps its first
// place: "/a" appears twice and "/b" in both sources. Lines with other keys are ignored.
TEST(UserSearchFolders, TheEnvironmentFirstThenTheSettingsEachFolderOnce) {
    const UserSettings settings = UserSettings::Parse(
        "search_folder = /samples\nsearch_folder = relative/folder\nsearch_folder = /b\n"
        "other = /not/a/folder\n");
    EXPECT_EQ(UserSearchFolders(settings, "/a:/b::relative:/a"),
              (std::vector<std::string>{"/a", "/b", "/samples"}));
    EXPECT_EQ(UserSearchFolders(UserSettings(), ""), std::vector<std::string>{});
}

// ---- Recordings ----

TEST(RecordingNameFor, NamesThatLeaveTheRecordingsFolderKeepOnlyTheirFileName) {
    // Backslashes become '/', "." parts and doubled separators are removed, and the extension is
    // added while the name stays below the recordings folder. An absolute path, a drive, a server
    // name or a ".." that climbs out keeps only its file name and sets reduced. A name with no
    // file name part gives an empty relative path with reduced false.
    const struct {
        std::string_view name;
        std::string relative;
        bool reduced;
    } cases[] = {
        {"take", "take.wav", false},
        {"take.aif", "take.aif", false},
        {"Takes/one", "Takes/one.wav", false},
        {"Takes\\Song\\one.wav", "Takes/Song/one.wav", false},
        {"./a//b", "a/b.wav", false},
        {"/abs/a", "a.wav", true},
        {"..\\..\\b.wav", "b.wav", true},
        {"../c.wav", "c.wav", true},
        {"Takes/../../d.wav", "d.wav", true},
        {"C:\\e.wav", "e.wav", true},
        {"C:f.wav", "f.wav", true},
        {"\\\\server\\share\\g.wav", "g.wav", true},
        {"\\h.wav", "h.wav", true},
        {"", "", false},
        {"Takes/", "", false},
        {"..", "", false},
        {"C:", "", false},
    };
    for (const auto& c : cases) {
        const RecordingName got = RecordingNameFor(c.name, "wav");
        EXPECT_EQ(got.relative, c.relative) << c.name;
        EXPECT_EQ(got.reduced, c.reduced) << c.name;
    }
}

// Take 1 keeps its name. Later takes insert "-n" before the last dot of the file name only, so
// "v1.2" in a folder and the earlier dot in "my.take" are kept, and a name without an extension
// gets "-n" at the end.
TEST(RecordingNameFor, TakesAreNumberedBeforeTheExtension) {
    const struct {
        std::string_view relative;
        int n;
        std::string expected;
    } cases[] = {
        {"take.wav", 1, "take.wav"},
        {"take.wav", 2, "take-2.wav"},
        {"Takes/v1.2/take.mid", 13, "Takes/v1.2/take-13.mid"},
        {"my.take.wav", 3, "my.take-3.wav"},
        {"noext", 2, "noext-2"},
    };
    for (const auto& c : cases) EXPECT_EQ(TakeName(c.relative, c.n), c.expected) << c.relative;
}

// The last recording_limit_mb line wins, so 10 then 20 gives 20 MB. Zero, negatives, trailing
// text, words and a value too large all give 4096 MB, which is 4096 × 2^20 = 2^32 bytes.
TEST(RecordingLimitBytes, AWholeNumberOfMegabytesElseFourGigabytes) {
    constexpr uint64_t kMb = uint64_t{1} << 20;
    const struct {
        std::string settings;
        uint64_t bytes;
    } cases[] = {
        {"", 4096 * kMb},
        {"recording_limit_mb = 1", kMb},
        {"recording_limit_mb = 10\nrecording_limit_mb = 20", 20 * kMb},
        {"recording_limit_mb = 0", 4096 * kMb},
        {"recording_limit_mb = -5", 4096 * kMb},
        {"recording_limit_mb = 12x", 4096 * kMb},
        {"recording_limit_mb = lots", 4096 * kMb},
        {"recording_limit_mb = 99999999999999999999999", 4096 * kMb},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordingLimitBytes(UserSettings::Parse(c.settings)), c.bytes) << c.settings;
    }
}

// data_ is "Synth/" under a temporary root, and recordings go in its "Recordings/" subfolder. The
// first test never creates that folder or "Takes" beforehand, so CreateRecordingFile makes the
// folders it needs.
class CreateRecordingFileTest : public ::testing::Test {
protected:
    std::string Recordings() const { return data_ + "Recordings/"; }

    test::TempFolder root_;
    const std::string data_ = root_ / "Synth/";
};

// Three creations of the same name give take, take-2 and take-3 without overwriting, and the
// backslash in "Takes\\take" becomes '/'. After the middle file is removed, the next creation gets
// "take-2.wav" again, so the first free number is taken rather than the next one up.
TEST_F(CreateRecordingFileTest, EachTakeTakesTheFirstFreeName) {
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        RecordingFile take = CreateRecordingFile("Takes\\take", "wav", data_);
        ASSERT_TRUE(take.file.IsOpen()) << i;
        EXPECT_EQ(take.result, platform::CreateResult::kCreated);
        EXPECT_FALSE(take.reduced);
        paths.push_back(take.path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{Recordings() + "Takes/take.wav",
                                               Recordings() + "Takes/take-2.wav",
                                               Recordings() + "Takes/take-3.wav"}));
    ASSERT_TRUE(platform::RemoveFile(paths[1]));
    EXPECT_EQ(CreateRecordingFile("Takes/take", "wav", data_).path, paths[1]) << "freed again";
}

TEST_F(CreateRecordingFileTest, NothingIsWrittenThroughALinkOutOfTheFolder) {
    test::TempFolder outside;
    const std::string victim = outside / "settings.conf";
    ASSERT_TRUE(platform::WriteWholeFile(victim, Text("precious")));
    ASSERT_TRUE(platform::CreateFolder(Recordings()));
    std::filesystem::create_symlink(victim, Recordings() + "take.wav");

    // The victim's absolute path is reduced to "settings.conf" inside the recordings folder. The
    // link already at "take.wav" counts as taken, so "take" becomes "take-2.wav", and the linked
    // file keeps its content.
    RecordingFile take = CreateRecordingFile(victim, "wav", data_);
    ASSERT_TRUE(take.file.IsOpen());
    EXPECT_TRUE(take.reduced);
    EXPECT_EQ(take.path, Recordings() + "settings.conf");
    take = CreateRecordingFile("take", "wav", data_);
    EXPECT_EQ(take.path, Recordings() + "take-2.wav");
    EXPECT_EQ(platform::ReadWholeFile(victim), Text("precious"));

    // A recordings folder that is a link out is refused.
    std::filesystem::remove_all(data_ + "Recordings");
    // When the recordings folder itself is a link out, creation fails with kLinkOnTheWay and still
    // reports the path it would have used. Nothing appears in the folder the link points to.
    std::filesystem::create_symlink(outside.path(), data_ + "Recordings");
    take = CreateRecordingFile("take", "wav", data_);
    EXPECT_FALSE(take.file.IsOpen());
    EXPECT_EQ(take.result, platform::CreateResult::kLinkOnTheWay);
    EXPECT_EQ(take.path, Recordings() + "take.wav");
    EXPECT_FALSE(std::filesystem::exists(outside / "take.wav"));

    // An empty data folder, or a name with no file name part, gives no open file.
    EXPECT_FALSE(CreateRecordingFile("take", "wav", "").file.IsOpen()) << "no data folder";
    EXPECT_FALSE(CreateRecordingFile("Takes/", "wav", data_).file.IsOpen()) << "no file name";
}

// The disk file and the embedded view answer every read the same way.
TEST_F(OpenDataFileTest, DiskFilesAndEmbeddedViewsReadAlike) {
    // The view is opened against a missing folder, so only the embedded entry, stored as
    // "x\\digits.bin", can answer. The disk file is opened with no embedded table.
    const std::string_view content = "0123456789";
    WriteData("digits.bin", content);
    const EmbeddedFile stored{"x\\digits.bin", Text(content)};
    const DataFile disk = *OpenDataFile("digits.bin", "", data_folder_, {});
    const DataFile view = *OpenDataFile("digits.bin", "", data_folder_ + "missing/", {&stored, 1});
    ASSERT_FALSE(disk.embedded());
    ASSERT_TRUE(view.embedded());

    // A read succeeds only when the whole range lies within the 10 bytes. Offset 10 with length 0
    // is allowed, but 9 with length 2 ends at 11, and 11 with length 0 starts past the end.
    // UINT64_MAX with length 1 must also fail, although offset plus length overflows.
    const struct {
        uint64_t offset;
        size_t length;
        std::optional<std::string_view> expected;
    } cases[] = {
        {0, 10, "0123456789"},
        {3, 4, "3456"},
        {9, 1, "9"},
        {0, 0, ""},
        {10, 0, ""},
        {9, 2, std::nullopt},
        {1, 10, std::nullopt},
        {11, 0, std::nullopt},
        {UINT64_MAX, 1, std::nullopt},
    };
    for (const DataFile* file : {&disk, &view}) {
        const char* what = file->embedded() ? "embedded" : "disk";
        EXPECT_EQ(file->size(), content.size()) << what;
        EXPECT_EQ(file->ReadAll(), Text(content)) << what;
        for (const auto& c : cases) {
            // out is first filled with '-', so a successful read is shown to overwrite every byte
            // it was asked for.
            Bytes out(c.length, '-');
            const bool ok = file->ReadAt(c.offset, out);
            EXPECT_EQ(ok, c.expected.has_value()) << what << " at " << c.offset;
            if (ok && c.expected) {
                EXPECT_EQ(out, Text(*c.expected)) << what << " at " << c.offset;
            }
        }
    }

    // An empty file on disk and an empty embedded entry must both open rather than be treated as
    // missing.
    WriteData("empty.bin", "");
    const EmbeddedFile empty{"empty.bin", {}};
    std::vector<std::optional<DataFile>> empties;
    empties.push_back(OpenDataFile("empty.bin", "", data_folder_, {}));
    empties.push_back(OpenDataFile("empty.bin", "", data_folder_ + "missing/", {&empty, 1}));
    for (const auto& file : empties) {
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->size(), 0u);
        EXPECT_EQ(file->ReadAll(), Bytes{}) << "an empty file reads as no bytes, not as a failure";
    }
}

}  // namespace
}  // namespace md
