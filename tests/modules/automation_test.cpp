// MIDI automation of controls and patch parameters through a "MIDI Automator", and the
// control modules' values from the panel and from program changes.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/control.h"
#include "engine/engine_test_types.h"
#include "engine/test_units.h"
#include "envelope_gain_rig.h"
#include "modules/control_plugs.h"
#include "modules/list_entry.h"
#include "modules/midi_automator.h"
#include "modules/push_button.h"
#include "modules/slider.h"
#include "modules/switch_v1.h"
#include "modules/text_entry.h"
#include "parameters/patch_manager.h"
#include "parameters/patch_parameter.h"

namespace md {
namespace {

using test::OfflineEngine;

std::unique_ptr<OfflineEngine> Start(const std::string& text) {
    test::RegisterEngineTestTypes();
    return test::rig::StartPatch(text);
}

uint32_t Cc(int controller, int value, int channel = 0) {
    return static_cast<uint32_t>(0xB0 | channel) | static_cast<uint32_t>(controller) << 8 |
           static_cast<uint32_t>(value) << 16;
}

// A root with a MIDI source feeding an automator whose output goes to a sink, and sliders
// "A".."D" on controllers given by `settings` (set lines for the sliders).
std::string AutomatedPatch(const std::string& settings, const std::string& automator = "") {
    return R"(
root "Container" title "Root" {
  module src "Test MIDI Source" title "Src"
  module automator "MIDI Automator" title "Automator"
  module sink "Test MIDI Sink" title "Sink"
  module a "Slider" title "A"
  module b "Slider" title "B"
  module c "Slider" title "C"
  module d "Slider" title "D"
  connect src."MIDI Out" -> automator."MIDI In"
  connect automator."MIDI Out" -> sink."MIDI In"
)" + settings + automator +
           "}\n";
}

struct Rig {
    std::unique_ptr<OfflineEngine> e;
    UPlug* in = nullptr;

    explicit Rig(const std::string& text) : e(Start(text)) {
        in = e->Plug("Automator", "MIDI In");
    }
    ug_slider& Slider(const char* title) const {
        auto* s = dynamic_cast<ug_slider*>(e->Unit(title));
        EXPECT_NE(s, nullptr) << title;
        return *s;
    }
    Ctl_Slider& Doc(const char* title) const {
        return *dynamic_cast<Ctl_Slider*>(e->Module(title));
    }
    const std::vector<test::MidiSink::Received>& Sent() const {
        return dynamic_cast<test::MidiSink*>(e->Unit("Sink"))->received;
    }
    void Midi(uint32_t time, uint32_t message) { e->PostMidi(time, message, in); }
};

// The messages the automator sent, in order, as (sample time, message) pairs.
void ExpectSent(const Rig& r, const std::vector<std::pair<uint32_t, uint32_t>>& expected) {
    ASSERT_EQ(r.Sent().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.Sent()[i].time, expected[i].first) << i;
        EXPECT_EQ(r.Sent()[i].message, expected[i].second) << i;
    }
}

// 14-bit controllers: the MSB and LSB halves update one register and each sends the whole
// value; 127 in the MSB alone is full scale. The output follows at the message's sample.
TEST(MidiAutomation, FourteenBitControllersMoveTheirControlsAtTheMessageTime) {
    Rig r(AutomatedPatch(R"(
  set a."MIDI Controller ID" = "1"
  set b."MIDI Controller ID" = "7"
  set c."MIDI Controller ID" = "74"
  set c."Lo Value" = "-5"
  set c."Hi Value" = "5"
)"));
    UPlug* out = r.e->Plug("A", "Signal Out");
    ASSERT_NE(out, nullptr);
    r.e->Record(out);
    r.Midi(100, Cc(1, 64));
    r.Midi(300, Cc(33, 10));
    r.Midi(310, Cc(7, 127));
    r.Midi(320, Cc(74, 32));
    r.e->Run(512);

    const std::vector<float>& a = r.e->Recorded(out);
    ASSERT_GE(a.size(), 400u);
    const double msb_only = 10.0 * (64 * 128) / 16256.0;
    const double both = 10.0 * (64 * 128 + 10) / 16256.0;
    EXPECT_EQ(a[99], 0.0f);
    EXPECT_NEAR(a[100], msb_only * 0.1, 1e-6);
    EXPECT_NEAR(a[299], msb_only * 0.1, 1e-6);
    EXPECT_NEAR(a[300], both * 0.1, 1e-6);
    EXPECT_NEAR(r.Slider("A").value(), both, 1e-4);
    EXPECT_NEAR(r.Slider("B").value(), 10.0, 1e-6) << "127 with LSB 0 is full scale";
    EXPECT_NEAR(r.Slider("C").value(), -5.0 + 10.0 * 32 * 128 / 16256.0, 1e-4);
    EXPECT_EQ(r.Slider("D").value(), 0.0) << "no controller: not moved";

    // The panel follows, and nothing is sent back out for values that came in.
    EXPECT_NEAR(r.Doc("A").DoubleValue(0), both, 1e-4);
    EXPECT_NEAR(r.Doc("B").DoubleValue(0), 10.0, 1e-6);
    EXPECT_TRUE(r.Sent().empty());
}

// Controls grouped in a sub-container (dissolved into the automator's container when the graph
// is built) follow the automator and send through its output like the others.
TEST(MidiAutomation, ControlsInASubContainerFollowTheAutomator) {
    Rig r(AutomatedPatch("", R"(
  container group "Container" title "Group" {
    module e "Slider" title "E"
    set e."MIDI Controller ID" = "16"
  }
)"));
    auto* e = dynamic_cast<ug_slider*>(r.e->Unit("E"));
    ASSERT_NE(e, nullptr);
    r.Midi(50, Cc(16, 127));
    r.e->AtTime(200, [](OfflineEngine& en) {
        dynamic_cast<Ctl_Slider*>(en.Module("E"))->SetNormalised(0.5f);
    });
    r.e->Run(256);
    EXPECT_DOUBLE_EQ(e->value(), 5.0) << "MIDI to 10 V, then the panel to the middle";
    const int half = static_cast<int>(0.5f * 16256 + 0.5f);
    ASSERT_EQ(r.Sent().size(), 2u);
    EXPECT_EQ(r.Sent()[0].message, Cc(16, half / 128));
    EXPECT_EQ(r.Sent()[1].message, Cc(48, half & 0x7F));
}

// Data entry reaches only the (N)RPN controls whose number is selected, and the patch
// parameters registered under the matching id.
TEST(MidiAutomation, NrpnAndRpnDataEntryReachOnlyTheMatchingNumber) {
    Rig r(AutomatedPatch(R"(
  set a."MIDI Controller ID" = "99"
  set a."MIDI NRPN" = "5"
  set b."MIDI Controller ID" = "99"
  set b."MIDI NRPN" = "6"
  set c."MIDI Controller ID" = "101"
  set c."MIDI NRPN" = "5"
  parameter 0 float "Nrpn 5" plug d."Lo Value"
  value 0 0 "1"
  parameter 1 float "Rpn 5" plug d."Hi Value"
  value 1 0 "9"
)"));
    auto* pm = r.e->document().root()->patch_manager();
    ASSERT_NE(pm, nullptr);
    pm->parameters().at(0)->SetMidiController(0x04000005);
    pm->parameters().at(1)->SetMidiController(0x03000005);
    r.e->Run(1);

    r.Midi(10, Cc(99, 0));
    r.Midi(11, Cc(98, 5));
    r.Midi(12, Cc(6, 100));
    r.e->Run(256);
    const double nrpn_value = 10.0 * (100 * 128) / 16256.0;
    EXPECT_NEAR(r.Slider("A").value(), nrpn_value, 1e-4);
    EXPECT_EQ(r.Slider("B").value(), 0.0) << "NRPN 6 is not selected";
    EXPECT_EQ(r.Slider("C").value(), 0.0) << "an RPN control ignores NRPN data entry";

    r.Midi(300, Cc(101, 0));
    r.Midi(301, Cc(100, 5));
    r.Midi(302, Cc(6, 64));
    r.e->Run(256);
    EXPECT_NEAR(r.Slider("A").value(), nrpn_value, 1e-4) << "after an RPN selection";
    EXPECT_NEAR(r.Slider("C").value(), 10.0 * (64 * 128) / 16256.0, 1e-4);

    // The patch parameters: float ranges of the plugs (0..10 by default).
    const auto value_of = [&](int handle) {
        return dynamic_cast<PatchParameter_float&>(*pm->parameters().at(handle)).value(0);
    };
    EXPECT_NEAR(value_of(0), nrpn_value, 1e-3);
    EXPECT_NEAR(value_of(1), 10.0 * (64 * 128) / 16256.0, 1e-3);
}

// A patch parameter asked to learn takes the first controller that arrives, and the GUI side
// hears of it.
TEST(MidiAutomation, LearnTakesTheFirstControllerThatArrives) {
    Rig r(AutomatedPatch(R"(
  parameter 0 float "Level" plug d."Lo Value"
)"));
    PatchParameter_base& p = *r.e->document().root()->patch_manager()->parameters().at(0);
    p.StartMidiLearn();
    r.Midi(40, Cc(20, 127));
    r.Midi(41, Cc(21, 64));
    r.e->Run(256);
    EXPECT_EQ(p.midi_controller, 0x02000014);
    EXPECT_NEAR(dynamic_cast<PatchParameter_float&>(p).value(0), 10.0, 1e-4);
    r.Midi(300, Cc(21, 0));
    r.e->Run(128);
    EXPECT_NEAR(dynamic_cast<PatchParameter_float&>(p).value(0), 10.0, 1e-4)
        << "controller 21 arrived after the learn";
}

// A change made on the panel leaves as controller messages: an NRPN control selects its
// number first; a controller below 32 sends its LSB too.
TEST(MidiAutomation, PanelChangesAreSentAsControllerMessages) {
    Rig r(AutomatedPatch(R"(
  set a."MIDI Controller ID" = "99"
  set a."MIDI NRPN" = "300"
  set b."MIDI Controller ID" = "7"
  set c."MIDI Controller ID" = "80"
  set automator."Channel" = "2"
)"));
    r.e->AtTime(200, [&](OfflineEngine&) { r.Doc("A").SetNormalised(0.5f); });
    r.e->AtTime(300, [&](OfflineEngine&) { r.Doc("B").SetNormalised(1.0f); });
    r.e->AtTime(400, [&](OfflineEngine&) { r.Doc("C").SetNormalised(0.25f); });
    r.e->Run(512);
    const int half = static_cast<int>(0.5f * 16256 + 0.5f);  // 8128
    const int quarter = static_cast<int>(0.25f * 16256 + 0.5f);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {200, Cc(99, 2, 2)},   {200, Cc(98, 44, 2)},           {200, Cc(6, half / 128, 2)},
        {200, Cc(38, half & 0x7F, 2)}, {300, Cc(7, 127, 2)},   {300, Cc(39, 0, 2)},
        {400, Cc(80, quarter / 128, 2)},
    };
    ExpectSent(r, expected);
}

// Patch-parameter edits leave as controller messages too: a list by its entry's position, a
// float with an NRPN id after selecting the number.
TEST(MidiAutomation, PatchParameterEditsAreSentAsControllerMessages) {
    Rig r(AutomatedPatch(R"(
  parameter 0 list "Look" plug d."Appearance" midi 33554452
  parameter 1 float "Low" plug d."Lo Value" midi 67109168
)"));
    const auto& params = r.e->document().root()->patch_manager()->parameters();
    r.e->AtTime(100, [&](OfflineEngine&) {
        // "Appearance" has 11 entries, -1 to 9: value 4 is the sixth, half way.
        dynamic_cast<variable_base<int16_t, MetaData_enum>&>(params.at(0)->control_side()).set(4);
    });
    r.e->AtTime(200, [&](OfflineEngine&) {
        dynamic_cast<variable_base<float, MetaData_float>&>(params.at(1)->control_side()).set(2.5f);
    });
    r.e->Run(256);
    const int half = static_cast<int>(0.5f * 16256 + 0.5f);
    const int quarter = static_cast<int>(0.25f * 16256 + 0.5f);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {100, Cc(20, half / 128)},   {100, Cc(52, half & 0x7F)},      {200, Cc(99, 2)},
        {200, Cc(98, 48)},           {200, Cc(6, quarter / 128)},     {200, Cc(38, quarter & 0x7F)},
    };
    ExpectSent(r, expected);
}

// Program changes: controls show the new patch's value (the engine follows), except one that
// ignores program changes; with "Send All On Patch Change" every automated control sends.
TEST(MidiAutomation, ProgramChangesSwitchControlsAndCanSendAll) {
    Rig r(AutomatedPatch(R"(
  set a."MIDI Controller ID" = "7"
  set b."MIDI Controller ID" = "10"
  set b."Ignore Program Change" = "1"
  set automator."Send All On Patch Change" = "1"
  control_value a 0 "2"
  control_value a 1 "8"
  control_value b 0 "3"
  control_value b 1 "9"
)"));
    r.e->Run(256);
    const size_t at_open = r.Sent().size();
    EXPECT_EQ(at_open, 4u) << "sent once when the automator opens: 7, 39, 10 and 42";
    EXPECT_DOUBLE_EQ(r.Slider("A").value(), 2.0);

    r.e->AtTime(300, [](OfflineEngine& e) { e.document().root()->SelectProgram(1); });
    r.e->Run(256);
    EXPECT_DOUBLE_EQ(r.Slider("A").value(), 8.0);
    EXPECT_DOUBLE_EQ(r.Slider("B").value(), 3.0) << "ignores program changes";
    EXPECT_EQ(r.Doc("B").GetValueText(), "3");

    const int a_v = static_cast<int>(0.8f * 16256 + 0.5f);
    const int b_v = static_cast<int>(0.3f * 16256 + 0.5f);
    const std::vector<uint32_t> expected = {Cc(7, a_v / 128), Cc(39, a_v & 0x7F),
                                            Cc(10, b_v / 128), Cc(42, b_v & 0x7F)};
    ASSERT_EQ(r.Sent().size(), at_open + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.Sent()[at_open + i].message, expected[i]) << i;
        EXPECT_EQ(r.Sent()[at_open + i].time, 300u) << i;
    }
}

// Without "Send All On Patch Change" a program change sends nothing.
TEST(MidiAutomation, ProgramChangesSendNothingUnlessAsked) {
    Rig r(AutomatedPatch(R"(
  set a."MIDI Controller ID" = "7"
  control_value a 1 "8"
)"));
    r.e->AtTime(100, [](OfflineEngine& e) { e.document().root()->SelectProgram(1); });
    r.e->Run(256);
    EXPECT_DOUBLE_EQ(r.Slider("A").value(), 8.0);
    EXPECT_TRUE(r.Sent().empty());
}

// Each control maps a controller's 0..1 onto its own value and puts it on its output.
TEST(ControlModules, ControllerValuesMapOntoEachControlsValue) {
    auto e = Start(R"(
root "Container" title "Root" {
  module src "Test MIDI Source" title "Src"
  module automator "MIDI Automator" title "Automator"
  module list "List Entry" title "List"
  module osc "Oscillator" title "Osc"
  module button "Button" title "Button"
  module switch "Switch" title "Switch"
  module changeover "Switch2" title "Changeover"
  module plugs "Control Plugs" title "Plugs"
  connect src."MIDI Out" -> automator."MIDI In"
  connect list."Choice" -> osc."Waveform"
  set list."MIDI Controller ID" = "20"
  set button."MIDI Controller ID" = "21"
  set switch."MIDI Controller ID" = "22"
  set changeover."MIDI Controller ID" = "23"
  set changeover."Input 2" = "4"
  set plugs."MIDI Controller ID" = "24"
  control_value list 0 "1"
}
)");
    auto* list = dynamic_cast<ug_combobox*>(e->Unit("List"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->value(), 1) << "the document's value at start";
    UPlug* waveform = e->Plug("Osc", "Waveform");
    UPlug* in = e->Plug("Automator", "MIDI In");
    // Waveform has 7 entries: 0.5 takes the fourth (index 3).
    e->PostMidi(10, Cc(20, 64), in);
    e->PostMidi(10, Cc(21, 127), in);
    e->PostMidi(10, Cc(22, 100), in);
    e->PostMidi(10, Cc(23, 127), in);
    e->PostMidi(10, Cc(24, 32), in);
    e->Run(512);
    EXPECT_EQ(list->value(), 3);
    EXPECT_EQ(waveform->EnumValue(), 3) << "the list's output reached the input";
    EXPECT_EQ(dynamic_cast<Ctl_Combo*>(e->Module("List"))->IntValue(0), 3);
    EXPECT_TRUE(dynamic_cast<ug_obs_UPushButton*>(e->Unit("Button"))->on());
    EXPECT_EQ(e->Plug("Button", "Signal Out")->Block()->data()[0], 1.0f);
    EXPECT_TRUE(dynamic_cast<ug_obs_USwitch_v1*>(e->Unit("Switch"))->on());
    EXPECT_EQ(e->Plug("Switch", "Signal Out")->Block()->data()[0], 1.0f);
    EXPECT_EQ(dynamic_cast<ug_obs_USwitch2_v1*>(e->Unit("Changeover"))->selected(), 1);
    EXPECT_FLOAT_EQ(e->Plug("Changeover", "Signal Out")->Block()->data()[0], 0.4f);
    EXPECT_NEAR(dynamic_cast<ug_control_plugs*>(e->Unit("Plugs"))->value(),
                32 * 128 / 16256.0, 1e-6);
    EXPECT_NEAR(e->Plug("Plugs", "Signal Out")->Block()->data()[0], 32 * 128 / 16256.0, 1e-6);
}

// A list driving a switch's "Choice" offers one entry per connected output, by the output's
// name, and a controller moving the list routes the input to the output it names.
TEST(ControlModules, AListDrivingASwitchOffersItsOutputsAndChoosesAmongThem) {
    auto e = Start(R"P(
root "Container" title "Root" {
  module src "Test MIDI Source" title "Src"
  module automator "MIDI Automator" title "Automator"
  module list "List Entry" title "List"
  module level "FloatToVolts" title "Level"
  module sw "Switch (1->Many)" title "Sw"
  module i0 "Inverter" title "i0"
  module i1 "Inverter" title "i1"
  module i2 "Inverter" title "i2"
  connect src."MIDI Out" -> automator."MIDI In"
  connect list."Choice" -> sw."Choice"
  connect level."Volts Out" -> sw."Input"
  connect sw.#2 -> i0."Signal in"
  connect sw.#3 -> i1."Signal in"
  connect sw.#4 -> i2."Signal in"
  name sw.#3 "Dry, Wet"
  set level."Float In" = "2.5"
  set list."MIDI Controller ID" = "20"
}
)P");
    EXPECT_EQ(e->Module("List")->plugs()[0]->GetMetaText(), "Signal in 1,Dry  Wet,Signal in 3");
    UPlug* in = e->Plug("Automator", "MIDI In");
    const std::array<UPlug*, 3> outs = {e->Plug("i0", "Signal in"), e->Plug("i1", "Signal in"),
                                        e->Plug("i2", "Signal in")};
    struct Step {
        int cc;
        size_t chosen;
    };
    for (const Step& step : {Step{127, 2}, Step{64, 1}, Step{0, 0}}) {
        SCOPED_TRACE(step.cc);
        e->PostMidi(e->now() + 10, Cc(20, step.cc), in);
        e->Run(1024);
        for (size_t k = 0; k < outs.size(); ++k) {
            EXPECT_EQ(outs[k]->Block()->data()[0], k == step.chosen ? 0.25f : 0.0f) << k;
        }
    }
}

// A text entry's text reaches what it drives, from the document and from the panel.
TEST(ControlModules, TextEntryPassesItsText) {
    auto e = Start(R"(
root "Container" title "Root" {
  module text "Text Entry" title "Text"
  module settings "Test Settings" title "Settings"
  connect text."Text Out" -> settings."Name"
  control_value text 0 "first"
}
)");
    UPlug* name = e->Plug("Settings", "Name");
    e->Run(64);
    EXPECT_EQ(name->TextValue(), "first");
    e->AtTime(100, [](OfflineEngine& en) {
        dynamic_cast<Ctl_Text*>(en.Module("Text"))->SetValueText("second");
    });
    e->Run(256);
    EXPECT_EQ(dynamic_cast<ug_text_entry*>(e->Unit("Text"))->value(), "second");
    EXPECT_EQ(name->TextValue(), "second");
}

// A slider maps the panel's 0..1 the same way on both sides, also with a reversed range.
TEST(ControlModules, SliderFollowsThePanelAcrossItsRange) {
    auto e = Start(R"(
root "Container" title "Root" {
  module s "Slider" title "S"
  set s."Lo Value" = "10"
  set s."Hi Value" = "0"
  control_value s 0 "2.5"
}
)");
    auto* s = dynamic_cast<ug_slider*>(e->Unit("S"));
    UPlug* out = e->Plug("S", "Signal Out");
    e->Record(out);
    auto& doc = *dynamic_cast<Ctl_Slider*>(e->Module("S"));
    e->AtTime(100, [&](OfflineEngine&) { doc.SetNormalised(0.25f); });
    e->Run(256);
    EXPECT_DOUBLE_EQ(s->value(), 7.5);
    const auto& rec = e->Recorded(out);
    EXPECT_FLOAT_EQ(rec[99], 0.25f);
    EXPECT_FLOAT_EQ(rec[100], 0.75f) << "at the sample the panel changed it";
    EXPECT_FLOAT_EQ(doc.GetNormalised(), 0.25f);
}

}  // namespace
}  // namespace md
