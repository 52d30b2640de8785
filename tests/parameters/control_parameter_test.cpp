// Panel controls as parameters: the slider's range mapping, values per current patch, the MIDI
// settings, the list entry's appearance notices and the meters' levels.
#include <gtest/gtest.h>

#include <vector>

#include "document/connect.h"
#include "document/control.h"
#include "tests/document/test_module_types.h"
#include "tests/parameters/param_test_types.h"

namespace md {
namespace {

using Entry = test::NoticeLog::Entry;

// The slider reference is bound into patch, which is declared first and so exists before slider is
// initialised.
struct Controls : testing::Test {
    test::ControlPatch patch;
    Ctl_Slider& slider = patch.Add<Ctl_Slider>(test::kTestSlider);

    // Writes the range as text on the slider's own "Lo Value" and "Hi Value" plugs.
    void Range(const char* lo, const char* hi) {
        slider.FindPlug("Lo Value")->SetValueText(lo);
        slider.FindPlug("Hi Value")->SetValueText(hi);
    }
};

// With lo 10 and hi 0, normalised 0.25 maps to 10 + 0.25 × (0 − 10) = 7.5. Value text drops
// trailing zeros, while display text shows three decimals.
TEST_F(Controls, ASliderMapsBetweenLoAndHiEvenWhenReversed) {
    Range("10", "0");
    slider.SetNormalised(0.25f);
    EXPECT_DOUBLE_EQ(slider.DoubleValue(0), 7.5);
    EXPECT_EQ(slider.GetValueText(), "7.5");
    EXPECT_FLOAT_EQ(slider.GetNormalised(), 0.25f);
    EXPECT_EQ(slider.GetDisplayTextFor(0.25f), "7.500");

    // Stored values outside the range read back as the nearer end.
    slider.SetValueText("20");
    // "20" lies past the lo end, 10, so it reads 0. "-5" lies past the hi end, 0, so it reads 1.
    EXPECT_FLOAT_EQ(slider.GetNormalised(), 0.0f);
    slider.SetValueText("-5");
    EXPECT_FLOAT_EQ(slider.GetNormalised(), 1.0f);

    Range("3", "3");  // an empty range has no position
    EXPECT_FLOAT_EQ(slider.GetNormalised(), 0.0f);
}

// User edits (SetNormalised, SetValueText) notify code 31 with 0, and an engine refresh notifies
// 31 with 1. The last write, "4", is the value.
TEST_F(Controls, ASliderReportsUserChangesAndEngineRefreshesApart) {
    test::NoticeLog r;
    slider.AddListener(&r);
    slider.SetNormalised(0.5f);
    slider.SetValueText("2");
    slider.SetValueTextFromEngine("4");
    EXPECT_EQ(r.got, (std::vector<Entry>{{&slider, 31, 0}, {&slider, 31, 0}, {&slider, 31, 1}}));
    EXPECT_EQ(slider.GetValueText(), "4");
    slider.RemoveListener(&r);
}

// The sub-container has no patch memory, so the inner slider follows the root's program. Switching
// to 3 tells it 31 with 1, and patch 3 has never been set, so it reads "0". Values stay per patch:
// DoubleValue(3) gives 6 while patch 0 is current.
TEST_F(Controls, ValuesBelongToTheCurrentPatchOfTheNearestPatchMemory) {
    CContainer& sub = patch.Add<CContainer>("Container");  // no patch memory of its own
    auto& inner = patch.Add<Ctl_Slider>(test::kTestSlider, &sub);
    slider.SetValueText("1");
    inner.SetValueText("2");

    test::NoticeLog r;
    inner.AddListener(&r);
    patch.root->SelectProgram(3);
    EXPECT_EQ(slider.CurrentPatch(), 3);
    EXPECT_EQ(inner.CurrentPatch(), 3);
    EXPECT_EQ(r.got, (std::vector<Entry>{{&inner, 31, 1}})) << "told as a change by the system";
    EXPECT_EQ(inner.GetValueText(), "0");
    inner.SetValueText("6");

    patch.root->SelectProgram(0);
    EXPECT_EQ(slider.GetValueText(), "1");
    EXPECT_EQ(inner.GetValueText(), "2");
    EXPECT_DOUBLE_EQ(inner.DoubleValue(3), 6.0);
    EXPECT_TRUE(inner.IsPerPatch());
    inner.RemoveListener(&r);
}

// The defaults are controller -1 and NRPN 0. Setting them writes the module's plugs and sends 32,
// then 33.
TEST_F(Controls, MidiSettingsAreTheModulesPlugsAndChangesAreNotified) {
    EXPECT_EQ(slider.GetMidiController(), -1);
    EXPECT_EQ(slider.GetMidiNrpn(), 0);
    test::NoticeLog r;
    slider.AddListener(&r);
    slider.SetMidiController(7);
    slider.SetMidiNrpn(300);
    EXPECT_EQ(slider.GetMidiController(), 7);
    EXPECT_EQ(slider.FindPlug("MIDI Controller ID")->value(), "7");
    EXPECT_EQ(slider.GetMidiNrpn(), 300);
    EXPECT_EQ(r.Codes(), (std::vector<int>{32, 33}));
    slider.RemoveListener(&r);

    // A control without the settings has none and ignores setting them.
    Ctl_Slider bare;
    test::NoticeLog quiet;
    bare.AddListener(&quiet);
    bare.SetMidiController(5);
    EXPECT_EQ(bare.GetMidiController(), -1);
    EXPECT_EQ(bare.GetMidiNrpn(), -1);
    EXPECT_TRUE(quiet.got.empty());
    bare.RemoveListener(&quiet);
}

// Without Lo and Hi plugs the range is 0 to 10, so "5" reads 0.5 and 0.2 writes "2".
TEST(Slider, WithoutRangePlugsMapsZeroToTenVolts) {
    Ctl_Slider bare;
    bare.SetValueText("5");
    EXPECT_FLOAT_EQ(bare.GetNormalised(), 0.5f);
    bare.SetNormalised(0.2f);
    EXPECT_EQ(bare.GetValueText(), "2");
}

TEST_F(Controls, AreNamedByTheirTitleAndCarryTheirHint) {
    slider.SetName("Cutoff");
    EXPECT_EQ(slider.title(), "Cutoff");
    EXPECT_EQ(slider.GetName(), "Cutoff");
    slider.hint = "Filter cutoff";
    EXPECT_EQ(slider.GetHint(), "Filter cutoff");
    slider.control_setting = 3;
    EXPECT_EQ(slider.GetControlSetting(), 3);
    EXPECT_EQ(slider.GetDataType(), PT_DOUBLE);
    EXPECT_TRUE(slider.IsAutomatable());
    EXPECT_FALSE(slider.AlwaysReport());
}

// Appearance "2" notifies the container with 14 and none of the combo's own listeners. "0"
// notifies the combo's own listeners with 37 and sends nothing new to the container.
TEST_F(Controls, AListEntrysAppearanceDecidesWhichNoticeGoesOut) {
    auto& combo = patch.Add<Ctl_Combo>(test::kTestListEntry);
    test::NoticeLog own, container;
    combo.AddListener(&own);
    patch.root->AddListener(&container);
    CPlug2& appearance = *combo.FindPlug("Appearance");

    appearance.SetValueText("2");
    EXPECT_EQ(container.Codes(), std::vector<int>{14});
    EXPECT_TRUE(own.Codes().empty());
    appearance.SetValueText("0");
    EXPECT_EQ(own.Codes(), std::vector<int>{37});
    EXPECT_EQ(container.Codes(), std::vector<int>{14});

    combo.RemoveListener(&own);
    patch.root->RemoveListener(&container);
}

// The combo's choices are the meta text of the plug it drives, so it is empty before connecting.
// Normalised 1 picks the last index, 2, shown as "Blue".
TEST_F(Controls, AListEntryOffersTheChoicesOfWhatItDrives) {
    test::RegisterTestModuleTypes();
    auto& combo = patch.Add<Ctl_Combo>(test::kTestListEntry);
    CUG& sink = patch.Add<CUG>(test::kTestSink);
    EXPECT_EQ(combo.GetDataType(), PT_ENUM);
    EXPECT_EQ(combo.GetMetaText(), "");
    ASSERT_NE(Connect(*combo.FindPlug("Choice"), *sink.FindPlug("Colour")), nullptr);
    EXPECT_EQ(combo.GetMetaText(), "Red,Green,Blue");
    combo.SetNormalised(1.0f);
    EXPECT_EQ(combo.GetValueText(), "2");
    EXPECT_EQ(combo.GetDisplayText(), "Blue");
}

// The position is displayed_level, 0.3, not the stored value "9", and the meter always reports.
TEST_F(Controls, AMeterIsAsFarAsTheLevelItShows) {
    auto& meter = patch.Add<Ctl_PeakMeter>(test::kTestPeakMeter);
    meter.SetValueText("9");
    meter.displayed_level = 0.3f;
    EXPECT_FLOAT_EQ(meter.GetNormalised(), 0.3f);
    EXPECT_TRUE(meter.IsAutomatable());
    EXPECT_TRUE(meter.AlwaysReport());
}

}  // namespace
}  // namespace md
