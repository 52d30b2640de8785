/*
 * Locates a hosted plug-in library named in a stored patch and decides whether it may be loaded.
 * FindLibrary receives the search places and an existence test as arguments, so its order can be
 * exercised without the file system. SystemSearchPlaces builds the real places and
 * LocateHostedLibrary joins the two. Files carried with the patch are tried first by name. Then
 * each folder is tried in order for the mapped name. HostedLibraryToLoad also asks the consent
 * store when the found library needs consent.
 */
#include "hostedvst/library_search.h"

#include <array>
#include <cctype>

#include "document/library_consent.h"
#include "document/module_registry.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/module_path.h"

namespace md {

namespace {

// Lengths must match. Characters are compared through tolower after a cast to unsigned char, which
// keeps tolower defined for bytes above 127.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Appends each non-empty ':'-separated folder of an environment variable's value.
void AddPathList(std::string_view variable, std::vector<std::string>& folders) {
    std::array<char, 4096> value{};
    if (!platform::EnvironmentValue(variable, value)) return;
    std::string_view rest(value.data());
    while (!rest.empty()) {
        // "a::b:" yields "a" and "b": empty pieces are skipped, and a value with no colon is one
        // folder.
        const size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        if (!folder.empty()) folders.emplace_back(folder);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace

// The last dot is replaced, so a name part "a.b.dll" gives "a.b.so" and "Synth" gives "Synth.so".
// An empty name part gives an empty string, which FindLibrary treats as not found.
std::string MappedLibraryName(std::string_view stored_name) {
    const std::string_view file = platform::FileNamePart(stored_name);
    if (file.empty()) return {};
    const size_t dot = file.rfind('.');
    return std::string(dot == std::string_view::npos ? file : file.substr(0, dot)) + ".so";
}

FoundLibrary FindLibrary(std::string_view stored_name, const LibrarySearchPlaces& places,
                         const std::function<bool(const std::string&)>& exists) {
    const std::string_view stored_file = platform::FileNamePart(stored_name);
    const std::string mapped = MappedLibraryName(stored_name);
    if (mapped.empty()) return {};
    for (const std::string& path : places.carried_files) {
        const std::string_view file = platform::FileNamePart(path);
        // A carried file matches either the stored file name or the mapped name, ignoring case. It
        // must also exist.
        if ((SameIgnoringCase(file, stored_file) || SameIgnoringCase(file, mapped)) &&
            exists(path)) {
            return {path, LibraryPlace::kCarried};
        }
    }
    for (size_t i = 0; i < places.folders.size(); ++i) {
        const std::string path = platform::JoinPath(places.folders[i], mapped);
        if (exists(path)) {
            // The first `patch_folders` folders count as patch folders and the rest as user
            // folders; the first existing match wins.
            return {path, i < places.patch_folders ? LibraryPlace::kPatchFolder
                                                   : LibraryPlace::kUserFolder};
        }
    }
    return {};
}

LibrarySearchPlaces SystemSearchPlaces() {
    LibrarySearchPlaces places;
    // The files the patch carries were written to the data folder under their name parts.
    for (const std::string& file : Registry().files()) {
        const std::string_view name = platform::FileNamePart(file);
        if (!name.empty()) {
            places.carried_files.push_back(platform::JoinPath(Registry().DataFolder(), name));
        }
    }
    places.folders.push_back(Registry().DataFolder());
    // Only the data folder counts as a patch folder. The program's own folder and the user folders
    // come after it.
    places.patch_folders = 1;
    const std::string own = platform::OwnModulePath();
    if (!own.empty()) places.folders.emplace_back(platform::FolderPart(own));
    for (std::string& folder : UserLibraryFolders()) places.folders.push_back(std::move(folder));
    return places;
}

std::vector<std::string> UserLibraryFolders() {
    std::vector<std::string> folders;
    AddPathList("VST_PATH", folders);
    AddPathList("LXVST_PATH", folders);
    std::array<char, 4096> home{};
    // The home folder's .vst is added only when HOME is set and non-empty.
    if (platform::EnvironmentValue("HOME", home) && home[0] != '\0') {
        folders.push_back(platform::JoinPath(home.data(), ".vst"));
    }
    // The fixed system folders are searched last.
    for (const char* folder : {"/usr/lib/vst", "/usr/local/lib/vst", "/usr/lib/lxvst"}) {
        folders.emplace_back(folder);
    }
    return folders;
}

FoundLibrary LocateHostedLibrary(std::string_view stored_name) {
    return FindLibrary(stored_name, SystemSearchPlaces(),
                       [](const std::string& path) { return platform::FileExists(path); });
}

std::string FindHostedLibrary(std::string_view stored_name) {
    return LocateHostedLibrary(stored_name).path;
}

std::string HostedLibraryToLoad(std::string_view stored_name) {
    FoundLibrary found = LocateHostedLibrary(stored_name);
    if (!found.needs_consent()) return std::move(found.path);
    const bool embedded = found.place == LibraryPlace::kCarried;
    // A refusal returns an empty path, the same result callers get when nothing is found.
    if (!Consent().MayLoad({found.path, LibraryKind::kHostedPlugin, embedded, {}})) return {};
    return std::move(found.path);
}

}  // namespace md
