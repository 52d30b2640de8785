// Commands a patch runs: the permission gate (asks once per patch and command, refuses where
// no one can be asked), the spawned command's own working directory, and "OS Command" from
// trigger to started process through the application thread.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/command_permission.h"
#include "engine/md_application.h"
#include "modules/system_command.h"
#include "platform/process.h"
#include "support/message_capture.h"
#include "modules/util_rig.h"

namespace md {
namespace {

namespace fs = std::filesystem;

// A fake user: records each question and gives one answer.
struct FakeUser {
    platform::Answer answer = platform::Answer::kYes;
    std::vector<std::string> questions;
    CommandPermission::Asker Asker() {
        return [this](const std::string& q) {
            questions.push_back(q);
            return answer;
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
    user.answer = platform::Answer::kNo;
    CommandPermission gate(user.Asker());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gate.Check("Synth", "echo hi"), CommandPermission::Verdict::kRefused);
    }
    EXPECT_EQ(user.questions.size(), 1u);
}

TEST(CommandPermission, RefusesWithAMessageWhenNoOneCanBeAsked) {
    const fs::path dir = TempFolder("refuse");
    FakeUser user;
    user.answer = platform::Answer::kCannotAsk;
    CommandPermission gate(user.Asker());
    test::MessageCapture capture;
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(RunPatchCommand(gate, "Synth", "touch ran", dir.string()));
    }
    ASSERT_EQ(capture.texts().size(), 1u) << "said once";
    EXPECT_EQ(capture.texts()[0], CommandPermission::RefusalText("Synth", "touch ran"));
    EXPECT_NE(capture.texts()[0].find("was not run"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(dir / "ran"));
    fs::remove_all(dir);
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

TEST(OsCommand, ARisingTriggerRunsTheCommandOnTheApplicationThreadOnceAllowed) {
    using namespace test::util;
    const fs::path dir = TempFolder("oscommand");
    // Two rising edges: one question, two runs.
    auto e = Start({"OS Command",
                    {{"Trigger in", [](uint32_t t) { return (t >= 100 && t < 300) || t >= 600 ? 0.5f : 0.0f; }}},
                    {{"Command", "echo run >> runs.txt"}},
                    ""});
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
        lines.clear();
        std::ifstream in(dir / "runs.txt");
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    EXPECT_EQ(lines.size(), 2u);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace md
