// A file chooser of our own that never holds its caller: a window with the current folder's
// subfolders to walk into and its files (only those of the types asked for), a field for a
// typed path, OK and Cancel. The window lives on a thread of its own with a display
// connection of its own, like the message window; the answer waits until the thread that
// opened the chooser asks for it (the editor's idle step), so it arrives there.
//
// FileChooserModel is what the window shows and does, without a window: tests drive it
// directly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace md::platform {

// True when `name` matches one of `patterns` ("*.wav", "take?.mid"; letters of any case); every
// name matches when there are none. Pure.
bool MatchesFileTypes(std::string_view name, std::span<const std::string> patterns);

// One line of the chooser's list.
struct FileChooserEntry {
    std::string name;
    bool folder = false;
    friend bool operator==(const FileChooserEntry&, const FileChooserEntry&) = default;
};

// Where the chooser stands and what it lists. Reads the file system; one thread at a time.
class FileChooserModel {
public:
    // Starts in `folder` (made absolute; the home folder when it is empty or can't be read,
    // then "/"). `patterns` choose the files listed (none: all of them).
    FileChooserModel(std::string_view folder, std::vector<std::string> patterns);

    // Absolute, without a trailing '/' except for "/" itself.
    const std::string& folder() const { return folder_; }
    // ".." first (except at "/"), then the subfolders, then the files that match, each group
    // by name. Names starting with '.' are left out.
    const std::vector<FileChooserEntry>& entries() const { return entries_; }
    // Why the last step failed (a folder that can't be read, a typed path that leads
    // nowhere); empty after one that succeeded.
    const std::string& error() const { return error_; }

    // Walks into subfolder `name` of the list, or up for "..". False (nothing changes) when
    // it is no folder or can't be read.
    bool Enter(std::string_view name);
    // Reads the current folder again.
    void Refresh();

    // What OK makes of the typed text, absolute or relative to the folder ("~" is the home
    // folder): a folder is walked into (kFolder); any other path whose folder exists is the
    // file chosen (kFile, `path` absolute), existing or not (a file to write); an empty text,
    // or one whose folder doesn't exist, chooses nothing (kNothing, error() says why).
    enum class Outcome { kNothing, kFolder, kFile };
    struct Result {
        Outcome outcome = Outcome::kNothing;
        std::string path;
    };
    Result Accept(std::string_view typed);

    // The typed text made absolute and tidied ("a/./b/../c" is "a/c"). Pure but for the home
    // folder.
    std::string Resolve(std::string_view typed) const;

private:
    bool Load(const std::string& folder);

    std::string folder_;
    std::vector<std::string> patterns_;
    std::vector<FileChooserEntry> entries_;
    std::string error_;
};

struct FileChooserOptions {
    std::string title = "Choose a file";
    std::string folder;                 // where it starts
    std::vector<std::string> patterns;  // the file types listed; none: all files
    std::string text;                   // the typed path it starts with
};

// Told the path chosen, or nothing when the user cancelled or closed the window.
using FileChosen = std::function<void(std::optional<std::string> path)>;

// An open chooser. Destroying it closes the window; its FileChosen is not called after.
// Owned by the thread that opened it.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // False once the user answered (the answer may still wait for DeliverFileChooserAnswers).
    virtual bool open() const = 0;
};

// Opens a chooser and returns at once. `chosen` is called once, from a later
// DeliverFileChooserAnswers on the calling thread. Null, with the reason in *error, when no
// display can be opened: nothing shows and `chosen` is never called. Any thread but the audio
// thread; may allocate.
std::unique_ptr<FileChooser> OpenFileChooser(FileChooserOptions options, FileChosen chosen,
                                             std::string* error);

// Calls the FileChosen of each chooser opened on this thread whose answer came since.
// The thread's idle step calls it.
void DeliverFileChooserAnswers();

}  // namespace md::platform
