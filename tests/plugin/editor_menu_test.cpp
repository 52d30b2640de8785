// The editor's menus as a host lives with them: a drop-down or a context menu opened inside
// the host's call returns from it at once, the user's choice arrives with a later idle call,
// and an editor closed with a menu open takes the menu with it. The about box stays open
// beside a host that goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/container.h"
#include "document/control.h"
#include "document/it_enum_list.h"
#include "platform/popup_menu_layout.h"
#include "platform/window.h"
#include "platform/x11_testing.h"
#include "plugin/md_vst_editor.h"
#include "support/vst_test_host.h"

namespace md {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const char* const kListPanel = R"(plugin_id "MdMn"
panel_size 200 100
option no "A patch with a list"
root "Container" {
  container synth "Container" title "Synth" {
    module io "IO Mod"
    module list "List Entry" title "Wave" panel 10 10 150 40
    module osc "Oscillator" title "Osc"
    connect list."Choice" -> osc."Waveform"
    control_value list 0 "1"
  }
}
)";

// A point on the drop-down, and one on the panel beside everything.
constexpr int kListX = 20, kListY = 15;
constexpr int kEmptyX = 180, kEmptyY = 90;

struct EditorWindowMenus : ::testing::Test {
    void SetUp() override {
        if (!platform::DisplayAvailable()) GTEST_SKIP() << "no display";
        effect = std::make_unique<test::EffectUnderTest>(std::string{kListPanel});
        ASSERT_TRUE(effect->ok());
        for (const auto& c : effect->effect().patch_container()->children()) {
            if (auto* l = dynamic_cast<Ctl_Combo*>(c.get())) list = l;
        }
        ASSERT_NE(list, nullptr);
        driver = platform::x11::WindowTestDriver::Open();
        ASSERT_TRUE(driver);
        std::string error;
        host_window = platform::CreateTopLevelWindow("menu test", 200, 100, &error);
        ASSERT_NE(host_window, nullptr) << error;
        Open();
    }
    void TearDown() override {
        if (effect) effect->Dispatch(vst::effEditClose);
    }
    void Open() {
        ASSERT_EQ(effect->Dispatch(vst::effEditOpen, 0, 0,
                                   reinterpret_cast<void*>(host_window->handle())),
                  1);
        Idle(5);
    }
    // Host idle calls, each timed; the longest is kept.
    void Idle(int calls) {
        for (int i = 0; i < calls; ++i) {
            host_window->Pump();
            const auto start = Clock::now();
            effect->Dispatch(vst::effEditIdle);
            longest_idle = std::max(longest_idle, Clock::now() - start);
            std::this_thread::sleep_for(milliseconds(5));
        }
    }
    // Idles until a popup menu shows (0 when none did within half a second).
    uintptr_t IdleUntilMenu() {
        const auto deadline = Clock::now() + milliseconds(500);
        while (Clock::now() < deadline) {
            Idle(1);
            if (const uintptr_t menu = driver->WaitForWindowOfType("POPUP_MENU", milliseconds(0)))
                return menu;
        }
        return 0;
    }
    // The drop-down opened by a click on it.
    uintptr_t OpenDropDown() {
        host_window->SendClick(kListX, kListY, 1);
        return IdleUntilMenu();
    }
    // The middle of item `index` of a menu of `count` plain items.
    static int ItemY(size_t index, size_t count) {
        const std::vector<platform::MenuItem> items(count, platform::MenuItem{"x", 1});
        const auto [top, bottom] = platform::MenuItemSpan(items, index);
        return (top + bottom) / 2;
    }
    // The value text of the list's entry at `index`.
    std::string ValueAt(int index) const {
        it_enum_list choices(list->GetMetaText());
        return choices.FindIndex(index) ? std::to_string(choices.CurrentItem().value) : "?";
    }
    int ChoiceCount() const { return it_enum_list(list->GetMetaText()).size(); }

    std::unique_ptr<test::EffectUnderTest> effect;
    Ctl_Combo* list = nullptr;
    std::unique_ptr<platform::x11::WindowTestDriver> driver;
    std::unique_ptr<platform::TopLevelWindow> host_window;
    Clock::duration longest_idle{};
};

TEST_F(EditorWindowMenus, ADropDownReturnsFromTheHostsCallAndAClickChoosesAtTheNextIdle) {
    ASSERT_GE(ChoiceCount(), 4);
    longest_idle = {};
    const uintptr_t menu = OpenDropDown();
    ASSERT_NE(menu, 0u) << "no drop-down";
    EXPECT_LT(longest_idle, milliseconds(50)) << "the host's call waited on the menu";
    EXPECT_EQ(list->GetValueText(), "1");

    driver->Click(menu, 30, ItemY(3, ChoiceCount()), 1);
    EXPECT_EQ(list->GetValueText(), "1") << "chosen only inside a host's call";
    Idle(2);
    EXPECT_EQ(list->GetValueText(), ValueAt(3));
    EXPECT_TRUE(driver->WaitUntilGone(menu, milliseconds(1000)));
}

TEST_F(EditorWindowMenus, KeysMoveOverTheDropDownAndAClickOutsideDismissesIt) {
    ASSERT_GE(ChoiceCount(), 3);
    uintptr_t menu = OpenDropDown();
    ASSERT_NE(menu, 0u);
    for (const char* key : {"Down", "Down", "Down", "Up", "Return"}) {
        driver->Key(menu, key);
        Idle(1);
    }
    Idle(2);
    EXPECT_EQ(list->GetValueText(), ValueAt(1));
    EXPECT_TRUE(driver->WaitUntilGone(menu, milliseconds(1000)));

    menu = OpenDropDown();
    ASSERT_NE(menu, 0u);
    driver->Click(menu, -30, 5, 1);  // where the pointer grab sends a click beside the menu
    Idle(2);
    EXPECT_TRUE(driver->WaitUntilGone(menu, milliseconds(1000)));
    EXPECT_EQ(list->GetValueText(), ValueAt(1)) << "dismissed: nothing chosen";

    // The panel works as before once the menu is gone.
    menu = OpenDropDown();
    ASSERT_NE(menu, 0u);
    driver->Key(menu, "Escape");
    Idle(2);
    EXPECT_TRUE(driver->WaitUntilGone(menu, milliseconds(1000)));
}

// A press on the drop-down whose release lands elsewhere (a drag off it) chooses nothing and
// leaves the host going; the menu stays until the user answers it.
TEST_F(EditorWindowMenus, ADragOffTheDropDownLeavesTheHostGoing) {
    host_window->SendButton(kListX, kListY, 1, true);
    const uintptr_t menu = IdleUntilMenu();
    ASSERT_NE(menu, 0u);
    longest_idle = {};
    host_window->SendButton(kEmptyX, kEmptyY, 1, false);
    Idle(10);
    EXPECT_LT(longest_idle, milliseconds(50));
    EXPECT_EQ(list->GetValueText(), "1");
    EXPECT_FALSE(driver->WaitUntilGone(menu, milliseconds(50))) << "the release closed it";
    driver->Key(menu, "Escape");
    Idle(2);
    EXPECT_TRUE(driver->WaitUntilGone(menu, milliseconds(1000)));
    EXPECT_EQ(list->GetValueText(), "1");
}

TEST_F(EditorWindowMenus, ClosingTheEditorWithAMenuOpenTakesTheMenuAlong) {
    const uintptr_t menu = OpenDropDown();
    ASSERT_NE(menu, 0u);
    effect->Dispatch(vst::effEditClose);
    EXPECT_TRUE(driver->WaitUntilGone(menu, milliseconds(1000)));
    Idle(3);  // idle calls with the editor closed, and nothing answers into what went
    EXPECT_EQ(list->GetValueText(), "1");

    // Opened again, it offers the drop-down again.
    Open();
    const uintptr_t again = OpenDropDown();
    ASSERT_NE(again, 0u);
    driver->Click(again, 30, ItemY(2, ChoiceCount()), 1);
    Idle(2);
    EXPECT_EQ(list->GetValueText(), ValueAt(2));
}

TEST_F(EditorWindowMenus, TheAboutBoxOpensFromTheContextMenuBesideAHostThatGoesOn) {
    host_window->SendClick(kEmptyX, kEmptyY, 3);
    const uintptr_t menu = IdleUntilMenu();
    ASSERT_NE(menu, 0u) << "no context menu";
    driver->Click(menu, 30, ItemY(0, 1), 1);  // "About...", the only item there
    Idle(2);
    const uintptr_t box = driver->WaitForWindowNamed("About", milliseconds(2000));
    ASSERT_NE(box, 0u);
    longest_idle = {};
    Idle(10);
    EXPECT_LT(longest_idle, milliseconds(50)) << "the host's call waited on the box";
    driver->Key(box, "Escape");
    EXPECT_TRUE(driver->WaitUntilGone(box, milliseconds(2000)));
}

}  // namespace
}  // namespace md
