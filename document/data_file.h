// Data files a patch refers to by name (samples, wave tables, MIDI files): a file on disk, or
// else one of the files embedded in the patch; and the files recorders write, which are made
// only inside the recordings folder and never replace a file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "document/embedded_file.h"
#include "document/user_settings.h"
#include "platform/files.h"

namespace md {

// A read-only file: an open disk file or a view over an embedded file's bytes. Move-only. A
// view borrows the embedded bytes, which must outlive it and stay unchanged. One object is used
// from one thread at a time.
class DataFile {
public:
    // `reader` is open; `path` is what it was opened from.
    static DataFile OnDisk(platform::FileReader reader, std::string path);
    static DataFile Embedded(const EmbeddedFile& file);
    static DataFile Embedded(const EmbeddedFile&&) = delete;  // would borrow from a temporary

    DataFile(DataFile&&) noexcept = default;
    DataFile& operator=(DataFile&&) noexcept = default;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // True for a view over embedded bytes.
    bool embedded() const { return std::holds_alternative<std::span<const uint8_t>>(source_); }
    // The disk path opened, or the embedded file's stored name.
    const std::string& name() const { return name_; }

    uint64_t size() const;
    // Fills `out` from `offset`; false unless every byte lies inside the file and was read.
    bool ReadAt(uint64_t offset, std::span<uint8_t> out) const;
    // The whole content; nullopt when it can't be read or is larger than
    // platform::kMaxWholeFileSize.
    std::optional<std::vector<uint8_t>> ReadAll() const;

private:
    DataFile(std::variant<platform::FileReader, std::span<const uint8_t>> source, std::string name)
        : source_(std::move(source)), name_(std::move(name)) {}

    std::variant<platform::FileReader, std::span<const uint8_t>> source_;
    std::string name_;
};

// Where a data file was found.
enum class DataFileOrigin {
    kAsWritten,     // an absolute name, opened as it is
    kEmbedded,      // a file embedded in the patch
    kDataFolder,    // the plug-in's data folder
    kBesidePlugin,  // the folder holding the plug-in library
    kSearchFolder,  // a folder the user named
    kNotFound,
};

// "as written", "embedded", "data folder", "beside the plug-in", "search folder", "not found".
std::string_view DataFileOriginText(DataFileOrigin origin);

// The folders a data file is looked for in.
struct DataFileFolders {
    // The plug-in's data folder (ends with a separator; empty for the current folder).
    std::string data;
    // The folder holding the plug-in library; empty when there is none (tools).
    std::string plugin;
    // Folders the user named (UserSearchFolders), in order.
    std::vector<std::string> search;
};

struct DataFileLookup {
    std::optional<DataFile> file;
    DataFileOrigin origin = DataFileOrigin::kNotFound;
};

// Finds and opens the data file a patch names.
//   - A name whose file-name part has no '.' gets `default_extension` appended after a dot
//     (nothing is appended when `default_extension` is empty).
//   - As written: a name that is absolute on this platform (IsNativeAbsolutePath) is opened
//     as it is. Any other name that has no drive ("C:") and no ".." part is taken inside the
//     data folder (a leading '\\' roots it there); backslashes become this platform's
//     separator. A drive or server name, or a ".." that could climb out of the data folder,
//     is not opened as written.
//   - Otherwise the name's file-name part is looked for, ignoring ASCII case (an exact match
//     first): among the embedded files (their stored names' file-name parts), then in the
//     data folder, beside the plug-in, and in each search folder in turn. The file-name part
//     is the text after the last '/' or '\\', or after the drive in a name such as
//     "C:Kick.wav".
// Not found when nothing matches, or when the name has no file-name part (it is empty, ends
// with a separator or is a bare drive). Setup or GUI thread: it touches the file system. An
// embedded view borrows from `embedded`.
DataFileLookup FindDataFile(std::string_view name, std::string_view default_extension,
                            const DataFileFolders& folders, std::span<const EmbeddedFile> embedded);

// The file FindDataFile finds, with only a data folder.
std::optional<DataFile> OpenDataFile(std::string_view name, std::string_view default_extension,
                                     std::string_view data_folder,
                                     std::span<const EmbeddedFile> embedded);

// The settings key of a search folder (one line each) and the environment variable of a
// search path.
inline constexpr std::string_view kSearchFolderKey = "search_folder";
inline constexpr std::string_view kSearchPathVariable = "MD_VST_SEARCH_PATH";

// The folders the user named for data files, in order: those of the environment variable
// MD_VST_SEARCH_PATH (separated by ':'), then each `search_folder` line of the settings.
// Only absolute paths are kept, each once. Pure.
std::vector<std::string> UserSearchFolders(const UserSettings& settings,
                                           std::string_view environment);
// The same from the user's settings file and this process's environment. Setup thread.
std::vector<std::string> UserSearchFolders();

// Where on disk a name the patch gives points, for a file of that name made or handed on
// (not a recording: see CreateRecordingFile): `default_extension` appended after a dot when
// the file-name part has none, then an absolute name as it is and any other inside
// `data_folder`, where a name with a ".." part is reduced to its file-name part. Empty when
// the name has no file-name part. Pure.
std::string DataFileCreatePath(std::string_view name, std::string_view default_extension,
                               std::string_view data_folder);

// The same without an extension added; empty when the name is empty. Pure.
std::string DataFilePath(std::string_view name, std::string_view data_folder);

// ---- Recordings ----------------------------------------------------------------------------

// The folder's name inside the data folder.
inline constexpr std::string_view kRecordingsFolderName = "Recordings";
// The user's setting for the largest recording, in MB of 2^20 bytes, and its default.
inline constexpr std::string_view kRecordingLimitKey = "recording_limit_mb";
inline constexpr uint64_t kDefaultRecordingLimitMb = 4096;

// "<data folder>Recordings" and a separator; empty without a data folder. Pure.
std::string RecordingsFolder(std::string_view data_folder);

// Where inside the recordings folder a recording named `name` goes: `default_extension`
// appended as for reading, the folders of a relative name kept ('/'-separated, "." parts
// dropped). A name that would leave the folder (absolute, rooted, on a drive or a server,
// or with a ".." part) keeps only its file-name part and is marked `reduced`. Empty
// `relative` when the name has no usable file-name part. Pure.
struct RecordingName {
    std::string relative;
    bool reduced = false;
};
RecordingName RecordingNameFor(std::string_view name, std::string_view default_extension);

// The n-th take of `relative`: itself for 1, else "-n" before the extension of its file-name
// part ("Takes/take.wav", 3 -> "Takes/take-3.wav"). Pure.
std::string TakeName(std::string_view relative, int n);

// A new file for a take, made with CreateRecordingFile.
struct RecordingFile {
    platform::FileWriter file;  // open when it was made
    // Where it was made; when it wasn't, where it was meant to go (for the message).
    std::string path;
    bool reduced = false;  // the name left the recordings folder (RecordingNameFor)
    platform::CreateResult result = platform::CreateResult::kFailed;
};

// Makes the file of a new take of `name` in the recordings folder of `data_folder`, making
// the folders that are missing: the first of TakeName(.., 1), TakeName(.., 2), ... that no
// file has yet, so a take never replaces anything. Nothing is made without a data folder or a
// usable name, or when the recordings folder or a folder under it is a symbolic link or not a
// folder. Setup thread: it touches the file system.
RecordingFile CreateRecordingFile(std::string_view name, std::string_view default_extension,
                                  std::string_view data_folder);

// The largest file one recording may make, in bytes: kRecordingLimitKey of the settings when
// it is a whole number from 1 up, else the default. Pure.
uint64_t RecordingLimitBytes(const UserSettings& settings);

// Messages about recordings; the recorders add their module's title before them.
namespace recording_message {
// + the path: a take is complete.
inline constexpr std::string_view kSaved = "Recording saved: ";
// + the path: the name given would have left the recordings folder.
inline constexpr std::string_view kMovedInside =
    "The file name leads outside the recordings folder, so the take goes to ";
inline constexpr std::string_view kDiskFull =
    "Recording stopped: the disk is nearly full (64 MB are kept free)";
// The file reached the size limit of `limit_bytes`.
std::string SizeLimit(uint64_t limit_bytes);
}  // namespace recording_message

}  // namespace md
