// Following a parameter: ParamWatcher's mapping of notifications, and the aspect adapter
// ParamMsgMap that presents a name, display text, controller or NRPN as a parameter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/control.h"
#include "document/midi_lists.h"
#include "parameters/param_msg_map.h"
#include "parameters/param_watcher.h"
#include "tests/parameters/param_test_types.h"

namespace md {
namespace {

using test::TextParameter;

// Records each callback as a line of text so a test can compare the kind and order of calls. Any
// notice that none of the other callbacks receives is logged by its code.
struct Watcher : ParamWatcher {
    std::vector<std::string> log;
    void OnParamValueChanged() override { log.push_back("value"); }
    void OnParamChoicesChanged(int argument) override {
        log.push_back("choices " + std::to_string(argument));
    }
    void OnParamOtherData() override { log.push_back("other data"); }
    void OnParamNotification(int code, int /*argument*/) override {
        log.push_back("code " + std::to_string(code));
    }
};

TEST(ParamWatcher, MapsTheWatchedParametersNotifications) {
    auto p = std::make_unique<TextParameter>(PT_ENUM, "a,b", "0");
    Watcher w;
    // Watch reports the value once as it starts, which is the first value entry. Then 31 gives the
    // second value entry, 37 with argument 4 gives choices 4, 38 gives other data, and 32 falls
    // through to the code entry.
    w.Watch(p.get());
    p->Notify(31, 1);
    p->Notify(37, 4);
    p->Notify(38);
    p->Notify(32);
    EXPECT_EQ(w.log,
              (std::vector<std::string>{"value", "value", "choices 4", "other data", "code 32"}));

    w.log.clear();
    // Destroying the parameter clears the watcher's pointer without any callback, so nothing is
    // logged.
    p.reset();  // code 8: the watcher lets go
    EXPECT_EQ(w.watched(), nullptr);
    EXPECT_TRUE(w.log.empty());
}

TEST(ParamWatcher, WatchesOneParameterAtATimeAndUnregistersWhenDestroyed) {
    TextParameter first(PT_TEXT, "", "x"), second(PT_TEXT, "", "y");
    {
        Watcher w;
        w.Watch(&first);
        // Watching second drops the listener on first, which now has none.
        w.Watch(&second);
        EXPECT_EQ(first.ListenerCount(), 0u);
        EXPECT_EQ(second.ListenerCount(), 1u);
        // first is no longer watched, so this notice reaches nobody, and both logged values come
        // from the Watch calls.
        first.Notify(31);
        EXPECT_EQ(w.log, (std::vector<std::string>{"value", "value"}));  // one per Watch
    }
    // The watcher's destructor removed its listener from second.
    EXPECT_EQ(second.ListenerCount(), 0u);
}

struct Adapter : testing::Test {
    test::ControlPatch patch;
    Ctl_Slider& target = patch.Add<Ctl_Slider>(test::kTestSlider);

    // The slider gets a distinct value for each aspect, so each case below can tell which one the
    // adapter reads.
    Adapter() {
        target.SetName("Cutoff");
        target.hint = "Filter cutoff";
        target.SetValueText("2.5");
        target.SetMidiController(7);
        target.SetMidiNrpn(12);
    }
};

TEST_F(Adapter, PresentsEachAspectAsAParameter) {
    struct Case {
        int aspect;
        DataType type;
        std::string value;
        std::string hint;
        std::string meta;
        bool value_editable;
    };
    // Aspects 30 to 33 present name, display text, controller and NRPN. Only the display text is
    // read-only, and the members no aspect presents answer err and a normalised 0.
    for (const Case& c : {
             Case{30, PT_TEXT, "Cutoff", "Parameter Name", "", true},
             Case{31, PT_TEXT, "2.5", "Filter cutoff", "", false},
             Case{32, PT_ENUM, "7", "Controller", std::string(kMidiControllerList), true},
             Case{33, PT_ENUM, "12", "Non Registered Parameter Number", "range 0,16383", true},
         }) {
        const ParamMsgMap map(target, c.aspect);
        EXPECT_EQ(map.GetDataType(), c.type) << c.aspect;
        EXPECT_EQ(map.GetValueText(), c.value) << c.aspect;
        EXPECT_EQ(map.GetHint(), c.hint) << c.aspect;
        EXPECT_EQ(map.GetMetaText(), c.meta) << c.aspect;
        EXPECT_EQ(map.IsValueEditable(), c.value_editable) << c.aspect;
        EXPECT_EQ(map.GetName(), "err");
        EXPECT_EQ(map.GetFileExtension(), "err");
        EXPECT_FLOAT_EQ(map.GetNormalised(), 0.0f);
    }
    // The range in the NRPN meta text sets the list maximum to 16383.
    EXPECT_EQ(ParamMsgMap(target, 33).GetListMaximum(), 16383);
}

TEST_F(Adapter, SetsTheAspectOnItsTarget) {
    ParamMsgMap name(target, 30), display(target, 31), controller(target, 32), nrpn(target, 33);
    // Writes reach the target, except through the display-text aspect, which leaves 2.5 in place.
    name.SetValueText("Resonance");
    display.SetValueText("9");
    controller.SetValueText("64");
    nrpn.SetValueText("300");
    EXPECT_EQ(target.GetName(), "Resonance");
    EXPECT_EQ(target.GetValueText(), "2.5");
    EXPECT_EQ(target.GetMidiController(), 64);
    EXPECT_EQ(target.GetMidiNrpn(), 300);
    // A normalised write on the name aspect changes nothing.
    name.SetNormalised(1.0f);
    EXPECT_EQ(target.GetName(), "Resonance");
}

TEST_F(Adapter, RelaysOnlyTheNotificationOfItsAspect) {
    ParamMsgMap display(target, 31), nrpn(target, 33);
    test::NoticeLog on_display, on_nrpn;
    display.AddListener(&on_display);
    nrpn.AddListener(&on_nrpn);
    // Each adapter passes on only its own aspect's notice and re-sends it on itself as code 31
    // with argument 0, as the nrpn log shows for the target's code 33.
    target.SetValueText("3");  // code 31
    target.SetMidiNrpn(5);     // the plug's value changes, then code 33
    EXPECT_EQ(on_display.got, (std::vector<test::NoticeLog::Entry>{{&display, 31, 0}}));
    EXPECT_EQ(on_nrpn.got, (std::vector<test::NoticeLog::Entry>{{&nrpn, 31, 0}}));
    display.RemoveListener(&on_display);
    nrpn.RemoveListener(&on_nrpn);
}

TEST_F(Adapter, ControllerAspectKeepsAListVariableInStepWithTheTarget) {
    ParamMsgMap map(target, 32);
    // Only the controller aspect owns a list variable. It starts at the target's controller 7,
    // with the controller list as its choices.
    ParamMsgMap::ControllerVariable* v = map.controller_variable();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->get(), 7);
    EXPECT_EQ(v->meta_data().list, kMidiControllerList);

    // The variable follows the target both ways: a change on the target shows in get, and set
    // writes back to the target.
    target.SetMidiController(1);
    EXPECT_EQ(v->get(), 1);
    v->set(11);  // a widget choosing "11 - Expression"
    EXPECT_EQ(target.GetMidiController(), 11);
    EXPECT_EQ(ParamMsgMap(target, 33).controller_variable(), nullptr);
}

TEST(ParamMsgMap, ForgetsATargetThatIsDestroyed) {
    auto target = std::make_unique<TextParameter>(PT_TEXT, "", "x");
    ParamMsgMap map(*target, 30);
    // Once its target is destroyed, the adapter holds no pointer, reads empty, refuses edits and
    // ignores a write.
    target.reset();
    EXPECT_EQ(map.target(), nullptr);
    EXPECT_EQ(map.GetValueText(), "");
    EXPECT_FALSE(map.IsValueEditable());
    map.SetValueText("y");  // nothing to rename
}

}  // namespace
}  // namespace md
