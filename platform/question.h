// Questions put to the user without waiting for the answer. The asker gets a handle at once
// and looks at it later (at an idle step); the answer is filled in by whoever showed the
// question (the message window's thread), or at once when no one can be asked.
//
// Threads: AskAsync from any thread but the audio thread (it allocates); a handle is read and
// answered from any thread, lock-free.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace md::platform {

// The user's answer to a yes/no question. kCannotAsk: no one could be asked (no display, an
// offline render, a tool without a window).
enum class Answer { kYes, kNo, kCannotAsk };

struct Question {
    std::string title;
    std::string text;  // shown whole; the asker need not wrap it
};

// The answer to one question, filled in once.
class PendingAnswer {
public:
    // Nullopt while the question waits for the user.
    std::optional<Answer> Get() const {
        const int v = value_.load(std::memory_order_acquire);
        return v < 0 ? std::nullopt : std::optional<Answer>(static_cast<Answer>(v));
    }
    // The first answer given holds; later ones are ignored. True when this one was taken.
    bool Set(Answer answer) {
        int expected = -1;
        return value_.compare_exchange_strong(expected, static_cast<int>(answer),
                                              std::memory_order_acq_rel);
    }

private:
    std::atomic<int> value_{-1};
};

using AnswerHandle = std::shared_ptr<PendingAnswer>;

// Shows a question and answers the handle later (or at once). Must not block.
using QuestionSink = std::function<void(const Question&, AnswerHandle)>;

// Puts `question` to the user through the current sink and returns its handle at once. The
// default sink answers kCannotAsk at once: a process without a window of its own (the tools)
// asks no one.
AnswerHandle AskAsync(Question question);

// Installs a sink (an empty one restores the default) and returns the previous one.
QuestionSink SetQuestionSink(QuestionSink sink);

}  // namespace md::platform
