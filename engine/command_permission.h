// The permission gate for commands a patch asks the system to run ("OS Command", and later
// "System Command2"): a patch never starts a program the user has not allowed.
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

    // Whether `patch` (a name that tells patches apart) may run `command` now.
    Verdict Check(std::string_view patch, std::string_view command);

    // The question shown for a command, and the message shown when no one can be asked.
    static std::string Question(std::string_view patch, std::string_view command);
    static std::string RefusalText(std::string_view patch, std::string_view command);

    // Forgets every answer (tests).
    void Reset() { answers_.clear(); }

private:
    Asker asker_;
    std::map<std::pair<std::string, std::string>, Verdict, std::less<>> answers_;
};

// Starts `command` for `patch` in `working_directory` if `permission` allows it; a refusal
// where no one could be asked, or a command that could not be started, is reported to the
// user through the message box. True when the command was started. Application thread.
bool RunPatchCommand(CommandPermission& permission, std::string_view patch,
                     std::string_view command, std::string_view working_directory);

}  // namespace md
