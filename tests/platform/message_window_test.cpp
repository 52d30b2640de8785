// What the message window shows, without a display: a burst collected with its count and kept
// within bounds; the escapes that show hidden characters; and the user's sinks where no window
// can be shown (the log and stderr, questions answered that no one can be asked). Messages
// name the patch of the thread that shows them.
#include "platform/message_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/temp_folder.h"
#include "platform/threads.h"
#include "support/message_capture.h"

namespace md::platform {
namespace {

// Sets only text and patch; icon, buttons and title keep their defaults, so Title() is built from
// the patch.
Message Text(std::string text, std::string patch = {}) {
    Message m;
    m.text = std::move(text);
    m.patch = std::move(patch);
    return m;
}

// A missing file yields an empty vector, and lines come back without their newline.
std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// The title is "Modara - patch", or just "Modara" without a patch, or the message's own title,
// which wins over the patch. A lone message's text is shown without a "[patch]" prefix.
TEST(MessageList, OneMessageIsShownExactlyUnderItsTitle) {
    const struct {
        Message message;
        std::string title;
    } cases[] = {
        {Text("Can't load the patch.\nSecond line", "Synth"), "Modara - Synth"},
        {Text("No patch named"), "Modara"},
        {Message{"Titled", MessageIcon::Warning, MessageButtons::Ok, "Own title", "Synth"},
         "Own title"},
    };
    for (const auto& c : cases) {
        MessageList list;
        list.Add(c.message);
        EXPECT_EQ(list.count(), 1u);
        EXPECT_EQ(list.Text(), c.message.text);
        EXPECT_EQ(list.Title(), c.title);
    }
}

// All 200 are counted but only kMaxKept are listed. From the expected text, 200 - 150 gives 50
// kept, which are messages 151 to 200. The header names the count, how many are hidden and the log
// path, then the entries follow newest first, separated by blank lines.
TEST(MessageList, ABurstIsCountedAndTheLatestListedFirstWithinTheCaps) {
    MessageList list;
    list.set_log_path("/home/u/.local/state/md_vst/messages.log");
    for (int i = 1; i <= 200; ++i) list.Add(Text("message " + std::to_string(i), "Synth"));
    EXPECT_EQ(list.count(), 200u);
    EXPECT_EQ(list.kept(), MessageList::kMaxKept);
    EXPECT_EQ(list.Title(), "Modara - 200 messages");
    const std::string text = list.Text();
    // rfind with position 0 matches only at the start, so this is a starts-with check.
    EXPECT_EQ(text.rfind("200 messages, the latest first. The 150 oldest are not listed here; the "
                         "log holds them all: /home/u/.local/state/md_vst/messages.log\n\n"
                         "[Synth] message 200\n\n[Synth] message 199\n\n",
                         0),
              0u)
        << text.substr(0, 300);
    // Message 151 is the oldest one kept and 150 the newest one dropped.
    EXPECT_NE(text.find("[Synth] message 151"), std::string::npos);
    EXPECT_EQ(text.find("message 150"), std::string::npos);
}

// All 1000 are counted, while the kept texts stay within kMaxKeptBytes. Text() may exceed that by
// up to 4096 bytes.
TEST(MessageList, MemoryStaysBoundedHoweverLongOrManyTheMessages) {
    MessageList list;
    for (int i = 0; i < 1000; ++i) list.Add(Text(std::string(10000, 'a' + i % 26), "Synth"));
    EXPECT_EQ(list.count(), 1000u);
    EXPECT_LE(list.kept_bytes(), MessageList::kMaxKeptBytes);
    EXPECT_GE(list.kept(), 1u);
    EXPECT_LE(list.Text().size(), MessageList::kMaxKeptBytes + 4096);
    // One text beyond the cap alone is cut to fit.
    MessageList one;
    one.Add(Text(std::string(MessageList::kMaxKeptBytes * 3, 'x'), "Synth"));
    EXPECT_EQ(one.kept(), 1u);
    EXPECT_LE(one.kept_bytes(), MessageList::kMaxKeptBytes);
    // A lone oversized text is cut to kMaxKeptBytes - 5 bytes and shown with no header.
    EXPECT_EQ(one.Text(), std::string(MessageList::kMaxKeptBytes - 5, 'x'));
}

TEST(MessageList, ClearingWhatWasShownKeepsWhatCameSince) {
    MessageList list;
    list.Add(Text("one"));
    list.Add(Text("two"));
    // The sequence taken after "two" marks what was shown. ClearUpTo drops only those messages and
    // keeps "three", which came later.
    const uint64_t shown = list.sequence();
    list.Add(Text("three"));
    list.ClearUpTo(shown);
    EXPECT_EQ(list.count(), 1u);
    EXPECT_EQ(list.Text(), "three");
    // Clearing up to the current sequence empties the list, and Text() is then empty.
    list.ClearUpTo(list.sequence());
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.Text(), "");
}

TEST(DialogText, HiddenCharactersAreShownAsEscapes) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"esc \x1b[2J del \x7f nul " + std::string(1, '\0'), "esc \\x1b[2J del \\x7f nul \\x00"},
        {"C1 \xc2\x85 \xc2\x9b", "C1 \\u0085 \\u009b"},
        {"rlo \xe2\x80\xae lre \xe2\x80\xaa zwsp \xe2\x80\x8b bom \xef\xbb\xbf ls \xe2\x80\xa8",
         "rlo \\u202e lre \\u202a zwsp \\u200b bom \\ufeff ls \\u2028"},
        {"not UTF-8: \xff \xc3 \xe2\x80 end", "not UTF-8: \\xff \\xc3 \\xe2\\x80 end"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"UTF-8: caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9",
         "UTF-8: caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9"},
        {"a backslash \\n stays", "a backslash \\n stays"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeHiddenCharacters(c.text), c.shown);
    }
}

// PatchScope names the patch for the current thread, and an inner scope gives way to the outer one
// when it ends. A message that carries its own patch keeps it, and a plain std::thread starts with
// no patch.
TEST(PatchScope, MessagesNameThePatchOfTheThreadShowingThem) {
    test::MessageCapture capture;
    ShowMessage("outside");
    {
        const PatchScope outer("Outer");
        ShowMessage("in outer");
        {
            const PatchScope inner("Inner");
            ShowMessage("in inner");
            ShowMessage(Message{"own", MessageIcon::None, MessageButtons::Ok, {}, "Own"});
        }
        ShowMessage("back in outer");
        // Another thread has its own patch; a thread the loader starts takes its caller's.
        std::thread([] { ShowMessage("other thread"); }).join();
        RunWithStack(1 << 20, [] { ShowMessage("helper thread"); });
    }
    ShowMessage("after");
    std::vector<std::pair<std::string, std::string>> seen;
    // Pairs are compared in showing order, so both order and patch must match.
    for (const auto& m : capture.messages()) seen.emplace_back(m.text, m.patch);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"outside", ""},
        {"in outer", "Outer"},
        {"in inner", "Inner"},
        {"own", "Own"},
        {"back in outer", "Outer"},
        {"other thread", ""},
        {"helper thread", "Outer"},
        {"after", ""},
    };
    EXPECT_EQ(seen, expected);
}

// No windows: each message goes to stderr as before and to the log with its patch; a question
// is answered at once that no one can be asked, and the log holds it and its answer.
TEST(UserMessageSinks, WithoutWindowsMessagesGoToStderrAndTheLog) {
    const test::TempFolder folder;
    const std::string log = folder / "state/messages.log";
    {
        const UserMessageSinks sinks({false, log, MessageLog::kDefaultMaxBytes});
        const PatchScope patch("Synth");
        testing::internal::CaptureStderr();
        // YesNo is answered with its first button, Yes. Stderr gets the real newline, while the
        // log line below shows it escaped.
        EXPECT_EQ(ShowMessage("Can't find\nthe file", MessageIcon::Warning, MessageButtons::YesNo),
                  MessageResult::Yes);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[warning] Can't find\nthe file\n");
        // With no windows the handle is already answered kCannotAsk when it is read.
        const AnswerHandle answer = AskAsync({"Run a command?", "May I run it?"});
        EXPECT_EQ(answer->Get(), Answer::kCannotAsk);
    }
    const auto lines = Lines(log);
    ASSERT_EQ(lines.size(), 3u);
    const std::string time = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4})";
    EXPECT_TRUE(std::regex_match(lines[0],
                                 std::regex(time + R"( \[Synth\] warning: Can't find\\nthe file)")))
        << lines[0];
    // m[1] captures the question's digits.digits id, which the answer line must repeat.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        lines[1], m,
        std::regex(time + R"( \[Synth\] question (\d+\.\d+): Run a command\?: May I run it\?)")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(time + R"( \[Synth\] answer )" + m[1].str() +
                                                      ": no one could be asked")))
        << lines[2];
    // The sinks before come back.
    EXPECT_EQ(AskAsync({"", ""})->Get(), Answer::kCannotAsk);
    testing::internal::CaptureStderr();
    ShowMessage("default again");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[message] default again\n");
    EXPECT_EQ(Lines(log).size(), 3u);
}

}  // namespace
}  // namespace md::platform
