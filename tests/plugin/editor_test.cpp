// The editor as a host sees it: the rectangle and the editor flag, and, with a display, the
// panel opened in a window of the host's, painted, clicked, idled, closed and reopened.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/container.h"
#include "document/control.h"
#include "document/patch_document.h"
#include "gui/bitmap_widget.h"
#include "gui/layout_objects.h"
#include "gui/midi_menu.h"
#include "gui/skin_manager.h"
#include "platform/files.h"
#include "platform/window.h"
#include "plugin/md_vst_editor.h"
#include "support/example_patches.h"
#include "support/fake_window.h"
#include "support/message_capture.h"
#include "support/vst_test_host.h"
#include "tools/patch_text/patch_text.h"

namespace md {
namespace {

using test::EffectUnderTest;

// Loads patch text whose files are named relative to the examples folder.
PatchLoader ExampleLoader(std::string text) {
    // The loader keeps its own copy of the patch text, so the caller's string may go before the
    // effect builds. Only BuildText's result is reported: the error details it writes into e are
    // dropped when the lambda returns.
    return [text = std::move(text)](PatchDocument& doc) {
        const auto files = [](const std::string& path) {
            // Each file the patch names is read from the source tree's examples folder, for
            // example "knob.png" from MD_SOURCE_DIR + "/examples/knob.png".
            return platform::ReadWholeFile(std::string(MD_SOURCE_DIR) + "/examples/" + path);
        };
        patch_text::Error e;
        return patch_text::BuildText(text, doc, files, &e);
    };
}

// A 300 by 160 panel whose paged group spans x 10 to 290 and y 10 to 150, leaving a strip beside
// it that hits no group. The option line carries the about text that the about test expects.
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

// One patch with the editor flag and the rectangle size a host should see for it.
struct RectCase {
    const char* name;
    std::string text;
    bool has_editor;
    int width, height;
};

TEST(Editor, TheRectangleAndTheEditorFlagFollowThePanel) {
    const std::string header = "plugin_id \"MdEd\"\n";
    // The third case stores no size, and its expected 208 by 128 is 8 pixels beyond the group's
    // far edges at 200 and 120.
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
        // The call gives 1 and points rect at the editor's rectangle only when there is an editor.
        // Without one it gives 0 and rect stays null.
        EXPECT_EQ(e.Dispatch(vst::effEditGetRect, 0, 0, &rect), c.has_editor ? 1 : 0);
        // Without an editor there is no rectangle to check, so the key check is skipped too.
        if (!c.has_editor) continue;
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->left, 0);
        EXPECT_EQ(rect->bottom, c.height);
        EXPECT_EQ(rect->right, c.width);
        // A result of -1 from a key-down tells the host the key was not used.
        EXPECT_EQ(e.Dispatch(vst::effEditKeyDown, 'a', 0), -1) << "keys are passed on";
    }
}

TEST(Editor, TheAboutTextIsThePatchsAndOffersAbout) {
    EffectUnderTest e(std::string{kPagedPanel});
    ASSERT_TRUE(e.ok());
    PanelView& view = e.effect().panel_editor()->view();
    EXPECT_EQ(view.about_text(), "An about text");
    view.BuildPanel();
    // The point 295,155 lies past the paged group's corner at 290,150, so the menu there is the
    // panel's own, ending with the about item.
    const auto items = view.MenuItemsAt(295, 155);  // beside the paged group
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().text, "About...");
}

// The example's knobs, driven as the mouse drives them (no display needed: the view's input
// handlers are what the window calls).
struct ExampleKnobs : ::testing::Test {
    // The effect is made here, not in the constructor, so a failed load stops the test through
    // ASSERT_TRUE.
    void SetUp() override {
        effect = std::make_unique<EffectUnderTest>(ExampleLoader(test::ExampleText("panel_synth")));
        ASSERT_TRUE(effect->ok());
        view = &effect->effect().panel_editor()->view();
        // The widgets are built without a window, so the tests call the view's input handlers
        // directly where a window would.
        view->BuildPanel();
    }
    // Declared before effect, so it is constructed before the effect and destroyed after it. Its
    // edit_log collects the begin, automate and end calls that the drag tests check.
    test::TestHost host;
    std::unique_ptr<EffectUnderTest> effect;
    // Points into the effect's editor, so it is valid only while effect lives.
    PanelView* view = nullptr;
    // Host parameter 1 is "Cutoff" (sorted by name); its knob's centre on the panel.
    static constexpr int kCutoff = 1;
    static constexpr Point kCutoffKnob{70, 80};
};

TEST_F(ExampleKnobs, ADragIsOneEditForTheHostAndMovesTheParameterByTheDragsAmount) {
    ASSERT_EQ(effect->Text(vst::effGetParamName, kCutoff), "Cutoff");
    const float before = effect->effect().GetParameter(kCutoff);
    view->OnButtonDown(kCutoffKnob.x, kCutoffKnob.y, 0);
    // The step is half a percent per pixel: 10 pixels up adds 0.05.
    view->OnMouseMove(kCutoffKnob.x, kCutoffKnob.y - 10, 0);  // 10 pixels up: +5 of 100
    // With Control held the next 10 pixels add only 0.01, so the drag totals 0.05 + 0.01 = 0.06.
    view->OnMouseMove(kCutoffKnob.x, kCutoffKnob.y - 20, platform::kControl);  // +1 more
    view->OnButtonUp(kCutoffKnob.x, kCutoffKnob.y - 20, 0);
    EXPECT_NEAR(effect->effect().GetParameter(kCutoff), before + 0.06f, 1e-5f);
    // The whole drag is one begin/end pair, with one automate for each move that changed the
    // value.
    EXPECT_EQ(host.edit_log, (std::vector<std::string>{"begin 1", "automate 1", "automate 1",
                                                       "end 1"}));
}

// The sound's brightness: the level of the first difference against the level of the signal.
double Brightness(const std::vector<float>& x, size_t from, size_t to) {
    // The ratio grows with pitch. A constant signal gives 0, and samples alternating between +1
    // and -1 give sqrt(4 / 1) = 2. from must be at least 1, since x[i - 1] is read.
    double level = 0.0, edge = 0.0;
    for (size_t i = from; i < to; ++i) {
        level += static_cast<double>(x[i]) * x[i];
        const double d = static_cast<double>(x[i]) - x[i - 1];
        edge += d * d;
    }
    // Silence gives 0 rather than a division by zero.
    return level > 0.0 ? std::sqrt(edge / level) : 0.0;
}

TEST_F(ExampleKnobs, TurningTheCutoffKnobDownDarkensTheSound) {
    effect->Start(44100.0f, 256);
    const std::vector<test::TimedMidi> note{{0, 0x90, 57, 100}, {6000, 0x80, 57, 0}};
    const auto call = [](int64_t) { return 256; };
    // The note sounds from sample 0 to 6000, so the window 1000 to 5000 lies inside the held note.
    const double before = Brightness(effect->Render(note, 8192, call)[0], 1000, 5000);
    view->OnButtonDown(kCutoffKnob.x, kCutoffKnob.y, 0);
    // At half a percent per pixel, 80 pixels down takes 0.40 off the cutoff.
    view->OnMouseMove(kCutoffKnob.x, kCutoffKnob.y + 80, 0);  // 80 pixels down: -40 of 100
    view->OnButtonUp(kCutoffKnob.x, kCutoffKnob.y + 80, 0);
    const double after = Brightness(effect->Render(note, 8192, call)[0], 1000, 5000);
    EXPECT_GT(before, 0.0);
    // The sound must lose at least a fifth of its brightness.
    EXPECT_LT(after, before * 0.8) << "before " << before << ", after " << after;
}

TEST_F(ExampleKnobs, AHostValueMovesTheKnobAndRepaintsOnlyItsArea) {
    const std::vector<uint32_t> before = view->Render();
    test::FakeWindow window;
    // With the fake window attached, the view's invalidations are recorded in window.dirty and
    // window.invalidations.
    view->AttachWindow(&window);
    effect->effect().SetParameter(kCutoff, 0.2f);
    view->AttachWindow(nullptr);
    // The view is detached before checking, so only the SetParameter call above contributes to the
    // dirty area.
    const platform::WindowRect& dirty = window.dirty;
    EXPECT_GE(window.invalidations, 1);
    // The knob (46..94 × 56..104) and its readout line under it; nothing else.
    EXPECT_GE(dirty.left, 30);
    EXPECT_LE(dirty.right, 110);
    EXPECT_GE(dirty.top, 56);
    EXPECT_LE(dirty.bottom, 136);

    // A second off-screen render after the change is compared pixel by pixel with the first.
    const std::vector<uint32_t> after = view->Render();
    int changed_inside = 0, changed_outside = 0;
    for (int y = 0; y < view->height(); ++y) {
        for (int x = 0; x < view->width(); ++x) {
            // Pixels are stored row by row, so x 5 on row 2 of a 300-wide panel is index 605.
            const size_t i = static_cast<size_t>(y) * view->width() + x;
            if (before[i] == after[i]) continue;
            (x >= 30 && x < 110 && y >= 56 && y < 136 ? changed_inside : changed_outside)++;
        }
    }
    // More than 50 changed pixels inside the knob's area shows the knob was repainted.
    EXPECT_GT(changed_inside, 50) << "the knob turned";
    EXPECT_EQ(changed_outside, 0);
}

// The menu item of `items` with this text; null when there is none.
const platform::MenuItem* ItemNamed(const std::vector<platform::MenuItem>& items,
                                    const std::string& text) {
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const platform::MenuItem& i) { return i.text == text; });
    // The pointer points into items, so it is valid only while that vector lives. Calls on a
    // temporary menu use it within the same expression.
    return it == items.end() ? nullptr : &*it;
}

TEST_F(ExampleKnobs, AKnobLearnsAControllerFromItsMenuAndForgetsIt) {
    constexpr int kResonance = 3;
    constexpr Point kResonanceKnob{160, 80};
    effect->Start(44100.0f, 256);
    const auto call = [](int64_t) { return 256; };
    // Three editor idle calls follow each render before anything is checked.
    const auto idle = [&] {
        for (int i = 0; i < 3; ++i) effect->Dispatch(vst::effEditIdle);
    };
    // The widget under the knob is looked up first, and its document object is cast to CControl to
    // read the learned controller.
    auto* control = dynamic_cast<CControl*>(view->HitTest(kResonanceKnob)->object());
    ASSERT_NE(control, nullptr);

    // The cutoff knob names the controller the patch gave it.
    EXPECT_NE(ItemNamed(view->MenuItemsAt(kCutoffKnob.x, kCutoffKnob.y),
                        "MIDI Controller: 74 - Sound Brightness"),
              nullptr);
    auto items = view->MenuItemsAt(kResonanceKnob.x, kResonanceKnob.y);
    ASSERT_NE(ItemNamed(items, "MIDI Learn"), nullptr);
    EXPECT_FALSE(ItemNamed(items, "MIDI Learn")->checked);
    // Forgetting is disabled while the knob has no controller.
    EXPECT_FALSE(ItemNamed(items, "Forget MIDI Controller")->enabled);
    // The command carries no position. It is run right after the menu at the resonance knob was
    // asked for.
    view->RunMenuCommand(kMidiLearnCommand);
    EXPECT_TRUE(ItemNamed(view->MenuItemsAt(kResonanceKnob.x, kResonanceKnob.y), "MIDI Learn")
                    ->checked);

    // The next controller to arrive is learned, and its value already moves the knob.
    effect->Render({{10, 0xB0, 71, 127}}, 512, call);
    idle();
    EXPECT_EQ(control->GetMidiController(), 71);
    EXPECT_FALSE(control->IsLearningMidi());
    EXPECT_FLOAT_EQ(effect->effect().GetParameter(kResonance), 1.0f);
    items = view->MenuItemsAt(kResonanceKnob.x, kResonanceKnob.y);
    EXPECT_NE(ItemNamed(items, "MIDI Controller: 71 - Sound Timbre"), nullptr);
    // The learned controller keeps driving the knob: a value of 0 brings the parameter to 0.
    effect->Render({{10, 0xB0, 71, 0}}, 512, call);
    idle();
    EXPECT_FLOAT_EQ(effect->effect().GetParameter(kResonance), 0.0f);
    // Another controller still moves only the cutoff.
    effect->Render({{10, 0xB0, 74, 0}}, 512, call);
    idle();
    EXPECT_FLOAT_EQ(effect->effect().GetParameter(kResonance), 0.0f);

    view->RunMenuCommand(kForgetMidiControllerCommand);
    idle();
    EXPECT_EQ(control->GetMidiController(), -1);
    // After forgetting, controller 71 at 100 leaves the resonance where it was.
    effect->Render({{10, 0xB0, 71, 100}}, 512, call);
    idle();
    EXPECT_FLOAT_EQ(effect->effect().GetParameter(kResonance), 0.0f);
}

TEST_F(ExampleKnobs, AProgramChangeMovesEveryKnob) {
    // The knobs, found under the points where the panel shows them.
    const Point centres[] = {{70, 80}, {160, 80}, {280, 80}, {370, 80}};
    std::vector<float> before;
    for (Point c : centres) {
        auto* knob = dynamic_cast<CMyBmpCtrl*>(view->HitTest(c));
        ASSERT_NE(knob, nullptr) << c.x;
        before.push_back(knob->value());
    }
    // Program 1 keeps every control's default (as a MIDI program change selects it).
    effect->effect().patch_container()->SelectProgram(1);
    int moved = 0;
    for (size_t i = 0; i < std::size(centres); ++i) {
        auto* knob = dynamic_cast<CMyBmpCtrl*>(view->HitTest(centres[i]));
        ASSERT_NE(knob, nullptr);
        // A bool added to an int counts as 0 or 1.
        moved += knob->value() != before[i];
        // A knob's value runs 0 to 100 and its host parameter 0 to 1, hence the factor 0.01.
        EXPECT_FLOAT_EQ(knob->value() * 0.01f, effect->effect().GetParameter(
                                                   std::array{1, 3, 0, 2}[i]))
            << "knob " << i << " shows its parameter";
    }
    EXPECT_EQ(moved, 4);
}

// The panel's keyboard plays into the plug-in: a click on a key gives its note at the plug-in's
// MIDI output in the next process call, the release its note-off; with the engine stopped a
// click sends nothing anywhere.
TEST(Editor, AClickOnThePanelKeyboardPlaysAtTheMidiOutput) {
    test::TestHost host;
    EffectUnderTest e(std::string{R"(plugin_id "MdKb"
panel_size 200 80
root "Container" {
  container synth "Container" title "Synth" {
    module io "IO Mod"
    module keys "KeyBoard" title "Keys" panel 10 10 150 60
    connect keys."MIDI Out" -> io."Spare"
  }
}
)"});
    ASSERT_TRUE(e.ok());
    PanelView& view = e.effect().panel_editor()->view();
    view.BuildPanel();
    // The keyboard starts at C 36, so its third white key is E at note 40.
    const Point key_e{35, 55};  // the third white key from C 36: E 40
    // This press comes before Start and must leave nothing behind.
    view.OnButtonDown(key_e.x, key_e.y, 0);  // no engine yet
    view.OnButtonUp(key_e.x, key_e.y, 0);

    e.Start(44100.0f, 256);
    const auto call = [](int64_t) { return 256; };
    e.Render({}, 256, call);
    // The first render after Start checks that the earlier press was not queued.
    EXPECT_TRUE(host.midi.empty()) << "keys played before the engine ran are not kept";
    view.OnButtonDown(key_e.x, key_e.y, 0);
    e.Render({}, 256, call);
    ASSERT_EQ(host.midi.size(), 1u);
    // The press comes out as a note-on for note 40 at velocity 90, in the next process call.
    EXPECT_EQ(host.midi[0].bytes, (std::array<uint8_t, 4>{0x90, 40, 90, 0}));
    view.OnButtonUp(key_e.x, key_e.y, 0);
    e.Render({}, 256, call);
    ASSERT_EQ(host.midi.size(), 2u);
    // The release comes out as a note-off for note 40 with velocity 64.
    EXPECT_EQ(host.midi[1].bytes, (std::array<uint8_t, 4>{0x80, 40, 64, 0}));
}

// A host's window with the plug-in's editor in it.
struct EditorWindow : ::testing::Test {
    void SetUp() override {
        // Every test in this fixture needs a real window, so without a display each one is
        // skipped.
        if (!platform::DisplayAvailable()) GTEST_SKIP() << "no display";
        // A fresh library has no skins listed: none an earlier test's panel left.
        SkinManager::ResetForTests();
    }
    void Open(EffectUnderTest& e) {
        vst::ERect* rect = nullptr;
        ASSERT_EQ(e.Dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
        std::string error;
        // The host window is made exactly the editor's rectangle, so a screen capture and the
        // off-screen render can be compared pixel for pixel.
        host_window = platform::CreateTopLevelWindow("editor test", rect->right, rect->bottom,
                                                     &error);
        ASSERT_NE(host_window, nullptr) << error;
        // The host window's native handle is passed as the parent, and opening must report 1.
        ASSERT_EQ(e.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(host_window->handle())), 1);
    }
    // Host idle calls, every few milliseconds, with the window's own events.
    void Idle(EffectUnderTest& e, int calls) {
        for (int i = 0; i < calls; ++i) {
            // Pumping comes first so that clicks and moves sent to the window reach the view
            // before the editor's idle handles them.
            host_window->Pump();
            e.Dispatch(vst::effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Fixture members are destroyed after the test body returns, so this window outlives each
    // test's effect, including one destroyed with its editor open.
    std::unique_ptr<platform::TopLevelWindow> host_window;
};

TEST_F(EditorWindow, TheScreenShowsWhatThePanelPaintsOffScreenAndIdlePaintsNothingMore) {
    EffectUnderTest e(ExampleLoader(test::ExampleText("panel_synth")));
    ASSERT_TRUE(e.ok());
    Open(e);
    md_vst_editor* editor = e.effect().panel_editor();
    ASSERT_NE(editor, nullptr);
    Idle(e, 20);
    // Twenty idle calls, at least 100 ms, give the first paint time to happen.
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
    // The flat index becomes x and y: index 605 with w 300 is 5,2.
    EXPECT_EQ(differ, 0) << "first at " << first % w << "," << first / w;

    // Over a quarter of the pixels must differ from the top-left one.
    EXPECT_GT(std::count_if(screen.begin(), screen.end(),
                            [&](uint32_t p) { return p != screen[0]; }),
              w * h / 4)
        << "the panel is not blank";

    const int before = editor->view().paint_count() - 1;  // Render counted one
    // Fifty more idle calls with nothing changed must leave the paint count alone.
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
    // Found at a point in the tab row, so the test can read the page the click changes.
    auto* tabs = dynamic_cast<CTabBoxWnd*>(view.HitTest({200, 15}, true));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->page(), 0);
    // Two tabs across the 280 pixels from x 10 to 290 are 140 each, so the second spans 150 to 290
    // and x 220 lies in it.
    host_window->SendClick(220, 18, 1);  // the second of two tabs across 280 pixels
    Idle(e, 10);
    EXPECT_EQ(tabs->page(), 1);
    e.Dispatch(vst::effEditClose);
}

TEST_F(EditorWindow, AMouseDragOnAKnobIsRecordedByTheHost) {
    test::TestHost host;
    EffectUnderTest e(ExampleLoader(test::ExampleText("panel_synth")));
    ASSERT_TRUE(e.ok());
    Open(e);
    Idle(e, 5);
    const float before = e.effect().GetParameter(1);  // "Cutoff"
    // The pointer is moved onto the knob before the button goes down, as a real mouse would.
    host_window->MovePointer(70, 80);
    Idle(e, 2);
    host_window->SendButton(70, 80, 1, true);
    Idle(e, 2);
    // Six moves of 5 pixels take the pointer from 80 up to 50.
    for (int y = 75; y >= 50; y -= 5) {  // 30 pixels up, in steps
        host_window->MovePointer(70, y);
        Idle(e, 2);
    }
    host_window->SendButton(70, 50, 1, false);
    Idle(e, 4);
    // Thirty pixels up at half a percent per pixel gives +0.15.
    EXPECT_NEAR(e.effect().GetParameter(1), before + 0.15f, 1e-5f);
    ASSERT_GE(host.edit_log.size(), 3u);
    EXPECT_EQ(host.edit_log.front(), "begin 1");
    EXPECT_EQ(host.edit_log.back(), "end 1");
    e.Dispatch(vst::effEditClose);
}

TEST_F(EditorWindow, AHostValueTurnsTheKnobOnScreen) {
    EffectUnderTest e(ExampleLoader(test::ExampleText("panel_synth")));
    ASSERT_TRUE(e.ok());
    Open(e);
    Idle(e, 10);
    int w = 0, h = 0;
    const std::vector<uint32_t> before = host_window->Capture(&w, &h);
    // The value is set as the host would, while the editor is open, and only the idle calls below
    // can bring it to the screen.
    e.effect().SetParameter(1, 0.05f);  // "Cutoff", nearly closed
    Idle(e, 10);
    const std::vector<uint32_t> after = host_window->Capture(&w, &h);
    ASSERT_EQ(before.size(), after.size());
    ASSERT_FALSE(before.empty());
    int inside = 0, outside = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (before[i] == after[i]) continue;
            // The knob's group: the knob and its readout.
            (x >= 30 && x < 110 && y >= 56 && y < 136 ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 50) << "the knob turned on screen";
    EXPECT_EQ(outside, 0);
    e.Dispatch(vst::effEditClose);
}

TEST_F(EditorWindow, ClosesAndReopensCleanlyAndMayBeDestroyedOpen) {
    EffectUnderTest e(std::string{kPagedPanel});
    ASSERT_TRUE(e.ok());
    Open(e);
    const uintptr_t parent = host_window->handle();
    // Each round closes the editor and reopens it in the same parent window, fifty times.
    for (int i = 0; i < 50; ++i) {
        e.Dispatch(vst::effEditClose);
        EXPECT_FALSE(e.effect().panel_editor()->is_open());
        ASSERT_EQ(e.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
        Idle(e, 1);
    }
    // The body ends with the editor open, so the effect's destruction has to close it.
    EXPECT_TRUE(e.effect().panel_editor()->is_open());
    // The effect goes with its editor open, as when a host closes a plug-in window-first.
}

TEST_F(EditorWindow, ABadParentWindowIsRefusedWithAMessage) {
    EffectUnderTest e(std::string{kPagedPanel});
    ASSERT_TRUE(e.ok());
    test::MessageCapture messages;
    // A value that is no window's handle: opening must report 0 and leave the editor closed.
    EXPECT_EQ(e.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x7FFFFFF0})), 0);
    EXPECT_FALSE(e.effect().panel_editor()->is_open());
    ASSERT_EQ(messages.texts().size(), 1u);
    // rfind with position 0 checks that the message starts with the prefix.
    EXPECT_EQ(messages.texts()[0].rfind("Can't open the panel: ", 0), 0u) << messages.texts()[0];
    // After a failed open the editor has no window, and an idle call must still return normally.
    e.Dispatch(vst::effEditIdle);  // idle without a window is harmless
}

}  // namespace
}  // namespace md
