// "Delay" and "Delay2" measured on their output: delay lengths in samples for Modulation
// at its ends and middle, the 10-second limit, feedback arriving one sample after the delay,
// interpolation, and sleeping once the echoes have died away.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/delay.h"
#include "support/allocation_counter.h"
#include "util_rig.h"

namespace md {
namespace {

using namespace test::util;

// A single impulse of 1.0 at sample 10.
const Shape kImpulse = [](uint32_t t) { return t == 10 ? 1.0f : 0.0f; };

int FirstNonZero(const std::vector<float>& y, int from = 0) {
    return FirstChange(y, from, 0.0f);
}

TEST(Delay, DelayInSamplesFollowsModulation) {
    // N = 0.01 s x 44100 = 441 samples.
    constexpr int kN = 441;
    struct Case {
        const char* type;
        const char* modulation;  // volts
        int delay;
    };
    const Case cases[] = {
        {"Delay", "5", kN - 1},       // the longest
        {"Delay", "-5", 0},           // the shortest
        {"Delay", "0", kN - kN / 2},  // offset = floor(0.5 x 441) = 220
        {"Delay2", "10", kN - 1},
        {"Delay2", "0", 0},
        {"Delay2", "5", kN - kN / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " at " + c.modulation + " V");
        auto e = Start({c.type,
                        {{"Signal In", kImpulse}},
                        {{"Modulation", c.modulation}, {"Delay Time (secs)", "0.01"}},
                        ""});
        const auto y = Render(*e, "Signal Out", 1500);
        EXPECT_EQ(FirstNonZero(y), 10 + c.delay);
        EXPECT_EQ(y[static_cast<size_t>(10 + c.delay)], 1.0f);
    }
}

TEST(Delay, TheSpecifiedQuarterSecondAtFullModulation) {
    auto e = Start({"Delay", {{"Signal In", kImpulse}}, {}, ""});  // 0.25 s, +5 V by default
    const auto y = Render(*e, "Signal Out", 12000);
    EXPECT_EQ(FirstNonZero(y), 10 + 11025 - 1);
}

TEST(Delay, DelayTimeIsLimitedToTenSeconds) {
    auto e = Start({"Delay", {{"Signal In", kImpulse}}, {{"Delay Time (secs)", "20"}}, ""});
    e->Run(10);
    EXPECT_EQ(dynamic_cast<ug_delay&>(*e->Unit("M")).buffer_length(), 441000);
}

TEST(Delay, FeedbackReturnsAfterTheDelayPlusOneSample) {
    // Delay d = 0 at -5 V: the output is the input at once; with feedback 5 V (0.5) each echo
    // comes one sample later at half the level.
    auto e = Start({"Delay",
                    {{"Signal In", kImpulse}},
                    {{"Modulation", "-5"}, {"Delay Time (secs)", "0.01"}, {"Feedback", "5"}},
                    ""});
    const auto y = Render(*e, "Signal Out", 40);
    for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(y[static_cast<size_t>(10 + k)], std::pow(0.5f, k));
    // Longer: delay 440 at +5 V, echoes every 441 samples.
    auto f = Start({"Delay",
                    {{"Signal In", kImpulse}},
                    {{"Delay Time (secs)", "0.01"}, {"Feedback", "5"}},
                    ""});
    const auto z = Render(*f, "Signal Out", 2000);
    EXPECT_EQ(FirstNonZero(z), 450);
    EXPECT_EQ(FirstNonZero(z, 451), 450 + 441);
    EXPECT_FLOAT_EQ(z[450 + 441], 0.5f);
}

TEST(Delay, InterpolationReadsBetweenSamples) {
    // N = 441 at Modulation 0.45 V (0.045): d = (0.5 - 0.045) x 441 = 200.655, so the delay is
    // 441 - 200 - 0.655 samples: the impulse lands on two samples, 0.345 and 0.655.
    auto e = Start({"Delay",
                    {{"Signal In", kImpulse}},
                    {{"Modulation", "0.45"}, {"Delay Time (secs)", "0.01"}, {"Interpolate Output", "1"}},
                    ""});
    const auto y = Render(*e, "Signal Out", 600);
    const int first = FirstNonZero(y);
    EXPECT_EQ(first, 10 + 441 - 200 - 1);
    const float d = (0.5f - 0.045f) * 441.0f;
    const float fraction = d - std::floor(d);
    EXPECT_NEAR(y[static_cast<size_t>(first)], fraction, 1e-4f);
    EXPECT_NEAR(y[static_cast<size_t>(first + 1)], 1.0f - fraction, 1e-4f);
}

TEST(Delay, SleepsOnceTheEchoesHaveDiedAway) {
    // The input stops (static) at 200; with feedback the echoes go on well past one buffer
    // length and the module keeps running until its output is constant for a whole buffer.
    auto e = Start({"Delay",
                    {{"Signal In", [](uint32_t t) { return t < 100 ? 0.3f : 0.0f; }}},
                    {{"Delay Time (secs)", "0.01"}, {"Feedback", "8"}},
                    ""});
    WaveNumber(*e, 0).StopAt(200);
    auto y = Render(*e, "Signal Out", 2000);
    EXPECT_FALSE(Asleep(*e)) << "echoes still sound after one buffer";
    EXPECT_GT(std::fabs(y[441 * 3 + 50]), 0.1f);
    // 0.3 x 0.8^k falls below 1e-20 after about 200 echoes (2 s).
    int waited = 0;
    while (!Asleep(*e) && waited < 44100 * 10) {
        e->Run(4410);
        waited += 4410;
    }
    EXPECT_TRUE(Asleep(*e));
    EXPECT_GT(waited, 44100);
    const auto& all = e->Recorded(e->Plug("M", "Signal Out"));
    EXPECT_EQ(all.back(), 0.0f);
}

// The panel changes Delay Time while the delay runs: the change allocates nothing on the audio
// thread, and the next impulse comes out after the new time.
TEST(Delay, ATimeChangedWhileRunningAllocatesNothingAndPlaysTheNewTime) {
    struct Case {
        const char* to;  // seconds
        int delay;       // N - 1 samples at +5 V
    };
    const Case cases[] = {{"0.02", 882 - 1}, {"0.005", 220 - 1}, {"10", 441000 - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("to ") + c.to + " s");
        constexpr int kChange = 1024;  // a sub-block boundary
        constexpr int kSubBlock = 128;
        constexpr int kImpulseAt = 1100;
        auto e = Start(
            {"Delay",
             {{"Signal In", [](uint32_t t) { return t == 10 || t == kImpulseAt ? 1.0f : 0.0f; }}},
             {{"Delay Time (secs)", "0.01"}},
             ""});
        UPlug* out = e->Plug("M", "Signal Out");
        UPlug* constant = test::rig::ConstantFeeding(e->Plug("M", "Delay Time (secs)"));
        ASSERT_NE(constant, nullptr);
        e->Record(out);
        e->Run(kChange);
        ASSERT_EQ(FirstNonZero(e->Recorded(out)), 10 + 441 - 1) << "the first time";

        // The panel's side; then the audio thread's, one sub-block on its own (not recorded).
        constant->FloatValue() = std::stof(c.to);
        constant->flags |= uplug_flag::kGuiChanged;
        e->engine().PostUiNotify(constant->owner, 1, 0);
        std::size_t allocations = 0;
        {
            test::AllocationCounter counter;
            e->app().Process(kSubBlock);
            allocations = counter.count();
        }
        EXPECT_EQ(allocations, 0u);
        e->Run(kImpulseAt + c.delay + 10 - kChange - kSubBlock);
        EXPECT_EQ(FirstNonZero(e->Recorded(out), kChange), kImpulseAt + c.delay - kSubBlock);
    }
}

}  // namespace
}  // namespace md
