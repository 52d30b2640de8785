// Hold, follow, routing and constant modules measured on their output: Sample and Hold's
// arming, the peak follower's time constants, both switches, Fixed Values, FloatToVolts'
// smoothing, Voltage To List's entries and window, and Clipper / Comparator.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "modules/voltage_to_list.h"
#include "util_rig.h"

namespace md {
namespace {

using namespace test::util;


// At `time` the panel sets a free list input to `value`.
void SetEnumAt(OfflineEngine& e, uint32_t time, UPlug* input, int16_t value) {
    // The helper's assertion only returns from the helper; the test goes on. The action mimics a
    // panel edit: at `time` it writes the enum into the constant feeding the input, flags it as
    // changed by the GUI and notifies the constant's owner.
    ASSERT_NE(test::rig::ConstantFeeding(input), nullptr);
    e.AtTime(time, [input, value](OfflineEngine& engine) {
        // The constant is looked up again when the action runs, rather than reusing the pointer
        // checked above.
        UPlug* constant = test::rig::ConstantFeeding(input);
        constant->EnumValue() = value;
        constant->flags |= uplug_flag::kGuiChanged;
        engine.engine().PostUiNotify(constant->owner, 1, 0);
    });
}

// Traced on the hold shape: 0 until 200, then audio(200) = 0.2 until 300, audio(300) = 0.3 until
// 400, then 0.4. The high hold at 0–99 samples nothing because no low has armed it yet.
TEST(SampleAndHold, SamplesOnTheFirstHighHoldAfterALowOne) {
    const Shape audio = [](uint32_t t) { return 0.001f * static_cast<float>(t); };
    // Hold: high from the start (not armed: nothing sampled), low at 100, high at 200, 300
    // and 400 after a low.
    const Shape hold = [](uint32_t t) {
        return (t < 100 || (t >= 200 && t < 250) || (t >= 300 && t < 350) || t >= 400) ? 0.5f : 0.0f;
    };
    auto e = Start({"Sample and Hold", {{"Audio", audio}, {"Hold", hold}}, {}, ""});
    const auto y = Render(*e, "Output", 500);
    for (uint32_t t = 0; t < 500; ++t) {
        // While hold is low (for example 250–299) the output keeps the last sample, audio(200),
        // instead of following the audio.
        const float expected = t < 200 ? 0.0f : t < 300 ? audio(200) : t < 400 ? audio(300) : audio(400);
        ASSERT_EQ(y[t], expected) << "sample " << t;
    }
}

TEST(SampleAndHold, AStaticHoldSamplesAtItsChange) {
    auto e = Start({"Sample and Hold",
                    {{"Audio", [](uint32_t t) { return 0.001f * static_cast<float>(t); }}},
                    {{"Hold", "0"}},
                    ""});
    test::rig::SetVoltsAt(*e, 300, e->Plug("M", "Hold"), 5.0f);
    const auto y = Render(*e, "Output", 700);
    EXPECT_EQ(y[299], 0.0f);
    EXPECT_FLOAT_EQ(y[300], 0.3f);
    EXPECT_FLOAT_EQ(y.back(), 0.3f);
    EXPECT_TRUE(Asleep(*e));
}

TEST(PeakFollower, RisesAndFallsWithOneMillisecondPerVolt) {
    // A step to 5 V for 4000 samples, then 0: attack 2 V (2 ms), decay 7 V (7 ms).
    auto e = Start({"Peak Follower",
                    {{"Signal in", StepAt(4000, -5.0f, 0.0f)}},
                    {{"Attack", "2"}, {"Decay", "7"}},
                    ""});
    const auto y = Render(*e, "Signal Out", 8000);
    const double rate = test::rig::kRate;
    // Each coefficient is exp(−1 / time constant in samples). Here a setting of 2 reads as 0.2 in
    // signal units, and 100 / (rate × 0.2) equals 1 / (rate × 0.002).
    const double ka = std::exp(-100.0 / (rate * 0.2)), kd = std::exp(-100.0 / (rate * 0.7));
    // level(n) after n samples of a step from 0 to 0.5 (|input|): 0.5 (1 - ka^(n+1)).
    for (int n : {0, 10, 88, 300}) {
        // The exponent is n + 1 because output sample 0 already includes one step of the filter.
        EXPECT_NEAR(y[static_cast<size_t>(n)], 0.5 * (1 - std::pow(ka, n + 1)), 1e-4) << n;
    }
    // The decay is measured from the level actually reached at sample 3999, so the check does not
    // depend on the attack having fully settled.
    const double top = y[3999];
    for (int n : {0, 100, 309, 1000}) {
        EXPECT_NEAR(y[static_cast<size_t>(4000 + n)], top * std::pow(kd, n + 1), 1e-4) << n;
    }
}

// A static 3 V input with a 0.1 ms attack settles at 0.3 within the render, after which the module
// is expected to stop running.
TEST(PeakFollower, SleepsOnceItHasReachedAStaticInput) {
    auto e = Start({"Peak Follower", {}, {{"Signal in", "3"}, {"Attack", "0.1"}}, ""});
    const auto y = Render(*e, "Signal Out", 3000);
    EXPECT_FLOAT_EQ(y.back(), 0.3f);
    EXPECT_TRUE(Asleep(*e));
}

// Outputs #2 and #3 feed two inverters, and the recording is taken at the inverters' inputs. Until
// sample 300 the default choice routes the input to output 0. The output that is no longer chosen
// must read exactly 0, not its last value.
TEST(Switches, OneToManyRoutesTheInputAndSilencesTheOutputLeftBehind) {
    const std::string outs =
        "  module i0 \"Inverter\" title \"i0\"\n  module i1 \"Inverter\" title \"i1\"\n"
        "  connect m.#2 -> i0.\"Signal in\"\n"
        "  connect m.#3 -> i1.\"Signal in\"\n";
    const Shape x = [](uint32_t t) { return 0.1f + 0.0001f * static_cast<float>(t); };
    for (int16_t choice : {0, 1, 7}) {  // 7 is out of range: the last output
        SCOPED_TRACE("choice " + std::to_string(choice));
        auto e = Start({"Switch (1->Many)", {{"Input", x}}, {}, outs});
        UPlug* a = e->Plug("i0", "Signal in");
        UPlug* b = e->Plug("i1", "Signal in");
        e->Record(a);
        e->Record(b);
        SetEnumAt(*e, 300, e->Plug("M", "Choice"), choice);
        e->Run(600);
        const auto& ya = e->Recorded(a);
        const auto& yb = e->Recorded(b);
        // A choice of 7 maps to 1, the last connected output, so choices 1 and 7 expect the same
        // trace.
        const int chosen = std::min<int>(choice, 1);
        for (uint32_t t = 0; t < 600; ++t) {
            if (t < 300 || chosen == 0) {
                ASSERT_EQ(ya[t], x(t)) << t;
                ASSERT_EQ(yb[t], 0.0f) << t;
            } else {
                ASSERT_EQ(yb[t], x(t)) << t;
                ASSERT_EQ(ya[t], 0.0f) << t;
            }
        }
    }
}

// Two changes within one sub-block: each output left behind is silenced on its own (keeping
// one "previous" output zeroed only the second, and the first kept stale samples for good).
TEST(Switches, OneToManySilencesEveryOutputLeftBehindWithinOneBlock) {
    const std::string outs =
        "  module i0 \"Inverter\" title \"i0\"\n  module i1 \"Inverter\" title \"i1\"\n"
        "  module i2 \"Inverter\" title \"i2\"\n"
        "  connect m.#2 -> i0.\"Signal in\"\n"
        "  connect m.#3 -> i1.\"Signal in\"\n"
        "  connect m.#4 -> i2.\"Signal in\"\n";
    const Shape x = [](uint32_t t) { return 0.1f + 0.0001f * static_cast<float>(t); };
    auto e = Start({"Switch (1->Many)", {{"Input", x}}, {}, outs});
    std::array<UPlug*, 3> in = {e->Plug("i0", "Signal in"), e->Plug("i1", "Signal in"),
                                e->Plug("i2", "Signal in")};
    for (UPlug* p : in) e->Record(p);
    // The changes come 10 samples apart. At t = 1015 only output 1 carries x. From 1020 on,
    // outputs 0 and 1 must both read 0.
    SetEnumAt(*e, 1010, e->Plug("M", "Choice"), 1);
    SetEnumAt(*e, 1020, e->Plug("M", "Choice"), 2);
    e->Run(1600);
    for (uint32_t t = 0; t < 1600; ++t) {
        const size_t chosen = t < 1010 ? 0 : t < 1020 ? 1 : 2;
        for (size_t k = 0; k < in.size(); ++k) {
            ASSERT_EQ(e->Recorded(in[k])[t], k == chosen ? x(t) : 0.0f) << "output " << k << " at " << t;
        }
    }
}

TEST(Switches, ManyToOneCarriesTheChosenInputAndItsState) {
    const std::string ins =
        "  module a \"Test Wave\" title \"a\"\n  module b \"Test Wave\" title \"b\"\n"
        "  connect a.\"Signal Out\" -> m.#2\n"
        "  connect b.\"Signal Out\" -> m.#3\n";
    auto e = Start({"Switch (Many->1)", {}, {}, ins});
    // The shapes are replaced after Start but before any sample is run. The reference dynamic_cast
    // throws std::bad_cast if the unit is not a Wave.
    dynamic_cast<Wave&>(*e->Unit("a")).shape = [](uint32_t t) { return 0.001f * static_cast<float>(t); };
    dynamic_cast<Wave&>(*e->Unit("b")).shape = [](uint32_t) { return -0.25f; };
    // b gets a constant shape and StopAt(0). The final Asleep check relies on b's output counting
    // as static once it is chosen.
    dynamic_cast<Wave&>(*e->Unit("b")).StopAt(0);
    SetEnumAt(*e, 300, e->Plug("M", "Choice"), 1);
    const auto y = Render(*e, "Output", 800);
    // Before the switch the output is a's ramp: 0.001 × 299 = 0.299.
    EXPECT_FLOAT_EQ(y[299], 0.299f);
    EXPECT_EQ(y[300], -0.25f);
    EXPECT_EQ(y.back(), -0.25f);
    EXPECT_TRUE(Asleep(*e)) << "a static input chosen: the switch sleeps";
}

// The presets are 3 V and −7.5 V, which are 0.3 and −0.75 in signal units. The recording is taken
// after the inverters, so it expects −0.3 and 0.75.
TEST(FixedValues, EachOutputHoldsItsPresetAndTheModuleNeverRuns) {
    const std::string outs =
        "  module i0 \"Inverter\" title \"i0\"\n  module i1 \"Inverter\" title \"i1\"\n"
        "  connect m.#0 -> i0.\"Signal in\"\n"
        "  connect m.#1 -> i1.\"Signal in\"\n"
        "  set m.#0 = \"3\"\n  set m.#1 = \"-7.5\"\n";
    auto e = Start({"Fixed Values", {}, {}, outs});
    UPlug* a = e->Plug("i0", "Signal Out");
    UPlug* b = e->Plug("i1", "Signal Out");
    e->Record(a);
    e->Record(b);
    e->Run(300);
    EXPECT_FLOAT_EQ(e->Recorded(a).back(), -0.3f);
    EXPECT_FLOAT_EQ(e->Recorded(b).back(), 0.75f);
    EXPECT_TRUE(Asleep(*e));
}

TEST(FloatToVolts, RampsByItsSmoothing) {
    struct Case {
        const char* smoothing;
        int length;  // samples from the change to the new value
    };
    // A smoothing of 0 jumps in one sample and 1 takes 4 samples. A smoothing of 2 takes 44100 /
    // 32 = 1378 samples, which still ends well inside the 3000-sample render.
    const Case cases[] = {{"0", 1}, {"1", 4}, {"2", 44100 / 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("smoothing ") + c.smoothing);
        auto e = Start({"FloatToVolts", {}, {{"Smoothing", c.smoothing}, {"Float In", "2"}}, ""});
        UPlug* in = e->Plug("M", "Float In");
        e->AtTime(500, [in](OfflineEngine& engine) {
            UPlug* constant = test::rig::ConstantFeeding(in);
            constant->FloatValue() = 6.0f;
            constant->flags |= uplug_flag::kGuiChanged;
            engine.engine().PostUiNotify(constant->owner, 1, 0);
        });
        const auto y = Render(*e, "Volts Out", 3000);
        EXPECT_FLOAT_EQ(y[499], 0.2f);
        // Exact equality: the ramp must land on the target, not approach it asymptotically.
        EXPECT_EQ(y[static_cast<size_t>(500 + c.length - 1)], 0.6f);
        EXPECT_EQ(FirstChange(y, 500 + c.length - 1, 0.6f), -1) << "holds the target after";
        if (c.length > 1) {
            EXPECT_LT(y[static_cast<size_t>(500 + c.length - 2)], 0.6f);
            // The ramp is linear. With length 4, the samples are 0.3 at 500 and 0.6 at 503.
            EXPECT_NEAR(y[500], 0.2f + 0.4f / static_cast<float>(c.length), 1e-6f);
        }
        EXPECT_TRUE(Asleep(*e));
    }
}

TEST(VoltageToList, PicksEntriesWithAWindowAgainstChatter) {
    // "List Out" drives the VCA's "Response Curve", whose list has four entries with the
    // values 1, 2, 3, 0: the index is floor(3x + 0.5), chosen only when x leaves the window
    // [(i - 1/3) / 4, (i + 4/3) / 4] of the present index.
    struct Step {
        float volts;
        int index;
    };
    const std::vector<Step> steps = {
        {0, 0},
        {1.7f, 0},  // floor(3 x 0.17 + 0.5) = 1, but 0.17 is inside entry 0's window (to 0.333)
        {4, 1},     // outside: floor(1.7) = 1
        {5.5f, 1},  // floor(2.15) = 2, but inside entry 1's window (to 0.583)
        {1.5f, 0},  // below 0.1667: floor(0.95) = 0
        {5, 2},     //
        {10, 3},    //
        {20, 3},    // above 10 V: the last entry
        {-5, 0},
    };
    const int values[] = {1, 2, 3, 0};
    std::vector<float> volts;
    for (const Step& s : steps) volts.push_back(s.volts);
    // Each step lasts 100 samples, and the index is clamped so the last voltage holds after the
    // list ends.
    const Shape x = [volts](uint32_t t) { return Volts(volts[std::min<size_t>(t / 100, volts.size() - 1)]); };
    auto e = Start({"Voltage To List", {{"Signal in", x}}, {},
                    "  module v \"VCA\" title \"v\"\n  connect m.\"List Out\" -> v.\"Response Curve\"\n"});
    auto& unit = dynamic_cast<ug_voltage_to_enum&>(*e->Unit("M"));
    UPlug* curve = e->Plug("v", "Response Curve");
    ASSERT_NE(curve, nullptr);
    for (size_t k = 0; k < steps.size(); ++k) {
        // The first run of 50 samples and the later runs of 100 place every check in the middle of
        // its step. For example, the {5, 2} step gives x = 0.5, which is outside entry 0's window
        // (up to 0.333), so floor(1.5 + 0.5) = 2.
        e->Run(k == 0 ? 50 : 100);
        SCOPED_TRACE(std::to_string(steps[k].volts) + " V");
        EXPECT_EQ(unit.index(), steps[k].index);
        // Index 3 carries the value 0. This check shows the VCA receives the entry's value, not
        // its index.
        EXPECT_EQ(curve->EnumValue(), values[steps[k].index]) << "the VCA got the entry's value";
    }
}

TEST(Clipper, LimitsToBothVoltages) {
    const Shape x = [](uint32_t t) { return 0.8f * std::sin(0.01f * static_cast<float>(t)); };
    // The limits are 0.5 and −0.2 in signal units. The sine's 0.8 amplitude crosses both, so each
    // limit is exercised.
    auto e = Start({"Clipper", {{"Signal In", x}}, {{"Hi Limit", "5"}, {"Lo Limit", "-2"}}, ""});
    const auto y = Render(*e, "Signal Out", 1000);
    for (uint32_t t = 0; t < y.size(); ++t) {
        ASSERT_EQ(y[t], std::min(0.5f, std::max(-0.2f, x(t))));
    }
}

TEST(Comparator, HighOrLowOutputValuesWithoutHysteresis) {
    // A is 0.3 on every third sample and 0.1 otherwise, around B = 0.2. The output must flip on
    // each single-sample crossing, showing that no hysteresis holds it.
    const Shape a = [](uint32_t t) { return t % 3 == 0 ? 0.3f : 0.1f; };
    auto e = Start({"Comparator",
                    {{"Input A", a}},
                    {{"Input B", "2"}, {"Hi Out Val", "7"}, {"Lo Out Val", "-3"}},
                    ""});
    const auto y = Render(*e, "Output", 300);
    for (uint32_t t = 0; t < y.size(); ++t) ASSERT_EQ(y[t], t % 3 == 0 ? 0.7f : -0.3f);
}

}  // namespace
}  // namespace md
