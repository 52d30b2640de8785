// The file chooser's model: the folder it stands in, what it lists, and what a typed path
// makes. The window is in file_chooser_x11.cpp.

#include "platform/file_chooser.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace md::platform {

namespace {

char Lower(char c) {
    // Only ASCII letters are folded.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Glob matching of '*' (any run) and '?' (one character), letters of any case.
bool Glob(std::string_view name, std::string_view pattern) {
    // star and resume remember the last '*' and the name position it matches from, so a mismatch
    // backtracks by letting that star take one more character; "*.wav" on "a.WAV" first gives the
    // star nothing, fails at 'a', then gives it "a", and the rest matches without regard to case.
    size_t n = 0, p = 0;
    size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // HOME is used only when it is absolute; otherwise the chooser starts at the root.
    return home != nullptr && home[0] == '/' ? std::string(home) : std::string("/");
}

// "/a/./b/../c/" as "/a/c": the path of an absolute `path` without dots or doubled slashes.
std::string Tidy(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    // The <= handles the part after the last slash; after a trailing slash that part is empty and
    // skipped.
    while (i <= path.size()) {
        const size_t end = std::min(path.find('/', i), path.size());
        const std::string_view part = path.substr(i, end - i);
        if (part == "..") {
            // A ".." at the root stays at the root, so "/.." gives "/".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    std::string tidy;
    for (const std::string_view part : parts) {
        tidy += '/';
        tidy += part;
    }
    return tidy.empty() ? "/" : tidy;
}

}  // namespace

bool MatchesFileTypes(std::string_view name, std::span<const std::string> patterns) {
    if (patterns.empty()) return true;
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return Glob(name, pattern); });
}

FileChooserModel::FileChooserModel(std::string_view folder, std::vector<std::string> patterns)
    : patterns_(std::move(patterns)) {
    folder_ = HomeFolder();
    // The given folder is tried first, then home, then the root; folder_ is set to home before
    // that so a relative folder resolves against home.
    if (!folder.empty() && Load(Resolve(folder))) return;
    if (!Load(folder_)) Load("/");
}

std::string FileChooserModel::Resolve(std::string_view typed) const {
    if (typed.empty()) return {};
    // Only "~" and "~/..." expand; "~name" is taken as a name in the current folder.
    if (typed == "~" || typed.starts_with("~/"))
        return Tidy(HomeFolder() + "/" + std::string(typed.substr(1)));
    if (typed.front() == '/') return Tidy(typed);
    return Tidy(folder_ + "/" + std::string(typed));
}

bool FileChooserModel::Load(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // A folder that cannot be opened leaves the listing and the current folder as they were.
    if (ec) {
        error_ = "Can't read the folder " + folder + ": " + ec.message();
        return false;
    }
    std::vector<FileChooserEntry> folders, files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error partway through stops the listing but keeps what was read.
        if (ec) break;
        std::string name = it->path().filename().string();
        // Names starting with a dot are skipped.
        if (name.empty() || name.front() == '.') continue;
        std::error_code type_error;
        // Folders are listed whatever the patterns are; an entry whose type can't be read is
        // handled as a file.
        if (it->is_directory(type_error)) {
            folders.push_back({std::move(name), true});
        } else if (MatchesFileTypes(name, patterns_)) {
            files.push_back({std::move(name), false});
        }
    }
    const auto by_name = [](const FileChooserEntry& a, const FileChooserEntry& b) {
        // Byte order, so capitals sort before lower-case letters.
        return a.name < b.name;
    };
    std::sort(folders.begin(), folders.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
    entries_.clear();
    // ".." comes first, except at the root.
    if (folder != "/") entries_.push_back({"..", true});
    entries_.insert(entries_.end(), folders.begin(), folders.end());
    entries_.insert(entries_.end(), files.begin(), files.end());
    folder_ = folder;
    error_.clear();
    return true;
}

bool FileChooserModel::Enter(std::string_view name) {
    const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const FileChooserEntry& e) { return e.name == name; });
    // Only a folder in the current listing can be entered.
    if (entry == entries_.end() || !entry->folder) return false;
    return Load(Tidy(folder_ + "/" + std::string(name)));
}

void FileChooserModel::Refresh() {
    Load(folder_);
}

FileChooserModel::Result FileChooserModel::Accept(std::string_view typed) {
    if (typed.empty()) {
        error_ = "Type a file's name or choose one.";
        return {};
    }
    const std::string path = Resolve(typed);
    // A typed folder is opened in the chooser rather than accepted.
    if (IsDirectory(path)) {
        if (!Load(path)) return {};
        return {Outcome::kFolder, path};
    }
    const std::string parent = Tidy(FolderPart(path));
    // The file itself need not exist, only its folder.
    if (!IsDirectory(parent)) {
        error_ = "There is no folder " + parent + ".";
        return {};
    }
    error_.clear();
    return {Outcome::kFile, path};
}

}  // namespace md::platform
