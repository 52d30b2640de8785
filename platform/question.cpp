// The process-wide question sink; the default one asks no one.
#include "platform/question.h"

#include <mutex>
#include <utility>

namespace md::platform {

namespace {

// The sink is taken under the lock and called outside it, so a sink may ask again or swap
// the sink (as with the message sink).
struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<const QuestionSink> sink;
};

SinkSlot& Slot() {
    static SinkSlot slot;
    return slot;
}

}  // namespace

AnswerHandle AskAsync(Question question) {
    auto handle = std::make_shared<PendingAnswer>();
    std::shared_ptr<const QuestionSink> sink;
    {
        std::lock_guard lock(Slot().mutex);
        sink = Slot().sink;
    }
    if (sink) {
        (*sink)(question, handle);
    } else {
        handle->Set(Answer::kCannotAsk);
    }
    return handle;
}

QuestionSink SetQuestionSink(QuestionSink sink) {
    std::shared_ptr<const QuestionSink> next;
    if (sink) next = std::make_shared<const QuestionSink>(std::move(sink));
    {
        std::lock_guard lock(Slot().mutex);
        Slot().sink.swap(next);
    }
    return next ? *next : QuestionSink{};
}

}  // namespace md::platform
