#include "document/data_file.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <new>
#include <system_error>
#include <utility>

#include "platform/environment.h"

namespace md {

namespace {

constexpr char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

constexpr bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// "C:" and anything after it: a path on a given drive, never taken inside the data folder.
bool HasDrive(std::string_view path) {
    return path.size() >= 2 &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':';
}

// \\server\share\x: a file on another machine.
bool IsServerName(std::string_view path) {
    return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

// The parts between separators, in order (empty ones included).
std::vector<std::string_view> Parts(std::string_view path) {
    std::vector<std::string_view> parts;
    while (true) {
        const size_t at = path.find_first_of("/\\");
        parts.push_back(path.substr(0, at));
        if (at == std::string_view::npos) return parts;
        path.remove_prefix(at + 1);
    }
}

// A ".." part: the name may climb out of the folder it is taken in.
bool HasParentPart(std::string_view path) {
    const std::vector<std::string_view> parts = Parts(path);
    return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

// The file-name part; in a drive-relative name such as "C:Kick.wav" it follows the drive.
std::string_view FileName(std::string_view path) {
    const std::string_view name = platform::FileNamePart(path);
    return name.size() == path.size() && HasDrive(path) ? name.substr(2) : name;
}

// `name` with `default_extension` after a dot when its file-name part has no '.'.
std::string WithExtension(std::string_view name, std::string_view default_extension) {
    std::string request(name);
    if (FileName(name).find('.') == std::string_view::npos && !default_extension.empty()) {
        request += '.';
        request += default_extension;
    }
    return request;
}

// `relative` (no drive, no server, no "..") inside the data folder. A leading backslash roots
// the name on the current drive on Windows; here the data folder stands in for that root.
std::string InsideFolder(std::string_view relative, std::string_view data_folder) {
    while (relative.starts_with('\\')) relative.remove_prefix(1);
    std::string path(data_folder);
    if (!path.empty() && !IsSeparator(path.back())) path += platform::kPathSeparator;
    path += platform::NativePath(relative);
    return path;
}

// Where on disk `request` (extension already added) is when read as it is written; nullopt
// for a name that can't be opened that way here or could leave the data folder.
std::optional<std::string> AsWrittenPath(std::string_view request, std::string_view data_folder) {
    if (platform::IsNativeAbsolutePath(request)) return platform::NativePath(request);
    if (HasDrive(request) || IsServerName(request) || HasParentPart(request)) return std::nullopt;
    return InsideFolder(request, data_folder);
}

// Where a name points for a file made or handed on: as written when it can be, else its
// file-name part inside the data folder.
std::string PlacedPath(std::string_view request, std::string_view data_folder) {
    if (auto path = AsWrittenPath(request, data_folder)) return *path;
    return InsideFolder(FileName(request), data_folder);
}

// The file in `folder` whose name is `wanted` ignoring case (the exact name first, else the
// first in byte order, so the choice doesn't depend on the order the system lists them).
std::optional<DataFile> OpenInFolder(const std::string& folder, std::string_view wanted) {
    const std::string where = folder.empty() ? std::string(".") : folder;
    std::vector<std::string> names = platform::FileNamesIn(where);
    std::sort(names.begin(), names.end());
    auto match = std::find(names.begin(), names.end(), wanted);
    if (match == names.end()) {
        match = std::find_if(names.begin(), names.end(), [wanted](const std::string& n) {
            return EqualsIgnoringAsciiCase(n, wanted);
        });
    }
    if (match == names.end()) return std::nullopt;
    std::string path = platform::JoinPath(where, *match);
    platform::FileReader reader = platform::FileReader::Open(path);
    if (!reader.IsOpen()) return std::nullopt;
    return DataFile::OnDisk(std::move(reader), std::move(path));
}

// Most takes of one name: the search for a free one ends somewhere.
constexpr int kMaxTakes = 9999;

// Room for a search path in the environment.
constexpr size_t kEnvironmentBytes = 8192;

}  // namespace

DataFile DataFile::OnDisk(platform::FileReader reader, std::string path) {
    return DataFile(std::move(reader), std::move(path));
}

DataFile DataFile::Embedded(const EmbeddedFile& file) {
    return DataFile(std::span<const uint8_t>(file.data), file.name);
}

uint64_t DataFile::size() const {
    if (const auto* bytes = std::get_if<std::span<const uint8_t>>(&source_)) return bytes->size();
    return std::get<platform::FileReader>(source_).size();
}

bool DataFile::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
    if (const auto* bytes = std::get_if<std::span<const uint8_t>>(&source_)) {
        if (offset > bytes->size() || out.size() > bytes->size() - offset) return false;
        std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return true;
    }
    return std::get<platform::FileReader>(source_).ReadAt(offset, out);
}

std::optional<std::vector<uint8_t>> DataFile::ReadAll() const {
    if (size() > platform::kMaxWholeFileSize) return std::nullopt;
    try {
        std::vector<uint8_t> data(static_cast<size_t>(size()));
        if (!ReadAt(0, data)) return std::nullopt;
        return data;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::string_view DataFileOriginText(DataFileOrigin origin) {
    switch (origin) {
        case DataFileOrigin::kAsWritten:
            return "as written";
        case DataFileOrigin::kEmbedded:
            return "embedded";
        case DataFileOrigin::kDataFolder:
            return "data folder";
        case DataFileOrigin::kBesidePlugin:
            return "beside the plug-in";
        case DataFileOrigin::kSearchFolder:
            return "search folder";
        case DataFileOrigin::kNotFound:
            break;
    }
    return "not found";
}

DataFileLookup FindDataFile(std::string_view name, std::string_view default_extension,
                            const DataFileFolders& folders,
                            std::span<const EmbeddedFile> embedded) {
    if (FileName(name).empty()) return {};
    const std::string request = WithExtension(name, default_extension);

    if (std::optional<std::string> path = AsWrittenPath(request, folders.data)) {
        if (auto reader = platform::FileReader::Open(*path); reader.IsOpen()) {
            const DataFileOrigin origin = platform::IsNativeAbsolutePath(request)
                                              ? DataFileOrigin::kAsWritten
                                              : DataFileOrigin::kDataFolder;
            return {DataFile::OnDisk(std::move(reader), std::move(*path)), origin};
        }
    }

    // A patch made on another system names its files by that system's paths: the file-name
    // part is what can still be found here.
    const std::string_view wanted = FileName(request);
    for (const EmbeddedFile& file : embedded) {
        if (EqualsIgnoringAsciiCase(FileName(file.name), wanted)) {
            return {DataFile::Embedded(file), DataFileOrigin::kEmbedded};
        }
    }
    if (auto file = OpenInFolder(folders.data, wanted)) {
        return {std::move(file), DataFileOrigin::kDataFolder};
    }
    if (!folders.plugin.empty()) {
        if (auto file = OpenInFolder(folders.plugin, wanted)) {
            return {std::move(file), DataFileOrigin::kBesidePlugin};
        }
    }
    for (const std::string& folder : folders.search) {
        if (auto file = OpenInFolder(folder, wanted)) {
            return {std::move(file), DataFileOrigin::kSearchFolder};
        }
    }
    return {};
}

std::optional<DataFile> OpenDataFile(std::string_view name, std::string_view default_extension,
                                     std::string_view data_folder,
                                     std::span<const EmbeddedFile> embedded) {
    DataFileFolders folders;
    folders.data = std::string(data_folder);
    return FindDataFile(name, default_extension, folders, embedded).file;
}

std::vector<std::string> UserSearchFolders(const UserSettings& settings,
                                           std::string_view environment) {
    std::vector<std::string> folders;
    const auto add = [&folders](std::string_view folder) {
        if (!platform::IsNativeAbsolutePath(folder)) return;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.emplace_back(folder);
        }
    };
    while (!environment.empty()) {
        const size_t colon = environment.find(':');
        add(environment.substr(0, colon));
        if (colon == std::string_view::npos) break;
        environment.remove_prefix(colon + 1);
    }
    for (const std::string& folder : settings.Values(kSearchFolderKey)) add(folder);
    return folders;
}

std::vector<std::string> UserSearchFolders() {
    std::vector<char> value(kEnvironmentBytes);
    const std::string_view environment = platform::EnvironmentValue(kSearchPathVariable, value)
                                             ? std::string_view(value.data())
                                             : std::string_view();
    return UserSearchFolders(UserSettings::LoadDefault(), environment);
}

std::string DataFilePath(std::string_view name, std::string_view data_folder) {
    if (name.empty()) return {};
    return PlacedPath(name, data_folder);
}

std::string DataFileCreatePath(std::string_view name, std::string_view default_extension,
                               std::string_view data_folder) {
    if (FileName(name).empty()) return {};
    return PlacedPath(WithExtension(name, default_extension), data_folder);
}

std::string RecordingsFolder(std::string_view data_folder) {
    if (data_folder.empty()) return {};
    std::string folder = platform::JoinPath(data_folder, kRecordingsFolderName);
    folder += platform::kPathSeparator;
    return folder;
}

RecordingName RecordingNameFor(std::string_view name, std::string_view default_extension) {
    if (FileName(name).empty()) return {};
    const std::string request = WithExtension(name, default_extension);
    const std::string_view file = FileName(request);
    if (file == "." || file == "..") return {};
    if (IsSeparator(request.front()) || HasDrive(request) || HasParentPart(request)) {
        return {std::string(file), true};
    }
    RecordingName out;
    for (std::string_view part : Parts(request)) {
        if (part.empty() || part == ".") continue;
        if (!out.relative.empty()) out.relative += '/';
        out.relative += part;
    }
    return out;
}

std::string TakeName(std::string_view relative, int n) {
    if (n <= 1) return std::string(relative);
    const std::string_view folder = platform::FolderPart(relative);
    const std::string_view file = platform::FileNamePart(relative);
    const size_t dot = std::min(file.rfind('.'), file.size());
    std::string out(folder);
    out += file.substr(0, dot);
    out += '-';
    out += std::to_string(n);
    out += file.substr(dot);
    return out;
}

RecordingFile CreateRecordingFile(std::string_view name, std::string_view default_extension,
                                  std::string_view data_folder) {
    RecordingFile out;
    const RecordingName wanted = RecordingNameFor(name, default_extension);
    out.reduced = wanted.reduced;
    const std::string folder = RecordingsFolder(data_folder);
    out.path = folder + platform::NativePath(wanted.relative.empty() ? name : wanted.relative);
    if (folder.empty() || wanted.relative.empty()) return out;

    // The data folder is the plug-in's own and is taken as it is; from the recordings folder
    // down, nothing is followed out.
    const std::string base(data_folder);
    platform::CreateFolder(base);
    const std::string inside = std::string(kRecordingsFolderName) + "/";
    for (int n = 1; n <= kMaxTakes; ++n) {
        const std::string take = TakeName(wanted.relative, n);
        out.path = folder + platform::NativePath(take);
        out.file = platform::FileWriter::CreateNewInside(base, inside + take, &out.result);
        if (out.result != platform::CreateResult::kExists) break;
    }
    return out;
}

uint64_t RecordingLimitBytes(const UserSettings& settings) {
    constexpr uint64_t kMb = uint64_t{1} << 20;
    uint64_t mb = kDefaultRecordingLimitMb;
    if (const std::optional<std::string> value = settings.Value(kRecordingLimitKey)) {
        uint64_t given = 0;
        const char* end = value->data() + value->size();
        const auto [at, error] = std::from_chars(value->data(), end, given);
        if (error == std::errc() && at == end && given >= 1 && given <= UINT64_MAX / kMb) {
            mb = given;
        }
    }
    return mb * kMb;
}

namespace recording_message {

std::string SizeLimit(uint64_t limit_bytes) {
    return "Recording stopped at the size limit of " + std::to_string(limit_bytes >> 20) + " MB (" +
           std::string(kRecordingLimitKey) + " in the settings file)";
}

}  // namespace recording_message

}  // namespace md
