// Messages and questions shown to the user without holding the caller: the process's one
// message window, question windows, and the sinks the plug-in installs so that every message
// reaches the musician (a window, or stderr without a display) and the log.
//
// The windows live on a thread of their own with a display connection of their own; a call
// here only hands the text over and returns. While the message window is open, new messages
// go into it (one window per process however many plug-in instances the host runs); a burst
// is collected there with its count, the latest listed. Its OK button closes it and forgets
// the messages shown. A question gets a window of its own with Yes and No; its answer is set
// on the asker's handle when the user chooses (Escape or closing the window answer No).
// When the library is unloaded, or the process ends, the windows close and their thread is
// joined (questions still open are answered kCannotAsk).
//
// Threads: every function here from any thread but the audio thread (they allocate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/message_box.h"
#include "platform/message_log.h"
#include "platform/question.h"

namespace md::platform {

// The messages of the message window: each is counted; the latest are kept within both caps
// (the oldest go first; a single text longer than kMaxKeptBytes is cut to it). Memory stays
// bounded however many arrive: the log, not this list, keeps them all. Not thread-safe; the
// window's owner guards it.
class MessageList {
public:
    static constexpr size_t kMaxKept = 50;
    static constexpr size_t kMaxKeptBytes = 64 * 1024;
    // The window's title without a title of the message's own.
    static constexpr std::string_view kDefaultTitle = "Modara";

    void Add(const Message& message);
    // Forgets the messages up to and including number `sequence` (as sequence() gave it when
    // they were shown); later ones stay, counted from the first of them.
    void ClearUpTo(uint64_t sequence);

    // Messages added since the last clear, kept or not.
    size_t count() const { return static_cast<size_t>(added_ - cleared_); }
    size_t kept() const { return kept_.size(); }
    size_t kept_bytes() const { return kept_bytes_; }
    // The number of the latest message added (0 before the first).
    uint64_t sequence() const { return added_; }

    // One message: its title (else the default, with the patch's name); several: the count.
    std::string Title() const;
    // One message: its text exactly. Several: a line with the count (and where the rest are
    // when not all are kept), then the kept ones, latest first, each after its patch's name.
    std::string Text() const;
    // Named in the text of several messages when some were not kept; empty: not named.
    void set_log_path(std::string path) { log_path_ = std::move(path); }

private:
    struct Entry {
        Message message;
        uint64_t sequence;
        size_t bytes;
    };
    std::deque<Entry> kept_;  // oldest first
    size_t kept_bytes_ = 0;
    uint64_t added_ = 0;
    uint64_t cleared_ = 0;
    std::string log_path_;
};

// --- text as the dialogs show it ------------------------------------------------------------

// The code point at `text[i]` (i < size) and its length in bytes. A byte that doesn't begin a
// valid UTF-8 sequence gives itself, with a length of 1 and *valid false. Pure.
char32_t DecodeUtf8(std::string_view text, size_t i, size_t* length, bool* valid);

// Characters a reader can't see for what they are: the controls (C0, DEL, C1), and the
// invisible format characters that reorder text or break lines (a reordered command must not
// fool its reader). Pure.
bool IsHiddenCharacter(char32_t cp);

// The escape a hidden character is shown as: "\n", "\t", "\r", "\x1b" below U+0080,
// "\u202e" above. Pure.
std::string EscapeOf(char32_t cp);

// `text` with every hidden character, newlines and tabs included, written as its escape, and
// every byte that isn't UTF-8 as "\xNN": one line that shows exactly what the text holds.
// Pure.
std::string EscapeHiddenCharacters(std::string_view text);

// --- the windows (X11 here) -----------------------------------------------------------------

// Question windows open at once; later questions wait for one to close, and a question
// beyond kMaxWaitingQuestions is answered kCannotAsk at once.
inline constexpr size_t kMaxOpenQuestions = 4;
inline constexpr size_t kMaxWaitingQuestions = 32;

// Whether windows can be tried at all (a display is named). False: callers go to stderr.
bool WindowsConfigured();

// Adds `message` to the message window, opening it when it is closed. Returns at once.
void PostToMessageWindow(const Message& message);

// Called once with the answer, on the windows' thread.
using AnswerListener = std::function<void(Answer)>;

// Shows `question` in a window of its own with Yes and No, and answers `answer` when the user
// chooses; kCannotAsk when no display can be opened. Returns at once.
void AskInWindow(const Question& question, AnswerHandle answer, AnswerListener listener = {});

// Closes every message and question window (open questions are answered kCannotAsk) and
// forgets the messages; for the owner of the sinks going away. Returns at once.
void CloseMessageWindows();

// Named in the message window's text when not every message could be kept.
void SetMessageWindowLogPath(std::string path);

// --- the sinks ----------------------------------------------------------------------------

struct UserSinkOptions {
    // Messages in the message window and questions in windows of their own; false (or when
    // no display is named): messages to stderr and questions answered kCannotAsk.
    bool windows = true;
    // The log every message, question and answer is appended to; empty: no log.
    std::string log_path;
    size_t log_max_bytes = MessageLog::kDefaultMaxBytes;
};

// Installs the message and question sinks for a user at a screen while it lives, and puts
// back the sinks before it when it goes (closing its windows). A message sink answers at once
// with the first button: nothing waits for the user. Construct and destroy on one thread.
class UserMessageSinks {
public:
    explicit UserMessageSinks(UserSinkOptions options);
    ~UserMessageSinks();
    UserMessageSinks(const UserMessageSinks&) = delete;
    UserMessageSinks& operator=(const UserMessageSinks&) = delete;

private:
    MessageSink previous_messages_;
    QuestionSink previous_questions_;
};

}  // namespace md::platform
