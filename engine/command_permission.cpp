#include "engine/command_permission.h"

#include "platform/message_box.h"
#include "platform/process.h"

namespace md {

namespace {

constexpr const char* kQuestionTitle = "Run a command?";

}  // namespace

CommandPermission::CommandPermission(Asker asker) : asker_(std::move(asker)) {
    if (!asker_) {
        asker_ = [](const std::string& question) {
            return platform::AskYesNo(kQuestionTitle, question);
        };
    }
}

std::string CommandPermission::Question(std::string_view patch, std::string_view command) {
    std::string q = "The patch \"";
    q += patch;
    q += "\" wants to run this command:\n\n";
    q += command;
    q += "\n\nAllow it to run this command for the rest of this session?";
    return q;
}

std::string CommandPermission::RefusalText(std::string_view patch, std::string_view command) {
    std::string t = "The patch \"";
    t += patch;
    t += "\" asked to run the command \"";
    t += command;
    t += "\". No one can be asked for permission here, so it was not run.";
    return t;
}

CommandPermission::Verdict CommandPermission::Check(std::string_view patch,
                                                    std::string_view command) {
    const auto key = std::make_pair(std::string(patch), std::string(command));
    if (auto it = answers_.find(key); it != answers_.end()) return it->second;
    Verdict v = Verdict::kRefused;
    switch (asker_(Question(patch, command))) {
        case platform::Answer::kYes:
            v = Verdict::kAllowed;
            break;
        case platform::Answer::kNo:
            v = Verdict::kRefused;
            break;
        case platform::Answer::kCannotAsk:
            v = Verdict::kNoOneToAsk;
            // Said once: the verdict is kept, so the same request is refused quietly after.
            platform::ShowMessage(RefusalText(patch, command), platform::MessageIcon::Warning);
            break;
    }
    answers_.emplace(key, v);
    return v;
}

bool RunPatchCommand(CommandPermission& permission, std::string_view patch,
                     std::string_view command, std::string_view working_directory) {
    if (permission.Check(patch, command) != CommandPermission::Verdict::kAllowed) return false;
    std::string error;
    if (platform::StartCommand(command, working_directory, &error)) return true;
    platform::ShowMessage("The command \"" + std::string(command) + "\" could not be run: " + error,
                          platform::MessageIcon::Warning);
    return false;
}

}  // namespace md
