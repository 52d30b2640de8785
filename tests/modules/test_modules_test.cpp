// The test modules kept for old patches: "Freq Response Test" does nothing and sleeps;
// "Thrasher" steps its outputs through one cycle of abrupt changes and then holds 0 V.
#include "modules/test_modules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "util_rig.h"

namespace md {
namespace {

using namespace test::util;

TEST(FreqResponseTest, DoesNoWorkAndSleeps) {
    auto e = Start({"Freq Response Test", {}, {}, ""});
    e->Run(512);
    EXPECT_TRUE(Asleep(*e));
    EXPECT_EQ(e->Plug("M", "Osc Freq")->state, ST_STOP);
    EXPECT_EQ(e->Plug("M", "Flt Freq")->state, ST_STOP);
}

TEST(Thrasher, SweepsOneCycleOfStepsThenHoldsAndSleeps) {
    struct Case {
        const char* points;
        int steps;
    };
    const Case cases[] = {{"20", 20}, {"4", 4}, {"1", UThrasher::kMinSteps},
                          {"1000", UThrasher::kMaxSteps}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("test points ") + c.points);
        auto e = Start({"Thrasher", {}, {{"Number of test points", c.points}}, ""});
        auto& unit = *dynamic_cast<UThrasher*>(e->Unit("M"));
        EXPECT_EQ(unit.steps(), c.steps);
        UPlug* freq = e->Plug("M", "Freq");
        UPlug* res = e->Plug("M", "Resonance");
        e->Record(freq);
        e->Record(res);
        const int length = 16 + c.steps * UThrasher::kStepLength + 512;
        e->Run(length);
        const std::vector<float>& f = e->Recorded(freq);
        const std::vector<float>& r = e->Recorded(res);
        // The first change comes within 15 samples, then one every 16.
        const int first = FirstChange(f, 0, 0.0f);
        ASSERT_GE(first, 0);
        EXPECT_LE(first, 15);
        for (int k = 0; k < c.steps; ++k) {
            const size_t t = static_cast<size_t>(first + k * UThrasher::kStepLength);
            SCOPED_TRACE("step " + std::to_string(k));
            // Step k lies on the k-th rung of the ladder from 0 to 10 V.
            EXPECT_GE(f[t], static_cast<float>(k) / c.steps);
            EXPECT_LT(f[t], static_cast<float>(k + 1) / c.steps);
            EXPECT_EQ(f[t + UThrasher::kStepLength - 1], f[t]) << "held for the step";
            if (k % 2 == 0) {
                EXPECT_EQ(r[t], 0.0f);
            } else {
                EXPECT_GE(r[t], 0.5f);
                EXPECT_LE(r[t], 1.0f);
            }
        }
        const size_t end = static_cast<size_t>(first + c.steps * UThrasher::kStepLength);
        EXPECT_EQ(f[end], 0.0f);
        EXPECT_EQ(r[end], 0.0f);
        EXPECT_EQ(f.back(), 0.0f);
        EXPECT_TRUE(Asleep(*e));
    }
}

}  // namespace
}  // namespace md
