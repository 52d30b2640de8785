/*
 * Tests asking the user a question. With no sink installed, AskAsync hands back an answer that is
 * already kCannotAsk. With a sink, the sink receives the question and its handle, and the handle
 * stays empty until the first Set. No later Set can replace that first answer.
 */
#include "platform/question.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace md::platform {
namespace {

TEST(Question, WithoutASinkNoOneIsAskedAndTheAnswerIsThereAtOnce) {
    const AnswerHandle h = AskAsync({"Title", "May I?"});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->Get(), Answer::kCannotAsk);
}

TEST(Question, ASinkAnswersLaterAndTheFirstAnswerHolds) {
    std::vector<std::pair<Question, AnswerHandle>> shown;
    SetQuestionSink([&](const Question& q, AnswerHandle h) { shown.emplace_back(q, h); });
    const AnswerHandle h = AskAsync({"Load a library?", "text"});
    // Clearing the sink also stops later AskAsync calls from reaching this lambda, which holds a
    // reference to the local vector.
    const QuestionSink previous = SetQuestionSink({});
    EXPECT_TRUE(previous) << "SetQuestionSink returns the one replaced";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first.title, "Load a library?");
    EXPECT_EQ(shown[0].first.text, "text");
    EXPECT_FALSE(h->Get()) << "unanswered until the user answers";
    EXPECT_TRUE(shown[0].second->Set(Answer::kYes));
    EXPECT_FALSE(shown[0].second->Set(Answer::kNo)) << "a second answer is ignored";
    EXPECT_EQ(h->Get(), Answer::kYes);
    EXPECT_EQ(AskAsync({"", ""})->Get(), Answer::kCannotAsk) << "default restored";
}

TEST(QuestionThreads, AnAnswerRacingAnotherLeavesOneWhole) {
    for (int round = 0; round < 200; ++round) {
        const auto h = std::make_shared<PendingAnswer>();
        std::thread a([h] { h->Set(Answer::kYes); });
        std::thread b([h] { h->Set(Answer::kNo); });
        // This is read while both threads may still run, so it may be empty or hold either answer.
        // The 200 rounds let the race fall either way.
        const std::optional<Answer> seen = h->Get();
        a.join();
        b.join();
        const std::optional<Answer> final = h->Get();
        ASSERT_TRUE(final == Answer::kYes || final == Answer::kNo);
        if (seen) {
            EXPECT_EQ(seen, final) << "an answer seen never changes";
        }
    }
}

}  // namespace
}  // namespace md::platform
