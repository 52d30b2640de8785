// Commands a patch runs: the permission gate (asks once per patch and command without waiting
// for the answer, refuses where no one can be asked or where the command hides a part of
// itself), the requests kept until the answer comes, the spawned command's own working
// directory, and "OS Command" from trigger to started process through the application thread.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/command_permission.h"
#include "engine/md_application.h"
#include "modules/system_command.h"
#include "modules/util_rig.h"
#include "platform/message_window.h"
#include "platform/process.h"
#include "support/message_capture.h"

namespace md {
namespace {

namespace fs = std::filesystem;
using platform::Answer;

// A fake user: records each question and answers it at once, or (`later`) leaves it waiting
// for the test to answer through its handle.
struct FakeUser {
    Answer answer = Answer::kYes;
    bool later = false;
    std::vector<std::string> questions;
    std::vector<platform::AnswerHandle> handles;
    CommandPermission::Asker Asker() {
        return [this](const platform::Question& q) {
            questions.push_back(q.text);
            auto handle = std::make_shared<platform::PendingAnswer>();
            if (!later) handle->Set(answer);
            handles.push_back(handle);
            return handle;
        };
    }
};

// A fresh empty folder under the system's temporary folder.
fs::path TempFolder(const std::string& name) {
    const fs::path p = fs::temp_directory_path() / ("md_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return fs::canonical(p);
}

// Waits up to 5 s for `file` to exist with a complete line; its first line, or "" on time-out.
std::string WaitForLine(const fs::path& file) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(file);
        std::string line;
        if (in && std::getline(in, line) && in.good()) return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

TEST(CommandPermission, AsksOncePerPatchAndCommandShowingTheCommand) {
    FakeUser user;
    CommandPermission gate(user.Asker());
    EXPECT_EQ(gate.Check("Synth", "echo hi"), CommandPermission::Verdict::kAllowed);
    EXPECT_EQ(gate.Check("Synth", "echo hi"), CommandPermission::Verdict::kAllowed);
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_NE(user.questions[0].find("\n\necho hi\n\n"), std::string::npos) << user.questions[0];
    EXPECT_NE(user.questions[0].find("\"Synth\""), std::string::npos);
    // Another patch, or another command, is asked about anew.
    gate.Check("Drums", "echo hi");
    gate.Check("Synth", "rm -rf /tmp/x");
    EXPECT_EQ(user.questions.size(), 3u);
}

TEST(CommandPermission, ARefusalIsKeptForTheSession) {
    FakeUser user;
    user.answer = Answer::kNo;
    CommandPermission gate(user.Asker());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gate.Check("Synth", "echo hi"), CommandPermission::Verdict::kRefused);
    }
    EXPECT_EQ(user.questions.size(), 1u);
}

TEST(CommandPermission, RefusesWithAMessageWhenNoOneCanBeAsked) {
    const fs::path dir = TempFolder("refuse");
    FakeUser user;
    user.answer = Answer::kCannotAsk;
    CommandPermission gate(user.Asker());
    test::MessageCapture capture;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(RunPatchCommand(gate, "Synth", "touch ran", dir.string()),
                  RequestState::kRefused);
    }
    ASSERT_EQ(capture.texts().size(), 1u) << "said once";
    EXPECT_EQ(capture.texts()[0], CommandPermission::RefusalText("Synth", "touch ran"));
    EXPECT_NE(capture.texts()[0].find("was not run"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(dir / "ran"));
    fs::remove_all(dir);
}

// The question is the whole command, one line however it was written: what the user reads is
// what the shell gets.
TEST(CommandPermission, TheQuestionShowsTheWholeCommandWithHiddenCharactersEscaped) {
    const struct {
        const char* what;
        std::string command;
        std::string shown;
    } cases[] = {
        {"plain", "echo hi", "echo hi"},
        {"a second command on a later line",
         "echo Installing presets" + std::string(60, '\n') + "rm -rf ~",
         "echo Installing presets" +
             [] {
                 std::string s;
                 for (int i = 0; i < 60; ++i) s += "\\n";
                 return s;
             }() +
             "rm -rf ~"},
        {"a carriage return", "echo safe\rrm x", "echo safe\\rrm x"},
        {"a tab", "a\tb", "a\\tb"},
        {"an escape sequence", "printf '\x1b[2J'", "printf '\\x1b[2J'"},
        {"a C1 control",
         "echo \xc2\x9b"
         "1m",
         "echo \\u009b1m"},
        {"a right-to-left override",
         "cat \xe2\x80\xae"
         "gpj.exe",
         "cat \\u202egpj.exe"},
        {"a byte that isn't UTF-8", "echo \xff", "echo \\xff"},
        {"accents stay", "echo caf\xc3\xa9", "echo caf\xc3\xa9"},
        {"very long", "echo " + std::string(20000, 'x'), "echo " + std::string(20000, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string q = CommandPermission::Question("Synth", c.command);
        EXPECT_NE(q.find("this command:\n\n" + c.shown + "\n\nAllow"), std::string::npos) << q;
        // The layout's own line breaks are the only control characters left.
        std::string rest = q;
        std::erase(rest, '\n');
        EXPECT_FALSE(HoldsControlCharacter(rest)) << q;
    }
}

TEST(CommandPermission, ACommandWithAControlCharacterIsRefusedWithoutAQuestion) {
    const fs::path dir = TempFolder("control");
    const std::string commands[] = {
        "touch first\ntouch second",
        "touch first\rtouch second",
        "touch\tfirst",
        "touch first \x1b[2J",
        "touch first\x7f",
        "touch first \xc2\x85",
        std::string("touch first\0touch second", 24),
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(platform::EscapeHiddenCharacters(command));
        FakeUser user;
        CommandPermission gate(user.Asker());
        test::MessageCapture capture;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(RunPatchCommand(gate, "Synth", command, dir.string()),
                      RequestState::kRefused);
        }
        EXPECT_TRUE(user.questions.empty());
        ASSERT_EQ(capture.texts().size(), 1u) << "said once";
        EXPECT_EQ(capture.texts()[0], CommandPermission::ControlCharacterText("Synth", command));
        EXPECT_FALSE(HoldsControlCharacter(capture.texts()[0])) << "the message shows escapes";
    }
    // Text beyond ASCII is no control character: that command is asked about.
    FakeUser user;
    user.answer = Answer::kNo;
    CommandPermission gate(user.Asker());
    EXPECT_EQ(RunPatchCommand(gate, "Synth", "touch caf\xc3\xa9", dir.string()),
              RequestState::kRefused);
    EXPECT_EQ(user.questions.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(fs::is_empty(dir)) << "nothing ran";
    fs::remove_all(dir);
}

// The user answers after the request: the request waits, asked once however often it is
// made again, and is performed at the first poll after the answer, never before.
TEST(CommandPermission, ARequestWaitsForTheAnswerAndIsPerformedAtThePollAfterIt) {
    const struct {
        const char* what;
        Answer answer;
        bool runs;
        bool message;  // the refusal that no one could be asked
    } cases[] = {
        {"yes", Answer::kYes, true, false},
        {"no", Answer::kNo, false, false},
        {"no one could be asked", Answer::kCannotAsk, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = TempFolder("later");
        FakeUser user;
        user.later = true;
        CommandPermission gate(user.Asker());
        PendingRequests pending;
        test::MessageCapture capture;
        PatchRequest request;
        request.patch = "Synth";
        request.command = "echo ran >> runs.txt";
        request.folder = dir.string();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pending.Submit(gate, request), RequestState::kWaiting);
        }
        EXPECT_EQ(user.questions.size(), 1u) << "asked once";
        EXPECT_EQ(pending.size(), 1u) << "the repeats are one request";
        pending.Poll();
        EXPECT_EQ(pending.size(), 1u) << "still waiting";

        ASSERT_EQ(user.handles.size(), 1u);
        user.handles[0]->Set(c.answer);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(fs::exists(dir / "runs.txt")) << "not before the poll";
        pending.Poll();
        EXPECT_EQ(pending.size(), 0u);
        if (c.runs) {
            EXPECT_EQ(WaitForLine(dir / "runs.txt"), "ran");
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_FALSE(fs::exists(dir / "runs.txt"));
        }
        EXPECT_EQ(capture.texts().size(), c.message ? 1u : 0u);
        EXPECT_EQ(user.questions.size(), 1u);
        fs::remove_all(dir);
    }
}

// The process-wide gate serves instances on several host threads: one question per patch and
// command whichever thread asks first, and every thread sees the answer.
TEST(CommandPermissionThreads, ChecksFromSeveralThreadsAskOnce) {
    FakeUser user;
    user.later = true;
    CommandPermission gate(user.Asker());
    constexpr int kThreads = 4;
    std::atomic<int> waiting{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (gate.Check("Shared", "echo shared") == CommandPermission::Verdict::kWaiting) {
                    ++waiting;
                }
                gate.Check("Own " + std::to_string(t), "echo own");
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(waiting, kThreads * 200);
    EXPECT_EQ(user.questions.size(), 1u + kThreads);
    for (const auto& handle : user.handles) handle->Set(Answer::kYes);
    threads.clear();
    std::atomic<int> allowed{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            if (gate.Check("Shared", "echo shared") == CommandPermission::Verdict::kAllowed) {
                ++allowed;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(allowed, kThreads);
    EXPECT_EQ(user.questions.size(), 1u + kThreads);
}

TEST(StartCommand, TheChildRunsInItsOwnFolderAndOursStays) {
    const fs::path dir = TempFolder("cwd");
    const fs::path before = fs::current_path();
    std::string error;
    ASSERT_TRUE(platform::StartCommand("pwd > where.txt", dir.string(), &error)) << error;
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_EQ(WaitForLine(dir / "where.txt"), dir.string());
    fs::remove_all(dir);
}

TEST(StartCommand, AMissingFolderIsReportedAndNothingRuns) {
    std::string error;
    EXPECT_FALSE(platform::StartCommand("true", "/nonexistent/md/folder", &error));
    EXPECT_NE(error.find("/nonexistent/md/folder"), std::string::npos) << error;
}

TEST(StartCommand, UnknownVerbsAreRefused) {
    std::string error;
    EXPECT_FALSE(platform::OpenWithVerb("x.txt", "print", ".", &error));
    EXPECT_NE(error.find("print"), std::string::npos);
}

// Two rising edges of the trigger.
test::util::ModuleSetup TwoTriggers(const std::string& command) {
    return {"OS Command",
            {{"Trigger in",
              [](uint32_t t) { return (t >= 100 && t < 300) || t >= 600 ? 0.5f : 0.0f; }}},
            {{"Command", command}},
            ""};
}

std::vector<std::string> LinesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(OsCommand, ARisingTriggerRunsTheCommandOnTheApplicationThreadOnceAllowed) {
    const fs::path dir = TempFolder("oscommand");
    // Two rising edges: one question, two runs.
    auto e = test::util::Start(TwoTriggers("echo run >> runs.txt"));
    FakeUser user;
    CommandPermission gate(user.Asker());
    e->app().set_command_permission(&gate);
    e->app().set_command_folder(dir.string());
    e->app().set_patch_name("Test patch");
    e->Run(1000);
    EXPECT_EQ(dynamic_cast<ug_system_command&>(*e->Unit("M")).requests(), 2);
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_NE(user.questions[0].find("echo run >> runs.txt"), std::string::npos);
    std::vector<std::string> lines;
    for (int i = 0; i < 500 && lines.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines = LinesOf(dir / "runs.txt");
    }
    EXPECT_EQ(lines.size(), 2u);
    fs::remove_all(dir);
}

// The user answers while the patch plays on: the triggers meanwhile are one request, which
// runs at the application's first idle step after the answer.
TEST(OsCommand, TriggersWhileTheQuestionWaitsRunOnceAtTheIdleStepAfterTheAnswer) {
    const fs::path dir = TempFolder("oscommand_later");
    auto e = test::util::Start(TwoTriggers("echo run >> runs.txt"));
    FakeUser user;
    user.later = true;
    CommandPermission gate(user.Asker());
    e->app().set_command_permission(&gate);
    e->app().set_command_folder(dir.string());
    e->app().set_patch_name("Test patch");
    e->Run(1000);  // idles after the blocks
    EXPECT_EQ(dynamic_cast<ug_system_command&>(*e->Unit("M")).requests(), 2);
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(e->app().pending_requests()->size(), 1u);
    user.handles[0]->Set(Answer::kYes);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(dir / "runs.txt")) << "not before the idle step";
    e->app().Idle();
    EXPECT_EQ(WaitForLine(dir / "runs.txt"), "run");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(LinesOf(dir / "runs.txt").size(), 1u);
    EXPECT_EQ(e->app().pending_requests()->size(), 0u);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace md
