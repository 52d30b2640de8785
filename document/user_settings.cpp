/*
 * Reads the user's settings file and appends to it. Parse splits text into (key, value) pairs kept
 * in file order. Values returns every pair of a key, and Value scans them from the end. Load and
 * DefaultPath locate and read the file through the platform layer. Append rewrites the file with
 * one line added.
 */
#include "document/user_settings.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/user_folders.h"

namespace md {

namespace {

std::string_view Trim(std::string_view s) {
    // Carriage returns count as space, so lines of a file saved with CRLF endings parse the same.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

UserSettings UserSettings::Parse(std::string_view text) {
    UserSettings settings;
    while (!text.empty()) {
        // find gives npos on a last line with no newline; min turns that into the text's size.
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;  // not a setting: ignored
        const std::string_view key = Trim(line.substr(0, eq));
        if (key.empty()) continue;
        // Splits at the first '=' only: "path = a=b" gives key "path" and value "a=b"; an empty
        // value is kept.
        settings.entries_.emplace_back(std::string(key), std::string(Trim(line.substr(eq + 1))));
    }
    return settings;
}

UserSettings UserSettings::Load(const std::string& path) {
    if (path.empty()) return {};
    const auto bytes = platform::ReadWholeFile(path);
    if (!bytes) return {};
    return Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::string UserSettings::DefaultPath() {
    const std::string folder = platform::UserConfigFolder();
    return folder.empty() ? std::string() : platform::JoinPath(folder, kFileName);
}

std::vector<std::string> UserSettings::Values(std::string_view key) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : entries_) {
        if (k == key) out.push_back(v);
    }
    return out;
}

std::optional<std::string> UserSettings::Value(std::string_view key) const {
    // Scans backwards, so a later line overrides an earlier one with the same key.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->first == key) return it->second;
    }
    return std::nullopt;
}

bool UserSettings::Append(const std::string& path, std::string_view key, std::string_view value,
                          std::string_view comment) {
    key = Trim(key);
    // The empty test comes before key.front(), so front() is never read on an empty key; a key
    // beginning with '#' would read back as a comment.
    if (path.empty() || key.empty() || key.find('=') != std::string_view::npos ||
        key.front() == '#' || HasLineBreak(key) || HasLineBreak(value) || HasLineBreak(comment)) {
        return false;
    }
    std::vector<uint8_t> bytes = platform::ReadWholeFile(path).value_or(std::vector<uint8_t>{});
    std::string added;
    // Without this newline the added line would join the file's unterminated last line.
    if (!bytes.empty() && bytes.back() != '\n') added += '\n';
    if (!comment.empty()) {
        added += "# ";
        added += comment;
        added += '\n';
    }
    added += key;
    added += " = ";
    added += Trim(value);
    added += '\n';
    bytes.insert(bytes.end(), added.begin(), added.end());
    const std::string folder(platform::FolderPart(path));
    if (!folder.empty() && !platform::CreateFolder(folder)) return false;
    return platform::WriteWholeFile(path, bytes);
}

}  // namespace md
