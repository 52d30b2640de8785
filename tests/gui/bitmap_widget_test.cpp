// The skinned bitmap widget: where a value shows (frames, handles, lit heights), what the
// mouse does to it in each of the image's modes, and the readouts' number format.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/bitmap_widget.h"
#include "gui/control_panels.h"
#include "gui/image_codec.h"
#include "gui/paint_context.h"
#include "gui/skin_manager.h"
#include "gui/skin_records.h"

namespace md {
namespace {

// Records what the widget tells its mapper, and holds it as a bound value would. No gesture
// sends a thousand values: one that does is a loop that doesn't end, reported instead of hung.
struct FakeMapper : control_mapper_base {
    void WidgetChanged(float v) override {
        if (sent.size() >= 1000) throw std::runtime_error("the widget keeps sending values");
        sent.push_back(v);
    }
    float WidgetValue() const override { return sent.empty() ? initial : sent.back(); }
    void Gesture(bool begins, PanelView*) override { gestures.push_back(begins); }
    float initial = 0.0f;
    std::vector<float> sent;
    std::vector<bool> gestures;
};

struct Look {
    int type;         // 0 slider, 1 knob, 2 button, 3 bar graph
    int mode;         // mouse response
    int frames;       // stacked vertically, 10 × 10 each
    int range_start;  // handle range
    int range_end;
};

class WidgetTest : public ::testing::Test {
protected:
    WidgetTest() { SkinManager::ResetForTests(); }
    ~WidgetTest() override { SkinManager::ResetForTests(); }

    // A bitmap carried by a patch skin, as embedded images reach the panel (pixel mode 1: grey).
    BitmapRef Bitmap(const Look& look, int pixel_mode = 0) {
        const std::string name = "img" + std::to_string(count_++);
        auto skin = std::make_unique<SkinInfo>();
        skin->set_name(name);
        auto b = std::make_unique<CAnimBitmap>();
        b->name = "widget";
        b->width = 10;
        b->height = 10 * look.frames;
        b->png_data = EncodePng(10, 10 * look.frames,
                                std::vector<uint32_t>(100 * look.frames, 0x00808080), true);
        b->segment_count = 5;
        b->mode = look.mode;
        b->range_start = look.range_start;
        b->range_end = look.range_end;
        b->handle_rect = {0, 0, 10, 4};
        b->frame_width = 10;
        b->frame_height = 10;
        b->last_frame = look.frames - 1;
        b->type = look.type;
        skin->AddBitmap(std::move(b));
        std::vector<std::unique_ptr<SkinInfo>> skins;
        skins.push_back(std::move(skin));
        SkinManager& m = SkinManager::Instance();
        m.AddPatchSkins(skins);
        return m.GetBitmap(m.FindSkin(name), "widget", pixel_mode);
    }

    // A widget at value `initial` (0 … 1 as the mapper gives it).
    std::unique_ptr<CMyBmpCtrl> Widget(const Look& look, float initial = 0.0f,
                                       bool toggle = false) {
        auto mapper = std::make_unique<FakeMapper>();
        mapper->initial = initial;
        mapper_ = mapper.get();
        return std::make_unique<CMyBmpCtrl>(nullptr, Point{0, 0}, Bitmap(look), std::move(mapper),
                                            toggle);
    }
    // A rotary knob (mode 3, 64 frames, 50 × 50) of the 0 … 100 class or, with `unit`, the
    // 0 … 1 class, at `initial` (0 … 1).
    std::unique_ptr<CMyBmpCtrl> RotaryKnob(bool unit, float initial) {
        if (!unit) return Widget({1, 3, 64, 0, 50}, initial);
        auto mapper = std::make_unique<FakeMapper>();
        mapper->initial = initial;
        mapper_ = mapper.get();
        return std::make_unique<CMyBmpCtrl2>(nullptr, Point{0, 0}, Bitmap({1, 3, 64, 0, 50}),
                                             std::move(mapper), false);
    }

    FakeMapper* mapper_ = nullptr;
    int count_ = 0;
};

TEST_F(WidgetTest, TheValueShowsAsTheTypeOfImageSays) {
    struct Case {
        const char* what;
        Look look;
        float value;  // 0 … 100
        int position;
    } cases[] = {
        {"vertical slider at 0: handle at the range's end", {0, 0, 1, 0, 100}, 0, 100},
        {"vertical slider at 100: at its start", {0, 0, 1, 0, 100}, 100, 0},
        {"horizontal slider at 25", {0, 1, 1, 10, 90}, 25, 30},
        {"knob of 64 frames at 50: frame 32", {1, 0, 64, 0, 50}, 50, 32 * 10},
        {"knob rounds the value first", {1, 0, 64, 0, 50}, 49.6f, 32 * 10},
        {"bar graph at 50: 3 of 6 segments of 4, less one", {3, 0, 2, 1, 4}, 50, 3 * 4 + 1 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BitmapRef b = Bitmap(c.look);
        ASSERT_TRUE(b);
        EXPECT_EQ(CMyBmpCtrl::PositionFor(*b, c.value), c.position);
    }
}

TEST_F(WidgetTest, AVerticalDragMovesByHalfAUnitPerPixelOrATenthWithCtrl) {
    auto w = Widget({1, 0, 64, 0, 50}, 0.5f);
    w->OnButtonDown({5, 5}, 0);
    w->OnMouseMove({5, -5}, 0);  // 10 pixels up
    EXPECT_FLOAT_EQ(w->value(), 55.0f);
    w->OnMouseMove({5, -15}, platform::kControl);  // 10 more with Ctrl
    EXPECT_FLOAT_EQ(w->value(), 56.0f);
    w->OnMouseMove({5, 500}, 0);  // far down: clamped
    EXPECT_FLOAT_EQ(w->value(), 0.0f);
    w->OnButtonUp({5, 500}, 0);
    ASSERT_EQ(mapper_->sent.size(), 3u);
    EXPECT_FLOAT_EQ(mapper_->sent[0], 0.55f) << "the mapper gets value × 0.01";
    EXPECT_EQ(mapper_->gestures, (std::vector<bool>{true, false})) << "one gesture per drag";
}

TEST_F(WidgetTest, AHorizontalDragFollowsX) {
    auto w = Widget({0, 1, 1, 0, 100}, 0.2f);
    w->OnButtonDown({0, 0}, 0);
    w->OnMouseMove({8, 30}, 0);
    EXPECT_FLOAT_EQ(w->value(), 24.0f);
}

TEST_F(WidgetTest, MomentaryAndToggleButtons) {
    auto momentary = Widget({2, 2, 2, 0, 50});
    momentary->OnButtonDown({1, 1}, 0);
    EXPECT_FLOAT_EQ(momentary->value(), 100.0f);
    momentary->OnButtonUp({1, 1}, 0);
    EXPECT_FLOAT_EQ(momentary->value(), 0.0f) << "a momentary button returns to 0";

    auto toggle = Widget({2, 2, 2, 0, 50}, 0.0f, true);
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i) {
        toggle->OnButtonDown({1, 1}, 0);
        toggle->OnButtonUp({1, 1}, 0);
        seen.push_back(toggle->value());
    }
    EXPECT_EQ(seen, (std::vector<float>{100.0f, 0.0f, 100.0f}))
        << "flips on press, keeps on release";
}

TEST_F(WidgetTest, AStepSwitchOfThreeFramesCycles) {
    auto w = Widget({1, 4, 3, 0, 50});
    std::vector<float> seen;
    for (int i = 0; i < 4; ++i) {
        w->OnButtonDown({1, 1}, 0);
        w->OnButtonUp({1, 1}, 0);
        seen.push_back(w->value());
    }
    EXPECT_EQ(seen, (std::vector<float>{50.0f, 100.0f, 0.0f, 50.0f}));
}

// An image whose picture doesn't follow the value has no step that changes what is drawn: a
// click ends after one turn at most, lands on the first step (or stays where it began when
// that is a step), and the mapper hears of one value at most.
TEST_F(WidgetTest, AStepEndsWhenNoStepChangesThePicture) {
    struct Case {
        const char* what;
        Look look;
        bool unit;      // the 0 … 1 widget
        float initial;  // 0 … 1
        float after;    // in the widget's range
    } cases[] = {
        {"a button image draws no frames", {2, 4, 3, 0, 50}, false, 0.37f, 100.0f},
        {"a button image, from a step: back where it began", {2, 4, 3, 0, 50}, false, 0.5f, 50.0f},
        {"a slider whose range has no length", {0, 4, 3, 20, 20}, false, 0.37f, 100.0f},
        {"the unit widget draws no slider", {0, 4, 3, 0, 50}, true, 0.37f, 1.0f},
        {"a knob moves on to its next frame", {1, 4, 3, 0, 50}, false, 0.37f, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto mapper = std::make_unique<FakeMapper>();
        mapper->initial = c.initial;
        FakeMapper* m = mapper.get();
        std::unique_ptr<CMyBmpCtrl> w;
        if (c.unit) {
            w = std::make_unique<CMyBmpCtrl2>(nullptr, Point{0, 0}, Bitmap(c.look),
                                              std::move(mapper), false);
        } else {
            w = std::make_unique<CMyBmpCtrl>(nullptr, Point{0, 0}, Bitmap(c.look),
                                             std::move(mapper), false);
        }
        ASSERT_NO_THROW(w->OnButtonDown({1, 1}, 0));
        EXPECT_FLOAT_EQ(w->value(), c.after);
        EXPECT_LE(m->sent.size(), 1u);
        w->OnButtonUp({1, 1}, 0);
    }
}

TEST_F(WidgetTest, WithoutAnImageOrWhenNotEditableTheMouseDoesNothing) {
    auto w = Widget({1, 0, 64, 0, 50}, 0.5f);
    w->set_flags(w->flags() | display_flag::kNotEditable);
    w->OnButtonDown({5, 5}, 0);
    w->OnMouseMove({5, -50}, 0);
    EXPECT_FLOAT_EQ(w->value(), 50.0f);
    EXPECT_TRUE(mapper_->sent.empty());
    EXPECT_TRUE(mapper_->gestures.empty());
}

TEST_F(WidgetTest, ABoundValueMovesTheWidgetWithoutSendingItBack) {
    auto w = Widget({1, 0, 64, 0, 50}, 0.0f);
    w->SetFromBound(1.0f);
    EXPECT_FLOAT_EQ(w->value(), 100.0f);
    EXPECT_EQ(w->position(), 63 * 10);
    EXPECT_TRUE(mapper_->sent.empty());
}

// Rotary drag, worked by hand on a 10 × 10 knob (centre 5, 5; W + H = 20). Points are given
// relative to the centre. Down at (0, 2), then:
//   to (0, 6):   angle 0, A 0; dy 4, w 1: towards dragging; change -dy.
//   to (0, 10):  the same again.
//   to (10, 0):  angle -pi/2, reach 10, A = -10 pi; dy -10 but w 0 (|x| = 10): towards
//                circling, yet the accumulator is still negative, so the change is -dy = +10.
//   to (0, -10): angle -pi/2, A = -10 pi; dy -10, w 1: |A| > 10, towards circling; the
//                accumulator turns positive and the change is A.
// CMyBmpCtrl: acc = acc × 0.75 ± 0.25, changes in 0 … 100 units; CMyBmpCtrl2: acc × 0.9 ± 0.1,
// changes × 0.01.
TEST_F(WidgetTest, RotaryDragChoosesBetweenDraggingAndCirclingByItsAccumulator) {
    const double pi = 3.14159265358979;
    const Point down{5, 7};
    const Point moves[] = {{5, 11}, {5, 15}, {15, 5}, {5, -5}};
    struct Case {
        const char* what;
        bool unit;
        float initial;  // 0 … 1
        double after[4];
    } cases[] = {
        {"0 … 100 widget", false, 0.5f, {46, 42, 52, 52 - 10 * pi}},
        // acc -0.1, -0.19, -0.071 (still dragging), 0.0361 (circling).
        {"0 … 1 widget", true, 0.5f, {0.46, 0.42, 0.52, 0.52 - 0.1 * pi}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto w = RotaryKnob(c.unit, c.initial);
        w->OnButtonDown(down, 0);
        for (int i = 0; i < 4; ++i) {
            w->OnMouseMove(moves[i], 0);
            EXPECT_NEAR(w->value(), c.after[i], 1e-3) << "move " << i;
        }
        w->OnButtonUp(moves[3], 0);
    }
}

TEST_F(WidgetTest, RotaryDragAnglesComeRoundAndCtrlSlowsWhatEachWidgetSlows) {
    const double pi = 3.14159265358979;
    struct Case {
        const char* what;
        bool unit;
        Point down, move;
        unsigned modifiers;
        double after;
    } cases[] = {
        // (-10, 1) to (-10, -1): the raw angle difference is -2 pi + 2 atan(0.1); brought
        // into (-pi, pi] it is 2 atan(0.1). reach 11 (factor 1), w 0: circling.
        {"across the left: a small turn, not a whole one",
         false,
         {-5, 6},
         {-5, 4},
         0,
         50 + 40 * std::atan(0.1)},
        // (10, 0) to (0, 10): angle pi/2, A = 10 pi, dy 10, w 1: circling.
        {"0 … 100: Ctrl leaves circling as it is",
         false,
         {15, 5},
         {5, 15},
         platform::kControl,
         50 + 10 * pi},
        {"0 … 1: Ctrl slows circling too",
         true,
         {15, 5},
         {5, 15},
         platform::kControl,
         0.5 + 0.01 * 0.1 * 10 * pi},
        // (0, 2) to (0, 6): dragging, dy 4.
        {"0 … 100: Ctrl slows dragging", false, {5, 7}, {5, 11}, platform::kControl, 50 - 0.4},
        {"0 … 1: Ctrl slows dragging", true, {5, 7}, {5, 11}, platform::kControl, 0.5 - 0.004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto w = RotaryKnob(c.unit, 0.5f);
        w->OnButtonDown(c.down, 0);
        w->OnMouseMove(c.move, c.modifiers);
        EXPECT_NEAR(w->value(), c.after, 1e-4);
    }
}

TEST_F(WidgetTest, TheUnitWidgetChoosesFramesFromItsOwnRulesAndAScaledValue) {
    const BitmapRef knob = Bitmap({1, 0, 64, 0, 50});
    const BitmapRef bars = Bitmap({3, 0, 2, 1, 4});
    struct Case {
        const char* what;
        const SkinBitmap* bitmap;
        float value, scale, shift;
        int position;
    } cases[] = {
        {"frame floor(63 × 0.5 + 0.5) = 32", knob.get(), 0.5f, 0, 0, 32 * 10},
        {"scaled past 1 comes round once", knob.get(), 0.75f, 2, 0, 32 * 10},
        {"a frame beyond the last is frame 0", knob.get(), 0.5f, 2, 0, 0},
        {"shifted below 0 comes round once", knob.get(), 0.0f, 1, -0.25f, 48 * 10},
        {"bar graph: trunc(6 × 0.5 × 4 + 1 - 1 + 0.5)", bars.get(), 0.5f, 0, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CMyBmpCtrl2::PositionFor2(*c.bitmap, c.value, c.scale, c.shift), c.position);
    }
}

TEST_F(WidgetTest, TheUnitWidgetDragsInThousandthsAndSendsOnlyWhileActive) {
    auto mapper = std::make_unique<FakeMapper>();
    FakeMapper* m = mapper.get();
    mapper->initial = 0.5f;
    CMyBmpCtrl2 w(nullptr, {0, 0}, Bitmap({1, 0, 64, 0, 50}), std::move(mapper), false);
    w.OnButtonDown({5, 5}, 0);
    w.OnMouseMove({5, -5}, 0);
    EXPECT_FLOAT_EQ(w.value(), 0.55f);
    w.OnMouseMove({5, -15}, platform::kControl);
    EXPECT_FLOAT_EQ(w.value(), 0.56f);
    w.OnButtonUp({5, -15}, 0);
    ASSERT_EQ(m->sent.size(), 2u);
    EXPECT_FLOAT_EQ(m->sent[1], 0.56f) << "the value itself, not a hundredth of it";

    w.set_flags(w.flags() & ~display_flag::kActive);
    w.OnButtonDown({5, 5}, 0);
    w.OnMouseMove({5, -5}, 0);
    EXPECT_EQ(m->sent.size(), 2u) << "an inactive widget keeps its value to itself";
}

TEST_F(WidgetTest, AUnitToggleButtonStillReturnsToZeroOnRelease) {
    auto mapper = std::make_unique<FakeMapper>();
    FakeMapper* m = mapper.get();
    CMyBmpCtrl2 w(nullptr, {0, 0}, Bitmap({2, 2, 2, 0, 50}), std::move(mapper), true);
    w.OnButtonDown({1, 1}, 0);
    EXPECT_FLOAT_EQ(w.value(), 1.0f);
    w.OnButtonUp({1, 1}, 0);
    EXPECT_FLOAT_EQ(w.value(), 0.0f);
    EXPECT_EQ(m->sent, (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(WidgetTest, TheTintedWidgetPaintsItsColourWhereTheGreyImageIsWhite) {
    // The grey image of Bitmap() is 0x80 grey; a fully white one is needed for the exact colour.
    auto skin = std::make_unique<SkinInfo>();
    skin->set_name("tint");
    auto b = std::make_unique<CAnimBitmap>();
    b->name = "dot";
    b->width = b->height = b->frame_width = b->frame_height = 4;
    b->png_data = EncodePng(4, 4, std::vector<uint32_t>(16, 0x00FFFFFF), true);
    b->pixel_mode = 1;  // stored grey, as a tinted control's image is
    b->type = 1;
    b->mode = 0;
    skin->AddBitmap(std::move(b));
    std::vector<std::unique_ptr<SkinInfo>> skins;
    skins.push_back(std::move(skin));
    SkinManager& sm = SkinManager::Instance();
    sm.AddPatchSkins(skins);
    CMyBmpCtrlTinted w(nullptr, {0, 0}, sm.GetBitmap(sm.FindSkin("tint"), "dot", 1),
                       std::make_unique<FakeMapper>(), 0x3060C0);
    ScratchTile tile;
    PaintContext pc(tile);
    pc.FillRect({0, 0, 8, 8}, 0);
    w.Paint(pc);
    pc.FlushCairo();
    EXPECT_EQ(tile.row(1)[1] & 0xFFFFFF, 0x3060C0u);
    EXPECT_EQ(tile.row(5)[5] & 0xFFFFFF, 0u) << "outside the image";
}

TEST_F(WidgetTest, AJoystickMovesBothValuesAndSendsEachThatChanged) {
    auto x = std::make_unique<FakeMapper>();
    auto y = std::make_unique<FakeMapper>();
    FakeMapper* xm = x.get();
    FakeMapper* ym = y.get();
    x->initial = 0.5f;
    y->initial = 0.5f;
    MyBmpCtrl_Joystick j(nullptr, {0, 0, 100, 100}, Bitmap({1, 0, 1, 0, 50}), std::move(x),
                         std::move(y));
    j.OnButtonDown({50, 50}, 0);
    j.OnMouseMove({70, 30}, 0);  // right and up by 20
    EXPECT_FLOAT_EQ(j.x(), 0.6f);
    EXPECT_FLOAT_EQ(j.y(), 0.6f);
    j.OnMouseMove({70, 20}, platform::kControl);  // only up, finely
    EXPECT_FLOAT_EQ(j.y(), 0.61f);
    j.OnButtonUp({70, 20}, 0);
    EXPECT_EQ(xm->sent.size(), 1u) << "x didn't change the second time";
    EXPECT_EQ(ym->sent.size(), 2u);
    EXPECT_EQ(xm->gestures, (std::vector<bool>{true, false}));
}

TEST(PlainWidgets, ThePlainSliderFollowsTheDragAndJumpsToAClickOnItsTrack) {
    auto mapper = std::make_unique<FakeMapper>();
    FakeMapper* m = mapper.get();
    mapper->initial = 0.5f;
    CMySliderCtrl slider(nullptr, {0, 0, 110, 20}, std::move(mapper));  // a track of 100
    slider.OnButtonDown({55, 10}, 0);                                   // on the thumb: no jump
    EXPECT_TRUE(m->sent.empty());
    slider.OnMouseMove({80, 10}, 0);
    EXPECT_FLOAT_EQ(slider.value(), 0.75f);
    slider.OnMouseMove({90, 10}, platform::kControl);  // a tenth as far with Ctrl
    EXPECT_FLOAT_EQ(slider.value(), 0.76f);
    slider.OnMouseMove({500, 10}, 0);
    EXPECT_FLOAT_EQ(slider.value(), 1.0f) << "clamped";
    slider.OnButtonUp({500, 10}, 0);
    slider.OnButtonDown({15, 10}, 0);  // beside the thumb: jumps
    slider.OnButtonUp({15, 10}, 0);
    EXPECT_FLOAT_EQ(slider.value(), 0.1f);
    EXPECT_EQ(m->gestures, (std::vector<bool>{true, false, true, false}));
}

TEST(PlainWidgets, ThePlainButtonIsOnWhilePressed) {
    auto mapper = std::make_unique<FakeMapper>();
    FakeMapper* m = mapper.get();
    CMyButton button(nullptr, {0, 0, 40, 20}, std::move(mapper));
    button.OnButtonDown({5, 5}, 0);
    EXPECT_TRUE(button.pressed());
    button.OnButtonUp({5, 5}, 0);
    EXPECT_FALSE(button.pressed());
    EXPECT_EQ(m->sent, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(m->gestures, (std::vector<bool>{true, false}));
}

TEST(NumberFormat, AutomaticDecimalsFollowTheSizeOfTheValue) {
    const std::pair<double, const char*> cases[] = {
        {0.05, "0.0500"}, {5, "5.00"},    {50, "50.0"},    {500, "500.0"}, {-0.05, "-0.0500"},
        {-5, "-5.00"},    {-50, "-50.0"}, {-10, "-10.00"}, {-0.1, "-0.10"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatNumber(value, -1), text) << value;
    EXPECT_EQ(FormatNumber(1.23456, 3), "1.235");
    EXPECT_EQ(FormatNumber(2, 0), "2");
}

}  // namespace
}  // namespace md
