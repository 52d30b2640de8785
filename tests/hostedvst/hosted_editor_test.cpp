// What a hosted plug-in module shows in a "Sub Panel": the library's own editor embedded in the
// outer editor's window (under a display), only one at a time, and the generated table of a
// library without an editor.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/patch_document.h"
#include "gui/control_panels.h"
#include "gui/hosted_vst_panel.h"
#include "gui/layout_objects.h"
#include "gui/paint_context.h"
#include "gui/panel_view.h"
#include "gui/skin_manager.h"
#include "hostedvst/third_party.h"
#include "platform/files.h"
#include "platform/window.h"
#include "plugin/md_vst_editor.h"
#include "probe_access.h"
#include "support/message_capture.h"
#include "support/vst_test_host.h"
#include "tools/patch_text/patch_text.h"

namespace md {
namespace {

constexpr const char* kEq = "/usr/lib/vst/3BandEQ-vst.so";

// The first object of class T in the tree under `o`, depth first.
template <class T>
T* Find(CVisualOb& o) {
    if (auto* t = dynamic_cast<T*>(&o)) return t;
    for (const auto& c : o.children()) {
        if (T* t = Find<T>(*c)) return t;
    }
    return nullptr;
}

TEST(HostedPanel, ALibraryWithoutAnEditorGetsATableOfItsParameters) {
    test::ScopedEnvironment env{{{"VST_PATH", test::ProbeFolder()}}};
    auto e = test::LoadHostPatch(test::HostPatch("hosted_probe_fixture.dll"), false);
    Ctl_VST_Plugin* m = test::HostModule(*e);
    m->FindVstParameter("P1")->SetNormalised(0.25f);
    auto panel = MakeHostedVstPanel(*m, {0, 0, 300, 200});
    ASSERT_NE(panel, nullptr);
    auto* table = Find<CControlClient_vst1>(*panel);
    ASSERT_NE(table, nullptr);
    const std::vector<std::vector<std::string>> rows = {
        {"Name", "Value", "Units"}, {"P0", "0.50", "dB"}, {"P1", "0.25", "dB"},
        {"P2", "0.50", "dB"},       {"P3", "0.50", "dB"},
    };
    EXPECT_EQ(table->Rows(), rows);
}

// A table longer than its area scrolls with a vertical bar only: it is as wide as its columns,
// not stretched to the area (where the vertical bar would then push it under a sideways one).
TEST(HostedPanel, ALongTableInAShortAreaTakesOnlyAVerticalBar) {
    test::ScopedEnvironment env{{{"VST_PATH", test::ProbeFolder()}}};
    auto e = test::LoadHostPatch(test::HostPatch("hosted_probe_fixture.dll"), false);
    Ctl_VST_Plugin* m = test::HostModule(*e);
    auto panel = MakeHostedVstPanel(*m, {0, 0, 400, 50});
    auto* area = dynamic_cast<ScrollDecorator*>(panel.get());
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(IsEmpty(area->VerticalBar().bar));
    EXPECT_TRUE(IsEmpty(area->HorizontalBar().bar));
    EXPECT_EQ(area->MaxScroll().x, 0);
    EXPECT_GT(area->MaxScroll().y, 0);
}

// A value cell is a bar over the parameter's range: a press sets the value at the pointer and
// the drag follows it (clamped to the range, wherever the pointer goes), the wheel steps it;
// the name and units cells and the header take no edits.
TEST(HostedPanel, TheTablesValueCellsAreBarsTheMouseEdits) {
    test::ScopedEnvironment env{{{"VST_PATH", test::ProbeFolder()}}};
    auto e = test::LoadHostPatch(test::HostPatch("hosted_probe_fixture.dll"), false);
    Ctl_VST_Plugin* m = test::HostModule(*e);
    auto panel = MakeHostedVstPanel(*m, {0, 0, 320, 200});
    auto* table = Find<CControlClient_vst1>(*panel);
    ASSERT_NE(table, nullptr);
    test::Probe probe;
    using T = CControlClient_vst1;
    const int left = T::kColumns[1] + 1;          // the bar's 0
    const int width = T::kColumns[2] - 1 - left;  // and its length
    const auto row_y = [](int row) { return row * T::kRowHeight + T::kRowHeight / 2; };

    table->OnButtonDown({left + width / 2, row_y(2)}, 0);  // row 2: P1
    EXPECT_FLOAT_EQ(probe.Value(1), static_cast<float>(width / 2) / static_cast<float>(width));
    table->OnMouseMove({left + width + 50, row_y(4)}, 0);  // beyond the cell, on another row
    EXPECT_EQ(probe.Value(1), 1.0f);
    table->OnMouseMove({0, row_y(2)}, 0);
    EXPECT_EQ(probe.Value(1), 0.0f);
    table->OnButtonUp({0, row_y(2)}, 0);
    table->OnMouseMove({left + width, row_y(2)}, 0);  // released: no longer follows
    EXPECT_EQ(probe.Value(1), 0.0f);

    table->OnWheel({left + 10, row_y(3)}, 3, 0);  // P2 from 0.5
    EXPECT_NEAR(probe.Value(2), 0.53f, 1e-6f);
    table->OnWheel({left + 10, row_y(3)}, -5, platform::kShift);
    EXPECT_NEAR(probe.Value(2), 0.525f, 1e-6f);
    table->OnWheel({left + 10, row_y(3)}, 100, 0);
    EXPECT_EQ(probe.Value(2), 1.0f);

    for (Point p : {Point{20, row_y(1)}, Point{T::kColumns[2] + 10, row_y(1)},
                    Point{left + 10, row_y(0)}, Point{left + 10, row_y(9)}}) {
        table->OnButtonDown(p, 0);
        table->OnButtonUp(p, 0);
        table->OnWheel(p, 1, 0);
    }
    EXPECT_FLOAT_EQ(probe.Value(0), 0.5f) << "only a value cell edits";

    // Painted: P0's bar is filled to a quarter of the cell (below the text's digits).
    m->FindVstParameter("P0")->SetNormalised(0.25f);
    ScratchTile tile;  // its columns 0.. show the table's from `left` - 1 on
    {
        PaintContext pc(tile);
        pc.OffsetOrigin(1 - left, 0);
        pc.FillRect(pc.ClipBox(), 0x000000);
        table->Paint(pc);
    }
    const int y = T::kRowHeight + T::kRowHeight - 3;
    int filled = 0;
    for (int x = 1; x < 1 + width; ++x) filled += (tile.row(y)[x] & 0xFFFFFF) == T::kBarColour;
    EXPECT_NEAR(filled, width / 4, 1);
}

// Beside each bar a field holds the value as a number: a number typed there (Return) sets the
// parameter as the bar would (the library, the bar's text and the host hear of it), a moved bar
// shows in the field, and what isn't a number changes nothing.
TEST(HostedPanel, ATypedValueSetsTheParameterAndTheFieldFollowsTheBar) {
    test::ScopedEnvironment env{{{"VST_PATH", test::ProbeFolder()}}};
    auto e = test::LoadHostPatch(test::HostPatch("hosted_probe_fixture.dll"), false);
    Ctl_VST_Plugin* m = test::HostModule(*e);
    PanelView view(nullptr, 400, 200);
    auto* panel = view.AddChild(MakeHostedVstPanel(*m, {0, 0, 400, 200}));
    auto* table = Find<CControlClient_vst1>(*panel);
    ASSERT_NE(table, nullptr);
    std::vector<std::string> gestures;
    // The library's parameters' edits (the field also reports on its own adapter).
    view.set_edit_gesture_listener([&](generic_parameter& p, bool begins) {
        if (dynamic_cast<parameter_vst*>(&p))
            gestures.push_back((begins ? "begin " : "end ") + p.GetName());
    });
    using T = CControlClient_vst1;
    // P1's field, in the view: row 2, the typed value's column.
    const Point field{T::kColumns[2] + 10, 2 * T::kRowHeight + T::kRowHeight / 2};
    auto* edit = dynamic_cast<CMyEdit2*>(view.HitTest(field));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "0.500");
    test::Probe probe;

    const auto type = [&](const std::string& text) {
        view.OnButtonDown(field.x, field.y, 0);
        view.OnButtonUp(field.x, field.y, 0);
        for (int i = 0; i < 10; ++i) view.OnKeyDown(platform::KeyEvent{U'\b'});
        for (char c : text) view.OnKeyDown(platform::KeyEvent{static_cast<char32_t>(c)});
        view.OnKeyDown(platform::KeyEvent{U'\r'});
    };
    type("0.25");
    EXPECT_EQ(probe.Value(1), 0.25f);
    EXPECT_EQ(edit->text(), "0.250");
    EXPECT_EQ(table->Rows()[2][1], "0.25") << "the library's text follows";
    EXPECT_EQ(gestures, (std::vector<std::string>{"begin P1", "end P1"})) << "one edit";

    type("7");
    EXPECT_EQ(probe.Value(1), 1.0f) << "kept within the range";
    type("loud");
    EXPECT_EQ(probe.Value(1), 1.0f) << "not a number: nothing changes";
    EXPECT_EQ(edit->text(), "1.000");

    // The bar moves the field.
    const Point bar{T::kColumns[1] + 1, 2 * T::kRowHeight + T::kRowHeight / 2};
    view.OnButtonDown(bar.x, bar.y, 0);
    view.OnButtonUp(bar.x, bar.y, 0);
    EXPECT_EQ(probe.Value(1), 0.0f);
    EXPECT_EQ(edit->text(), "0.000");
}

// Without its library the module shows its own drawing: "LOAD ERROR" in red, and the library
// file's time when it is known.
TEST(HostedPanel, WithoutItsLibraryTheModuleShowsLoadErrorInRedAndTheCreationTime) {
    test::ScopedEnvironment env{{{"VST_PATH", test::ProbeFolder()}}};
    test::MessageCapture messages;
    auto e = test::LoadHostPatch(
        "root \"Container\" title \"Root\" {\n"
        "  module vst \"VST Plugin\" title \"Host\" library \"not_there_at_all.dll\"\n"
        "}\n",
        false);
    Ctl_VST_Plugin* m = test::HostModule(*e);
    ASSERT_FALSE(m->has_library());
    auto panel = MakeHostedVstPanel(*m, {0, 0, 200, 60});
    auto* drawing = dynamic_cast<CHostedVstDrawing*>(panel.get());
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(drawing->Lines(), std::vector<std::string>{"LOAD ERROR"});
    m->last_write_hour = 9;
    m->last_write_minute = 5;
    EXPECT_EQ(drawing->Lines(), (std::vector<std::string>{"LOAD ERROR", "CREATED 9:05"}));

    ScratchTile tile;
    {
        PaintContext pc(tile);
        pc.FillRect(pc.ClipBox(), 0xFFFFFF);
        drawing->Paint(pc);
    }
    // The first line's text is red (anti-aliased edges aside), the second's isn't.
    const auto reddish = [](uint32_t p) {
        const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return r > 200 && g < 60 && b < 60;
    };
    int red_first = 0, red_second = 0;
    for (int y = 2; y < 18; ++y) {
        for (int x = 0; x < 128; ++x) red_first += reddish(tile.row(y)[x]);
    }
    for (int y = 18; y < 34; ++y) {
        for (int x = 0; x < 128; ++x) red_second += reddish(tile.row(y)[x]);
    }
    EXPECT_GT(red_first, 20);
    EXPECT_EQ(red_second, 0);
}

// The module's context menu on its table: bank and instrument files through the file chooser.
TEST(HostedPanel, TheMenuSavesAndLoadsBanksAndInstruments) {
    test::ScopedEnvironment env{{{"VST_PATH", test::ProbeFolder()}}};
    auto e = test::LoadHostPatch(test::HostPatch("hosted_probe_fixture.dll"), false);
    Ctl_VST_Plugin* m = test::HostModule(*e);
    auto panel = MakeHostedVstPanel(*m, {0, 0, 300, 200});
    auto* table = Find<CControlClient_vst1>(*panel);
    ASSERT_NE(table, nullptr);
    std::vector<platform::MenuItem> items;
    table->AddMenuItems(items);
    std::vector<std::string> texts;
    for (const auto& i : items) texts.push_back(i.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Panel Edit...", "", "Load Bank", "Save Bank",
                                               "Load Inst", "Save Inst", "Automation..."}));

    const std::string folder = platform::CreateTempFolder("hosted-menu");
    std::vector<std::string> asked;
    bool cancel = false;
    Ctl_VST_Plugin::SetFileChooser([&](bool save, std::string_view extension, std::string& path) {
        asked.push_back(std::string(save ? "save " : "open ") + std::string(extension));
        path = folder + "/chosen." + std::string(extension);
        return !cancel;
    });
    test::Probe probe;
    m->FindVstParameter("P0")->SetNormalised(0.25f);
    table->OnCommand(Ctl_VST_Plugin::kCmdSaveBank, {0, 0});
    table->OnCommand(Ctl_VST_Plugin::kCmdSaveInst, {0, 0});
    EXPECT_TRUE(platform::FileExists(folder + "/chosen.fxb"));
    EXPECT_TRUE(platform::FileExists(folder + "/chosen.fxp"));
    m->FindVstParameter("P0")->SetNormalised(0.75f);
    table->OnCommand(Ctl_VST_Plugin::kCmdLoadInst, {0, 0});
    EXPECT_EQ(probe.Value(0), 0.25f);
    m->FindVstParameter("P0")->SetNormalised(0.75f);
    {
        cancel = true;  // a cancelled choice does nothing and says nothing
        test::MessageCapture messages;
        table->OnCommand(Ctl_VST_Plugin::kCmdLoadBank, {0, 0});
        EXPECT_TRUE(messages.texts().empty());
        EXPECT_EQ(probe.Value(0), 0.75f);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"save fxb", "save fxp", "open fxp", "open fxb"}));
    Ctl_VST_Plugin::SetFileChooser(nullptr);
    std::filesystem::remove_all(folder);

    // Without a library the module offers nothing.
    m->UnloadLibrary();
    items.clear();
    m->AddMenuItems(items);
    EXPECT_TRUE(items.empty());
}

// The outer editor of a patch (plug-in id `id`, panel `panel_size`) whose panel holds a "Sub
// Panel" at `area` ("left top right bottom") naming the hosted EQ.
PatchLoader SubPanelPatch(std::string id, std::string panel_size, std::string area) {
    return [=](PatchDocument& doc) {
        const std::string text =
            "plugin_id \"" + id +
            "\"\n"
            "panel_size " +
            panel_size +
            "\n"
            "root \"Container\" title \"Root\" {\n"
            "  container hosted \"Container\" title \"Hosted\" {\n"
            "    module eq \"VST Plugin\" title \"EQ\" library \"3BandEQ-vst.dll\"\n"
            "    module sub \"Sub Panel\" panel " +
            area +
            " shows \"EQ\"\n"
            "  }\n"
            "}\n";
        const auto no_files = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
            return std::nullopt;
        };
        patch_text::Error error;
        return patch_text::BuildText(text, doc, no_files, &error);
    };
}

// The skins this test's panel loaded are not left for the next test's patch.
struct HostedEditorWindow : ::testing::Test {
    ~HostedEditorWindow() override { SkinManager::ResetForTests(); }
};

TEST_F(HostedEditorWindow, OnlyOneEditorAtATime) {
    if (!platform::DisplayAvailable()) GTEST_SKIP() << "no display";
    MD_SKIP_UNLESS_HOSTABLE(kEq);
    auto e = test::LoadHostPatch(
        "root \"Container\" title \"Root\" {\n"
        "  module vst \"VST Plugin\" title \"Host\" library \"3BandEQ-vst.dll\"\n"
        "}\n",
        false);
    Ctl_VST_Plugin* m = test::HostModule(*e);
    ASSERT_TRUE(m->has_library());
    auto first = MakeHostedVstPanel(*m, {0, 0, 400, 400});
    ASSERT_NE(first, nullptr);
    EXPECT_NE(Find<CControlClient_vst2>(*first), nullptr);
    {
        test::MessageCapture messages;
        EXPECT_EQ(MakeHostedVstPanel(*m, {0, 0, 400, 400}), nullptr);
        EXPECT_EQ(messages.texts(), std::vector<std::string>{"Can't open VST Panel twice"});
    }
    first.reset();
    EXPECT_FALSE(m->wrapper().editor_open);
    EXPECT_NE(MakeHostedVstPanel(*m, {0, 0, 400, 400}), nullptr);
    // A module that prefers the table shows it even for a library with an editor.
    m->prefer_table = true;
    auto table = MakeHostedVstPanel(*m, {0, 0, 400, 400});
    ASSERT_NE(table, nullptr);
    EXPECT_NE(Find<CControlClient_vst1>(*table), nullptr);
}

TEST_F(HostedEditorWindow, TheLibrarysEditorOpensInTheSubPanelAndClosesWithTheOuterEditor) {
    if (!platform::DisplayAvailable()) GTEST_SKIP() << "no display";
    MD_SKIP_UNLESS_HOSTABLE(kEq);
    test::EffectUnderTest effect(SubPanelPatch("MdHe", "420 400", "10 10 410 390"));
    ASSERT_TRUE(effect.ok());
    vst::ERect* rect = nullptr;
    ASSERT_EQ(effect.Dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
    std::string error;
    auto window =
        platform::CreateTopLevelWindow("hosted editor test", rect->right, rect->bottom, &error);
    ASSERT_NE(window, nullptr) << error;
    ASSERT_EQ(effect.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(window->handle())),
              1);
    for (int i = 0; i < 40; ++i) {
        window->Pump();
        effect.Dispatch(vst::effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    CVisualOb& view = effect.effect().panel_editor()->view();
    auto* hosted = Find<CControlClient_vst2>(view);
    ASSERT_NE(hosted, nullptr);
    ASSERT_TRUE(hosted->editor_open());
    // The library made its own window inside the one it was given.
    EXPECT_GT(hosted->window()->ChildCount(), 0);
    auto* module = dynamic_cast<Ctl_VST_Plugin*>(hosted->object());
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->wrapper().editor_open);

    effect.Dispatch(vst::effEditClose);
    EXPECT_FALSE(module->wrapper().editor_open);
    window->Pump();
    // Opened again, it works again.
    ASSERT_EQ(effect.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(window->handle())),
              1);
    for (int i = 0; i < 10; ++i) {
        window->Pump();
        effect.Dispatch(vst::effEditIdle);
    }
    auto* again = Find<CControlClient_vst2>(effect.effect().panel_editor()->view());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->editor_open());
    effect.Dispatch(vst::effEditClose);
}

// The editor sits in a clip window over the sub-panel's visible area (checked with the window
// system, not with our own numbers): it is open as soon as the outer editor is, before any
// paint; scrolling moves the library's window inside the clip, a move of the area moves the
// clip, a size the library asks for is taken within the area, and closing the outer editor
// takes both windows away.
TEST_F(HostedEditorWindow, TheEditorStaysInsideItsAreaScrollsWithItAndClosesWithThePanel) {
    if (!platform::DisplayAvailable()) GTEST_SKIP() << "no display";
    MD_SKIP_UNLESS_HOSTABLE(kEq);
    // The EQ's editor in a "Sub Panel" smaller than the editor.
    test::EffectUnderTest effect(SubPanelPatch("MdHs", "320 240", "10 20 130 100"));
    ASSERT_TRUE(effect.ok());
    std::string error;
    auto window = platform::CreateTopLevelWindow("hosted clip test", 320, 240, &error);
    ASSERT_NE(window, nullptr) << error;
    ASSERT_EQ(effect.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(window->handle())),
              1);
    auto* hosted = Find<CControlClient_vst2>(effect.effect().panel_editor()->view());
    ASSERT_NE(hosted, nullptr);
    ASSERT_TRUE(hosted->editor_open()) << "opened with the outer editor, not at a paint";
    auto* area = dynamic_cast<ScrollDecorator*>(hosted->parent());
    ASSERT_NE(area, nullptr);
    const Rect editor =
        CControlClient_vst2::EditorRect(*dynamic_cast<Ctl_VST_Plugin*>(hosted->object()));
    ASSERT_GT(editor.right, 120) << "the test wants an editor wider than the area";
    ASSERT_GT(editor.bottom, 80);
    for (int i = 0; i < 10; ++i) {
        window->Pump();
        effect.Dispatch(vst::effEditIdle);
    }
    EXPECT_GT(hosted->window()->ChildCount(), 0) << "the library made its window inside";

    // The clip covers the area less its bars (both show: the editor is larger both ways).
    const Rect shown = area->ChildArea();
    using Place = platform::EmbedWindow::Place;
    EXPECT_EQ(hosted->clip_window()->QueryPlace(),
              (Place{10, 20, shown.right, shown.bottom, true}));
    EXPECT_EQ(hosted->window()->QueryPlace(), (Place{0, 0, editor.right, editor.bottom, true}));

    area->ScrollTo({30, 25});
    EXPECT_EQ(hosted->window()->QueryPlace(), (Place{-30, -25, editor.right, editor.bottom, true}));
    EXPECT_EQ(hosted->clip_window()->QueryPlace(),
              (Place{10, 20, shown.right, shown.bottom, true}));

    area->SetRect(Offset(area->rect(), 40, 30));  // the layout moves the area
    EXPECT_EQ(hosted->clip_window()->QueryPlace(),
              (Place{50, 50, shown.right, shown.bottom, true}));

    // The library asks for a smaller size, then a larger one: the clip stays in the area.
    auto* module = dynamic_cast<Ctl_VST_Plugin*>(hosted->object());
    EXPECT_EQ(module->wrapper().Answer(vst::audioMasterSizeWindow, 60, 50, nullptr, 0.0f), 1);
    EXPECT_EQ(hosted->window()->QueryPlace(), (Place{0, 0, 60, 50, true})) << "no scroll left";
    EXPECT_EQ(hosted->clip_window()->QueryPlace(), (Place{50, 50, 60, 50, true}));
    EXPECT_EQ(module->wrapper().Answer(vst::audioMasterSizeWindow, 500, 400, nullptr, 0.0f), 1);
    const Place clip = hosted->clip_window()->QueryPlace();
    EXPECT_EQ(clip, (Place{50, 50, area->ChildArea().right, area->ChildArea().bottom, true}));
    EXPECT_LE(clip.x + clip.width, 50 + 120);
    EXPECT_LE(clip.y + clip.height, 50 + 80);
    EXPECT_EQ(area->MaxScroll(),
              (Point{500 - area->ChildArea().right, 400 - area->ChildArea().bottom}));

    // Scrolled out of sight the clip hides.
    area->SetRect(Offset(area->rect(), 400, 0));
    EXPECT_FALSE(hosted->clip_window()->QueryPlace().shown);

    const uintptr_t clip_id = hosted->clip_window()->handle();
    const uintptr_t editor_id = hosted->window()->handle();
    effect.Dispatch(vst::effEditClose);
    EXPECT_FALSE(module->wrapper().editor_open);
    EXPECT_FALSE(platform::EmbedWindow::Exists(clip_id));
    EXPECT_FALSE(platform::EmbedWindow::Exists(editor_id));
    EXPECT_EQ(module->wrapper().Answer(vst::audioMasterSizeWindow, 60, 50, nullptr, 0.0f), 0)
        << "no editor: refused";
}

}  // namespace
}  // namespace md
