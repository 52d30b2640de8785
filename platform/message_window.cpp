// The message window's list and the user's sinks: what is shown and logged, whatever shows it.
#include "platform/message_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace md::platform {

namespace {

// The longest title or patch name kept with a message.
constexpr size_t kMaxNameBytes = 256;

// The log's wording for an answer. kCannotAsk, and any value the switch does not name, gives "no
// one could be asked".
std::string_view AnswerText(Answer answer) {
    switch (answer) {
        case Answer::kYes:
            return "yes";
        case Answer::kNo:
            return "no";
        case Answer::kCannotAsk:
            break;
    }
    return "no one could be asked";
}

}  // namespace

// --- text as the dialogs show it ------------------------------------------------------------

char32_t DecodeUtf8(std::string_view text, size_t i, size_t* length, bool* valid) {
    // `i` must be a valid index. A byte that does not start a valid sequence comes back as itself
    // with length 1 and `valid` false, so the caller escapes just that byte and carries on at the
    // next one.
    const auto b0 = static_cast<unsigned char>(text[i]);
    *length = 1;
    *valid = true;
    if (b0 < 0x80) return b0;
    *valid = false;
    int extra = 0;
    char32_t cp = 0;
    // Lead bytes 110xxxxx, 1110xxxx and 11110xxx start sequences of two, three and four bytes.
    // Their low bits are the first bits of the code point.
    if ((b0 & 0xe0) == 0xc0) {
        extra = 1;
        cp = b0 & 0x1f;
    } else if ((b0 & 0xf0) == 0xe0) {
        extra = 2;
        cp = b0 & 0x0f;
    } else if ((b0 & 0xf8) == 0xf0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        // Continuation bytes (10xxxxxx) and 0xf8 to 0xff can't start a sequence.
        return b0;
    }
    // The last continuation byte, at i + extra, must lie inside the text. Example: size 3, i 1,
    // extra 2 gives 3 >= 3, so the sequence is cut short.
    if (i + static_cast<size_t>(extra) >= text.size()) return b0;
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        if ((b & 0xc0) != 0x80) return b0;
        cp = cp << 6 | (b & 0x3f);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // kLeast is indexed by the number of continuation bytes. C0 80 decodes to 0, which is below
    // 0x80, so it is rejected as overlong.
    if (cp < kLeast[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return b0;
    *length = static_cast<size_t>(extra) + 1;
    *valid = true;
    return cp;
}

bool IsHiddenCharacter(char32_t cp) {
    // Control characters (C0, DEL, C1), zero-width and bidirectional formatting characters, the
    // line and paragraph separators, and the byte order mark.
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || (cp >= 0x200b && cp <= 0x200f) ||
           (cp >= 0x2028 && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xfeff;
}

std::string EscapeOf(char32_t cp) {
    switch (cp) {
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        case '\r':
            return "\\r";
        default:
            break;
    }
    char text[16];
    if (cp < 0x80) {
        std::snprintf(text, sizeof text, "\\x%02x", static_cast<unsigned>(cp));
    } else {
        std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(cp));
    }
    return text;
}

std::string EscapeHiddenCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        bool valid = true;
        const char32_t cp = DecodeUtf8(text, i, &length, &valid);
        // An invalid byte is written as "\xNN", the same form used for a hidden ASCII control.
        if (!valid) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(cp));
            out += escape;
        } else if (IsHiddenCharacter(cp)) {
            out += EscapeOf(cp);
        } else {
            // Visible characters keep their original bytes.
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

// --- MessageList --------------------------------------------------------------------------

void MessageList::Add(const Message& message) {
    // added_ counts every message ever added and serves as its sequence number, so the first
    // message is 1.
    ++added_;
    Entry entry{message, added_, 0};
    Message& m = entry.message;
    // The title and patch are capped first, so the text gets whatever is left of kMaxKeptBytes.
    if (m.title.size() > kMaxNameBytes) m.title.resize(kMaxNameBytes);
    if (m.patch.size() > kMaxNameBytes) m.patch.resize(kMaxNameBytes);
    const size_t names = m.title.size() + m.patch.size();
    if (m.text.size() + names > kMaxKeptBytes) m.text.resize(kMaxKeptBytes - names);
    entry.bytes = m.text.size() + names;
    kept_bytes_ += entry.bytes;
    kept_.push_back(std::move(entry));
    // The latest always stays: it was cut to fit above.
    while (kept_.size() > 1 && (kept_.size() > kMaxKept || kept_bytes_ > kMaxKeptBytes)) {
        kept_bytes_ -= kept_.front().bytes;
        kept_.pop_front();
    }
}

void MessageList::ClearUpTo(uint64_t sequence) {
    // Clamped to added_, so a number not yet given out can't clear future messages. max keeps
    // cleared_ from moving back. Example: added_ 5, ClearUpTo(9) sets cleared_ to 5.
    cleared_ = std::max(cleared_, std::min(sequence, added_));
    while (!kept_.empty() && kept_.front().sequence <= cleared_) {
        kept_bytes_ -= kept_.front().bytes;
        kept_.pop_front();
    }
}

std::string MessageList::Title() const {
    std::string title(kDefaultTitle);
    if (count() > 1) return title + " - " + std::to_string(count()) + " messages";
    if (kept_.empty()) return title;
    const Message& m = kept_.back().message;
    // A single message's own title replaces the default one entirely.
    if (!m.title.empty()) return m.title;
    if (!m.patch.empty()) title += " - " + m.patch;
    return title;
}

std::string MessageList::Text() const {
    if (kept_.empty()) return {};
    // A single message shows its text alone, without the patch label.
    if (count() == 1) return kept_.back().message.text;
    std::string text = std::to_string(count()) + " messages, the latest first.";
    // More counted than kept means the oldest were dropped, and the log's path is given when
    // known.
    if (count() > kept_.size()) {
        text += " The " + std::to_string(count() - kept_.size()) + " oldest are not listed here";
        text += log_path_.empty() ? "." : "; the log holds them all: " + log_path_;
    }
    // Newest first. Each entry follows a blank line and is labelled with its patch.
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        text += "\n\n";
        if (!it->message.patch.empty()) text += "[" + it->message.patch + "] ";
        text += it->message.text;
    }
    return text;
}

// --- the sinks ----------------------------------------------------------------------------

UserMessageSinks::UserMessageSinks(UserSinkOptions options) {
    // Shared by every copy of both sinks and by answer listeners, so the log lives as long as any
    // of them, even a question still waiting.
    auto log = std::make_shared<const MessageLog>(options.log_path, options.log_max_bytes);
    const bool windows = options.windows;
    // Also makes the windows' service before the sinks that use it, so it outlives them.
    SetMessageWindowLogPath(windows ? options.log_path : std::string());
    previous_messages_ = SetMessageSink([log, windows](const Message& m) {
        // Every message is logged first, whoever shows it. A failed append is ignored.
        log->Append(
            FormatLogRecord(std::chrono::system_clock::now(), m.patch, IconLabel(m.icon), m.text));
        // Checked for each message, so messages go to stderr whenever no window is configured.
        if (windows && WindowsConfigured()) {
            PostToMessageWindow(m);
        } else {
            StderrMessageSink(m);
        }
        // The sink answers at once with the first button and never waits.
        return FirstButtonOf(m.buttons);
    });
    previous_questions_ = SetQuestionSink([log, windows](const Question& q, AnswerHandle answer) {
        // The same id is written on the question's record and on its answer's, so the two can be
        // paired.
        const std::string id = NextQuestionId();
        // Copied now, because the listener may run later, outside this thread's PatchScope.
        const std::string patch(CurrentPatch());
        log->Append(FormatLogRecord(std::chrono::system_clock::now(), patch, "question " + id,
                                    q.title.empty() ? q.text : q.title + ": " + q.text));
        AnswerListener listener = [log, id, patch](Answer a) {
            log->Append(FormatLogRecord(std::chrono::system_clock::now(), patch, "answer " + id,
                                        AnswerText(a)));
        };
        if (windows && WindowsConfigured()) {
            AskInWindow(q, std::move(answer), std::move(listener));
        } else if (answer->Set(Answer::kCannotAsk)) {
            listener(Answer::kCannotAsk);
        }
    });
}

UserMessageSinks::~UserMessageSinks() {
    // Puts back the sinks the constructor replaced, then closes the message windows.
    SetQuestionSink(std::move(previous_questions_));
    SetMessageSink(std::move(previous_messages_));
    CloseMessageWindows();
}

}  // namespace md::platform
