// User-facing messages. Every message box of the system goes through one sink, so a host
// without a GUI still sees the text (stderr) and tests can capture the exact wording. The
// plug-in installs a sink that never waits for the user (platform/message_window.h).
// Any thread but the audio thread may call ShowMessage (it allocates; the audio thread queues
// its messages for the idle step instead); the sink is swapped only while no message is in
// flight.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace md::platform {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MessageResult { Ok, Cancel, Yes, No, Retry };

struct Message {
    std::string text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    std::string title;  // empty: the plug-in's name
    // The patch the message is about; ShowMessage fills it from the calling thread's
    // PatchScope when it is empty. (Its initializer lets older code list the fields before.)
    std::string patch = {};
};

using MessageSink = std::function<MessageResult(const Message&)>;

// Shows a message through the current sink and returns the button chosen.
MessageResult ShowMessage(std::string_view text, MessageIcon icon = MessageIcon::None,
                          MessageButtons buttons = MessageButtons::Ok);

// The same with every field given (a title, say).
MessageResult ShowMessage(const Message& message);

// Installs a sink (an empty one restores the default) and returns the previous one.
MessageSink SetMessageSink(MessageSink sink);

// The default sink: writes the text to stderr and answers with the first button.
MessageResult StderrMessageSink(const Message& message);

// The answer of a sink that doesn't wait for the user: the first button (Ok, Yes, Retry).
MessageResult FirstButtonOf(MessageButtons buttons);

// How a message of `icon` is labelled on stderr and in the log: "info", "warning", "error",
// "question", or "message" for none.
std::string_view IconLabel(MessageIcon icon);

// Names the patch the calling thread works for while in scope, so that a message it shows
// says which patch it is about (two plug-in instances may run on two host threads at once).
// The plug-in's entry points and its idle step hold one for the length of each call. Scopes
// nest; the innermost holds. `name` must outlive the scope. Any thread; allocates nothing.
class PatchScope {
public:
    explicit PatchScope(std::string_view name);
    ~PatchScope();
    PatchScope(const PatchScope&) = delete;
    PatchScope& operator=(const PatchScope&) = delete;

private:
    std::string_view previous_;
};

// The name of the calling thread's innermost PatchScope; empty outside any. Any thread.
std::string_view CurrentPatch();

}  // namespace md::platform
