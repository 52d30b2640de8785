// The base rules of generic_parameter: normalised values by data type in both directions,
// display texts, list bounds, the destruction notice, and the number text of features.
#include "parameters/generic_parameter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/parameters/param_test_types.h"

namespace md {
namespace {

using test::TextParameter;

// Three entries with no explicit values, so they take the values 0, 1, 2 and a normalised step of
// 1 / (3 - 1) = 0.5.
constexpr const char* kColours = "Red,Green,Blue";

// One row: data type, meta text, value text, and what GetNormalised must return for them.
struct NormalisedCase {
    DataType type;
    const char* meta;
    const char* value;
    float expected;
};

class GetNormalised : public testing::TestWithParam<NormalisedCase> {};

TEST_P(GetNormalised, MapsTheValueTextByDataType) {
    const NormalisedCase& c = GetParam();
    // A fresh parameter per row, so rows share no state.
    const TextParameter p(c.type, c.meta, c.value);
    EXPECT_FLOAT_EQ(p.GetNormalised(), c.expected) << c.meta << " / " << c.value;
}

// Ranges count positions from their first bound: "range 1,5" puts 3 at position 2 of 0..4, giving
// 2 / 4 = 0.5, and "range 5,1" puts 4 at position 1, giving 0.25; in "None=10,0=0,1,2" the value
// 10 is the first entry, so 0.
INSTANTIATE_TEST_SUITE_P(
    ByDataType, GetNormalised,
    testing::Values(
        // Lists: position / (entries - 1).
        NormalisedCase{PT_ENUM, kColours, "0", 0.0f}, NormalisedCase{PT_ENUM, kColours, "1", 0.5f},
        NormalisedCase{PT_ENUM, kColours, "2", 1.0f},
        NormalisedCase{PT_ENUM, "All=-1,1,2", "1", 1.0f},  // value 1 is the third entry
        NormalisedCase{PT_ENUM, "None=10,0=0,1,2", "10", 0.0f},
        NormalisedCase{PT_ENUM, kColours, "7", -0.5f},  // not an entry: position -1
        NormalisedCase{PT_ENUM, "Only", "0", 0.0f},     // one entry
        NormalisedCase{PT_ENUM, "", "0", 0.0f},         // empty list
        NormalisedCase{PT_ENUM, "range 1,5", "3", 0.5f},
        NormalisedCase{PT_ENUM, "range 5,1", "4", 0.25f},  // a range counting down
        // Numbers: volts / 10, not limited.
        NormalisedCase{PT_DOUBLE, "", "12", 1.2f}, NormalisedCase{PT_DOUBLE, "", "-5", -0.5f},
        NormalisedCase{PT_BOOL, "", "1", 1.0f}, NormalisedCase{PT_BOOL, "", "0", 0.0f},
        NormalisedCase{PT_BOOL, "", "true", 0.0f},  // only the text "1" is true
        NormalisedCase{PT_TEXT, "", "abc", 0.0f}, NormalisedCase{PT_FLOAT, "", "5", 0.0f}));

// One row of SetNormalised: the data type, the meta text, the normalised input and the value text
// it must leave.
struct SetCase {
    DataType type;
    const char* meta;
    float x;
    const char* expected;  // the value text afterwards (it starts as "start")
};

class SetNormalised : public testing::TestWithParam<SetCase> {};

TEST_P(SetNormalised, SetsTheValueTextByDataType) {
    const SetCase& c = GetParam();
    // Every row starts from the text "start", so a row expecting "start" shows that SetNormalised
    // wrote nothing.
    TextParameter p(c.type, c.meta, "start");
    p.SetNormalised(c.x);
    EXPECT_EQ(p.GetValueText(), c.expected) << c.meta << " at " << c.x;
}

// For booleans a NaN input leaves "0", as exactly 0.5 does; in these rows only 0.51 gives "1".
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A one-entry list "Only=4" gives its value 4 for both 0.0 and 0.9; on kColours 0.5 selects the
// middle entry, value 1.
INSTANTIATE_TEST_SUITE_P(
    ByDataType, SetNormalised,
    testing::Values(SetCase{PT_ENUM, kColours, 0.0f, "0"}, SetCase{PT_ENUM, kColours, 0.5f, "1"},
                    SetCase{PT_ENUM, kColours, 1.0f, "2"},
                    SetCase{PT_ENUM, "None=10,0=0,1,2", 0.0f, "10"},
                    SetCase{PT_ENUM, "Only=4", 0.0f, "4"}, SetCase{PT_ENUM, "Only=4", 0.9f, "4"},
                    SetCase{PT_ENUM, "range 1,5", 0.5f, "3"},
                    // Outside 0..1 there is no entry to take, and nothing changes.
                    SetCase{PT_ENUM, kColours, 1.5f, "start"},
                    SetCase{PT_ENUM, kColours, -0.1f, "start"},
                    SetCase{PT_ENUM, "", 0.5f, "start"},  // an empty list has no entry 0
                    SetCase{PT_BOOL, "", 0.5f, "0"}, SetCase{PT_BOOL, "", 0.51f, "1"},
                    SetCase{PT_BOOL, "", kNaN, "0"},
                    // The base class doesn't set numbers and texts (a slider does).
                    SetCase{PT_DOUBLE, "", 0.7f, "start"}, SetCase{PT_TEXT, "", 0.7f, "start"}));

TEST(DisplayText, OfANormalisedValueNamesTheEntryItWouldSelect) {
    // The entry is chosen from n * x with n = 3: 0.3 gives 0.9 and 0.5 gives 1.5, naming Red and
    // Green; a negative x names no entry and gives an empty text.
    const TextParameter list(PT_ENUM, kColours, "0");
    EXPECT_EQ(list.GetDisplayTextFor(0.3f), "Red");
    EXPECT_EQ(list.GetDisplayTextFor(0.5f), "Green");
    EXPECT_EQ(list.GetDisplayTextFor(1.0f), "Blue");  // n * x = 3 is the last entry
    EXPECT_EQ(list.GetDisplayTextFor(-0.5f), "");
    EXPECT_EQ(TextParameter(PT_ENUM, "range 1,5", "1").GetDisplayTextFor(0.5f), "3");

    // Booleans show "true" only above 0.5; a number ignores x and shows its current value text, as
    // 3.5 does for 0.9.
    const TextParameter flag(PT_BOOL, "", "1");
    EXPECT_EQ(flag.GetDisplayTextFor(0.5f), "false");
    EXPECT_EQ(flag.GetDisplayTextFor(0.6f), "true");
    EXPECT_EQ(TextParameter(PT_DOUBLE, "", "3.5").GetDisplayTextFor(0.9f), "3.5");
}

TEST(DisplayText, OfTheCurrentValueIsItsEntryText) {
    // In "All=-1,1,2" each entry after -1 is one more than the one before, so value 0 is the entry
    // "1"; a value that is no entry, such as 9, or lies outside a range shows "". Only "1" is true
    // for a boolean, so "2" shows "false".
    EXPECT_EQ(TextParameter(PT_ENUM, "All=-1,1,2", "0").GetDisplayText(), "1");
    EXPECT_EQ(TextParameter(PT_ENUM, "All=-1,1,2", "9").GetDisplayText(), "");
    EXPECT_EQ(TextParameter(PT_ENUM, "range 1,5", "3").GetDisplayText(), "3");
    EXPECT_EQ(TextParameter(PT_ENUM, "range 1,5", "9").GetDisplayText(), "");
    EXPECT_EQ(TextParameter(PT_BOOL, "", "1").GetDisplayText(), "true");
    EXPECT_EQ(TextParameter(PT_BOOL, "", "2").GetDisplayText(), "false");
    EXPECT_EQ(TextParameter(PT_TEXT, "", "take.wav").GetDisplayText(), "take.wav");
}

TEST(ListBounds, AreTheFirstAndLastValuesOrTheRangeBounds) {
    struct Case {
        const char* meta;
        int minimum;
        int maximum;
    };
    // Bounds are the first and last entry values, not the smallest and largest: "None=10,0=0,1,2"
    // gives 10 and 2; an empty list and "{AUTO}" both give 0 and 0.
    for (const Case& c : {Case{kColours, 0, 2}, Case{"All=-1,1,2", -1, 1},
                          Case{"None=10,0=0,1,2", 10, 2}, Case{"range 1,200", 1, 200},
                          Case{"range -1,99", -1, 99}, Case{"", 0, 0}, Case{"{AUTO}", 0, 0}}) {
        const TextParameter p(PT_ENUM, c.meta, "0");
        EXPECT_EQ(p.GetListMinimum(), c.minimum) << c.meta;
        EXPECT_EQ(p.GetListMaximum(), c.maximum) << c.meta;
    }
}

// The log holds the notification sent inside the scope, then the one sent while p is destroyed;
// sender is kept only as an address to compare after p is gone.
TEST(GenericParameter, TellsItsListenersFirstWhenDestroyed) {
    test::NoticeLog r;
    Notifier* sender = nullptr;
    {
        TextParameter p(PT_TEXT, "", "x");
        sender = &p;
        p.AddListener(&r);
        p.Notify(param_notify::kValueChanged, param_notify::kBySystem);
    }
    EXPECT_EQ(r.got, (std::vector<test::NoticeLog::Entry>{{sender, 31, 1}, {sender, 8, 0}}));
}

TEST(NumberText, DropsTrailingZerosAndPoint) {
    // The "%f" text has six places, so 2.0 becomes "2.000000" and then "2" once the trailing zeros
    // and the point are dropped.
    EXPECT_EQ(NumberText(1.5), "1.5");
    EXPECT_EQ(NumberText(2.0), "2");
    EXPECT_EQ(NumberText(0.0), "0");
    EXPECT_EQ(NumberText(-0.25), "-0.25");
    EXPECT_EQ(NumberText(100.0), "100");  // zeros before the point stay
    EXPECT_EQ(NumberText(1e-7), "0");     // below "%f"'s six places
}

}  // namespace
}  // namespace md
