// The "Multistage Env" editor: its points in and out of the stored text, the mouse and the
// menu on the panel, and what the engine plays from them.
#include "gui/envelope_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/container.h"
#include "document/control.h"
#include "gui/panel_view.h"
#include "plugin/md_vst.h"
#include "plugin/md_vst_editor.h"
#include "support/vst_test_host.h"

namespace md {
namespace {

TEST(EnvelopePoints, StoredTextsGiveAShapeTheEngineCanPlay) {
    struct Case {
        const char* text;
        std::vector<EnvelopeEditorPoint> expected;
    };
    const Case cases[] = {
        {"", {}},
        {"0.1 1 0;0.5 0.5 1;1 0 2", {{0.1f, 1.0f, 0}, {0.5f, 0.5f, 1}, {1.0f, 0.0f, 2}}},
        // Malformed entries are skipped, the rest kept.
        {"0.1 1 0;junk;0.2 0.3", {{0.1f, 1.0f, 0}}},
        // Time never goes back; levels and kinds are limited; NaN is no number.
        {"0.5 2 0;0.2 -3 7;1e9 0.5 -1;nan 0.5 0",
         {{0.5f, 1.0f, 0}, {0.5f, -1.0f, 2}, {100.0f, 0.5f, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<EnvelopeEditorPoint> got = ParseEnvelopePoints(c.text);
        ASSERT_EQ(got.size(), c.expected.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].time, c.expected[i].time) << c.text << " #" << i;
            EXPECT_FLOAT_EQ(got[i].level, c.expected[i].level) << c.text << " #" << i;
            EXPECT_EQ(got[i].kind, c.expected[i].kind) << c.text << " #" << i;
        }
        // What is written reads back the same.
        EXPECT_EQ(EnvelopePointsText(ParseEnvelopePoints(EnvelopePointsText(got))),
                  EnvelopePointsText(got));
    }
    std::string many;
    for (int i = 0; i < 200; ++i) many += std::to_string(i * 0.01) + " 0.5 0;";
    EXPECT_EQ(ParseEnvelopePoints(many).size(), kMaxEnvelopePoints);
}

constexpr const char* kEnvelopePatch = R"(plugin_id "MdEv"
panel_size 240 140
root "Container" {
  container c "Container" {
    module env "Multistage Env" title "Env" panel 10 10 210 110
    module io "IO Mod"
    connect env."Signal Out" -> io."Spare"
    control_value env 0 "0.01 0.5 1;0.2 0 2"
    control_value env 1 "0.01 0.25 1;0.2 0 2"
  }
}
)";

class EnvelopeEditorInPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(effect.ok());
        view = &effect.effect().panel_editor()->view();
        view->BuildPanel();
        editor = dynamic_cast<CMyEnvelopeEditor*>(view->HitTest({100, 60}));
        ASSERT_NE(editor, nullptr);
        control = dynamic_cast<CControl*>(editor->object());
        ASSERT_NE(control, nullptr);
        effect.Start(44100.0f, 256);
    }

    // The output after a tenth of a second more (the gate is held open by its default).
    float Level() {
        const auto out = effect.Render({}, 4410, [](int64_t) { return 256; });
        return out[0].back();
    }

    test::TestHost host;
    test::EffectUnderTest effect{std::string(kEnvelopePatch)};
    PanelView* view = nullptr;
    CMyEnvelopeEditor* editor = nullptr;
    CControl* control = nullptr;
};

TEST_F(EnvelopeEditorInPlugin, TheEngineHoldsTheSustainLevelOfTheShownPatch) {
    EXPECT_NEAR(Level(), 0.5f, 1e-4f);
    effect.effect().patch_container()->SelectProgram(1);
    EXPECT_NEAR(Level(), 0.25f, 1e-4f);
    effect.effect().patch_container()->SelectProgram(0);
    EXPECT_NEAR(Level(), 0.5f, 1e-4f);
}

TEST_F(EnvelopeEditorInPlugin, DraggingTheSustainPointChangesWhatIsHeard) {
    ASSERT_EQ(editor->points().size(), 2u);
    const Point sustain = editor->PixelOf(editor->points()[0]);
    EXPECT_EQ(editor->PointNear(sustain), 0);
    // To the top: full level, 10 V.
    view->OnButtonDown(editor->rect().left + sustain.x, editor->rect().top + sustain.y, 0);
    view->OnMouseMove(editor->rect().left + sustain.x, editor->rect().top - 20, 0);
    view->OnButtonUp(editor->rect().left + sustain.x, editor->rect().top - 20, 0);
    EXPECT_FLOAT_EQ(editor->points()[0].level, 1.0f);
    EXPECT_NEAR(editor->points()[0].time, 0.01f, 0.006f) << "one pixel of time at most";
    EXPECT_EQ(control->GetValueText(), EnvelopePointsText(editor->points()));
    EXPECT_NEAR(Level(), 1.0f, 1e-4f);
    // Patch 1 kept its own points.
    effect.effect().patch_container()->SelectProgram(1);
    EXPECT_NEAR(Level(), 0.25f, 1e-4f);
}

TEST_F(EnvelopeEditorInPlugin, TheMenuAddsDeletesAndMarksPoints) {
    const Point at{editor->rect().left + 150, editor->rect().top + 30};
    const auto items = view->MenuItemsAt(at.x, at.y);
    ASSERT_TRUE(std::any_of(items.begin(), items.end(),
                            [](const auto& i) { return i.text == "Add Point"; }));
    view->RunMenuCommand(CMyEnvelopeEditor::kAddPointCommand);
    ASSERT_EQ(editor->points().size(), 3u);
    // The new point sits where the menu opened, after the others in time.
    const Point added = editor->PixelOf(editor->points()[2]);
    EXPECT_NEAR(added.x, 150, 1);
    EXPECT_NEAR(added.y, 30, 1);

    // Made the last point, it moves that role from the old one.
    view->MenuItemsAt(at.x, at.y);
    view->RunMenuCommand(CMyEnvelopeEditor::kLastPointCommand);
    EXPECT_EQ(editor->points()[1].kind, EnvelopeSegmentPoint::kOrdinary);
    EXPECT_EQ(editor->points()[2].kind, EnvelopeSegmentPoint::kLast);

    // The old last point goes.
    const Point old_last = editor->PixelOf(editor->points()[1]);
    view->MenuItemsAt(editor->rect().left + old_last.x, editor->rect().top + old_last.y);
    view->RunMenuCommand(CMyEnvelopeEditor::kDeletePointCommand);
    ASSERT_EQ(editor->points().size(), 2u);
    EXPECT_EQ(control->GetValueText(), EnvelopePointsText(editor->points()));
    for (int i = 0; i < 10; ++i) Level();
    EXPECT_NEAR(Level(), 0.5f, 1e-4f) << "held at the sustain point";

    // Choosing "Sustain Point" on the sustain point takes the role back.
    const Point first = editor->PixelOf(editor->points()[0]);
    view->MenuItemsAt(editor->rect().left + first.x, editor->rect().top + first.y);
    view->RunMenuCommand(CMyEnvelopeEditor::kSustainPointCommand);
    EXPECT_EQ(editor->points()[0].kind, EnvelopeSegmentPoint::kOrdinary);
    EXPECT_EQ(control->GetValueText(), EnvelopePointsText(editor->points()));
}

}  // namespace
}  // namespace md
