/*
 * Checks the routing behind ShowMessage: whatever sink is installed receives the Message
 * unchanged, and its reply is what ShowMessage returns. test::MessageCapture installs a recording
 * sink that answers a fixed result, and puts the previous sink back when it goes out of scope.
 * SetMessageSink returns the sink it replaced, and an empty sink selects the stderr default. That
 * default prints one "[tag] text" line and picks the first button. Tests that install their own
 * sink first create a guard capture so that their sink is undone afterwards.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/message_capture.h"

namespace md::platform {
namespace {

// Each case sets the capture's reply, so the result must come from the sink and not from the
// buttons. The cases include empty text and an embedded newline.
TEST(PlatformMessageBox, SinkReceivesExactlyWhatWasShown) {
    const struct {
        std::string_view text;
        MessageIcon icon;
        MessageButtons buttons;
        MessageResult answer;
    } cases[] = {
        {"Can't open file 'a b.wav'", MessageIcon::Error, MessageButtons::Ok, MessageResult::Ok},
        {"Save changes?", MessageIcon::Question, MessageButtons::YesNoCancel, MessageResult::No},
        {"Device busy", MessageIcon::Warning, MessageButtons::RetryCancel, MessageResult::Cancel},
        {"", MessageIcon::None, MessageButtons::OkCancel, MessageResult::Cancel},
        {"line one\nline two", MessageIcon::Information, MessageButtons::YesNo, MessageResult::Yes},
    };
    for (const auto& c : cases) {
        // A fresh capture per case means messages() holds only this case's message, and the old
        // sink returns at the end of each iteration.
        test::MessageCapture capture(c.answer);
        EXPECT_EQ(ShowMessage(c.text, c.icon, c.buttons), c.answer);
        // ASSERT stops the case before index 0 is read from an empty vector.
        ASSERT_EQ(capture.messages().size(), 1u);
        const Message& m = capture.messages()[0];
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.icon, c.icon);
        EXPECT_EQ(m.buttons, c.buttons);
    }
}

TEST(PlatformMessageBox, PreviousSinkComesBackAfterACapture) {
    std::vector<std::string> outer_texts;
    test::MessageCapture guard;  // restores whatever was installed before this test
    // This replaces the guard's recorder, so the guard should see nothing from here on, which the
    // last check confirms.
    SetMessageSink([&](const Message& m) {
        outer_texts.push_back(m.text);
        return MessageResult::Retry;
    });
    {
        // The inner capture sits over the lambda, and its destruction at the closing brace must
        // reinstall the lambda.
        test::MessageCapture inner;
        ShowMessage("inner");
        EXPECT_EQ(inner.texts(), std::vector<std::string>{"inner"});
    }
    // Only the lambda answers Retry, so this result proves it is the sink in place again.
    EXPECT_EQ(ShowMessage("outer"), MessageResult::Retry);
    EXPECT_EQ(outer_texts, std::vector<std::string>{"outer"});
    EXPECT_TRUE(guard.messages().empty());
}

TEST(PlatformMessageBox, EmptySinkRestoresTheDefault) {
    test::MessageCapture guard;
    MessageSink custom = [](const Message&) { return MessageResult::No; };
    SetMessageSink(custom);
    // Clearing the sink hands back the custom one, and calling it gives No, which only the custom
    // lambda returns.
    const MessageSink previous = SetMessageSink({});
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous(Message{}), MessageResult::No) << "SetMessageSink returns the one replaced";

    // With the default in place the text goes to stderr tagged by icon, and the default Ok buttons
    // give Ok.
    testing::internal::CaptureStderr();
    const MessageResult result = ShowMessage("to stderr", MessageIcon::Warning);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[warning] to stderr\n");
    EXPECT_EQ(result, MessageResult::Ok);
    EXPECT_FALSE(SetMessageSink({})) << "the default is reported as an empty sink";
}

// StderrMessageSink is called directly, so no installed sink takes part. Each icon maps to a tag,
// for example Information to "info", and each button set answers its first button: OkCancel gives
// Ok, YesNo gives Yes, RetryCancel gives Retry.
TEST(PlatformMessageBox, StderrSinkWritesOneLineAndPicksTheFirstButton) {
    const struct {
        MessageIcon icon;
        MessageButtons buttons;
        std::string_view line;
        MessageResult answer;
    } cases[] = {
        {MessageIcon::None, MessageButtons::Ok, "[message] text\n", MessageResult::Ok},
        {MessageIcon::Information, MessageButtons::OkCancel, "[info] text\n", MessageResult::Ok},
        {MessageIcon::Warning, MessageButtons::YesNo, "[warning] text\n", MessageResult::Yes},
        {MessageIcon::Error, MessageButtons::YesNoCancel, "[error] text\n", MessageResult::Yes},
        {MessageIcon::Question, MessageButtons::RetryCancel, "[question] text\n",
         MessageResult::Retry},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        // The last two Message fields, title and patch, are left empty.
        const MessageResult result = StderrMessageSink(Message{"text", c.icon, c.buttons, {}, {}});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(result, c.answer) << c.line;
    }
}

// Messages shown on other threads while the sink is being swapped all arrive at one of the
// installed sinks, none lost and none at a half-swapped sink.
TEST(PlatformMessageBox, SwappingSinksWhileOtherThreadsShowMessages) {
    test::MessageCapture guard;
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    const MessageSink count_first = [&](const Message&) {
        ++first;
        return MessageResult::Ok;
    };
    const MessageSink count_second = [&](const Message&) {
        ++second;
        return MessageResult::Ok;
    };
    SetMessageSink(count_first);

    constexpr int kThreads = 4;
    constexpr int kMessagesEach = 2000;
    // Counts the workers still showing messages, so the swapping loop keeps running until the last
    // message is sent.
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kMessagesEach; ++i) ShowMessage("tick");
            --running;
        });
    }
    // Even swaps install count_second and odd swaps install count_first, alternating for as long
    // as any worker runs.
    for (int swaps = 0; running > 0; ++swaps) {
        SetMessageSink(swaps % 2 == 0 ? count_second : count_first);
    }
    for (auto& t : threads) t.join();
    // Four threads times 2000 gives 8000, so any message that no counter saw lowers the sum.
    EXPECT_EQ(first + second, kThreads * kMessagesEach);
    EXPECT_TRUE(guard.messages().empty());
}

}  // namespace
}  // namespace md::platform
