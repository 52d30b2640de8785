// The permission gate for commands a patch asks the system to run ("OS Command", and the file
// actions of "System Command2"): a patch never starts a program the user has not allowed.
//
// The first time a patch asks for a command in this session the user is asked, in a box
// showing the exact command; the answer (yes or no) holds for that patch and that command
// until the process ends, so a trigger that fires again does not ask again. A different
// command text, or another patch, is asked about anew. Where no one can be asked (an offline
// render, no display) the command is refused, a message says why, and nothing runs.
//
// Threads: application thread only. Check may wait for the user's answer, so it must never
// be called from the audio thread; units send their requests through the DSP-to-GUI queue
// (see CommandRunner in md_application.h).
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/window.h"

namespace md {

class CommandPermission {
public:
    // Puts `question` to the user. The default asks in a box on the display.
    using Asker = std::function<platform::Answer(const std::string& question)>;

    enum class Verdict { kAllowed, kRefused, kNoOneToAsk };

    explicit CommandPermission(Asker asker = {});

    // Whether `patch` (a name that tells patches apart) may run `command` now. While the
    // host renders offline (`offline`) no one is asked: a command already allowed in this
    // session runs, any other is refused with a message (once per patch and command) and
    // asked about again when the render is over.
    Verdict Check(std::string_view patch, std::string_view command, bool offline = false);

    // The question shown for a command, and the messages shown when no one can be asked
    // (no display) or when the host renders offline.
    static std::string Question(std::string_view patch, std::string_view command);
    static std::string RefusalText(std::string_view patch, std::string_view command);
    static std::string OfflineRefusalText(std::string_view patch, std::string_view command);

    // True the first time in this session `patch` is refused `request` for a reason that
    // needs no question (an action this system lacks): the caller then says so, once.
    bool FirstRefusal(std::string_view patch, std::string_view request) {
        return told_.emplace(std::string(patch), std::string(request)).second;
    }

    // Forgets every answer (tests).
    void Reset() {
        answers_.clear();
        told_offline_.clear();
        told_.clear();
    }

private:
    using Key = std::pair<std::string, std::string>;
    Asker asker_;
    std::map<Key, Verdict, std::less<>> answers_;
    std::set<Key, std::less<>> told_offline_;  // refused during an offline render, told so
    std::set<Key, std::less<>> told_;          // refused without a question, told so
};

// Starts `command` for `patch` in `working_directory` if `permission` allows it (`offline`:
// the host renders offline, see Check); a refusal where no one could be asked, or a command
// that could not be started, is reported to the user through the message box. True when the
// command was started. Application thread.
bool RunPatchCommand(CommandPermission& permission, std::string_view patch,
                     std::string_view command, std::string_view working_directory,
                     bool offline = false);

// Performs a file action a patch asks for ("System Command2": `verb` on `file`, a path
// already resolved) if `permission` allows it. The verbs this system can perform ("", "open",
// "edit", "explore") open the file with the desktop's opener, and the command asked about is
// that opener's command line; any other verb is refused with a message (once per patch, verb
// and file) and nothing is asked.
// Failures are reported as RunPatchCommand does. True when the opener was started.
// Application thread.
bool RunPatchFileAction(CommandPermission& permission, std::string_view patch,
                        std::string_view verb, std::string_view file,
                        std::string_view working_directory, bool offline = false);

}  // namespace md
