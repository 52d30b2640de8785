/*
 * Decides whether a patch may run a shell command or open a file with a verb, and then carries it
 * out. Check keeps one Entry per (patch, command) pair: the first request starts an asynchronous
 * question through the asker, later calls poll it, and the answer is then kept until Reset.
 * FirstRefusal makes each warning appear once per patch and request. RunPatchCommand and
 * RunPatchFileAction refuse unusable requests before any question is asked. PendingRequests keeps
 * requests that still wait for an answer and retries them on each Poll.
 */
#include "engine/command_permission.h"

#include <algorithm>
#include <optional>

#include "platform/message_box.h"
#include "platform/message_window.h"
#include "platform/process.h"

namespace md {

namespace {

// kCannotAsk falls out of the switch to kNoOneToAsk, as would any answer the switch does not name.
CommandPermission::Verdict VerdictOf(platform::Answer answer) {
    switch (answer) {
        case platform::Answer::kYes:
            return CommandPermission::Verdict::kAllowed;
        case platform::Answer::kNo:
            return CommandPermission::Verdict::kRefused;
        case platform::Answer::kCannotAsk:
            break;
    }
    return CommandPermission::Verdict::kNoOneToAsk;
}

void Warn(const std::string& text) {
    platform::ShowMessage(text, platform::MessageIcon::Warning);
}

// The start of every refusal: 'The patch "P" asked to run the command "C' (the caller closes
// the quote), the command's hidden characters shown as escapes.
std::string AskedToRun(std::string_view patch, std::string_view command) {
    std::string t = "The patch \"";
    t += patch;
    t += "\" asked to run the command \"";
    t += platform::EscapeHiddenCharacters(command);
    return t;
}

}  // namespace

CommandPermission::CommandPermission(Asker asker) : asker_(std::move(asker)) {
    // An empty asker is replaced by one that asks through platform::AskAsync, so asker_ is always
    // callable.
    if (!asker_) {
        asker_ = [](const platform::Question& question) { return platform::AskAsync(question); };
    }
}

std::string CommandPermission::Question(std::string_view patch, std::string_view command) {
    std::string q = "The patch \"";
    q += patch;
    q += "\" wants to run this command:\n\n";
    q += platform::EscapeHiddenCharacters(command);
    q += "\n\nAllow it to run this command for the rest of this session?";
    return q;
}

std::string CommandPermission::RefusalText(std::string_view patch, std::string_view command) {
    std::string t = AskedToRun(patch, command);
    t += "\". No one can be asked for permission here, so it was not run.";
    return t;
}

std::string CommandPermission::OfflineRefusalText(std::string_view patch,
                                                  std::string_view command) {
    std::string t = AskedToRun(patch, command);
    t += "\" while the host renders offline. No one can be asked for permission then, so it "
         "was not run.";
    return t;
}

std::string CommandPermission::ControlCharacterText(std::string_view patch,
                                                    std::string_view command) {
    std::string t = AskedToRun(patch, command);
    t += "\", which holds control characters (shown as \\n, \\t, \\x..). They could hide a part "
         "of a command from the question, so it was not run.";
    return t;
}

// True only the first time this (patch, request) pair is seen since the last Reset; callers prefix
// the request ("command\n", or the verb plus "\n") so different kinds of refusal are counted
// apart.
bool CommandPermission::FirstRefusal(std::string_view patch, std::string_view request) {
    std::lock_guard lock(mutex_);
    return told_.emplace(std::string(patch), std::string(request)).second;
}

// Forgets every answer and every warning already given, so the next request of each kind asks or
// warns again.
void CommandPermission::Reset() {
    std::lock_guard lock(mutex_);
    answers_.clear();
    told_offline_.clear();
    told_.clear();
}

CommandPermission::Verdict CommandPermission::Check(std::string_view patch,
                                                    std::string_view command, bool offline) {
    const auto key = std::make_pair(std::string(patch), std::string(command));
    // The warning is built under the lock but shown after the lock is released, so other callers
    // are not held on the mutex while Warn runs.
    std::optional<std::string> tell;  // shown once the lock is let go
    Verdict verdict = Verdict::kWaiting;
    {
        std::lock_guard lock(mutex_);
        auto it = answers_.find(key);
        if (it == answers_.end()) {
            if (offline) {
                // Not kept as an answer: the user is asked once the render is over.
                if (told_offline_.insert(key).second) tell = OfflineRefusalText(patch, command);
                verdict = Verdict::kNoOneToAsk;
            } else {
                // The question is started only here, on the first sight of the pair; later calls
                // find this entry and poll its pending question instead of asking again.
                it = answers_.emplace(key, Entry{}).first;
                it->second.pending =
                    asker_({std::string(kQuestionTitle), Question(patch, command)});
            }
        }
        if (it != answers_.end()) {
            Entry& entry = it->second;
            if (entry.pending) {
                // Once an answer arrives, the entry keeps its verdict and drops the pending
                // question, so every later Check returns that verdict without polling.
                if (const auto answer = entry.pending->Get()) {
                    // Said once: the verdict is kept, so the same request is refused quietly after.
                    if (*answer == platform::Answer::kCannotAsk) tell = RefusalText(patch, command);
                    entry = Entry{VerdictOf(*answer), nullptr};
                }
            }
            verdict = entry.verdict;
        }
    }
    if (tell) Warn(*tell);
    return verdict;
}

// Decodes as UTF-8 and flags C0 controls, DEL and the C1 range; for "ls\nrm x" the newline makes
// it true. Characters in a sequence the decoder reports invalid are not counted.
bool HoldsControlCharacter(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        bool valid = true;
        const char32_t cp = platform::DecodeUtf8(text, i, &length, &valid);
        if (valid && (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f))) return true;
        i += length;
    }
    return false;
}

namespace {

// Callers pass every verdict except kAllowed, so kNoOneToAsk and kRefused both become kRefused.
RequestState FromVerdict(CommandPermission::Verdict verdict) {
    return verdict == CommandPermission::Verdict::kWaiting ? RequestState::kWaiting
                                                           : RequestState::kRefused;
}

}  // namespace

RequestState RunPatchCommand(CommandPermission& permission, std::string_view patch,
                             std::string_view command, std::string_view working_directory,
                             bool offline) {
    // Refused before any question: a shell runs every line of a command, and the question
    // could not show the user the whole of it as the shell reads it.
    if (HoldsControlCharacter(command)) {
        // The request key carries the command itself, so each different command with hidden
        // characters is warned about once.
        if (permission.FirstRefusal(patch, "command\n" + std::string(command))) {
            Warn(CommandPermission::ControlCharacterText(patch, command));
        }
        return RequestState::kRefused;
    }
    const auto verdict = permission.Check(patch, command, offline);
    if (verdict != CommandPermission::Verdict::kAllowed) return FromVerdict(verdict);
    std::string error;
    if (platform::StartCommand(command, working_directory, &error)) return RequestState::kStarted;
    // A failure to start is warned about on every attempt, not once.
    Warn("The command \"" + std::string(command) + "\" could not be run: " + error);
    return RequestState::kRefused;
}

// Checks run in this order: no file, a verb the system lacks, control characters in the file name.
// Only then is permission asked, for the line platform::OpenerCommandLine gives for the file,
// which is also the text the question shows.
RequestState RunPatchFileAction(CommandPermission& permission, std::string_view patch,
                                std::string_view verb, std::string_view file,
                                std::string_view working_directory, bool offline) {
    if (file.empty()) {
        if (permission.FirstRefusal(patch, std::string(verb) + '\n')) {
            Warn("The patch \"" + std::string(patch) + "\" asked to \"" + std::string(verb) +
                 "\" a file but named none; nothing was done.");
        }
        return RequestState::kRefused;
    }
    if (!platform::CanOpenWithVerb(verb)) {
        if (permission.FirstRefusal(patch, std::string(verb) + '\n' + std::string(file))) {
            std::string t = "The patch \"";
            t += patch;
            t += "\" asked to \"";
            t += verb;
            t += "\" the file \"";
            t += platform::EscapeHiddenCharacters(file);
            t += "\". This system has no such action, so nothing was done.";
            Warn(t);
        }
        return RequestState::kRefused;
    }
    const std::string shown = platform::OpenerCommandLine(file);
    if (HoldsControlCharacter(file)) {
        if (permission.FirstRefusal(patch, "command\n" + shown)) {
            Warn(CommandPermission::ControlCharacterText(patch, shown));
        }
        return RequestState::kRefused;
    }
    const auto verdict = permission.Check(patch, shown, offline);
    if (verdict != CommandPermission::Verdict::kAllowed) return FromVerdict(verdict);
    std::string error;
    if (platform::OpenWithVerb(file, verb, working_directory, &error)) {
        return RequestState::kStarted;
    }
    Warn("The command \"" + shown + "\" could not be run: " + error);
    return RequestState::kRefused;
}

RequestState Perform(CommandPermission& permission, const PatchRequest& request) {
    if (request.kind == PatchRequest::Kind::kCommand) {
        return RunPatchCommand(permission, request.patch, request.command, request.folder,
                               request.offline);
    }
    return RunPatchFileAction(permission, request.patch, request.verb, request.file, request.folder,
                              request.offline);
}

// Runs the request at once and keeps it only while its answer is awaited; an equal request for the
// same CommandPermission is kept once. permission is held by pointer and must outlive its kept
// requests.
RequestState PendingRequests::Submit(CommandPermission& permission, PatchRequest request) {
    const RequestState state = Perform(permission, request);
    if (state != RequestState::kWaiting) return state;
    std::lock_guard lock(mutex_);
    const bool kept = std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) {
        return k.permission == &permission && k.request == request;
    });
    if (!kept) kept_.push_back({&permission, std::move(request)});
    return state;
}

// Performs outside the lock, since Perform may ask a question or show a warning; requests that
// still wait are kept.
void PendingRequests::Poll() {
    std::vector<Kept> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(kept_);
    }
    std::vector<Kept> still;
    for (Kept& k : taken) {
        if (Perform(*k.permission, k.request) == RequestState::kWaiting) {
            still.push_back(std::move(k));
        }
    }
    // When none still wait, kept_ already holds just the requests submitted during the pass.
    if (still.empty()) return;
    std::lock_guard lock(mutex_);
    // Requests submitted meanwhile go after the older ones.
    still.insert(still.end(), std::make_move_iterator(kept_.begin()),
                 std::make_move_iterator(kept_.end()));
    kept_.swap(still);
}

size_t PendingRequests::size() const {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

}  // namespace md
