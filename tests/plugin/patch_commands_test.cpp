// Commands and file actions a patch asks for, inside the plug-in: no question while the host
// renders offline (it says why instead), and "System Command2" requests resolved like data
// file names and put through the same permission gate.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/container.h"
#include "engine/command_permission.h"
#include "gui/ui_logic_modules.h"
#include "support/message_capture.h"
#include "support/test_patches.h"
#include "support/vst_test_host.h"

namespace md::test {
namespace {

namespace fs = std::filesystem;

// A fake user: records each question and answers No at once, so nothing is ever started.
struct FakeUser {
    // The text of each question in the order asked. The tests read its size to count questions and
    // search each text for the command.
    std::vector<std::string> questions;
    // The callback captures this, so the FakeUser must outlive the CommandPermission that holds
    // it. The answer is already set to No when returned, so the gate never waits for the user.
    CommandPermission::Asker Asker() {
        return [this](const platform::Question& q) {
            questions.push_back(q.text);
            auto answer = std::make_shared<platform::PendingAnswer>();
            answer->Set(platform::Answer::kNo);
            return answer;
        };
    }
};

// Silent stereo blocks of 512 frames, each followed by an idle call, so what the patch requests
// while processing reaches the application. For example, blocks = 3 gives three process calls and
// three idle calls.
void RunBlocks(EffectUnderTest& e, int blocks) {
    std::vector<std::vector<float>> in(2, std::vector<float>(512)), out(2, std::vector<float>(512));
    for (int i = 0; i < blocks; ++i) {
        e.Run(in, out, 512);
        e.effect().application().Idle();
    }
}

TEST(PatchCommands, NoQuestionWhileTheHostRendersOffline) {
    // The folder is named after the process id so that concurrent test processes don't share it,
    // and it is emptied first in case an earlier run left files behind.
    const fs::path dir = fs::temp_directory_path() / ("md_offline_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    TestHost host;
    host.process_level = vst::kVstProcessLevelOffline;
    EffectUnderTest e(StereoThroughPatch({}, "Through", R"(    module c "OS Command" title "C"
    set c."Trigger in" = "5"
    set c."Command" = "touch ran"
)"));
    ASSERT_TRUE(e.ok());
    FakeUser user;
    CommandPermission gate(user.Asker());
    CModaraAppVST& app = e.effect().application();
    // The gate and folder are set before Start, so the first trigger already meets them.
    app.set_command_permission(&gate);
    app.set_command_folder(dir.string());
    app.set_patch_name("Offline patch");
    MessageCapture messages;
    e.Start();
    RunBlocks(e, 3);
    // Offline, the gate asks nothing and instead gives exactly one message, the refusal text built
    // from the patch name and the command.
    EXPECT_TRUE(user.questions.empty());
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              CommandPermission::OfflineRefusalText("Offline patch", "touch ran"));
    // Once the render is over the same request is asked about.
    host.process_level = vst::kVstProcessLevelUser;
    // Given the application's own offline flag, now false, the gate does ask; the fake user's No
    // yields kRefused and a question count of one.
    EXPECT_EQ(
        RunPatchCommand(gate, "Offline patch", "touch ran", dir.string(), app.RendersOffline()),
        RequestState::kRefused);
    EXPECT_EQ(user.questions.size(), 1u);
    // Stops the effect and then waits, so a command that had been started would have time to
    // create the file; its absence shows the No held.
    e.Dispatch(vst::effMainsChanged, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(dir / "ran"));
    fs::remove_all(dir);
}

// Depth-first over the children, descending into nested containers; returns the first System
// Command2 module found, or nullptr if there is none.
ui_system_command* FindSystemCommand(const CContainer& c) {
    for (const auto& child : c.children()) {
        if (auto* m = dynamic_cast<ui_system_command*>(child.get())) return m;
        if (auto* sub = dynamic_cast<const CContainer*>(child.get())) {
            if (auto* m = FindSystemCommand(*sub)) return m;
        }
    }
    return nullptr;
}

TEST(PatchCommands, SystemCommand2GoesThroughTheGateWithTheResolvedFile) {
    TestHost host;
    EffectUnderTest e(
        StereoThroughPatch({}, "Through", "    module sc \"System Command2\" title \"SC\"\n"));
    ASSERT_TRUE(e.ok());
    CModaraAppVST& app = e.effect().application();
    FakeUser user;
    CommandPermission gate(user.Asker());
    app.set_command_permission(&gate);
    app.set_patch_name("Files patch");
    ui_system_command* sc = FindSystemCommand(*app.document()->root());
    ASSERT_NE(sc, nullptr);
    const std::string folder = app.document()->data_folder();
    // The data folder with exactly one trailing slash, so "/data" becomes "/data/" and a relative
    // name joins to it; an empty folder stays empty.
    const std::string in_folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";

    struct Case {
        const char* verb_index;  // in ",edit,explore,find,open,print,properties"
        const char* file;
        bool offline;
        std::string asked;    // the command in the question; empty: no question
        std::string refusal;  // a part of the message shown; empty: none
    };
    // Verbs 0, 1, 2 and 4 are asked about as an xdg-open of the file: backslashes in a relative
    // name become slashes under the data folder, and a quote is written as '\''. Print, find,
    // offline, empty and control-character cases give only a message.
    const Case cases[] = {
        {"4", "docs\\manual.pdf", false, "xdg-open '" + in_folder + "docs/manual.pdf'", ""},
        {"1", "/tmp/notes.txt", false, "xdg-open '/tmp/notes.txt'", ""},
        {"2", "/tmp/it's here", false, "xdg-open '/tmp/it'\\''s here'", ""},
        {"0", "/tmp/plain", false, "xdg-open '/tmp/plain'", ""},
        {"5", "/tmp/notes.txt", false, "", "asked to \"print\" the file \"/tmp/notes.txt\""},
        {"3", "/tmp/notes.txt", false, "", "asked to \"find\""},
        {"4", "/tmp/offline.txt", true, "", "while the host renders offline"},
        {"4", "", false, "", "named none"},
        // A file name with a control character would show as one command and run as another.
        {"4", "/tmp/a\nb", false, "", "holds control characters"},
        {"4", "/tmp/a\x1b[2Jb", false, "", "xdg-open '/tmp/a\\x1b[2Jb'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.verb_index) + " " + c.file);
        host.process_level = c.offline ? vst::kVstProcessLevelOffline : vst::kVstProcessLevelUser;
        // Each case starts from a reset gate, no recorded questions and a new message capture, so
        // the counts checked below belong to this case alone.
        gate.Reset();
        user.questions.clear();
        MessageCapture messages;
        // Verb and file are set before the trigger; each 1-then-0 pair on the trigger is one
        // request.
        sc->value(ui_system_command::kCommand).SetValueFromText(c.verb_index);
        sc->value(ui_system_command::kFilename).SetValueFromText(c.file);
        sc->value(ui_system_command::kTrigger).SetValueFromText("1");
        sc->value(ui_system_command::kTrigger).SetValueFromText("0");
        // Asked once per patch and command: a second trigger asks nothing more.
        sc->value(ui_system_command::kTrigger).SetValueFromText("1");
        sc->value(ui_system_command::kTrigger).SetValueFromText("0");
        if (c.asked.empty()) {
            EXPECT_TRUE(user.questions.empty());
        } else {
            ASSERT_EQ(user.questions.size(), 1u);
            // The command must sit between blank lines in the question, so the match is the whole
            // command rather than a prefix of a longer one.
            EXPECT_NE(user.questions[0].find("\n\n" + c.asked + "\n\n"), std::string::npos)
                << user.questions[0];
        }
        if (c.refusal.empty()) {
            EXPECT_TRUE(messages.texts().empty());
        } else {
            // Two triggers still give one message.
            ASSERT_EQ(messages.texts().size(), 1u) << "said once";
            EXPECT_NE(messages.texts()[0].find(c.refusal), std::string::npos)
                << messages.texts()[0];
        }
    }
}

}  // namespace
}  // namespace md::test
