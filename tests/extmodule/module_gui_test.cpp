// The GUI part of an external module: made with the document object, drawing its area on the
// panel, taking the mouse there, exchanging data with the DSP part through the queues, and
// reading and setting the module's plugs through the GUI host calls.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/plug.h"
#include "engine/engine_test_types.h"
#include "extmodule/fixture_libraries.h"
#include "extmodule/plugin_doc.h"
#include "gui/extmodule_panel.h"
#include "gui/panel_view.h"
#include "gui/skin_manager.h"
#include "support/message_capture.h"
#include "support/offline_engine.h"

namespace md {
namespace {

using test::OfflineEngine;
using test::ProbeEntry;
using test::ProbeLog;

// The colours the probe's GUI part is expected to paint, as 24-bit RGB values. Pixel masks off the
// top byte of each rendered pixel before comparing against them.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;

// The probe on the panel of the patch container, its area's corner at (10, 10).
std::unique_ptr<OfflineEngine> ProbeOnPanel() {
    // The engine test types and the library that offers FixtureProbe must be registered before
    // LoadText, because the patch text names the type by its identifier.
    test::RegisterEngineTestTypes();
    test::RegisterLibrary(test::kTwoTypesLibrary);
    auto e = std::make_unique<OfflineEngine>(512);
    // The panel is 100 by 60, the same size PanelOf renders. The plug values set here are the ones
    // HostCallsReadAndSetTheModulesPlugs reads back: pin 1 "hello", pin 4 choice 2, pin 3 flag 1.
    EXPECT_TRUE(e->LoadText(R"(panel_size 100 60
root "Container" title "Root" {
  container patch "Container" title "Patch" panel 0 0 100 60 {
    module probe "FixtureProbe" title "Probe" panel 10 10 70 50
    set probe."Text In" = "hello"
    set probe."Choice" = "2"
    set probe."Flag" = "1"
  }
}
)")) << e->error();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. A failed load still returns the engine, and the caller's own checks then fail.
    return e;
}

CPlugin2& Probe(OfflineEngine& e) {
    // Finds the module by its title. The reference dynamic_cast throws std::bad_cast if the module
    // is not a CPlugin2.
    return dynamic_cast<CPlugin2&>(*e.Module("Probe"));
}

intptr_t GuiCall(CPlugin2& module, int32_t opcode, intptr_t index = 0, intptr_t value = 0,
                 void* ptr = nullptr, float opt = 0.0f) {
    // Calls the host callback exactly as the module's GUI part would, passing its own GUI record.
    // The const_cast is needed because gui_record hands out a const pointer.
    return ModuleGuiHostCallback(const_cast<ModuleGuiInstance*>(module.gui_record()), opcode, index,
                                 value, ptr, opt);
}

class PanelOf {
public:
    explicit PanelOf(OfflineEngine& e) {
        // Resetting first means no skins left by an earlier test's panel are reused by this one.
        SkinManager::ResetForTests();
        view_ = std::make_unique<PanelView>(PanelContainerOf(*e.document().root()), 100, 60);
        view_->BuildPanel();
    }
    // The skins this panel loaded are not left for the next test's patch.
    ~PanelOf() {
        // The view is released while the skin manager still holds what it loaded, and only then
        // are the skins reset.
        view_.reset();
        SkinManager::ResetForTests();
    }
    PanelView& view() { return *view_; }
    uint32_t Pixel(int x, int y) {
        // Renders the whole panel on every call, so a pixel always reflects the module's latest
        // drawing. Pixels are row-major with a stride of 100: (39, 29) reads index 29*100+39 =
        // 2939.
        const std::vector<uint32_t> pixels = view_->Render();
        return pixels[static_cast<size_t>(y) * 100 + static_cast<size_t>(x)] & 0xFFFFFF;
    }

private:
    std::unique_ptr<PanelView> view_;
};

TEST(ExtModuleGui, ThePartIsMadeWithTheModuleAndClosedWithIt) {
    ProbeLog log;
    {
        auto e = ProbeOnPanel();
        CPlugin2& probe = Probe(*e);
        ASSERT_TRUE(probe.has_gui());
        // 'o' entries are the GUI opens the probe logged. The last one is the GUI part made for
        // this document object.
        const std::vector<ProbeEntry> opened = log.Entries('o');
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back().a, 0) << "GUI_OPEN with index 0";
        EXPECT_EQ(probe.gui_width(), 30);
        EXPECT_EQ(probe.gui_height(), 20);
        EXPECT_TRUE(probe.DrawsOnPanel());
        EXPECT_EQ(probe.gui_flags() & 1, 1);
        // Clears the log so that the only 'x' entry counted below comes from destroying the engine
        // at the end of the block.
        log.Reset();
    }
    EXPECT_EQ(log.Entries('x').size(), 1u) << "GUI_CLOSE when the document object goes";
}

TEST(ExtModuleGui, TheAreaIsDrawnByTheModuleClippedToItself) {
    ProbeLog log;
    auto e = ProbeOnPanel();
    PanelOf panel(*e);
    // Building the panel tells the GUI part its window exactly once. The logged e field is the
    // window object that later paints and view calls must name.
    ASSERT_EQ(log.Entries('w').size(), 1u) << "GUI_WINDOW_OPENED";
    const intptr_t window = log.Entries('w')[0].e;
    // (10, 10) and (39, 29) are the first and last pixels of a 30 by 20 area placed at corner (10,
    // 10).
    EXPECT_EQ(panel.Pixel(10, 10), kRed);
    EXPECT_EQ(panel.Pixel(39, 29), kRed);
    // (45, 35) lies inside the panel rectangle 10 10 70 50 given in the patch but outside the 30
    // by 20 the module reported. The drawing is therefore clipped to the module's own size, not to
    // the panel rectangle.
    for (auto [x, y] : {std::pair{9, 9}, {40, 15}, {15, 30}, {45, 35}}) {
        EXPECT_NE(panel.Pixel(x, y), kRed) << x << "," << y << ": outside the area";
    }
    const std::vector<ProbeEntry> paints = log.Entries('p');
    ASSERT_FALSE(paints.empty());
    EXPECT_EQ(paints.back().a, 30);
    EXPECT_EQ(paints.back().b, 20);
    EXPECT_EQ(paints.back().e, window) << "the window object it was told of";
}

// A click goes to the GUI part in the area's coordinates; the part sends the point to the DSP
// part, which sends it back; the part then draws itself blue.
TEST(ExtModuleGui, AClickTravelsToTheDspPartAndBack) {
    ProbeLog log;
    auto e = ProbeOnPanel();
    // The engine must run for the DSP part to read the GUI part's message and answer it.
    ASSERT_TRUE(e->Start()) << e->error();
    PanelOf panel(*e);
    e->Run(128);
    // Panel point (20, 15) minus the area's corner (10, 10) gives the (10, 5) the part receives.
    panel.view().OnButtonDown(20, 15, 0);
    panel.view().OnMouseMove(22, 16, 0);
    panel.view().OnButtonUp(22, 16, 0);
    panel.view().OnMouseMove(25, 18, 0);  // released: no more moves
    const std::vector<ProbeEntry> down = log.Entries('d');
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].a, 10);
    EXPECT_EQ(down[0].b, 5);
    // Only the move between button down and button up is delivered. The one after release is not,
    // so 'm' stays at one.
    EXPECT_EQ(log.Entries('m').size(), 1u);
    EXPECT_EQ(log.Entries('u').size(), 1u);

    e->Run(256);  // the engine reads the message; the idle step hands back the answer
    const std::vector<ProbeEntry> dsp = log.Entries('G');
    ASSERT_EQ(dsp.size(), 1u);
    // As in GuiDataReachesTheModule, 'G' logs a count followed by the first and last values. Here
    // that is two values, 10 and 5, the click point in area coordinates.
    EXPECT_EQ(dsp[0].a, 2);
    EXPECT_EQ(dsp[0].b, 10);
    EXPECT_EQ(dsp[0].c, 5);
    const std::vector<ProbeEntry> back = log.Entries('g');
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].a, 2);
    EXPECT_EQ(back[0].b, 10);
    EXPECT_EQ(back[0].c, 5);
    EXPECT_EQ(panel.Pixel(15, 15), kBlue);
}

TEST(ExtModuleGui, HostCallsReadAndSetTheModulesPlugs) {
    ProbeLog log;
    auto e = ProbeOnPanel();
    CPlugin2& probe = Probe(*e);
    EXPECT_EQ(GuiCall(probe, GUIHOST_GET_HANDLE), probe.handle());
    // The text comes back as a char pointer cast to the call's return value.
    EXPECT_STREQ(reinterpret_cast<const char*>(GuiCall(probe, GUIHOST_GET_PIN_TEXT, 1)), "hello");
    char16_t wide[4];
    // The value argument is the buffer length, 4 char16_t. "hello" is cut to three characters plus
    // a terminator.
    GuiCall(probe, GUIHOST_GET_PIN_TEXT_W, 1, 4, wide);
    EXPECT_EQ(std::u16string(wide), u"hel") << "cut to the buffer, terminated";

    int16_t choice = 0;
    uint8_t flag = 0;
    // Each read goes into a variable of the width the test expects for that pin: 16 bits for pin 4
    // and 8 bits for pin 3.
    GuiCall(probe, GUIHOST_GET_PIN_VALUE, 4, 0, &choice);
    GuiCall(probe, GUIHOST_GET_PIN_VALUE, 3, 0, &flag);
    EXPECT_EQ(choice, 2);
    EXPECT_EQ(flag, 1);

    log.Reset();
    // The float travels in opt. The plug stores it as the text "2.5".
    GuiCall(probe, GUIHOST_PUT_PIN_VALUE, 2, 0, nullptr, 2.5f);
    EXPECT_EQ(probe.plugs()[2]->value(), "2.5");
    const std::vector<ProbeEntry> changed = log.Entries('c');
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.back().a, 2) << "GUI_PIN_CHANGED names the pin";
    GuiCall(probe, GUIHOST_PUT_PIN_TEXT, 1, 0, const_cast<char*>("set"));
    EXPECT_EQ(probe.plugs()[1]->value(), "set");

    // A pin added at run time is the GUI side's; the patch still plays.
    const size_t before = probe.plugs().size();
    // Direction goes in index, data type in value, and the name in ptr. The new plug is appended,
    // so its index equals the old count, which is what the meta call uses next.
    GuiCall(probe, GUIHOST_ADD_PIN, DR_OUT, PT_ENUM, const_cast<char*>("Extra"));
    ASSERT_EQ(probe.plugs().size(), before + 1);
    const CPlug2& extra = *probe.plugs().back();
    EXPECT_EQ(extra.GetName(), "Extra");
    EXPECT_TRUE(extra.IsGuiSide());
    GuiCall(probe, GUIHOST_PUT_PIN_META, static_cast<intptr_t>(before), 0,
            const_cast<char*>("One,Two"));
    EXPECT_EQ(extra.GetMetaText(), "One,Two");
    EXPECT_TRUE(e->Start()) << e->error();

    // What can't be served answers 0 and changes nothing.
    EXPECT_EQ(GuiCall(probe, GUIHOST_GET_PIN_TEXT, 99), 0);
    // A direction of 2 is refused. The call answers 0 and no plug is added.
    EXPECT_EQ(GuiCall(probe, GUIHOST_ADD_PIN, 2, PT_FLOAT, const_cast<char*>("Bad")), 0);
    EXPECT_EQ(probe.plugs().size(), before + 1);
    // A negative width is ignored, so the width stays at the 30 the module reported.
    GuiCall(probe, GUIHOST_PUT_SIZE, -1, 5);
    EXPECT_EQ(probe.gui_width(), 30);
    ModuleTextStyle style{};
    // 12345 is not a window the module was told of, so no style is returned.
    EXPECT_EQ(
        GuiCall(probe, GUIHOST_GET_TEXT_STYLE, 12345, reinterpret_cast<intptr_t>("normal"), &style),
        0)
        << "an address that is no view of the module";
    EXPECT_EQ(GuiCall(probe, 99), 0);
}

TEST(ExtModuleGui, ViewsAnswerForTheirSkinAndWindow) {
    ProbeLog log;
    auto e = ProbeOnPanel();
    CPlugin2& probe = Probe(*e);
    PanelOf panel(*e);
    ASSERT_FALSE(log.Entries('w').empty());
    const intptr_t window = log.Entries('w').back().e;
    ModuleTextStyle style{};
    // With the window logged by GUI_WINDOW_OPENED, the skin's "normal" style is found. The call
    // returns a nonzero font and fills both size fields.
    const intptr_t font = GuiCall(probe, GUIHOST_GET_TEXT_STYLE, window,
                                  reinterpret_cast<intptr_t>("normal"), &style);
    EXPECT_NE(font, 0);
    EXPECT_GT(style.size, 0);
    EXPECT_GT(style.average_height, 0);
    EXPECT_EQ(GuiCall(probe, GUIHOST_GET_WINDOW, window), 0) << "off screen";
}

TEST(ExtModuleGui, ATypeWithoutMakeModuleGetsNoGuiPartAndIsNamed) {
    test::RegisterLibrary(test::kLegacyGainLibrary);
    test::MessageCapture messages;
    CPlugin2 module;
    // The module is made directly from the registry's type rather than from a patch. Only the GUI
    // part fails; the message names the library path.
    module.CreateFromType(Registry().FindModule("FixtureLegacyGain"));
    EXPECT_FALSE(module.has_gui());
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"Can't load MD Plugin. (dosn't export 'makeModule()' "
                                       "function). (" +
                                       test::kLegacyGainLibrary + ")."});
}

}  // namespace
}  // namespace md
