// The permission gate for commands a patch asks the system to run ("OS Command", and the file
// actions of "System Command2"): a patch never starts a program the user has not allowed, and
// asking never holds the host.
//
// The first time a patch asks for a command in this session the user is asked, in a window
// showing the whole command with its hidden characters escaped; the gate doesn't wait for the
// answer. The request is kept meanwhile (PendingRequests) and performed at the first idle step
// after a yes; the same request made again while the question waits asks nothing and is merged
// into the kept one. The answer (yes or no) holds for that patch and that command until the
// process ends, so a trigger that fires again does not ask again; a different command text, or
// another patch, is asked about anew. A command holding a control character (a newline that
// would hide a second command below the first, an escape sequence) is refused with a message
// and nothing is asked. Where no one can be asked (an offline render, no display) the command
// is refused, a message says why, and nothing runs.
//
// Threads: any thread but the audio thread. The process-wide gate serves every plug-in
// instance, and instances may run on several host threads: its state is under a lock, which
// is never held while a message is shown or a command started. Units send their requests
// through the DSP-to-GUI queue (see MdApplication::kRunCommand).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/question.h"

namespace md {

class CommandPermission {
public:
    // Puts a question to the user and returns its answer's handle at once; platform::AskAsync
    // by default. Called under the gate's lock: it must not call back into the gate.
    using Asker = std::function<platform::AnswerHandle(const platform::Question& question)>;

    // kWaiting: the user has been asked and has not answered yet.
    enum class Verdict { kAllowed, kRefused, kNoOneToAsk, kWaiting };

    static constexpr std::string_view kQuestionTitle = "Run a command?";

    explicit CommandPermission(Asker asker = {});

    // Whether `patch` (a name that tells patches apart) may run `command` now; the first time,
    // asks and answers kWaiting. While the host renders offline (`offline`) no one is asked:
    // a command already allowed in this session runs, any other is refused with a message
    // (once per patch and command) and asked about again when the render is over.
    Verdict Check(std::string_view patch, std::string_view command, bool offline = false);

    // The question shown for a command (the command whole, its hidden characters escaped),
    // and the messages shown when no one can be asked (no display), when the host renders
    // offline, and when a command holds a control character.
    static std::string Question(std::string_view patch, std::string_view command);
    static std::string RefusalText(std::string_view patch, std::string_view command);
    static std::string OfflineRefusalText(std::string_view patch, std::string_view command);
    static std::string ControlCharacterText(std::string_view patch, std::string_view command);

    // True the first time in this session `patch` is refused `request` for a reason that
    // needs no question (an action this system lacks): the caller then says so, once.
    bool FirstRefusal(std::string_view patch, std::string_view request);

    // Forgets every answer and every question waiting (tests).
    void Reset();

private:
    using Key = std::pair<std::string, std::string>;
    struct Entry {
        Verdict verdict = Verdict::kWaiting;
        platform::AnswerHandle pending;  // set while the question waits
    };

    Asker asker_;
    std::mutex mutex_;
    std::map<Key, Entry, std::less<>> answers_;
    std::set<Key, std::less<>> told_offline_;  // refused during an offline render, told so
    std::set<Key, std::less<>> told_;          // refused without a question, told so
};

// True when `text` holds a control character (C0, DEL or C1). Pure.
bool HoldsControlCharacter(std::string_view text);

// What became of a request: started, refused (a message said why where the user didn't
// answer no), or waiting for the user's answer.
enum class RequestState { kStarted, kRefused, kWaiting };

// A command ("OS Command") or a file action ("System Command2") a patch asked for, with
// everything needed to perform it later.
struct PatchRequest {
    enum class Kind { kCommand, kFileAction };
    Kind kind = Kind::kCommand;
    std::string patch;
    std::string command;     // kCommand: the command line
    std::string verb, file;  // kFileAction: the verb, and the file's path already resolved
    std::string folder;      // the working directory it starts in
    bool offline = false;    // the host rendered offline when it was asked for

    friend bool operator==(const PatchRequest&, const PatchRequest&) = default;
};

// Starts `command` for `patch` in `working_directory` once `permission` allows it (`offline`:
// the host renders offline, see Check). A refusal where no one could be asked, a command with
// a control character, or a command that could not be started, is reported to the user
// through the message box.
RequestState RunPatchCommand(CommandPermission& permission, std::string_view patch,
                             std::string_view command, std::string_view working_directory,
                             bool offline = false);

// Performs a file action a patch asks for ("System Command2": `verb` on `file`, a path
// already resolved) once `permission` allows it. The verbs this system can perform ("",
// "open", "edit", "explore") open the file with the desktop's opener, and the command asked
// about is that opener's command line; any other verb, and a file name holding a control
// character, is refused with a message (once per patch, verb and file) and nothing is asked.
// Failures are reported as RunPatchCommand does.
RequestState RunPatchFileAction(CommandPermission& permission, std::string_view patch,
                                std::string_view verb, std::string_view file,
                                std::string_view working_directory, bool offline = false);

// The request performed by the one of the two functions above that fits its kind.
RequestState Perform(CommandPermission& permission, const PatchRequest& request);

// Requests waiting for the user's answer, performed at the idle step after it came. One list
// per application, so a request is performed on its own instance's thread. Thread-safe: a lock
// that is never held while a request is performed.
class PendingRequests {
public:
    // Performs `request` through `permission`; when it waits for the answer it is kept, unless
    // an equal request is kept already (then the two are one).
    RequestState Submit(CommandPermission& permission, PatchRequest request);
    // Performs again the kept requests whose answer came, and forgets them. Idle step.
    void Poll();
    size_t size() const;

private:
    struct Kept {
        CommandPermission* permission;
        PatchRequest request;
    };
    mutable std::mutex mutex_;
    std::vector<Kept> kept_;
};

}  // namespace md
