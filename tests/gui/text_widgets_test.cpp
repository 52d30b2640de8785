// The text widgets: the momentary mapper firing on the release, readouts that read on any
// panel face, text that acts as a button, and the arrows that step a typed value.
#include "gui/text_widgets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/control_mapper.h"
#include "gui/paint_context.h"
#include "gui/skin_manager.h"
#include "gui/skin_records.h"
#include "parameters/param_test_types.h"

namespace md {
namespace {

// The top byte is masked off, so comparisons use only 0xRRGGBB.
uint32_t Pixel(const ScratchTile& tile, int x, int y) {
    return tile.row(y)[x] & 0xFFFFFF;
}

// Weighted brightness on a 0 to 255 scale, weighting green most. For example, 0x24282E gives
// (36*299 + 40*587 + 46*114) / 1000 = 39488 / 1000 = 39.
int Brightness(uint32_t rgb) {
    return static_cast<int>(
        ((rgb >> 16 & 0xFF) * 299 + (rgb >> 8 & 0xFF) * 587 + (rgb & 0xFF) * 114) / 1000);
}

// The pixels of `box` that differ from `plate` by more than half the range of brightness:
// drawn text that can be read on it.
int ReadablePixels(const ScratchTile& tile, const Rect& box, uint32_t plate) {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            // A pixel counts only when it differs from the plate's brightness by more than 128.
            // Anti-aliased edges close to the plate are therefore ignored, and a zero count means
            // no legible text.
            if (std::abs(Brightness(Pixel(tile, x, y)) - Brightness(plate)) > 128) ++n;
        }
    }
    return n;
}

// A skin carried by a patch with one text style "readout" (colour and background as a skin
// stores them, 0x00BBGGRR; -1: no background).
void AddStyleSkin(const std::string& name, int32_t colour, int32_t background) {
    // The style is handed over to the skin, and the skin to the manager, so nothing here keeps a
    // pointer to it after the call.
    auto skin = std::make_unique<SkinInfo>();
    skin->set_name(name);
    auto style = std::make_unique<SkinFontInfo>();
    style->name = "readout";
    style->family = "DejaVu Sans";
    style->size = 12;
    style->colour = colour;
    style->background_colour = background;
    skin->AddFont(std::move(style));
    std::vector<std::unique_ptr<SkinInfo>> skins;
    skins.push_back(std::move(skin));
    // Once registered, FindSkin(name) can find this skin until ResetForTests clears it.
    SkinManager::Instance().AddPatchSkins(skins);
}

// Records each value sent and each gesture begin (true) and end (false), so a test can check their
// order.
struct Counting : control_mapper_base {
    void WidgetChanged(float v) override { sent.push_back(v); }
    float WidgetValue() const override { return 0.0f; }
    void Gesture(bool begins, PanelView*) override { gestures.push_back(begins); }
    std::vector<float> sent;
    std::vector<bool> gestures;
};

TEST(EventTrigger, FiresOnceWhenTheValueFallsFromAboveOneHalfToOneHalfOrLess) {
    struct Case {
        const char* what;
        std::vector<float> values;
        int fired;
    } cases[] = {
        {"a press and its release", {1.0f, 0.0f}, 1},
        {"down to exactly one half", {0.7f, 0.5f}, 1},
        {"from one half down: never above it", {0.5f, 0.2f}, 0},
        {"falling but staying above one half", {1.0f, 0.6f}, 0},
        {"a second release without a press", {1.0f, 0.0f, 0.0f}, 1},
        {"two presses", {1.0f, 0.0f, 0.9f, 0.1f}, 2},
        {"only rising", {0.0f, 0.4f, 1.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fired = 0;
        // A fresh mapper is made for each case, so the state from the last value seen never
        // carries over from one case to the next.
        control_mapper_event_trig mapper([&fired] { ++fired; });
        for (float v : c.values) mapper.WidgetChanged(v);
        EXPECT_EQ(fired, c.fired);
        // Whether or not it fired, the mapper reports the last value it was given.
        EXPECT_FLOAT_EQ(mapper.WidgetValue(), c.values.back());
    }
}

class TextWidgets : public ::testing::Test {
protected:
    // The skin manager is reset both before and after each test, so skins added by AddStyleSkin in
    // one test cannot change another.
    TextWidgets() { SkinManager::ResetForTests(); }
    ~TextWidgets() override { SkinManager::ResetForTests(); }
};

// The plate a style's text goes on: its own background, else one that contrasts with it.
TEST_F(TextWidgets, AReadoutsPlateContrastsWithItsText) {
    AddStyleSkin("dark text", 0x202020, -1);
    // Stored 0x00BBGGRR with 0x80 in the blue byte; read back as RRGGBB, the plate is expected to
    // be 0x000080.
    AddStyleSkin("own background", 0xFFFFFF, 0x800000);  // blue, stored 0x00BBGGRR
    SkinManager& skins = SkinManager::Instance();
    struct Case {
        const char* what;
        const char* skin;
        const char* style;
        uint32_t plate;  // 0x00RRGGBB
    } cases[] = {
        {"white text of the default style: a dark plate", "default", "normal", 0x24282E},
        {"dark text: a white plate", "dark text", "readout", 0xFFFFFF},
        {"a style with a background of its own", "own background", "readout", 0x000080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // TextStyle takes the skin from FindSkin and the style's name; TextPlateColour turns that
        // style into the plate colour, as 0x00RRGGBB.
        EXPECT_EQ(TextPlateColour(skins.TextStyle(skins.FindSkin(c.skin), c.style)), c.plate);
    }
}

// The panel face without a skin image is the light window colour, and a skin without styles
// writes white: painted on that face, the readout's text must still read.
TEST_F(TextWidgets, AReadoutOnTheLightFaceReads) {
    CMyTextLabel2 label(
        nullptr, nullptr, {0, 0, 100, 18}, "normal", [] { return "Pattern 88"; }, kTextLeft);
    ScratchTile tile;
    PaintContext pc(tile);
    // The whole tile is filled with the face colour first, so a pixel outside the label's 100x18
    // box shows whether the label painted past its bounds.
    pc.FillRect({0, 0, 128, 128}, kWindowColour);
    label.Paint(pc);
    // Drawing goes through Cairo, so it must be flushed before the tile's pixels are read.
    pc.FlushCairo();
    EXPECT_EQ(Pixel(tile, 1, 1), 0x24282Eu) << "the plate, not the face";
    EXPECT_GT(ReadablePixels(tile, {0, 0, 100, 18}, 0x24282E), 20) << "the text shows";
    EXPECT_EQ(Pixel(tile, 110, 5), kWindowColour) << "nothing outside";
}

TEST_F(TextWidgets, ATextButtonSendsOneOnPressAndZeroOnReleaseAndShowsItIsHeld) {
    int loads = 0;
    // The second argument becomes the button's hint, which HintText reports back.
    auto mapper = std::make_unique<control_mapper_event_trig>([&loads] { ++loads; }, "Load");
    CMyTextButton button(nullptr, {0, 0, 60, 18}, "[LOAD]", "normal", std::move(mapper));
    EXPECT_EQ(button.HintText(), "Load");
    ScratchTile tile;
    auto paint = [&] {
        PaintContext pc(tile);
        pc.FillRect({0, 0, 128, 128}, kWindowColour);
        button.Paint(pc);
        pc.FlushCairo();
        return Pixel(tile, 1, 1);
    };
    // The plate colour when the button is not held; the same value is expected again after the
    // release.
    const uint32_t idle = paint();
    EXPECT_EQ(idle, 0x24282Eu) << "white text of the default style on a dark plate";
    EXPECT_GT(ReadablePixels(tile, {0, 0, 60, 18}, idle), 20);

    button.OnButtonDown({5, 5}, 0);
    EXPECT_TRUE(button.pressed());
    EXPECT_EQ(loads, 0) << "nothing happens before the release";
    // While the button is held, the plate and text colours swap: the plate becomes the text's
    // white.
    EXPECT_EQ(paint(), 0xFFFFFFu) << "held: the text's colour becomes the plate";
    button.OnButtonUp({5, 5}, 0);
    EXPECT_FALSE(button.pressed());
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(paint(), idle);

    // A release with no press before it must not fire the mapper again, so loads stays at 1.
    button.OnButtonUp({5, 5}, 0);
    EXPECT_EQ(loads, 1) << "a release without a press does nothing";
    // With kNotEditable set, a full press and release leaves loads unchanged.
    button.set_flags(button.flags() | display_flag::kNotEditable);
    button.OnButtonDown({5, 5}, 0);
    button.OnButtonUp({5, 5}, 0);
    EXPECT_EQ(loads, 1) << "not editable";
}

TEST_F(TextWidgets, ATextButtonTellsItsMapperOfTheGesture) {
    auto mapper = std::make_unique<Counting>();
    Counting* m = mapper.get();
    CMyTextButton button(nullptr, {0, 0, 60, 18}, "Go", "normal", std::move(mapper));
    button.OnButtonDown({1, 1}, 0);
    button.OnButtonUp({1, 1}, 0);
    // On a press the mapper is sent 1, and on the release it is sent 0; the gesture opens before
    // the first value and closes after the second.
    EXPECT_EQ(m->sent, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(m->gestures, (std::vector<bool>{true, false}));
}

TEST_F(TextWidgets, TheSpinArrowsStepUpInTheUpperHalfAndDownInTheLower) {
    std::vector<int> steps;
    // An 18-pixel-high spin: rows 0 to 8 step up, and row 9 onward steps down.
    CMySpinButtonCtrl spin(nullptr, {0, 0, 12, 18}, [&steps](int n) { steps.push_back(n); });
    spin.OnButtonDown({6, 2}, 0);
    EXPECT_EQ(spin.held(), 1);
    spin.OnButtonUp({6, 2}, 0);
    EXPECT_EQ(spin.held(), 0);
    spin.OnButtonDown({6, 9}, 0);  // the middle row belongs to the lower arrow
    spin.OnButtonUp({6, 9}, 0);
    // Shift multiplies a click's step by ten, so this click on the lower arrow gives -10.
    spin.OnButtonDown({6, 16}, platform::kShift);
    spin.OnButtonUp({6, 16}, 0);
    // A wheel movement steps by its own amount, so -2 gives -2. With Shift held, a wheel movement
    // of 1 gives 10.
    spin.OnWheel({6, 2}, -2, 0);
    spin.OnWheel({6, 2}, 1, platform::kShift);
    EXPECT_EQ(steps, (std::vector<int>{1, -1, -10, -2, 10}));

    spin.set_flags(spin.flags() | display_flag::kNotEditable);
    spin.OnButtonDown({6, 2}, 0);
    spin.OnWheel({6, 2}, 1, 0);
    // When not editable, neither clicks nor the wheel step the value, and no arrow is shown held.
    EXPECT_EQ(steps.size(), 5u) << "not editable";
    EXPECT_EQ(spin.held(), 0);
}

TEST_F(TextWidgets, TheSpinArrowsAreDrawnAndTheHeldOneLooksPressed) {
    CMySpinButtonCtrl spin(nullptr, {0, 0, 12, 18}, [](int) {});
    ScratchTile tile;
    auto paint = [&] {
        PaintContext pc(tile);
        // A green fill that no arrow colour uses, so the check at column 13 shows that nothing was
        // drawn past the 12-pixel width.
        pc.FillRect({0, 0, 128, 128}, 0x00FF00);
        spin.Paint(pc);
        pc.FlushCairo();
    };
    paint();
    EXPECT_EQ(Pixel(tile, 1, 1), 0xD8DCE0u) << "the upper arrow's raised face";
    EXPECT_EQ(Pixel(tile, 1, 10), 0xD8DCE0u) << "the lower arrow's";
    EXPECT_EQ(Pixel(tile, 0, 0), 0x9098A0u) << "an edge";
    EXPECT_LT(Brightness(Pixel(tile, 6, 4)), 128) << "the upper arrow's triangle";
    EXPECT_LT(Brightness(Pixel(tile, 6, 13)), 128) << "the lower arrow's triangle";
    EXPECT_EQ(Pixel(tile, 13, 5), 0x00FF00u) << "nothing outside";
    spin.OnButtonDown({6, 2}, 0);
    paint();
    // Only the held arrow takes the darker, pressed face.
    EXPECT_EQ(Pixel(tile, 1, 1), 0x8890A0u) << "held: pressed face";
    EXPECT_EQ(Pixel(tile, 1, 10), 0xD8DCE0u) << "the other arrow stays up";
}

TEST(StepParameter, StepsListsNumbersAndSwitchesStoppingAtTheEnds) {
    struct Case {
        const char* what;
        DataType type;
        const char* meta;
        const char* value;
        int steps;
        const char* after;
        int sets;
    } cases[] = {
        {"a range, up one", PT_ENUM, "range 1,32", "16", 1, "17", 1},
        {"a range stops at its end", PT_ENUM, "range 1,32", "31", 10, "32", 1},
        {"at the end already: nothing set", PT_ENUM, "range 1,32", "32", 1, "32", 0},
        {"a range from below zero", PT_ENUM, "range -1,99", "0", -1, "-1", 1},
        {"a choice list by position", PT_ENUM, "Patt Mode,Song Mode", "0", 1, "1", 1},
        {"choices with values", PT_ENUM, "low=10,mid=20,high=30", "10", 2, "30", 1},
        {"a value not listed starts at the first", PT_ENUM, "low=10,mid=20", "7", 1, "10", 1},
        {"a number", PT_FLOAT, "", "120", 10, "130", 1},
        {"a number with decimals", PT_FLOAT, "", "92.5", -1, "91.5", 1},
        {"a switch on", PT_BOOL, "", "0", 1, "1", 1},
        {"a switch already off", PT_BOOL, "", "0", -1, "0", 0},
        {"text doesn't step", PT_TEXT, "", "abc", 1, "abc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TextParameter p(c.type, c.meta, c.value);
        StepParameter(p, c.steps, nullptr);
        EXPECT_EQ(p.GetValueText(), c.after);
        // sets counts how many times the parameter's value was written, so each case shows whether
        // a write happened at all.
        EXPECT_EQ(p.sets, c.sets);
    }
}

}  // namespace
}  // namespace md
