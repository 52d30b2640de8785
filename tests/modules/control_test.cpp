// ug_control: the control plug set and the settings the control modules bind to it.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "document/it_enum_list.h"
#include "envelope_gain_rig.h"
#include "modules/control.h"
#include "modules/envelope_ms.h"

namespace md {
namespace {

class PlainControl : public ug_control {
public:
    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<PlainControl>();
    }
};

const InterfaceObject& Descriptor(const InterfaceList& list, const std::string& name) {
    for (const InterfaceObject& d : list) {
        if (d.name == name) return d;
    }
    static const InterfaceObject none;
    ADD_FAILURE() << "no plug " << name;
    return none;
}

// Every controller number has its own number as value; 98 and 100 exist only as halves of
// the NRPN and RPN selectors 99 and 101.
TEST(ControlPlugs, ControllerChoicesCarryTheirControllerNumbers) {
    PlainControl control;
    InterfaceList list;
    control.ListInterface(list);
    ASSERT_EQ(list.size(), static_cast<size_t>(ug_control::pn_control_plug_count));
    it_enum_list choices(Descriptor(list, "MIDI Controller ID").meta);
    std::set<int32_t> values;
    for (choices.First(); !choices.IsDone(); choices.Next()) {
        const auto& item = choices.CurrentItem();
        EXPECT_TRUE(values.insert(item.value).second) << "value " << item.value << " twice";
        if (item.value >= 0 && item.value != 99 && item.value != 101) {
            EXPECT_EQ(ReadDecimalPrefix(item.text), item.value) << item.text;
        }
    }
    std::set<int32_t> expected{-1, 99, 101};
    for (int32_t c = 0; c <= 127; ++c) {
        if (c != 98 && c != 99 && c != 100 && c != 101) expected.insert(c);
    }
    EXPECT_EQ(values, expected);
    EXPECT_EQ(choices.ValueToText(-1), "<none>");
    EXPECT_EQ(choices.ValueToText(99), "98/99 - NRPN");
    EXPECT_EQ(choices.ValueToText(101), "100/101 - RPN");
    EXPECT_EQ(choices.ValueToText(7), "7 - Volume");
    EXPECT_EQ(choices.ValueToText(64), "64 - Hold Pedal");

    it_enum_list channels(Descriptor(list, "Channel").meta);
    EXPECT_EQ(channels.ValueToText(-1), "All");
    EXPECT_EQ(channels.ValueToText(15), "16");
    it_enum_list nrpn(Descriptor(list, "MIDI NRPN").meta);
    EXPECT_EQ(nrpn.size(), 16256);
}

// A control that lists its own plugs binds the settings it has to the control's members.
TEST(ControlPlugs, MultistageEnvelopeBindsIgnoreProgramChange) {
    for (const char* value : {"0", "1"}) {
        auto e = test::rig::StartPatch(std::string(R"(
root "Container" title "Root" {
  module env "Multistage Env" title "Env"
  set env."Ignore Program Change" = ")") +
                                       value + "\"\n}\n");
        auto* env = dynamic_cast<ug_envelope_ms*>(e->Unit("Env"));
        ASSERT_NE(env, nullptr);
        EXPECT_EQ(env->ignores_program_change(), std::string(value) == "1");
        EXPECT_EQ(env->controller_id(), -1) << "no controller unless one is chosen";
    }
}

}  // namespace
}  // namespace md
