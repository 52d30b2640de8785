// "Patch Mem - Text in" and its "File Dialog": the plug turning true opens a file chooser
// that leaves the caller going, and the path typed there becomes "Value" when the answer is
// delivered on the panel's thread; without a display nothing opens and the user is told.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/container.h"
#include "document/patch_document.h"
#include "gui/panel_view.h"
#include "gui/patch_memory_modules.h"
#include "platform/file_chooser.h"
#include "platform/files.h"
#include "platform/window.h"
#include "platform/x11_testing.h"
#include "support/message_capture.h"
#include "support/no_display.h"
#include "tools/patch_text/patch_text.h"

namespace md {
namespace {

using std::chrono::milliseconds;

const char* const kPatch = R"(root "Container" title "Root" {
  container synth "Container" title "Synth" {
    module io "IO Mod"
    module path "Patch Mem - Text in" title "PathMem"
    set path."Name" = "Pick a sample"
  }
}
)";

struct TextInFileDialog : ::testing::Test {
    void SetUp() override {
        patch_text::Error e;
        const auto none = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
            return std::nullopt;
        };
        // Built, saved and loaded again, as the plug-in loads a patch.
        ApplicationFiles built_files;
        PatchDocument built(built_files);
        ASSERT_TRUE(patch_text::BuildText(kPatch, built, none, &e)) << e.message;
        ASSERT_TRUE(doc.LoadFromBytes(built.Save(), LoadOptions{})) << doc.error();
        for (const auto& o : PanelContainerOf(*doc.root())->children()) {
            if (auto* m = dynamic_cast<ui_param_text_in*>(o.get())) module = m;
        }
        ASSERT_NE(module, nullptr);
    }
    std::string Value() const { return module->GetText(ui_param_text_in::kValue); }

    ApplicationFiles files;
    PatchDocument doc{files};
    ui_param_text_in* module = nullptr;
};

TEST_F(TextInFileDialog, WithoutADisplayNothingOpensAndTheUserIsTold) {
    test::MessageCapture messages;
    {
        test::NoDisplay no_display;
        module->SetBool(ui_param_text_in::kFileDialog, true);
    }
    EXPECT_FALSE(module->choosing());
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0].rfind("The file chooser can't open: ", 0), 0u)
        << messages.texts()[0];
    platform::DeliverFileChooserAnswers();
    EXPECT_EQ(Value(), "");
}

struct TextInFileDialogWindow : TextInFileDialog {
    void SetUp() override {
        if (!platform::DisplayAvailable()) GTEST_SKIP() << "no display";
        TextInFileDialog::SetUp();
        driver = platform::x11::WindowTestDriver::Open();
        ASSERT_TRUE(driver);
        folder = platform::CreateTempFolder("md-dialog");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        if (!folder.empty()) platform::RemoveEmptyFolder(folder);
    }
    // The chooser opened by the plug turning true; 0 when none showed.
    uintptr_t Open() {
        module->SetBool(ui_param_text_in::kFileDialog, false);
        const auto start = std::chrono::steady_clock::now();
        module->SetBool(ui_param_text_in::kFileDialog, true);
        EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(200))
            << "the chooser held the caller";
        EXPECT_TRUE(module->choosing());
        return driver->WaitForWindowNamed("Pick a sample", milliseconds(2000));
    }
    // Delivers answers, as the idle step does, until the module's chooser answered.
    void DeliverUntilAnswered() {
        const auto deadline = std::chrono::steady_clock::now() + milliseconds(2000);
        while (module->choosing() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(5));
            platform::DeliverFileChooserAnswers();
        }
    }

    std::unique_ptr<platform::x11::WindowTestDriver> driver;
    std::string folder;
};

TEST_F(TextInFileDialogWindow, ATypedPathArrivesAsTheValueAtTheIdleStep) {
    const uintptr_t chooser = Open();
    ASSERT_NE(chooser, 0u) << "no chooser";
    const std::string path = folder + "/take_1.wav";
    driver->Type(chooser, path);
    driver->Key(chooser, "Return");
    EXPECT_TRUE(driver->WaitUntilGone(chooser, milliseconds(2000)));
    EXPECT_EQ(Value(), "") << "answered only on the panel's thread";
    DeliverUntilAnswered();
    EXPECT_FALSE(module->choosing());
    EXPECT_EQ(Value(), path);
}

TEST_F(TextInFileDialogWindow, CancelLeavesTheValueAndAModuleThatGoesClosesItsChooser) {
    module->SetText(ui_param_text_in::kValue, "kept.txt");
    uintptr_t chooser = Open();
    ASSERT_NE(chooser, 0u);
    driver->Key(chooser, "Escape");
    EXPECT_TRUE(driver->WaitUntilGone(chooser, milliseconds(2000)));
    DeliverUntilAnswered();
    EXPECT_FALSE(module->choosing());
    EXPECT_EQ(Value(), "kept.txt");

    // A second turn of the plug while a chooser is open opens no other.
    chooser = Open();
    ASSERT_NE(chooser, 0u);
    module->SetBool(ui_param_text_in::kFileDialog, false);
    module->SetBool(ui_param_text_in::kFileDialog, true);
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(driver->WaitForWindowNamed("Pick a sample", milliseconds(0)), chooser);

    // The patch goes with the chooser open: the window closes and no answer reaches it.
    PanelContainerOf(*doc.root())->DeleteChild(module);
    module = nullptr;
    EXPECT_TRUE(driver->WaitUntilGone(chooser, milliseconds(2000)));
    for (int i = 0; i < 5; ++i) platform::DeliverFileChooserAnswers();
}

}  // namespace
}  // namespace md
