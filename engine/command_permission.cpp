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

std::string CommandPermission::OfflineRefusalText(std::string_view patch,
                                                  std::string_view command) {
    std::string t = "The patch \"";
    t += patch;
    t += "\" asked to run the command \"";
    t += command;
    t += "\" while the host renders offline. No one can be asked for permission then, so it "
         "was not run.";
    return t;
}

CommandPermission::Verdict CommandPermission::Check(std::string_view patch,
                                                    std::string_view command, bool offline) {
    const auto key = std::make_pair(std::string(patch), std::string(command));
    if (auto it = answers_.find(key); it != answers_.end()) return it->second;
    if (offline) {
        // Not kept as an answer: the user is asked once the render is over.
        if (told_offline_.insert(key).second) {
            platform::ShowMessage(OfflineRefusalText(patch, command),
                                  platform::MessageIcon::Warning);
        }
        return Verdict::kNoOneToAsk;
    }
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
                     std::string_view command, std::string_view working_directory,
                     bool offline) {
    if (permission.Check(patch, command, offline) != CommandPermission::Verdict::kAllowed) {
        return false;
    }
    std::string error;
    if (platform::StartCommand(command, working_directory, &error)) return true;
    platform::ShowMessage("The command \"" + std::string(command) + "\" could not be run: " + error,
                          platform::MessageIcon::Warning);
    return false;
}

bool RunPatchFileAction(CommandPermission& permission, std::string_view patch,
                        std::string_view verb, std::string_view file,
                        std::string_view working_directory, bool offline) {
    if (file.empty()) {
        if (!permission.FirstRefusal(patch, std::string(verb) + '\n')) return false;
        platform::ShowMessage("The patch \"" + std::string(patch) + "\" asked to \"" +
                                  std::string(verb) + "\" a file but named none; nothing was done.",
                              platform::MessageIcon::Warning);
        return false;
    }
    if (!platform::CanOpenWithVerb(verb)) {
        if (!permission.FirstRefusal(patch, std::string(verb) + '\n' + std::string(file))) {
            return false;
        }
        std::string t = "The patch \"";
        t += patch;
        t += "\" asked to \"";
        t += verb;
        t += "\" the file \"";
        t += file;
        t += "\". This system has no such action, so nothing was done.";
        platform::ShowMessage(t, platform::MessageIcon::Warning);
        return false;
    }
    const std::string shown = platform::OpenerCommandLine(file);
    if (permission.Check(patch, shown, offline) != CommandPermission::Verdict::kAllowed) {
        return false;
    }
    std::string error;
    if (platform::OpenWithVerb(file, verb, working_directory, &error)) return true;
    platform::ShowMessage("The command \"" + shown + "\" could not be run: " + error,
                          platform::MessageIcon::Warning);
    return false;
}

}  // namespace md
