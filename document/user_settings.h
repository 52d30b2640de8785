// The user's settings file: what the user decided outside any patch (libraries allowed to
// load, folders searched for files, limits). A text file of `key = value` lines; a line
// starting with '#' is a comment, blank lines are ignored, a key may repeat (a list), and
// keys this version doesn't know are kept and ignored. The plug-in appends to it (a library
// the user allowed) and otherwise leaves it to the user.
//
// Threads: an object is a value used from one thread at a time; the static functions touch
// the file system (setup or GUI thread, never the audio thread).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace md {

class UserSettings {
public:
    // The file's name inside the user's configuration folder.
    static constexpr std::string_view kFileName = "settings.conf";

    UserSettings() = default;
    static UserSettings Parse(std::string_view text);
    // The settings of the file at `path`; empty when it is missing or unreadable.
    static UserSettings Load(const std::string& path);
    // The user's own file (platform::UserConfigFolder() / kFileName); empty when no
    // configuration folder is known.
    static std::string DefaultPath();
    static UserSettings LoadDefault() { return Load(DefaultPath()); }

    // Every value of `key`, in file order.
    std::vector<std::string> Values(std::string_view key) const;
    // The last value of `key`.
    std::optional<std::string> Value(std::string_view key) const;
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

    // Adds a line "key = value" (after a line "# comment" when one is given) at the end of
    // the file at `path`, creating the file and its folder when missing; the rest of the file
    // is kept as it is. The file is replaced whole, so a reader never sees half a line. False
    // when the key or value is unusable (empty key, '=' in the key, a line break in either)
    // or the file can't be written.
    static bool Append(const std::string& path, std::string_view key, std::string_view value,
                       std::string_view comment = {});

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace md
