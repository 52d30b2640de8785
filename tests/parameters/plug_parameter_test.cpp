// Plugs as parameters: values and their notification, the feature a plug carries, which
// names and values may be edited, and the texts taken from the descriptor or a connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/connect.h"
#include "document/container.h"
#include "parameters/features.h"
#include "tests/document/test_module_types.h"
#include "tests/parameters/param_test_types.h"

namespace md {
namespace {

// The patch and its unit m are members, so each test starts from a fresh patch, and plugs are
// looked up on m by name.
struct Plugs : testing::Test {
    test::ControlPatch patch;
    CUG& m = patch.Add<CUG>(test::kTestPlugs);

    Plugs() { test::RegisterTestModuleTypes(); }

    // A name the unit lacks is reported as a failure that carries the name.
    CPlug2& Plug(const char* name) {
        CPlug2* p = m.FindPlug(name);
        EXPECT_NE(p, nullptr) << name;
        return *p;
    }
};

TEST_F(Plugs, MapTheirValuesByDataType) {
    EXPECT_FLOAT_EQ(Plug("Volts").GetNormalised(), 1.2f);  // holding 12
    CPlug2& mode = Plug("Mode");
    // For a list plug whose maximum is 2, a normalised 0.5 lands on index 1, which displays as On.
    mode.SetNormalised(0.5f);
    EXPECT_EQ(mode.value(), "1");
    EXPECT_EQ(mode.GetDisplayText(), "On");
    EXPECT_EQ(mode.GetListMaximum(), 2);
    CPlug2& flag = Plug("Flag");
    // The same 0.5 leaves Flag at 0, so a flag does not map it the way the list did.
    flag.SetNormalised(0.5f);
    EXPECT_EQ(flag.value(), "0");
}

TEST_F(Plugs, SettingAValueStoresItAndAlwaysReportsItAsByTheUser) {
    CPlug2& volts = Plug("Volts");
    test::NoticeLog r;
    volts.AddListener(&r);
    // Setting the same text twice still sends two notices, each with code 31 and argument 0, so an
    // unchanged value is not filtered out.
    volts.SetValueText("3.5");
    volts.SetValueText("3.5");
    EXPECT_EQ(volts.value(), "3.5");
    EXPECT_EQ(volts.GetValueText(), "3.5");
    EXPECT_EQ(r.got, (std::vector<test::NoticeLog::Entry>{{&volts, 31, 0}, {&volts, 31, 0}}));
    volts.RemoveListener(&r);
}

TEST_F(Plugs, ACarriedFeatureGivesTheValueAndTakesItWhileUnconnected) {
    variable<float, MetaData_float> feature(0.25f);
    // The widget attached to the feature counts its refreshes, which shows how many times a typed
    // value reaches it.
    struct Counter : generic_control {
        void Refresh() override { ++n; }
        int n = 0;
    } widget;
    widget.Attach(feature);

    CPlug2& volts = Plug("Volts");
    // Once bound and unconnected, the plug reads its text from the feature and writes typed values
    // into it.
    volts.BindFeature(&feature);
    EXPECT_EQ(volts.GetValueText(), "0.25");  // the feature's, not the stored "12"
    // 1.500 parses to 1.5, refreshes the widget exactly once, and reads back formatted as 1.5.
    volts.SetValueText("1.500");
    EXPECT_EQ(feature.get(), 1.5f);
    EXPECT_EQ(widget.n, 1);
    EXPECT_EQ(volts.GetValueText(), "1.5");

    // A connected plug's feature follows its connection, not typed values.
    CUG& source = patch.Add<CUG>(test::kTestSource);
    CUG& sink = patch.Add<CUG>(test::kTestSink);
    CPlug2& value = *sink.FindPlug("Value");
    variable<float, MetaData_float> driven(4.0f);
    value.BindFeature(&driven);
    ASSERT_NE(Connect(*source.FindPlug("Level"), value), nullptr);
    // Once connected to Level, the typed 7 goes into the plug's own value, while the bound feature
    // keeps 4.
    value.SetValueText("7");
    EXPECT_EQ(driven.get(), 4.0f);
    EXPECT_EQ(value.value(), "7");
}

TEST_F(Plugs, DropTheirFeatureWhenItGoes) {
    CPlug2& volts = Plug("Volts");
    {
        variable<float, MetaData_float> feature(0.25f);
        volts.BindFeature(&feature);
    }
    EXPECT_EQ(volts.feature(), nullptr);
    EXPECT_EQ(volts.GetValueText(), "12");
}

TEST_F(Plugs, AnswerWhetherValueAndNameMayBeEdited) {
    struct Case {
        const char* plug;
        bool value_editable;
        bool name_editable;
    };
    // Each case gives the expected answers for value and name. None of these unconnected plugs has
    // an editable name.
    for (const Case& c : {Case{"Volts", true, false}, Case{"Out", false, false},
                          Case{"Follower", true, false},  // an output that takes its value
                          Case{"Hidden", false, false}, Case{"Flag", true, false},
                          Case{"Spare Value", false, false}}) {  // unconnected, no partner
        EXPECT_EQ(Plug(c.plug).IsValueEditable(), c.value_editable) << c.plug;
        EXPECT_EQ(Plug(c.plug).IsNameEditable(), c.name_editable) << c.plug;
    }

    // Connected, the spare is a plug like any other (and a fresh spare takes its place).
    CUG& source = patch.Add<CUG>(test::kTestSource);
    CPlug2& spare = Plug("Spare Value");
    // Connecting the spare makes both its value and its name editable, and the rename sticks.
    ASSERT_NE(Connect(*source.FindPlug("Level"), spare), nullptr);
    EXPECT_TRUE(spare.IsValueEditable());
    EXPECT_TRUE(spare.IsNameEditable());
    spare.SetName("Cutoff");
    EXPECT_EQ(spare.GetName(), "Cutoff");
}

TEST_F(Plugs, AnUnconnectedContainerSpareIsEditableOnlyWhilePartnerIsConnected) {
    auto& inner = patch.Add<CContainer>("Container");
    CUG* io = inner.FindIoModule();
    ASSERT_NE(io, nullptr);
    CPlugIO2* outer = nullptr;
    // The loop keeps the last container plug whose pair is unconnected, and the assertions below
    // require that plug to be a spare with a partner.
    for (const auto& p : inner.plugs()) {
        if (auto* x = dynamic_cast<CPlugIO2*>(p.get()); x != nullptr && !x->PairConnected()) {
            outer = x;
        }
    }
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(outer->partner(), nullptr);
    ASSERT_TRUE(outer->Flags() & plug_flag::kSpare);
    EXPECT_FALSE(outer->IsNameEditable());

    CUG& sink = patch.Add<CUG>(test::kTestSink, &inner);
    // Connecting only the inner partner leaves the outer plug without connections of its own, and
    // its name editability then follows the kRenamable flag alone.
    ASSERT_NE(Connect(*outer->partner(), *sink.FindPlug("Value")), nullptr);
    EXPECT_FALSE(outer->HasConnections());
    EXPECT_EQ(outer->IsNameEditable(), (outer->Flags() & plug_flag::kRenamable) != 0);
}

TEST_F(Plugs, TakeUnitsExtensionAndChoicesFromDescriptorOrConnection) {
    EXPECT_EQ(Plug("Audio In").GetUnits(), "Volts");
    EXPECT_EQ(Plug("Volts").GetUnits(), "");
    EXPECT_TRUE(Plug("File Name").IsFileName());
    EXPECT_EQ(Plug("File Name").GetFileExtension(), "wav");
    EXPECT_EQ(Plug("Mode").GetFileExtension(), "");
    EXPECT_FALSE(Plug("Mode").IsPerPatch());

    CUG& source = patch.Add<CUG>(test::kTestSource);
    CUG& sink = patch.Add<CUG>(test::kTestSink);
    CPlug2& choice = *source.FindPlug("Choice");
    // Unconnected, the source's Choice has no list text and a list maximum of 0. Connecting it to
    // Colour lends it that plug's three choices, so the maximum becomes 2.
    EXPECT_EQ(choice.GetMetaText(), "");
    EXPECT_EQ(choice.GetListMaximum(), 0);
    ASSERT_NE(Connect(choice, *sink.FindPlug("Colour")), nullptr);
    EXPECT_EQ(choice.GetMetaText(), "Red,Green,Blue");
    EXPECT_EQ(choice.GetListMaximum(), 2);
}

}  // namespace
}  // namespace md
