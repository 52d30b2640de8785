// The SoundFont modules' panel: its status line ("NOT LOADED", "ROM SAMPLE", the file's
// name), "[LOAD]" (a file chooser for a bank; without a display, the named file loaded again),
// and the player's channel selector.
#include "gui/soundfont_panel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/container.h"
#include "document/patch_document.h"
#include "gui/control_panels.h"
#include "gui/skin_manager.h"
#include "gui/text_widgets.h"
#include "modules/soundfont_doc.h"
#include "platform/file_chooser.h"
#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"
#include "platform/window.h"
#include "platform/x11_testing.h"
#include "support/message_capture.h"
#include "support/no_display.h"
#include "support/sf2_bytes.h"
#include "tools/patch_text/patch_text.h"

namespace md {
namespace {

test::SfBankSpec OneSampleBank() {
    test::SfBankSpec b;
    b.samples.assign(2000, 1000);
    b.sample_headers = {{"dc", 0, 2000, 500, 1500, 44100, 60}};
    b.instruments = {{"i", {{{53, 0}}}}};
    b.presets = {{"Piano", 0, 0, {{{41, 0}}}}, {"Kit", 0, 128, {{{41, 0}}}}};
    return b;
}

struct SoundFontPanel : ::testing::Test {
    // A patch with one module of `type` titled "M" naming "bank.sf2", which isn't there yet.
    void Build(const std::string& type) {
        SkinManager::ResetForTests();
        const std::string text =
            "root \"Container\" title \"Root\" {\n"
            "  module m \"" +
            type +
            "\" title \"M\" panel 0 0 200 120\n"
            "  control_value m 0 \"bank.sf2\"\n}\n";
        patch_text::Error e;
        const auto none = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
            return std::nullopt;
        };
        ASSERT_TRUE(patch_text::BuildText(text, doc, none, &e)) << e.message;
        for (const auto& o : doc.root()->children()) {
            if (auto* m = dynamic_cast<Ctl_Soundfont_base*>(o.get())) module = m;
        }
        ASSERT_NE(module, nullptr);
        module->LoadNamedFile();  // fails: no such file yet
        panel = MakeControlPanel(*module);
        ASSERT_NE(panel, nullptr);
        for (const auto& child : panel->children()) {
            if (auto* b = dynamic_cast<CMyTextButton*>(child.get())) load = b;
            if (auto* s = dynamic_cast<CMySpinButtonCtrl*>(child.get())) spin = s;
            if (auto* l = dynamic_cast<CMyTextLabel2*>(child.get())) labels.push_back(l);
        }
    }
    void TearDown() override {
        panel.reset();
        SkinManager::ResetForTests();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const CMyTextLabel2* l : labels) out.push_back(l->Text());
        return out;
    }
    void Click(CVisualOb& w, Point p) {
        w.OnButtonDown(p, 0);
        w.OnButtonUp(p, 0);
    }

    test::MessageCapture messages;
    ApplicationFiles files;
    PatchDocument doc{files};
    Ctl_Soundfont_base* module = nullptr;
    std::unique_ptr<CVisualOb> panel;
    CMyTextButton* load = nullptr;
    CMySpinButtonCtrl* spin = nullptr;
    std::vector<CMyTextLabel2*> labels;
};

TEST_F(SoundFontPanel, TheStatusLineShowsNotLoadedTheFileOrRomSampleAndLoadTriesAgain) {
    Build("Soundfont Oscillator");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->text(), "[LOAD]");
    EXPECT_EQ(spin, nullptr) << "the oscillator plays one channel: no channel selector";
    EXPECT_EQ(Texts(), std::vector<std::string>{"NOT LOADED"});
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"M: Can't load file: bank.sf2"});

    // The file put in place afterwards: "[LOAD]" without a display (no chooser) loads it,
    // where the name alone would not be tried again.
    module->LoadNamedFile();
    EXPECT_EQ(module->bank(), nullptr);
    doc.files().push_back({"bank.sf2", test::Sf2Bank(OneSampleBank())});
    {
        test::NoDisplay no_display;
        Click(*load, {2, 2});
    }
    ASSERT_NE(module->bank(), nullptr);
    EXPECT_EQ(Texts(), std::vector<std::string>{"bank.sf2"});

    module->link()->rom_sample.store(true);
    module->OnRefresh();
    EXPECT_EQ(Texts(), std::vector<std::string>{"ROM SAMPLE"});
    module->link()->rom_sample.store(false);
    module->OnRefresh();
    EXPECT_EQ(Texts(), std::vector<std::string>{"bank.sf2"});
}

TEST_F(SoundFontPanel, ThePlayersChannelSelectorChoosesTheChannelBankAndPatchActOn) {
    Build("Soundfont Player");
    doc.files().push_back({"bank.sf2", test::Sf2Bank(OneSampleBank())});
    module->ReloadNamedFile();
    ASSERT_NE(spin, nullptr);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0]->Text(), "Channel 1");
    Click(*spin, {2, 1});  // the upper arrow
    EXPECT_EQ(module->panel_channel(), 1);
    EXPECT_EQ(labels[0]->Text(), "Channel 2");
    module->FindPlug("Bank")->SetValueText("128");
    EXPECT_EQ(module->link()->stored[1].load(), SoundFontLink::Pack(128, 0));
    EXPECT_EQ(module->link()->stored[0].load(), SoundFontLink::Pack(0, 0)) << "channel 1 kept";
    EXPECT_EQ(module->FindPlug("Patch")->GetMetaText(), "  1 - Kit=0");

    Click(*spin, {2, spin->height() - 1});  // back down to channel 1
    EXPECT_EQ(module->panel_channel(), 0);
    EXPECT_EQ(module->FindPlug("Bank")->GetValueText(), "0") << "channel 1's bank shown";
    EXPECT_EQ(module->FindPlug("Patch")->GetMetaText(), "  1 - Piano=0");
    EXPECT_EQ(module->link()->stored[1].load(), SoundFontLink::Pack(128, 0)) << "kept";
    Click(*spin, {2, spin->height() - 1});
    EXPECT_EQ(module->panel_channel(), 0) << "no channel below the first";
    for (int i = 0; i < 20; ++i) Click(*spin, {2, 1});
    EXPECT_EQ(module->panel_channel(), 15) << "none above the sixteenth";
}

// With a display "[LOAD]" opens a chooser that leaves the panel going; the bank typed there
// is loaded when the answer is delivered at the panel's idle step.
TEST_F(SoundFontPanel, LoadWindowChoosesTheBankInAFileChooser) {
    using std::chrono::milliseconds;
    if (!platform::DisplayAvailable()) GTEST_SKIP() << "no display";
    Build("Soundfont Oscillator");
    auto driver = platform::x11::WindowTestDriver::Open();
    ASSERT_TRUE(driver);
    test::TempFolder folder;
    const std::string path = folder / "piano.sf2";
    ASSERT_TRUE(platform::WriteWholeFile(path, test::Sf2Bank(OneSampleBank())));

    Click(*load, {2, 2});
    const uintptr_t chooser =
        driver->WaitForWindowNamed("Load a SoundFont bank", milliseconds(2000));
    ASSERT_NE(chooser, 0u) << "no chooser";
    Click(*load, {2, 2});  // a second press while it is open opens no other
    // The field starts with the name the module holds: rub it out and type the bank's path.
    for (size_t i = 0; i < std::string("bank.sf2").size(); ++i) driver->Key(chooser, "BackSpace");
    driver->Type(chooser, path);
    driver->Key(chooser, "Return");
    EXPECT_TRUE(driver->WaitUntilGone(chooser, milliseconds(2000)));
    EXPECT_EQ(module->bank(), nullptr) << "loaded only on the panel's thread";
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(2000);
    while (module->bank() == nullptr && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
        platform::DeliverFileChooserAnswers();
    }
    ASSERT_NE(module->bank(), nullptr);
    EXPECT_EQ(module->loaded_name(), path);
    EXPECT_EQ(Texts(), std::vector<std::string>{"piano.sf2"});
    EXPECT_EQ(driver->WaitForWindowNamed("Load a SoundFont bank", milliseconds(0)), 0u);
}

}  // namespace
}  // namespace md
