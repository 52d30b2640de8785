// The message window and the question windows on a display, driven as a user would and read
// back through the X server: one window per process collecting a burst with its count, text
// that wraps and scrolls with the buttons always in view, questions answered by a click or a
// key, and every call returning at once. Skips without a display (CI runs it under Xvfb).
#include "platform/message_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/temp_folder.h"
#include "platform/message_window_testing.h"
#include "platform/message_window_x11.h"
#include "platform/window.h"

namespace md::platform {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using x11::DialogProbe;
using x11::DialogState;

constexpr auto kWait = milliseconds(3000);
// No call made while a window is open may hold its caller longer.
constexpr auto kCallLimit = milliseconds(50);

// Answered within `timeout`, or nullopt.
std::optional<Answer> AnswerOf(const AnswerHandle& handle, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!handle->Get() && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    return handle->Get();
}

// The user's sinks with windows, a probe to look at the screen, and every dialog closed after.
class DialogsOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DisplayAvailable()) GTEST_SKIP() << "no X display";
        probe_ = DialogProbe::Open();
        ASSERT_TRUE(probe_);
        sinks_ = std::make_unique<UserMessageSinks>(
            UserSinkOptions{true, folder_ / "messages.log", MessageLog::kDefaultMaxBytes});
    }
    void TearDown() override {
        sinks_.reset();  // closes its windows
        if (!probe_) return;
        for (const char* kind : {"message", "question"}) {
            for (const DialogState& d : probe_->Find(kind)) {
                EXPECT_TRUE(probe_->WaitUntilGone(d.window, kWait)) << kind << " left open";
            }
        }
    }

    // Shows `text` and says how long the call took.
    static Clock::duration TimedShow(const std::string& text) {
        const auto start = Clock::now();
        ShowMessage(text, MessageIcon::Warning);
        return Clock::now() - start;
    }

    std::optional<DialogState> WaitForMessages(uint32_t count) {
        return probe_->WaitFor("message", kWait,
                               [count](const DialogState& d) { return d.count == count; });
    }

    test::TempFolder folder_;
    std::unique_ptr<DialogProbe> probe_;
    std::unique_ptr<UserMessageSinks> sinks_;
};

using MessageWindowX11 = DialogsOnScreen;
using QuestionWindowX11 = DialogsOnScreen;

TEST_F(MessageWindowX11, AMessageShowsItsExactTextAndOkClosesIt) {
    const std::string text =
        "Synth.so: Can't load the patch, its data is damaged. (archive ends "
        "early)\nSecond line\twith a tab";
    const PatchScope patch("Synth");
    EXPECT_LT(TimedShow(text), kCallLimit);
    const auto shown = WaitForMessages(1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, text);
    EXPECT_EQ(shown->title, "Modara - Synth");
    ASSERT_EQ(shown->buttons.size(), 1u);
    EXPECT_EQ(shown->buttons[0].label, "OK");
    EXPECT_TRUE(probe_->ClickButton(*shown, "OK"));
    EXPECT_TRUE(probe_->WaitUntilGone(shown->window, kWait));
    // The next message opens a window of its own with that message alone.
    EXPECT_LT(TimedShow("after"), kCallLimit);
    const auto next = WaitForMessages(1);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text, "after");
}

TEST_F(MessageWindowX11, ABurstIsCollectedInOneWindowWithItsCount) {
    const PatchScope patch("Burst");
    Clock::duration longest{};
    const auto start = Clock::now();
    for (int i = 1; i <= 200; ++i) {
        longest = std::max(longest, TimedShow("message " + std::to_string(i)));
    }
    EXPECT_LT(Clock::now() - start, milliseconds(1000)) << "200 in a second";
    EXPECT_LT(longest, kCallLimit);
    const auto shown = WaitForMessages(200);
    ASSERT_TRUE(shown) << "one window counting all 200";
    EXPECT_EQ(probe_->Find("message").size(), 1u);
    EXPECT_EQ(shown->title, "Modara - 200 messages");
    EXPECT_EQ(shown->text.rfind("200 messages, the latest first.", 0), 0u) << shown->text;
    EXPECT_NE(shown->text.find("\n\n[Burst] message 200\n\n[Burst] message 199\n\n"),
              std::string::npos);
    // A message while it is open goes into it.
    ShowMessage("one more");
    const auto more = WaitForMessages(201);
    ASSERT_TRUE(more);
    EXPECT_EQ(more->window, shown->window);
    EXPECT_EQ(probe_->Find("message").size(), 1u);
}

TEST_F(MessageWindowX11, ALongTextScrollsByKeysWheelAndThumbWithTheButtonsInView) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n";
    // One word far wider than the window: broken into lines, never cut off at the side.
    text += std::string(3000, 'w');
    ShowMessage(text);
    const auto shown = WaitForMessages(1);
    ASSERT_TRUE(shown);
    EXPECT_LE(shown->height, 1024);
    ASSERT_EQ(shown->buttons.size(), 1u);
    const auto& ok = shown->buttons[0];
    EXPECT_GE(ok.y, 0);
    EXPECT_LE(ok.y + ok.height, shown->height) << "the button stays in the window";
    EXPECT_LE(ok.x + ok.width, shown->width);
    ASSERT_GT(shown->max_scroll, 300 * 10) << "the whole text can be reached";
    ASSERT_GT(shown->thumb.height, 0);
    const uintptr_t w = shown->window;
    const auto scrolled = [&](const std::function<bool(int scroll, int max)>& at) {
        return probe_->WaitFor("message", kWait, [&](const DialogState& d) {
            return d.window == w && at(d.scroll, d.max_scroll);
        });
    };

    probe_->Key(w, "End");
    EXPECT_TRUE(scrolled([](int s, int max) { return s == max; })) << "End";
    probe_->Key(w, "Home");
    EXPECT_TRUE(scrolled([](int s, int) { return s == 0; })) << "Home";
    probe_->Click(w, shown->width / 2, shown->height / 3, 5);
    EXPECT_TRUE(scrolled([](int s, int) { return s > 0; })) << "wheel down";
    probe_->Click(w, shown->width / 2, shown->height / 3, 4);
    EXPECT_TRUE(scrolled([](int s, int) { return s == 0; })) << "wheel up";
    probe_->Key(w, "Next");
    EXPECT_TRUE(scrolled([](int s, int) { return s > 100; })) << "Page Down";
    probe_->Key(w, "Home");
    ASSERT_TRUE(scrolled([](int s, int) { return s == 0; }));
    // The thumb dragged down half the track scrolls about half the text.
    const auto& thumb = shown->thumb;
    const int track = ok.y - thumb.y;
    probe_->Drag(w, thumb.x + thumb.width / 2, thumb.y + thumb.height / 2,
                 thumb.y + thumb.height / 2 + (track - thumb.height) / 2);
    EXPECT_TRUE(scrolled([](int s, int max) { return s > max / 3 && s < max * 2 / 3; }))
        << "thumb dragged";
    // From where the thumb is now, down past the window's end.
    const auto middle = probe_->Read(w);
    ASSERT_TRUE(middle);
    const auto& now = middle->thumb;
    probe_->Drag(w, now.x + now.width / 2, now.y + now.height / 2, shown->height * 4);
    EXPECT_TRUE(scrolled([](int s, int max) { return s == max; })) << "thumb dragged to the end";
    // The window is still the same and its button still closes it.
    EXPECT_TRUE(probe_->ClickButton(*shown, "OK"));
    EXPECT_TRUE(probe_->WaitUntilGone(w, kWait));
}

TEST_F(QuestionWindowX11, AQuestionIsAnsweredByTheUsersChoiceAndLogged) {
    const struct {
        const char* what;
        std::function<void(DialogProbe&, const DialogState&)> act;
        Answer answer;
    } cases[] = {
        {"Yes clicked", [](DialogProbe& p, const DialogState& d) { p.ClickButton(d, "Yes"); },
         Answer::kYes},
        {"No clicked", [](DialogProbe& p, const DialogState& d) { p.ClickButton(d, "No"); },
         Answer::kNo},
        {"Escape", [](DialogProbe& p, const DialogState& d) { p.Key(d.window, "Escape"); },
         Answer::kNo},
        {"Return takes the default, No",
         [](DialogProbe& p, const DialogState& d) { p.Key(d.window, "Return"); }, Answer::kNo},
        {"closed by the window manager",
         [](DialogProbe& p, const DialogState& d) { p.RequestClose(d.window); }, Answer::kNo},
    };
    const PatchScope patch("Asker");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = std::string("May I? (") + c.what + ")";
        const auto start = Clock::now();
        const AnswerHandle answer = AskAsync({"Run a command?", text});
        EXPECT_LT(Clock::now() - start, kCallLimit);
        EXPECT_FALSE(answer->Get());
        const auto shown = probe_->WaitFor("question", kWait,
                                           [&](const DialogState& d) { return d.text == text; });
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title, "Run a command?");
        ASSERT_EQ(shown->buttons.size(), 2u);
        EXPECT_EQ(shown->buttons[0].label, "Yes");
        EXPECT_EQ(shown->buttons[1].label, "No");
        c.act(*probe_, *shown);
        EXPECT_EQ(AnswerOf(answer, kWait), c.answer);
        EXPECT_TRUE(probe_->WaitUntilGone(shown->window, kWait));
    }
    // The log holds each question, and its answer under the same id.
    std::ifstream log(folder_ / "messages.log");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("[Asker] question "), std::string::npos);
    EXPECT_NE(all.find(": Run a command?: May I? (Yes clicked)"), std::string::npos);
    EXPECT_NE(all.find(": yes\n"), std::string::npos);
    EXPECT_NE(all.find(": no\n"), std::string::npos);
}

TEST_F(QuestionWindowX11, QuestionsBeyondTheOpenOnesWaitTheirTurn) {
    std::vector<AnswerHandle> answers;
    for (size_t i = 0; i < kMaxOpenQuestions + 2; ++i) {
        answers.push_back(AskAsync({"Question", "number " + std::to_string(i)}));
    }
    const auto all_open = [&](size_t n) {
        const auto deadline = Clock::now() + kWait;
        while (probe_->Find("question").size() != n && Clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(10));
        }
        return probe_->Find("question").size() == n;
    };
    ASSERT_TRUE(all_open(kMaxOpenQuestions));
    const auto first = probe_->WaitFor("question", kWait,
                                       [](const DialogState& d) { return d.text == "number 0"; });
    ASSERT_TRUE(first);
    probe_->ClickButton(*first, "Yes");
    EXPECT_EQ(AnswerOf(answers[0], kWait), Answer::kYes);
    EXPECT_TRUE(probe_->WaitFor("question", kWait, [&](const DialogState& d) {
        return d.text == "number " + std::to_string(kMaxOpenQuestions);
    })) << "the first waiting one shows";
    // The sinks going away close the windows; what was still asked is answered that no one
    // could be asked.
    sinks_.reset();
    for (size_t i = 1; i < answers.size(); ++i) {
        EXPECT_EQ(AnswerOf(answers[i], kWait), Answer::kCannotAsk) << i;
    }
}

// The lines of the dialog's text at a width: no line wider (but for one character), words
// kept whole where they fit, every character of the text kept, hidden characters escaped.
TEST(DialogWrapWindow, LinesFitTheWidthAndKeepTheText) {
    x11::TextMeasure measure;
    const double width = 200;
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"words", "The patch \"Synth\" wants to run this command: echo Installing presets now"},
        {"one long word", std::string(500, 'x')},
        {"lines and indentation", "first\n\n    indented line\nlast"},
        {"hidden characters", "esc\x1b[2J bidi\xe2\x80\xae tab\tend"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = x11::DialogWindow::Wrap(measure.cr(), c.text, width);
        std::string joined;
        for (const auto& line : lines) {
            EXPECT_LE(line.width, width + 1) << line.text;
            for (char ch : line.text) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << line.text;
            joined += line.text;
        }
        // Breaks drop the spaces they fall on and nothing else.
        std::string expected = EscapeHiddenCharacters(c.text);
        std::string got = joined;
        for (std::string* s : {&expected, &got}) {
            std::erase(*s, ' ');
            for (size_t at; (at = s->find("\\n")) != std::string::npos;) s->erase(at, 2);
            for (size_t at; (at = s->find("\\t")) != std::string::npos;) s->erase(at, 2);
        }
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(
        x11::DialogWindow::Wrap(measure.cr(), "first\n\n    indented line\nlast", 1000).size(), 4u);
}

}  // namespace
}  // namespace md::platform
