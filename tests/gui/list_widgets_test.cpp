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
#include "gui/skin_records.h"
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
    EXPECT_TRUE(view->popup_open());
    EXPECT_EQ(list->GetValueText(), "1") << "the click only opened the menu";
    EXPECT_TRUE(gestures.empty());
    window.Pump();
    EXPECT_FALSE(view->popup_open());
    EXPECT_EQ(list->GetValueText(), "3");
    EXPECT_EQ(gestures, (std::vector<bool>{true, false})) << "one edit for the host";

    window.menu_answer = 0;  // dismissed: nothing changes
    view->OnButtonDown(20, 15, 0);
    window.Pump();
    EXPECT_EQ(list->GetValueText(), "3");
}

// An open drop-down whose widget, or view, goes away closes unanswered: its answer would reach
// an object that is gone.
TEST_F(ListWidgets, AnOpenDropDownClosesUnansweredWhenItsWidgetOrViewGoes) {
    window.menu_answer = 4;
    view->OnButtonDown(20, 15, 0);
    ASSERT_TRUE(window.PopupMenuOpen());
    view->BuildPanel();  // the widgets are made anew
    EXPECT_FALSE(window.PopupMenuOpen());
    EXPECT_FALSE(view->popup_open());
    window.Pump();
    EXPECT_EQ(list->GetValueText(), "1");

    // A second menu takes the place of the first, whose late answer is dropped.
    platform::MenuChoice first;
    view->OnButtonDown(20, 15, 0);
    first = window.menu_chosen;
    view->OnButtonDown(20, 15, 0);
    first(2);
    EXPECT_EQ(list->GetValueText(), "1") << "the first menu's answer";
    EXPECT_TRUE(view->popup_open());

    view.reset();
    EXPECT_FALSE(window.PopupMenuOpen());
    first(4);  // nothing left to reach
    EXPECT_EQ(list->GetValueText(), "1");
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

// Typed text is kept as the document keeps texts, one byte a character: the caret and
// Backspace step over whole characters, and a character the document can't hold goes in as
// '?', visibly not what was typed.
TEST_F(ListWidgets, TypedTextIsStoredAsTheDocumentStoresTexts) {
    using platform::NamedKey;
    const platform::KeyEvent left{0, NamedKey::Left, 0}, home{0, NamedKey::Home, 0},
        end{0, NamedKey::End, 0}, right{0, NamedKey::Right, 0};
    struct Case {
        const char* what;
        std::vector<platform::KeyEvent> keys;  // after the field's own text is erased
        std::string stored;
    } cases[] = {
        {"a Latin-1 letter", {{U'c'}, {U'a'}, {U'f'}, {U'\u00E9'}}, "caf\xE9"},
        {"the euro sign has a byte of its own", {{U'5'}, {U'\u20AC'}}, "5\x80"},
        {"a Cyrillic letter has none", {{U'\u0436'}, {U'a'}}, "?a"},
        {"Backspace takes one whole character", {{U'a'}, {U'\u00E9'}, {U'\b'}, {U'b'}}, "ab"},
        {"typing at the caret",
         {{U'a'}, {U'k'}, left, {U'\u00E9'}, home, {U'x'}, end, {U'y'}},
         "xa\xE9ky"},
        {"Delete takes the character after the caret",
         {{U'a'}, {U'\u00E9'}, {U'c'}, left, left, {0x7f}, right, {U'd'}},
         "acd"},
        {"the caret stops at both ends", {{U'a'}, left, left, {U'\b'}, right, right, {U'b'}}, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->OnButtonDown(20, 70, 0);
        for (int i = 0; i < 40; ++i) view->OnKeyDown({U'\b', NamedKey::None, 0});
        for (const platform::KeyEvent& k : c.keys) view->OnKeyDown(k);
        view->OnKeyDown({U'\r', NamedKey::None, 0});
        EXPECT_EQ(text->GetValueText(), c.stored);
    }
}

// A choice text, a hint and a text from the patch reach the window system as UTF-8.
TEST_F(ListWidgets, PatchTextsReachTheWindowAsUtf8) {
    list->hint = "Forme d'onde \x80";
    view->BuildPanel();
    EXPECT_EQ(view->TooltipAt(20, 15), "Forme d'onde \u20AC");
    const platform::MenuItem items[] = {{"\x93No\xEBl\x94", 1}};
    view->PopupMenu(items, 0, 0, {});
    ASSERT_EQ(window.menu_shown.size(), 1u);
    EXPECT_EQ(window.menu_shown[0].text, "\u201CNo\u00EBl\u201D");
}

// A name stored in a patch keeps its bytes through loading and saving, and the field shows it
// exactly as it shows the same name typed.
TEST_F(ListWidgets, ANameFromAStoredPatchIsKeptAndShownAsTheSameNameTyped) {
    view->OnButtonDown(20, 70, 0);
    for (int i = 0; i < 10; ++i) view->OnKeyDown({U'\b', platform::NamedKey::None, 0});
    for (char32_t c : std::u32string(U"Fr\u00E9quence \u20AC\r")) {
        view->OnKeyDown({c, platform::NamedKey::None, 0});
    }
    ASSERT_EQ(text->GetValueText(), "Fr\xE9quence \x80");

    std::string stored_text = kPatch;
    stored_text.replace(stored_text.find("\"first\""), 7, "\"Fr\\xE9quence \\x80\"");
    ApplicationFiles built_files, stored_files, loaded_files;
    PatchDocument built(built_files), stored(stored_files), loaded(loaded_files);
    patch_text::Error e;
    const auto none = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
        return std::nullopt;
    };
    ASSERT_TRUE(patch_text::BuildText(stored_text, built, none, &e)) << e.message;
    LoadOptions as_a_tool;  // keeps everything the file holds, so it can be saved again
    as_a_tool.plugin_mode = false;
    // The file as a load writes it back (with the parts a load adds, its patch memory).
    ASSERT_TRUE(stored.LoadFromBytes(built.Save(), as_a_tool)) << stored.error();
    const std::vector<uint8_t> bytes = stored.Save();
    ASSERT_TRUE(loaded.LoadFromBytes(bytes, as_a_tool)) << loaded.error();
    EXPECT_EQ(loaded.Save(), bytes) << "saved back unchanged";
    CContainer* loaded_top = PanelContainerOf(*loaded.root());
    ASSERT_NE(loaded_top, nullptr);
    const Ctl_Text* name = nullptr;
    for (const auto& c : loaded_top->children()) {
        if (auto* t = dynamic_cast<const Ctl_Text*>(c.get())) name = t;
    }
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetValueText(), "Fr\xE9quence \x80");

    PanelView shown(loaded_top, 200, 100);
    shown.BuildPanel();
    EXPECT_TRUE(shown.Render() == view->Render());
}

// The labels of the labelled LED stack and the button stack take the skin's "switch_label"
// style, or "selector_text" when the skin has no "switch_label".
TEST(ListWidgetLabels, TakeTheSwitchLabelStyleOrElseTheSelectorText) {
    struct Case {
        const char* what;
        std::vector<const char*> styles;  // the skin's
        const char* used;
    } cases[] = {
        {"both: switch_label", {"selector_text", "switch_label"}, "switch_label"},
        {"no switch_label: selector_text", {"selector_text"}, "selector_text"},
    };
    for (const Case& c : cases) {
        for (int appearance : {2, 4}) {
            SCOPED_TRACE(std::string(c.what) + ", appearance " + std::to_string(appearance));
            SkinManager::ResetForTests();
            auto skin = std::make_unique<SkinInfo>();
            skin->set_name("default");
            for (const char* name : c.styles) {
                auto style = std::make_unique<SkinFontInfo>();
                style->name = name;
                style->family = "DejaVu Sans";
                style->size = 11;
                style->background_colour = -1;
                skin->AddFont(std::move(style));
            }
            std::vector<std::unique_ptr<SkinInfo>> skins;
            skins.push_back(std::move(skin));
            SkinManager::Instance().AddPatchSkins(skins);

            ApplicationFiles files;
            PatchDocument doc{files};
            patch_text::Error e;
            const auto none = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
                return std::nullopt;
            };
            ASSERT_TRUE(patch_text::BuildText(kPatch, doc, none, &e)) << e.message;
            Ctl_Combo* list = nullptr;
            for (const auto& o : PanelContainerOf(*doc.root())->children()) {
                if (auto* l = dynamic_cast<Ctl_Combo*>(o.get())) list = l;
            }
            ASSERT_NE(list, nullptr);
            std::unique_ptr<CVisualOb> panel = MakeListEntryPanel(*list, appearance);
            int labels = 0;
            for (const auto& child : panel->children()) {
                if (auto* label = dynamic_cast<const CMyTextLabel*>(child.get())) {
                    EXPECT_EQ(label->style_name(), c.used) << label->Text();
                    ++labels;
                }
            }
            EXPECT_GE(labels, 2) << "a label per waveform";
            panel.reset();
        }
    }
    SkinManager::ResetForTests();
}

}  // namespace
}  // namespace md
