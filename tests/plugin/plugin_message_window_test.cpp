// The plug-in library as a host loads it, on a display: what it has to tell the musician opens
// the message window (its text read back through the X server, and kept in the log), its
// permission question is answered by a click, and no host call waits while a window is open.
// Skips without a display (CI runs it under Xvfb).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/patch_document.h"
#include "platform/files.h"
#include "platform/message_log.h"
#include "platform/message_window.h"
#include "platform/message_window_testing.h"
#include "platform/shared_library.h"
#include "platform/window.h"
#include "support/installed_plugin.h"
#include "support/message_capture.h"
#include "support/test_patches.h"
#include "support/vst_test_host.h"

namespace md::test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using platform::x11::DialogProbe;
using platform::x11::DialogState;

constexpr auto kWait = milliseconds(3000);
constexpr auto kCallLimit = milliseconds(50);

// A copy of the library with its patch file beside it, loaded as a host loads it.
struct LoadedPlugin {
    InstalledPlugin installed;
    platform::SharedLibrary library;

    LoadedPlugin(std::string_view name, std::string_view patch_text)
        : installed(name, patch_text), library(platform::SharedLibrary::Load(installed.path)) {}
    vst::AEffect* Create() {
        const auto entry = library.Function<vst::PluginEntryProc>("VSTPluginMain");
        return entry ? entry(&TestHost::Callback) : nullptr;
    }
};

intptr_t Call(vst::AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0,
              void* ptr = nullptr, float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

void Resume(vst::AEffect* e) {
    Call(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    Call(e, vst::effSetBlockSize, 0, 512);
    Call(e, vst::effMainsChanged, 0, 1);
}

void Process(vst::AEffect* e) {
    std::vector<float> buffers[4] = {std::vector<float>(512), std::vector<float>(512),
                                     std::vector<float>(512), std::vector<float>(512)};
    float* in[2] = {buffers[0].data(), buffers[1].data()};
    float* out[2] = {buffers[2].data(), buffers[3].data()};
    e->processReplacing(e, in, out, 512);
}

std::string WholeFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PluginMessageWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::DisplayAvailable()) GTEST_SKIP() << "no X display";
        probe_ = DialogProbe::Open();
        ASSERT_TRUE(probe_);
    }
    // Closes what a test left open with its OK button, as the user would.
    void TearDown() override {
        if (!probe_) return;
        for (const DialogState& d : probe_->Find("message")) {
            probe_->ClickButton(d, "OK");
            EXPECT_TRUE(probe_->WaitUntilGone(d.window, kWait));
        }
    }
    std::unique_ptr<DialogProbe> probe_;
    TestHost host_;
};

TEST_F(PluginMessageWindow, ADamagedPatchOpensAWindowWithTheExactMessage) {
    LoadedPlugin plugin("Damaged", "");
    ASSERT_TRUE(plugin.library.IsLoaded()) << plugin.library.error();
    std::vector<uint8_t> archive = ArchiveOf(StereoThroughPatch({}, "Through"));
    ASSERT_GT(archive.size(), 100u);
    archive.resize(archive.size() / 2);
    const std::string dat = plugin.installed.folder / "Damaged.dat";
    ASSERT_TRUE(platform::WriteWholeFile(dat, archive));
    // The text the plug-in shows, as this process's own copy of the loader words it.
    std::string expected;
    {
        MessageCapture capture;
        ApplicationFiles files;
        PatchDocument doc(files);
        EXPECT_FALSE(doc.Load(plugin.installed.path));
        ASSERT_EQ(capture.texts().size(), 1u);
        expected = capture.texts()[0];
    }
    ASSERT_NE(expected.find("damaged"), std::string::npos) << expected;

    const auto start = Clock::now();
    EXPECT_EQ(plugin.Create(), nullptr) << "the load is refused";
    EXPECT_LT(Clock::now() - start, milliseconds(1000)) << "and nothing waits for the user";
    const auto shown = probe_->WaitFor("message", kWait);
    ASSERT_TRUE(shown) << "a window tells the musician why";
    EXPECT_EQ(shown->text, expected);
    EXPECT_EQ(shown->title, "Modara - Damaged");
    // The log in the user's state folder holds it too, named after the library.
    const std::string log = WholeFile(platform::MessageLog::DefaultPath());
    EXPECT_NE(log.find("[Damaged] warning: " + platform::EscapeHiddenCharacters(expected)),
              std::string::npos)
        << log;
}

TEST_F(PluginMessageWindow, HostCallsReturnAtOnceWhileAWindowIsOpen) {
    LoadedPlugin plugin("Calls",
                        StereoThroughPatch({}, "Calls", R"(    module level "Slider" title "Level"
)"));
    ASSERT_TRUE(plugin.library.IsLoaded()) << plugin.library.error();
    vst::AEffect* e = plugin.Create();
    ASSERT_NE(e, nullptr);
    ASSERT_GE(e->numParams, 1);
    Resume(e);
    uint8_t garbage[4] = {1, 2, 3, 4};
    EXPECT_EQ(Call(e, vst::effSetChunk, 0, sizeof garbage, garbage), 0);
    const auto shown = probe_->WaitFor("message", kWait);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "Modara - Calls");

    const struct {
        const char* what;
        std::function<void()> call;
    } calls[] = {
        {"effIdle", [&] { Call(e, vst::effIdle); }},
        {"effEditIdle", [&] { Call(e, vst::effEditIdle); }},
        {"processReplacing", [&] { Process(e); }},
        {"setParameter", [&] { e->setParameter(e, 0, 0.25f); }},
        {"getParameter", [&] { e->getParameter(e, 0); }},
        {"a message of its own", [&] { Call(e, vst::effSetChunk, 0, sizeof garbage, garbage); }},
    };
    for (int round = 0; round < 20; ++round) {
        for (const auto& c : calls) {
            const auto start = Clock::now();
            c.call();
            EXPECT_LT(Clock::now() - start, kCallLimit) << c.what;
        }
        e->setParameter(e, 0, round % 2 ? 0.75f : 0.25f);
    }
    EXPECT_TRUE(probe_->Read(shown->window)) << "the window stayed open all along";
    // The messages made meanwhile went into the same window.
    EXPECT_TRUE(
        probe_->WaitFor("message", kWait, [](const DialogState& d) { return d.count == 21; }));
    EXPECT_EQ(probe_->Find("message").size(), 1u);
    Call(e, vst::effMainsChanged, 0, 0);
    Call(e, vst::effClose);
}

TEST_F(PluginMessageWindow, TwoInstancesShareOneWindow) {
    LoadedPlugin plugin("Shared", StereoThroughPatch({}, "Shared"));
    ASSERT_TRUE(plugin.library.IsLoaded()) << plugin.library.error();
    vst::AEffect* a = plugin.Create();
    vst::AEffect* b = plugin.Create();
    ASSERT_TRUE(a && b);
    uint8_t garbage[4] = {1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
        Call(a, vst::effSetChunk, 0, sizeof garbage, garbage);
        Call(b, vst::effSetChunk, 0, sizeof garbage, garbage);
    }
    EXPECT_TRUE(
        probe_->WaitFor("message", kWait, [](const DialogState& d) { return d.count == 10; }));
    EXPECT_EQ(probe_->Find("message").size(), 1u);
    Call(a, vst::effClose);
    Call(b, vst::effClose);
}

// "OS Command" asks without holding the host; the user's click on Yes reaches the plug-in at
// its next idle call, which runs the command, and not before.
TEST_F(PluginMessageWindow, AQuestionAnsweredByAClickIsSeenAtTheNextIdleCall) {
    LoadedPlugin plugin("Asks",
                        StereoThroughPatch({}, "Asks", R"(    module c "OS Command" title "C"
    set c."Trigger in" = "5"
    set c."Command" = "echo asked > ran.txt"
)"));
    ASSERT_TRUE(plugin.library.IsLoaded()) << plugin.library.error();
    const std::filesystem::path ran = plugin.installed.folder.path() / "ran.txt";
    vst::AEffect* e = plugin.Create();
    ASSERT_NE(e, nullptr);
    Resume(e);
    Process(e);
    const auto start = Clock::now();
    Call(e, vst::effIdle);  // the request reaches the application: it asks
    EXPECT_LT(Clock::now() - start, kCallLimit);
    const auto question = probe_->WaitFor("question", kWait);
    ASSERT_TRUE(question);
    EXPECT_NE(
        question->text.find("\"Asks\" wants to run this command:\n\necho asked > ran.txt\n\n"),
        std::string::npos)
        << question->text;
    for (int i = 0; i < 5; ++i) {
        Process(e);
        Call(e, vst::effIdle);
    }
    EXPECT_FALSE(std::filesystem::exists(ran)) << "nothing runs before the answer";
    ASSERT_TRUE(probe_->ClickButton(*question, "Yes"));
    ASSERT_TRUE(probe_->WaitUntilGone(question->window, kWait));
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(ran)) << "the answer waits for the idle call";
    Call(e, vst::effIdle);
    bool appeared = false;
    for (int i = 0; i < 500 && !appeared; ++i) {
        appeared = std::filesystem::exists(ran);
        std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_TRUE(appeared) << "the idle call after the answer runs it";
    Call(e, vst::effMainsChanged, 0, 0);
    Call(e, vst::effClose);
}

}  // namespace
}  // namespace md::test
