// The menu mapper: a button that acts on its owner when released — stepping through the
// owner's programs and stopping at the ends, choosing one from a popup of their names, and
// handing the file and edit commands to the owner.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/container.h"
#include "document/module_registry.h"
#include "gui/control_mapper.h"
#include "gui/panel_view.h"
#include "parameters/parameter_cug_xtra.h"
#include "support/fake_window.h"

namespace md {
namespace {

// A container's programs, and the commands the mapper handed over.
class ProgramOwner : public menu_mapper_owner {
public:
    // The two parameters are bound to the container's program and program name, so program steps
    // and choices made through the mapper land on the container itself.
    explicit ProgramOwner(CContainer& c)
        : program_(c, parameter_cug_xtra::kProgram), name_(c, parameter_cug_xtra::kProgramName) {}
    // The mapper asks for its parameters by name; only these two names are answered, and any other
    // name gets null.
    generic_parameter* MenuParameter(std::string_view name) override {
        if (name == "Program") return &program_;
        if (name == "Program Name") return &name_;
        return nullptr;
    }
    // Each command and pattern operation is recorded in the order it arrives, so a case can
    // compare exactly what one click handed over.
    void OnMenuCommand(int command) override { commands.push_back(command); }
    void RunPatternOperation(int which) override { patterns.push_back(which); }

    std::vector<int> commands;
    std::vector<int> patterns;

private:
    parameter_cug_xtra program_;
    parameter_cug_xtra name_;
};

struct MenuMapper : ::testing::Test {
    // Programs 0 to 2 are named Init, Bass and Lead; the list test expects these names in its
    // popup, in program order.
    void SetUp() override {
        root.reset(static_cast<CContainer*>(Registry().CreateDocObject("Container").release()));
        root->EnsurePatchManager();
        root->SetProgramName("Init", 0);
        root->SetProgramName("Bass", 1);
        root->SetProgramName("Lead", 2);
        owner = std::make_unique<ProgramOwner>(*root);
        view = std::make_unique<PanelView>(root.get(), 100, 100);
        // With the fake window attached, a popup the mapper opens is recorded in menu_shown and
        // answered with menu_answer once the window is pumped.
        view->AttachWindow(&window);
    }
    void TearDown() override { view->AttachWindow(nullptr); }

    // A press and a release of a button with this mapper.
    void Click(control_mapper_bmc_menu& m) {
        // The press (1.0) and release (0.0) sit inside one gesture, as a real button click does;
        // the mapper acts only on the release.
        m.Gesture(true, view.get());
        m.WidgetChanged(1.0f);
        m.WidgetChanged(0.0f);
        m.Gesture(false, view.get());
    }

    std::unique_ptr<CContainer> root;
    std::unique_ptr<ProgramOwner> owner;
    test::FakeWindow window;
    std::unique_ptr<PanelView> view;
};

// Kind 3 steps back and kind 4 steps forward, and neither wraps: back from 0 stays at 0, forward
// from 127 stays at 127, and back from 127 gives 126.
TEST_F(MenuMapper, PreviousAndNextStopAtTheEndsAndActOnlyOnRelease) {
    control_mapper_bmc_menu previous(3, *owner);
    control_mapper_bmc_menu next(4, *owner);
    Click(previous);
    EXPECT_EQ(root->CurrentProgram(), 0) << "not below the first";
    // A release moves the program only after a press was seen, so the second lone release below
    // leaves program 1.
    next.WidgetChanged(1.0f);
    EXPECT_EQ(root->CurrentProgram(), 0) << "nothing on the press";
    next.WidgetChanged(0.0f);
    EXPECT_EQ(root->CurrentProgram(), 1);
    next.WidgetChanged(0.0f);
    EXPECT_EQ(root->CurrentProgram(), 1) << "a release without a press does nothing";
    root->SelectProgram(127);
    Click(next);
    EXPECT_EQ(root->CurrentProgram(), 127) << "not above the last";
    Click(previous);
    EXPECT_EQ(root->CurrentProgram(), 126);
}

TEST_F(MenuMapper, TheProgramListShowsTheNamesAndSelectsTheOneChosen) {
    root->SelectProgram(1);
    control_mapper_bmc_menu list(1, *owner);
    // The answer is one above the program index, so answer 3 chooses program 2.
    window.menu_answer = 3;  // the command of program 2
    Click(list);
    // The program changes only once the menu's answer comes back through Pump, not on the click
    // that opened it.
    EXPECT_EQ(root->CurrentProgram(), 1) << "chosen only when the menu answers";
    window.Pump();
    ASSERT_GE(window.menu_shown.size(), 3u);
    EXPECT_EQ(window.menu_shown[0].text, "Init");
    EXPECT_EQ(window.menu_shown[2].text, "Lead");
    EXPECT_TRUE(window.menu_shown[1].checked) << "the current program";
    EXPECT_EQ(root->CurrentProgram(), 2);
    EXPECT_EQ(root->ProgramName(-1), "Lead") << "chosen, not renamed";
}

TEST_F(MenuMapper, CommandsAndPatternOperationsGoToTheOwner) {
    const struct {
        int kind;
        int answer;  // the popup's choice (kind 2)
        std::vector<int> commands;
        std::vector<int> patterns;
    } cases[] = {
        {0, 0, {control_mapper_bmc_menu::kEditCommand}, {}},
        {2, control_mapper_bmc_menu::kSaveInstrument, {control_mapper_bmc_menu::kSaveInstrument}, {}},
        {2, 0, {}, {}},  // the popup dismissed
        {5, 0, {}, {0}},
        {6, 0, {}, {1}},
        {7, 0, {control_mapper_bmc_menu::kCopyPatches}, {}},
    };
    // A fresh mapper of each kind is clicked and the window pumped, so a popup's answer is
    // delivered within the case it belongs to.
    for (const auto& c : cases) {
        owner->commands.clear();
        owner->patterns.clear();
        window.menu_answer = c.answer;
        control_mapper_bmc_menu m(c.kind, *owner);
        Click(m);
        window.Pump();
        EXPECT_EQ(owner->commands, c.commands) << "kind " << c.kind;
        EXPECT_EQ(owner->patterns, c.patterns) << "kind " << c.kind;
        // Whatever the kind, the button reads released again after the click.
        EXPECT_EQ(m.WidgetValue(), 0.0f);
    }
    // The kind 2 popup offers four file commands, from Load Bank to Save Inst.
    ASSERT_EQ(window.menu_shown.size(), 4u);
    EXPECT_EQ(window.menu_shown[0].text, "Load Bank");
    EXPECT_EQ(window.menu_shown[3].text, "Save Inst");
}

}  // namespace
}  // namespace md
