// Patch parameters with a running engine: the DSP side made when the graph is built, GUI
// edits and patch changes reaching the plugs at the next engine run, values changed on the
// DSP side (MIDI automation, learn) coming back through the idle step, and "Patch Select"
// selecting programs from MIDI program changes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "document/container.h"
#include "modules/patch_select.h"
#include "parameters/dsp_patch_manager.h"
#include "parameters/dsp_patch_parameter.h"
#include "parameters/patch_manager.h"
#include "parameters/patch_parameter.h"
#include "tests/parameters/patch_test_types.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/offline_engine.h"

namespace md {
namespace {

using test::OfflineEngine;
using test::PatchPlugs;
using test::Settings;

// Start registers the test module types, then builds an offline engine, loads the document text
// and starts it. Failures use EXPECT rather than ASSERT, so the engine is still returned and the
// test goes on to report its own checks.
std::unique_ptr<OfflineEngine> Start(std::string_view text) {
    test::RegisterPatchTestTypes();
    auto e = std::make_unique<OfflineEngine>(64);
    EXPECT_TRUE(e->LoadText(text)) << e->error();
    EXPECT_TRUE(e->Start()) << e->error();
    return e;
}

// Every kind of plug stored per patch, with patches 0 and 1 set apart.
constexpr const char* kPatchPlugs = R"(
root "Container" title "Root" {
  current_patch 0
  module p "Test Patch Plugs" title "P"
  module s "Test Settings" title "S"
  module off "Test Patch Plugs" title "Off" disabled
  connect p."Level" -> s."Float"
  connect p."Choice" -> s."Choice"
  connect p."Name" -> s."Name"
  parameter 0 float "Level" plug p."Level"
  value 0 0 "0.25"
  value 0 1 "0.75"
  parameter 1 list "Choice" plug p."Choice"
  value 1 1 "2"
  parameter 2 text "Name" plug p."Name"
  value 2 0 "zero"
  value 2 1 "one"
  parameter 3 float "Gain" plug p."Gain"
  value 3 0 "0.5"
  value 3 1 "2"
  parameter 4 float "Nowhere" plug off."Level"
}
)";

// Members are initialised in declaration order. The engine must come first, because root, pm and
// both units are reached through it. The units are looked up by their titles "P" and "S", not by
// their document names.
struct PatchEngine : testing::Test {
    std::unique_ptr<OfflineEngine> e = Start(kPatchPlugs);
    CContainer& root = *e->document().root();
    CPatchManager& pm = *root.patch_manager();
    PatchPlugs& p = *static_cast<PatchPlugs*>(e->Unit("P"));
    Settings& s = *static_cast<Settings*>(e->Unit("S"));

    // The dynamic_cast to a reference throws std::bad_cast if the handle holds another kind. The
    // result of FindParameter is dereferenced unchecked, so the handle must exist.
    template <class T>
    T& Parameter(int32_t handle) {
        return dynamic_cast<T&>(*pm.FindParameter(handle));
    }
    // The text value is read back from S's "Name" plug, because Settings is only checked through
    // fields for the float and the list.
    std::string NameSeen() const { return e->Plug("S", "Name")->TextValue(); }
};

TEST_F(PatchEngine, TheDspSideStartsWithTheCurrentPatch) {
    // One full block is run first so that the initial values have reached the units before any
    // check.
    e->Run(e->engine().block());
    EXPECT_EQ(p.level, 0.25f);
    EXPECT_EQ(s.level, 0.25f) << "what the plug feeds hears of it";
    EXPECT_EQ(p.choice, 0);
    EXPECT_EQ(NameSeen(), "zero");
    EXPECT_EQ(p.gain, 0.5f) << "an input takes it through its constant source";

    // The DSP patch manager is registered under the same handle as the document-side manager.
    auto* dsp_pm = dynamic_cast<dsp_patch_manager*>(e->engine().FindTarget(pm.handle()));
    ASSERT_NE(dsp_pm, nullptr);
    // Five DSP parameters, one per document parameter, including parameter 4 on the disabled
    // module "off".
    EXPECT_EQ(dsp_pm->parameters().size(), 5u);
    // A parameter whose module has no unit exists, and drives nothing.
    auto* nowhere = dynamic_cast<dsp_patch_parameter_base*>(
        e->engine().FindTarget(Parameter<PatchParameter_float>(4).message_handle()));
    ASSERT_NE(nowhere, nullptr);
    EXPECT_EQ(nowhere->driven_plug(), nullptr);
}

TEST_F(PatchEngine, AnEditOnTheControlSideReachesThePlugAtTheNextRun) {
    e->Run(e->engine().block());
    // Each case pairs an edit on the control side with a check that its value reached the DSP side
    // and what it feeds.
    const struct {
        const char* what;
        std::function<void()> edit;
        std::function<bool()> arrived;
    } cases[] = {
        {"float", [&] { Parameter<PatchParameter_float>(0).variable().set(0.6f); },
         [&] { return p.level == 0.6f && s.level == 0.6f; }},
        {"list", [&] { Parameter<PatchParameter_list>(1).variable().set(int16_t{2}); },
         [&] { return p.choice == 2 && s.choice == 2; }},
        {"text", [&] { Parameter<PatchParameter_text>(2).variable().set("edited"); },
         [&] { return NameSeen() == "edited"; }},
        {"input", [&] { Parameter<PatchParameter_float>(3).variable().set(3.0f); },
         [&] { return p.gain == 3.0f; }},
        {"a parameter driving nothing",
         [&] { Parameter<PatchParameter_float>(4).variable().set(1.0f); }, [&] { return true; }},
    };
    // The cases share one engine and run in order. Each edit must leave a message queued, and a
    // run of 1 must be enough to apply it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.edit();
        EXPECT_FALSE(e->engine().gui_queue().IsEmpty()) << "sent as \"ppc\"";
        e->Run(1);
        EXPECT_TRUE(c.arrived());
    }
    // The current patch is 0, so the edit of 0.6 overwrote slot 0 while patch 1 still holds its
    // loaded 0.75.
    EXPECT_EQ(Parameter<PatchParameter_float>(0).value(0), 0.6f) << "stored in the patch";
    EXPECT_EQ(Parameter<PatchParameter_float>(0).value(1), 0.75f);
}

TEST_F(PatchEngine, TheAudioThreadDoesNotAllocateForNewValues) {
    e->Run(e->engine().block());
    // The edits are made before the counter exists, so any allocation made while queuing them on
    // the control side is not counted.
    Parameter<PatchParameter_float>(0).variable().set(0.5f);
    Parameter<PatchParameter_list>(1).variable().set(int16_t{1});
    Parameter<PatchParameter_text>(2).variable().set("short");
    std::size_t allocations = 0;
    {
        test::AllocationCounter counter;
        // Only this one call to Process is inside the counter's scope; the counter is gone before
        // the checks run.
        e->app().Process(e->engine().block());
        allocations = counter.count();
    }
    EXPECT_EQ(p.level, 0.5f);
    EXPECT_EQ(NameSeen(), "short");
    // The events (per value, one to the plug's unit and the state change to what it feeds)
    // come from the engine's event pool.
    EXPECT_EQ(allocations, 0u);
}

TEST_F(PatchEngine, APatchChangeReachesEveryPlugAndTheSamePatchSendsNothing) {
    e->Run(e->engine().block());
    // Patch 1 holds level 0.75, choice 2, name "one" and gain 2 in the document text above.
    root.SelectProgram(1);
    EXPECT_EQ(p.level, 0.25f) << "not before the engine runs";
    e->Run(1);
    EXPECT_EQ(p.level, 0.75f);
    EXPECT_EQ(s.choice, 2);
    EXPECT_EQ(NameSeen(), "one");
    EXPECT_EQ(p.gain, 2.0f);

    // Patch 1 is already current, so selecting it again, either through the root or through the
    // manager, must queue nothing.
    root.SelectProgram(1);
    pm.SetCurrentPatch(1);
    EXPECT_TRUE(e->engine().gui_queue().IsEmpty());
}

TEST_F(PatchEngine, ValuesChangedOnTheDspSideReachTheGuiAtTheIdleStep) {
    e->Run(e->engine().block());
    auto& level = Parameter<PatchParameter_float>(0);
    auto& choice = Parameter<PatchParameter_list>(1);
    auto& dsp_pm = dynamic_cast<dsp_patch_manager&>(*e->engine().FindTarget(pm.handle()));
    auto* dsp_level =
        dynamic_cast<dsp_patch_parameter_base*>(e->engine().FindTarget(level.message_handle()));

    // Learn: the next controller that arrives is the level's.
    level.StartMidiLearn();
    choice.SetMidiController(0x02000008);
    e->Run(1);
    EXPECT_EQ(dsp_pm.learning(), dsp_level);
    EXPECT_EQ(dsp_pm.RegisteredCount(0x02000008), 1u);

    // The automation arrives on the audio thread ...
    dsp_pm.OnController(0x02000007, e->now(), 0.5f);
    dsp_pm.OnController(0x02000008, e->now(), 1.0f);
    // Until the idle step, the control side still shows the old controller and value.
    EXPECT_EQ(level.midi_controller, -1);
    EXPECT_EQ(level.variable().get(), 0.25f);
    // ... and the GUI hears of it at its idle step, without sending it back.
    e->app().Idle();
    EXPECT_EQ(level.midi_controller, 0x02000007);
    EXPECT_EQ(level.value(0), 5.0f) << "half of the range 0..10";
    EXPECT_EQ(level.variable().get(), 5.0f);
    EXPECT_EQ(choice.variable().get(), 3) << "the last choice of what the plug drives";
    // An empty GUI queue shows that the reported values were not echoed back to the engine.
    EXPECT_TRUE(e->engine().gui_queue().IsEmpty());
    e->Run(1);
    EXPECT_EQ(p.level, 5.0f);
    EXPECT_EQ(s.choice, 3);

    // A list value that doesn't change is neither posted nor reported.
    dsp_pm.OnController(0x02000008, e->now(), 0.9f);
    EXPECT_TRUE(e->app().dsp_queue().IsEmpty());
}

TEST_F(PatchEngine, NewChoicesReachTheDspSide) {
    e->Run(e->engine().block());
    auto& choice = Parameter<PatchParameter_list>(1);
    // The new choices replace "Off,On,Auto". Both this change and the controller assignment reach
    // the DSP side in the next run of 1.
    choice.SetMetaData(MetaData_enum{"Low=10,High=20"});
    choice.SetMidiController(0x02000008);
    e->Run(1);
    auto& dsp_pm = dynamic_cast<dsp_patch_manager&>(*e->engine().FindTarget(pm.handle()));
    dsp_pm.OnController(0x02000008, e->now(), 1.0f);
    e->Run(1);
    // A controller value of 1.0 picks the last choice, and the value seen is that choice's number,
    // 20, rather than its position.
    EXPECT_EQ(p.choice, 20) << "the last of the new choices";
    EXPECT_EQ(choice.variable().get(), 20);
}

TEST(PatchSelect, AProgramChangeSelectsTheProgramAtTheIdleStep) {
    auto e = Start(R"(
root "Container" title "Root" {
  current_patch 0
  module sel "Patch Select" title "Sel"
  module src "Test MIDI Source" title "Src"
  module sink "Test MIDI Sink" title "Sink"
  module p "Test Patch Plugs" title "P"
  connect src."MIDI Out" -> sel."MIDI In"
  connect sel."MIDI Out" -> sink."MIDI In"
  parameter 0 float "Level" plug p."Level"
  value 0 5 "0.5"
}
)");
    CContainer& root = *e->document().root();
    auto& sel = *static_cast<ug_patch_sel*>(e->Unit("Sel"));
    // received is held by reference, so later checks see messages that the sink gets after this
    // line.
    const auto& forwarded = static_cast<test::MidiSink*>(e->Unit("Sink"))->received;
    UPlug* src = e->Plug("Src", "MIDI Out");
    e->Run(e->engine().block());

    const uint32_t t = e->now();
    src->SendMidi(t, 0x00403C90);  // a note: not a program change
    src->SendMidi(t + 3, 0x05C1);  // program 5 on channel 2
    e->app().Process(e->engine().block());
    EXPECT_EQ(sel.last_program(), 5);
    EXPECT_EQ(root.CurrentProgram(), 0) << "the document only hears of it at the idle step";
    e->app().Idle();
    EXPECT_EQ(root.CurrentProgram(), 5);
    e->Run(1);
    EXPECT_EQ(static_cast<PatchPlugs*>(e->Unit("P"))->level, 0.5f);
    // The sink recorded one message: the program change, with its own timestamp t + 3 kept.
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].message, 0x05C1u);
    EXPECT_EQ(forwarded[0].time, t + 3);

    // The same program again is no change: the panel's choice of program 0 stays.
    root.SelectProgram(0);
    src->SendMidi(e->now(), 0x05C0);
    e->Run(e->engine().block());
    EXPECT_EQ(root.CurrentProgram(), 0);
    EXPECT_EQ(forwarded.size(), 2u);
    // A program that differs from the last one received changes the document again.
    src->SendMidi(e->now(), 0x07C0);
    e->Run(e->engine().block());
    EXPECT_EQ(root.CurrentProgram(), 7);
}

}  // namespace
}  // namespace md
