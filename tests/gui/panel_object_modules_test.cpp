// The panel objects that show GUI-side values: an "Image" dragged on the panel moves the
// patch-memory value it is connected to and holds "Mouse Down" for a spring, a "List Entry2"
// chooses among the list of what it is connected to, a "Text Entry2" edits a stored text, and
// their settings survive saving and loading.
#include "gui/panel_object_modules.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/patch_document.h"
#include "gui/image_codec.h"
#include "gui/panel_view.h"
#include "gui/patch_memory_modules.h"
#include "parameters/patch_parameter.h"
#include "gui/skin_manager.h"
#include "gui/skin_records.h"
#include "gui/ui_logic_modules.h"
#include "support/fake_window.h"
#include "tools/patch_text/patch_text.h"

namespace md {
namespace {

// The patch text the fixture builds. The image and the spring both feed the memory's "Animation
// Position", and the image's "Mouse Down" drives the spring. The panel rectangles hold the points
// the tests click: (15, 15) in the image, (60, 15) in the list and (20, 65) in the text entry.
const char* const kPatch = R"(root "Container" title "Root" {
  container synth "Container" title "Synth" {
    module io "IO Mod"
    module img "Image" title "Knob" panel 10 10 20 20
    module mem "PatchMemFloatIn" title "Cutoff"
    module spring "Spring" title "Spring"
    module list "List Entry2" title "Wave" panel 40 10 190 30
    module wave "PatchMemListIn2" title "WaveMem"
    module osc "Oscillator" title "Osc"
    module text "Text Entry2" title "Name" panel 10 60 150 78
    module name "Patch Mem - Text in" title "NameMem"
    connect img."Animation Position" -> mem."Animation Position"
    connect spring."Normalised Value" -> mem."Animation Position"
    connect img."Mouse Down" -> spring."Mouse Down"
    connect wave."List Out" -> osc."Waveform"
    connect list."Choice" -> wave."Value"
    connect text."Text" -> name."Value"
    set img."Image" = "widget"
    set img."Hint" = "Filter cutoff"
    set spring."Reset Value" = "0.5"
  }
}
)";

// A patch skin holding "widget": a vertical-drag knob of eleven 10 x 10 frames.
void AddSkin() {
    // The strip is 10 wide and 110 high, so 10 × 10 frames give eleven of them, and last_frame 10
    // is the index of the eleventh. Every pixel is the same grey, so only the geometry matters
    // here.
    auto skin = std::make_unique<SkinInfo>();
    skin->set_name("objects");
    auto b = std::make_unique<CAnimBitmap>();
    b->name = "widget";
    b->width = 10;
    b->height = 110;
    b->png_data = EncodePng(10, 110, std::vector<uint32_t>(1100, 0x00808080), true);
    b->frame_width = 10;
    b->frame_height = 10;
    b->last_frame = 10;
    b->type = 1;
    b->mode = 0;
    skin->AddBitmap(std::move(b));
    std::vector<std::unique_ptr<SkinInfo>> skins;
    skins.push_back(std::move(skin));
    SkinManager::Instance().AddPatchSkins(skins);
}

// Returns the first direct child of `c` that is a T with exactly this title, or nullptr if there
// is none. Nested containers are not searched.
template <class T>
T* Titled(const CContainer& c, const std::string& title) {
    for (const auto& o : c.children()) {
        auto* m = dynamic_cast<T*>(o.get());
        if (m != nullptr && m->title() == title) return m;
    }
    return nullptr;
}

// Each test starts from a clean skin manager holding only the "objects" skin, a document loaded
// from saved bytes, pointers to its modules, and a 200 × 100 view attached to a fake window.
struct PanelObjects : ::testing::Test {
    void SetUp() override {
        SkinManager::ResetForTests();
        AddSkin();
        patch_text::Error e;
        // The patch names no files, so every file request is answered with nothing.
        const auto none = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
            return std::nullopt;
        };
        // Built, saved and loaded again, as the plug-in loads a patch.
        ApplicationFiles built_files;
        PatchDocument built(built_files);
        ASSERT_TRUE(patch_text::BuildText(kPatch, built, none, &e)) << e.message;
        // The pointers below come from `doc`, the reloaded copy, so the tests exercise objects as
        // they come out of a file rather than as the text built them.
        ASSERT_TRUE(doc.LoadFromBytes(built.Save(), LoadOptions{})) << doc.error();
        top = PanelContainerOf(*doc.root());
        ASSERT_NE(top, nullptr);
        // This name matches the skin added in AddSkin, which is where the image finds "widget".
        top->set_skin_name("objects");
        image = Titled<control_ob_bitmap>(*top, "Knob");
        list = Titled<control_ob_list>(*top, "Wave");
        text = Titled<control_ob_text>(*top, "Name");
        memory = Titled<ui_param_float_in2>(*top, "Cutoff");
        wave = Titled<ui_param_enum_in2>(*top, "WaveMem");
        name = Titled<ui_param_text_in>(*top, "NameMem");
        spring = Titled<ui_spring>(*top, "Spring");
        ASSERT_TRUE(image && list && text && memory && wave && name && spring);
        // 200 × 100 covers every panel rectangle in kPatch; the furthest right edge is 190 and the
        // lowest bottom is 78.
        view = std::make_unique<PanelView>(top, 200, 100);
        view->BuildPanel();
        view->AttachWindow(&window);
    }
    void TearDown() override {
        // The window is detached before the view is destroyed, and the skins are reset so the next
        // test starts empty.
        if (view) view->AttachWindow(nullptr);
        view.reset();
        SkinManager::ResetForTests();
    }

    // `files` is declared before `doc` and is therefore built first, because `doc` is constructed
    // from it.
    ApplicationFiles files;
    PatchDocument doc{files};
    CContainer* top = nullptr;
    control_ob_bitmap* image = nullptr;
    control_ob_list* list = nullptr;
    control_ob_text* text = nullptr;
    ui_param_float_in2* memory = nullptr;
    ui_param_enum_in2* wave = nullptr;
    ui_param_text_in* name = nullptr;
    ui_spring* spring = nullptr;
    test::FakeWindow window;
    std::unique_ptr<PanelView> view;
};

// Pressing at (15, 15) holds the spring's "Mouse Down". Dragging 20 pixels up gives a position of
// 0.1, which the memory turns into a value of 0.1 × 10 = 1.0. Releasing lets the spring write its
// 0.5 back, giving a value of 5.0 and moving the image's own position to 0.5 through the shared
// connection.
TEST_F(PanelObjects, ADraggedImageMovesTheStoredValueAndItsSpringBringsItBack) {
    EXPECT_EQ(view->TooltipAt(15, 15), "Filter cutoff");
    view->OnButtonDown(15, 15, 0);
    EXPECT_EQ(spring->value(ui_spring::kMouseDown).ValueText(), "1") << "held while pressed";
    view->OnMouseMove(15, -5, 0);  // 20 pixels up: 0.005 each
    EXPECT_NEAR(memory->GetFloat(ui_param_float_in2::kPosition), 0.1f, 1e-6f);
    EXPECT_NEAR(memory->GetFloat(ui_param_float_in2::kValue), 1.0f, 1e-5f) << "Max Value is 10";
    EXPECT_NEAR(std::stof(memory->parameter()->control_side().ValueText()), 1.0f, 1e-5f)
        << "the patch's own value";

    view->OnButtonUp(15, -5, 0);
    EXPECT_EQ(spring->value(ui_spring::kMouseDown).ValueText(), "0");
    EXPECT_NEAR(memory->GetFloat(ui_param_float_in2::kValue), 5.0f, 1e-5f) << "the spring's 0.5";
    EXPECT_NEAR(image->parameter(control_ob_bitmap::kPosition).GetNormalised(), 0.5f, 1e-6f);
}

// The menu answer 3 ends up matching menu_shown[2], so the fake window's answers count items from
// 1.
TEST_F(PanelObjects, AListEntryOffersTheConnectedListAndAStoredTextIsTyped) {
    // The drop-down (appearance 0) lists the oscillator's waveforms through the memory.
    window.menu_answer = 3;
    view->OnButtonDown(60, 15, 0);
    window.Pump();
    ASSERT_GE(window.menu_shown.size(), 3u);
    EXPECT_EQ(wave->value(ui_param_enum_in2::kValue).ValueText(),
              list->parameter(control_ob_list::kChoice).GetValueText());
    EXPECT_EQ(list->parameter(control_ob_list::kChoice).GetDisplayText(),
              window.menu_shown[2].text);

    // A click inside the text entry starts editing. The typed "\r" ends the entry and is not
    // stored, which leaves exactly "Bright".
    view->OnButtonDown(20, 65, 0);
    for (char32_t c : std::u32string(U"Bright\r")) {
        view->OnKeyDown({c, platform::NamedKey::None, 0});
    }
    EXPECT_EQ(name->value(ui_param_text_in::kValue).ValueText(), "Bright");
}

// 0.25 must survive a save and load. Afterwards, setting 0.75 must reach the memory as 0.75 × 10 =
// 7.5, which shows the connection was restored as well as the values.
TEST_F(PanelObjects, SettingsAndValuesComeBackFromTheFile) {
    image->SetFloat(control_ob_bitmap::kPosition, 0.25f);
    const std::vector<uint8_t> bytes = doc.Save();
    ApplicationFiles files2;
    PatchDocument again(files2);
    ASSERT_TRUE(again.LoadFromBytes(bytes, LoadOptions{})) << again.error();
    CContainer* t = PanelContainerOf(*again.root());
    ASSERT_NE(t, nullptr);
    auto* img = Titled<control_ob_bitmap>(*t, "Knob");
    auto* mem = Titled<ui_param_float_in2>(*t, "Cutoff");
    ASSERT_TRUE(img && mem);
    EXPECT_EQ(img->GetText(control_ob_bitmap::kImage), "widget");
    EXPECT_EQ(img->GetText(control_ob_bitmap::kHint), "Filter cutoff");
    EXPECT_EQ(img->panel_rect, (Rect{10, 10, 20, 20}));
    EXPECT_NEAR(img->GetFloat(control_ob_bitmap::kPosition), 0.25f, 1e-6f);
    img->SetFloat(control_ob_bitmap::kPosition, 0.75f);
    EXPECT_NEAR(mem->GetFloat(ui_param_float_in2::kValue), 7.5f, 1e-5f) << "shared again";
}

// Six hex digits are accepted with or without "#". Five or seven digits, a non-hex digit or an
// empty string all give white.
TEST(PanelObjectTint, ReadsHexColoursAndFallsBackToWhite) {
    const struct {
        const char* text;
        uint32_t rgb;
    } cases[] = {{"#3060C0", 0x3060C0}, {"ff0000", 0xFF0000}, {"#12345", 0xFFFFFF},
                 {"#GG0000", 0xFFFFFF}, {"", 0xFFFFFF},       {"#1234567", 0xFFFFFF}};
    for (const auto& c : cases) {
        EXPECT_EQ(control_ob_bitmap_tinted::ParseTint(c.text), c.rgb) << c.text;
    }
}

}  // namespace
}  // namespace md
