#include "hostedvst/library_search.h"

#include <array>
#include <cctype>

#include "document/module_registry.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/module_path.h"

namespace md {

namespace {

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
        const size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        if (!folder.empty()) folders.emplace_back(folder);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace

std::string MappedLibraryName(std::string_view stored_name) {
    const std::string_view file = platform::FileNamePart(stored_name);
    if (file.empty()) return {};
    const size_t dot = file.rfind('.');
    return std::string(dot == std::string_view::npos ? file : file.substr(0, dot)) + ".so";
}

std::string FindLibrary(std::string_view stored_name, const LibrarySearchPlaces& places,
                        const std::function<bool(const std::string&)>& exists) {
    const std::string_view stored_file = platform::FileNamePart(stored_name);
    const std::string mapped = MappedLibraryName(stored_name);
    if (mapped.empty()) return {};
    for (const std::string& path : places.carried_files) {
        const std::string_view file = platform::FileNamePart(path);
        if ((SameIgnoringCase(file, stored_file) || SameIgnoringCase(file, mapped)) &&
            exists(path)) {
            return path;
        }
    }
    for (const std::string& folder : places.folders) {
        const std::string path = platform::JoinPath(folder, mapped);
        if (exists(path)) return path;
    }
    return {};
}

LibrarySearchPlaces SystemSearchPlaces() {
    LibrarySearchPlaces places;
    for (const std::string& file : Registry().files()) {
        places.carried_files.push_back(platform::NativePath(file));
    }
    places.folders.push_back(Registry().DataFolder());
    const std::string own = platform::OwnModulePath();
    if (!own.empty()) places.folders.emplace_back(platform::FolderPart(own));
    AddPathList("VST_PATH", places.folders);
    AddPathList("LXVST_PATH", places.folders);
    std::array<char, 4096> home{};
    if (platform::EnvironmentValue("HOME", home) && home[0] != '\0') {
        places.folders.push_back(platform::JoinPath(home.data(), ".vst"));
    }
    for (const char* folder : {"/usr/lib/vst", "/usr/local/lib/vst", "/usr/lib/lxvst"}) {
        places.folders.emplace_back(folder);
    }
    return places;
}

std::string FindHostedLibrary(std::string_view stored_name) {
    return FindLibrary(stored_name, SystemSearchPlaces(),
                       [](const std::string& path) { return platform::FileExists(path); });
}

}  // namespace md
