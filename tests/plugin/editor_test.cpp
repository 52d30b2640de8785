// The editor as a host sees it: the rectangle and the editor flag, and, with a display, the
// panel opened in a window of the host's, painted, clicked, idled, closed and reopened.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/patch_document.h"
#include "gui/layout_objects.h"
#include "platform/files.h"
#include "platform/window.h"
#include "plugin/md_vst_editor.h"
#include "support/example_patches.h"
#include "support/message_capture.h"
#include "support/vst_test_host.h"
#include "tools/patch_text/patch_text.h"

namespace md {
namespace {

using test::EffectUnderTest;

// Loads patch text whose files are named relative to the examples folder.
PatchLoader ExampleLoader(std::string text) {
    return [text = std::move(text)](PatchDocument& doc) {
        const auto files = [](const std::string& path) {
            return platform::ReadWholeFile(std::string(MD_SOURCE_DIR) + "/examples/" + path);
        };
        patch_text::Error e;
        return patch_text::BuildText(text, doc, files, &e);
    };
}

const char* const kPagedPanel = R"(plugin_id "MdEd"
panel_size 300 160
option no "An about text"
root "Container" {
  container synth "Container" title "Synth" {
    module io "IO Mod"
    module pages "Paged Group" panel 10 10 290 150
    module box "Panel Group" title "Group" panel 20 40 140 140
  }
}
)";

struct RectCase {
    const char* name;
    std::string text;
    bool has_editor;
    int width, height;
};

TEST(Editor, TheRectangleAndTheEditorFlagFollowThePanel) {
    const std::string header = "plugin_id \"MdEd\"\n";
    const RectCase cases[] = {
        {"stored size", header + "panel_size 400 300\nroot \"Container\" {\n container c \"Container\" {\n  module io \"IO Mod\"\n }\n}\n",
         true, 400, 300},
        {"no panel", header + "root \"Container\" {\n container c \"Container\" {\n  module io \"IO Mod\"\n }\n}\n",
         false, 0, 0},
        {"panel objects only", header + "root \"Container\" {\n container c \"Container\" {\n  module io \"IO Mod\"\n  module b \"Panel Group\" panel 10 10 200 120\n }\n}\n",
         true, 208, 128},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EffectUnderTest e(c.text);
        ASSERT_TRUE(e.ok());
        EXPECT_EQ((e.aeffect()->flags & vst::effFlagsHasEditor) != 0, c.has_editor);
        vst::ERect* rect = nullptr;
        EXPECT_EQ(e.Dispatch(vst::effEditGetRect, 0, 0, &rect), c.has_editor ? 1 : 0);
        if (!c.has_editor) continue;
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->left, 0);
        EXPECT_EQ(rect->bottom, c.height);
        EXPECT_EQ(rect->right, c.width);
        EXPECT_EQ(e.Dispatch(vst::effEditKeyDown, 'a', 0), -1) << "keys are passed on";
    }
}

// A host's window with the plug-in's editor in it.
struct EditorWindow : ::testing::Test {
    void SetUp() override {
        if (!platform::DisplayAvailable()) GTEST_SKIP() << "no display";
    }
    void Open(EffectUnderTest& e) {
        vst::ERect* rect = nullptr;
        ASSERT_EQ(e.Dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
        std::string error;
        host_window = platform::CreateTopLevelWindow("editor test", rect->right, rect->bottom,
                                                     &error);
        ASSERT_NE(host_window, nullptr) << error;
        ASSERT_EQ(e.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(host_window->handle())), 1);
    }
    // Host idle calls, every few milliseconds, with the window's own events.
    void Idle(EffectUnderTest& e, int calls) {
        for (int i = 0; i < calls; ++i) {
            host_window->Pump();
            e.Dispatch(vst::effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::unique_ptr<platform::TopLevelWindow> host_window;
};

TEST_F(EditorWindow, TheScreenShowsWhatThePanelPaintsOffScreenAndIdlePaintsNothingMore) {
    EffectUnderTest e(ExampleLoader(test::ExampleText("panel_synth")));
    ASSERT_TRUE(e.ok());
    Open(e);
    md_vst_editor* editor = e.effect().panel_editor();
    ASSERT_NE(editor, nullptr);
    Idle(e, 20);
    const int paints = editor->view().paint_count();
    EXPECT_GT(paints, 0);

    int w = 0, h = 0;
    const std::vector<uint32_t> screen = host_window->Capture(&w, &h);
    const std::vector<uint32_t> offscreen = editor->view().Render();
    ASSERT_EQ(w, editor->view().width());
    ASSERT_EQ(h, editor->view().height());
    ASSERT_EQ(screen.size(), offscreen.size());
    int differ = 0, first = -1;
    for (size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == offscreen[i]) continue;
        if (first < 0) first = static_cast<int>(i);
        ++differ;
    }
    EXPECT_EQ(differ, 0) << "first at " << first % w << "," << first / w;

    EXPECT_GT(std::count_if(screen.begin(), screen.end(),
                            [&](uint32_t p) { return p != screen[0]; }),
              w * h / 4)
        << "the panel is not blank";

    const int before = editor->view().paint_count() - 1;  // Render counted one
    Idle(e, 50);
    EXPECT_EQ(editor->view().paint_count() - 1, before) << "nothing changed: nothing painted";
    e.Dispatch(vst::effEditClose);
}

TEST_F(EditorWindow, AClickOnATabReachesThePagedGroup) {
    EffectUnderTest e(std::string{kPagedPanel});
    ASSERT_TRUE(e.ok());
    Open(e);
    Idle(e, 5);
    auto& view = e.effect().panel_editor()->view();
    auto* tabs = dynamic_cast<CTabBoxWnd*>(view.HitTest({200, 15}, true));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->page(), 0);
    host_window->SendClick(220, 18, 1);  // the second of two tabs across 280 pixels
    Idle(e, 10);
    EXPECT_EQ(tabs->page(), 1);
    e.Dispatch(vst::effEditClose);
}

TEST_F(EditorWindow, ClosesAndReopensCleanlyAndMayBeDestroyedOpen) {
    EffectUnderTest e(std::string{kPagedPanel});
    ASSERT_TRUE(e.ok());
    Open(e);
    const uintptr_t parent = host_window->handle();
    for (int i = 0; i < 50; ++i) {
        e.Dispatch(vst::effEditClose);
        EXPECT_FALSE(e.effect().panel_editor()->is_open());
        ASSERT_EQ(e.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
        Idle(e, 1);
    }
    EXPECT_TRUE(e.effect().panel_editor()->is_open());
    // The effect goes with its editor open, as when a host closes a plug-in window-first.
}

TEST_F(EditorWindow, ABadParentWindowIsRefusedWithAMessage) {
    EffectUnderTest e(std::string{kPagedPanel});
    ASSERT_TRUE(e.ok());
    test::MessageCapture messages;
    EXPECT_EQ(e.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x7FFFFFF0})), 0);
    EXPECT_FALSE(e.effect().panel_editor()->is_open());
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0].rfind("Can't open the panel: ", 0), 0u) << messages.texts()[0];
    e.Dispatch(vst::effEditIdle);  // idle without a window is harmless
}

}  // namespace
}  // namespace md
