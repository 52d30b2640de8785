// The list-entry and text-entry modules on the panel: a drop-down chooses an entry, the
// stepping mappers go round the list, a text field takes typed text on Return.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/control.h"
#include "document/it_enum_list.h"
#include "document/patch_document.h"
#include "gui/control_mapper.h"
#include "gui/control_panels.h"
#include "gui/panel_view.h"
#include "gui/skin_manager.h"
#include "support/fake_window.h"
#include "tools/patch_text/patch_text.h"

namespace md {
namespace {

const char* const kPatch = R"(root "Container" title "Root" {
  container synth "Container" title "Synth" {
    module io "IO Mod"
    module list "List Entry" title "Wave" panel 10 10 150 40
    module name "Text Entry" title "Name" panel 10 60 150 80
    module osc "Oscillator" title "Osc"
    connect list."Choice" -> osc."Waveform"
    control_value list 0 "1"
    control_value name 0 "first"
  }
}
)";

struct ListWidgets : ::testing::Test {
    void SetUp() override {
        SkinManager::ResetForTests();
        patch_text::Error e;
        const auto none = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
            return std::nullopt;
        };
        ASSERT_TRUE(patch_text::BuildText(kPatch, doc, none, &e)) << e.message;
        top = PanelContainerOf(*doc.root());
        ASSERT_NE(top, nullptr);
        for (const auto& c : top->children()) {
            if (auto* l = dynamic_cast<Ctl_Combo*>(c.get())) list = l;
            if (auto* t = dynamic_cast<Ctl_Text*>(c.get())) text = t;
        }
        ASSERT_TRUE(list && text);
        view = std::make_unique<PanelView>(top, 200, 100);
        view->BuildPanel();
        view->AttachWindow(&window);
        view->set_edit_gesture_listener([this](generic_parameter&, bool begins) {
            gestures.push_back(begins);
        });
    }
    void TearDown() override {
        if (view) view->AttachWindow(nullptr);
        view.reset();
        SkinManager::ResetForTests();
    }

    ApplicationFiles files;
    PatchDocument doc{files};
    CContainer* top = nullptr;
    Ctl_Combo* list = nullptr;
    Ctl_Text* text = nullptr;
    test::FakeWindow window;
    std::unique_ptr<PanelView> view;
    std::vector<bool> gestures;
};

TEST_F(ListWidgets, TheDropDownShowsTheChoicesAndTakesTheOneChosen) {
    window.menu_answer = 4;  // the fourth item
    view->OnButtonDown(20, 15, 0);
    ASSERT_GE(window.menu_shown.size(), 4u) << "the oscillator's waveforms";
    int checked = 0;
    for (const auto& item : window.menu_shown) checked += item.checked;
    EXPECT_EQ(checked, 1) << "the current choice is marked";
    EXPECT_TRUE(window.menu_shown[1].checked);
    EXPECT_EQ(list->GetValueText(), "3");
    EXPECT_EQ(gestures, (std::vector<bool>{true, false})) << "one edit for the host";

    window.menu_answer = 0;  // dismissed: nothing changes
    view->OnButtonDown(20, 15, 0);
    EXPECT_EQ(list->GetValueText(), "3");
}

TEST_F(ListWidgets, SteppingMappersGoRoundTheList) {
    control_mapper_bmc_enum next(*list, 1), previous(*list, -1), lit(*list, 0, "2");
    it_enum_list choices(list->GetMetaText());
    ASSERT_GE(choices.size(), 3);
    ASSERT_TRUE(choices.FindIndex(choices.size() - 1));
    const std::string last = std::to_string(choices.CurrentItem().value);
    list->SetValueText("0");
    previous.WidgetChanged(1.0f);
    EXPECT_EQ(list->GetValueText(), last) << "before the first comes the last";
    next.WidgetChanged(1.0f);
    EXPECT_EQ(list->GetValueText(), "0") << "after the last comes the first";
    next.WidgetChanged(0.0f);
    EXPECT_EQ(list->GetValueText(), "0") << "a release does nothing";
    EXPECT_EQ(lit.WidgetValue(), 0.0f);
    lit.WidgetChanged(1.0f);
    EXPECT_EQ(list->GetValueText(), "2");
    EXPECT_EQ(lit.WidgetValue(), 1.0f);
}

TEST_F(ListWidgets, ATextFieldTakesTypedTextOnReturnAndEscapeGivesItUp) {
    auto type = [&](std::u32string keys) {
        for (char32_t c : keys) view->OnKeyDown({c, platform::NamedKey::None, 0});
    };
    view->OnButtonDown(20, 70, 0);  // the field takes the keyboard
    type(U"\b\b\b\b\bsecond");
    EXPECT_EQ(text->GetValueText(), "first") << "nothing changes before Return";
    type(U"\r");
    EXPECT_EQ(text->GetValueText(), "second");
    EXPECT_EQ(gestures, (std::vector<bool>{true, false}));

    view->OnButtonDown(20, 70, 0);
    type(U"!!\x1b");
    EXPECT_EQ(text->GetValueText(), "second") << "Escape leaves the value";
}

}  // namespace
}  // namespace md
