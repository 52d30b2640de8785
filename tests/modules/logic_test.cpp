// The logic modules measured on their output: the levels' hysteresis (high above 3.33 V, low
// below 1.67 V), the gates' truth tables at the exact sample of each change, counter and
// shift-register sequences (4-sample ramps), and the monostable's pulses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util_rig.h"

namespace md {
namespace {

using namespace test::util;


// Outputs are compared to this value with exact equality, so any sample caught partway through a
// ramp matches neither kHigh nor 0.
constexpr float kHigh = 0.5f;  // 5 V

// A shape that is `volts[i]` for 100 samples each, in turn.
Shape Steps(std::vector<float> volts, uint32_t each = 100) {
    return [v = std::move(volts), each](uint32_t t) {
        // The index is clamped to the last entry, so the final voltage holds forever: with each =
        // 100 and ten values, t = 250 reads v[2] and t = 5000 reads v[9].
        const size_t i = std::min<size_t>(t / each, v.size() - 1);
        return Volts(v[i]);
    };
}

TEST(LogicLevels, SwitchAboveThreeThirtyThreeAndBelowOneSixtySeven) {
    // Input level per 100 samples and the level the input then reads.
    const std::vector<float> volts = {0, 3.0f, 3.34f, 2.0f, 1.68f, 1.66f, 3.0f, 3.4f, 10, -5};
    // Hysteresis decides each entry. After 3.34 V goes high, 2.0 V and 1.68 V stay high because
    // neither is below 1.67. Then 1.66 V drops it, and 3.0 V stays low because it is not above
    // 3.33.
    const std::vector<bool> high = {false, false, true, true, true, false, false, true, true, false};
    for (const char* type : {"OR Gate", "NOT Gate"}) {
        SCOPED_TRACE(type);
        const bool is_not = std::string(type) == "NOT Gate";
        const std::string in = is_not ? "Signal in" : "Input";
        auto e = Start({type, {{in, Steps(volts)}}, {}, ""});
        const auto y = Render(*e, is_not ? "Signal Out" : "Output", 1000);
        for (size_t seg = 0; seg < volts.size(); ++seg) {
            // This XOR flips the expectation for the inverter: at 3.34 V, high is true and is_not
            // is true, so the NOT Gate must output 0.
            const float expected = high[seg] != is_not ? kHigh : 0.0f;
            // Every sample of each segment is checked, including its first, so the output must
            // switch on the very sample the input level steps.
            for (size_t t = seg * 100; t < seg * 100 + 100; ++t) {
                ASSERT_EQ(y[t], expected) << "at " << volts[seg] << " V, sample " << t;
            }
        }
    }
}

TEST(LogicLevels, AnInputHoveringBetweenTheThresholdsNeverSwitches) {
    // Both 1.7 V and 3.3 V lie strictly between the thresholds, so an input that starts low never
    // crosses the upper one.
    const Shape hover = [](uint32_t t) { return t % 2 ? Volts(1.7f) : Volts(3.3f); };
    for (const char* type : {"AND Gate", "OR Gate", "XOR Gate", "NOT Gate"}) {
        SCOPED_TRACE(type);
        const bool is_not = std::string(type) == "NOT Gate";
        auto e = Start({type, {{is_not ? "Signal in" : "Input", hover}}, {}, ""});
        const auto y = Render(*e, is_not ? "Signal Out" : "Output", 600);
        // The NOT Gate starts high because its input reads low; a result of -1 means the output
        // never left its starting value.
        EXPECT_EQ(FirstChange(y, 0, is_not ? kHigh : 0.0f), -1);
    }
}

// Two inputs: a high over [100, 300), b high over [200, 400).
TEST(LogicGates, TruthTablesAtTheSampleOfEachChange) {
    struct Case {
        const char* type;
        bool out[4];  // for (a, b) = 00 (0..100), 10 (100..200), 11 (200..300), 01 (300..400)
    };
    const Case cases[] = {
        {"AND Gate", {false, false, true, false}}, {"NAND Gate", {true, true, false, true}},
        {"OR Gate", {false, true, true, true}},    {"NOR Gate", {true, false, false, false}},
        {"XOR Gate", {false, true, false, true}},
    };
    // Two Test Wave modules, a and b, feed inputs #1 and #2 of the gate under test.
    const std::string extra =
        "  module a \"Test Wave\" title \"a\"\n  module b \"Test Wave\" title \"b\"\n"
        "  connect a.\"Signal Out\" -> m.#1\n  connect b.\"Signal Out\" -> m.#2\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto e = Start({c.type, {}, {}, extra});
        // The wave shapes are replaced after Start, so the cast must match the unit's real type or
        // dynamic_cast throws.
        dynamic_cast<Wave&>(*e->Unit("a")).shape = Steps({0, 5, 5, 0, 0});
        dynamic_cast<Wave&>(*e->Unit("b")).shape = Steps({0, 0, 5, 5, 0});
        const auto y = Render(*e, "Output", 400);
        for (uint32_t t = 0; t < 400; ++t) {
            // Sample 100 already expects the row for (1, 0), so the gates have no delay and no
            // ramp.
            ASSERT_EQ(y[t], c.out[t / 100] ? kHigh : 0.0f) << "sample " << t;
        }
    }
}

TEST(LogicGates, StaticInputsLetTheGateSleep) {
    auto e = Start({"NAND Gate", {{"Input", [](uint32_t) { return Volts(5); }}}, {}, ""});
    // Stopping the driving wave leaves the input static, which is the condition under which the
    // engine is expected to sleep.
    WaveNumber(*e, 0).StopAt(0);
    const auto y = Render(*e, "Output", 400);
    EXPECT_EQ(y.back(), 0.0f);
    EXPECT_TRUE(Asleep(*e));
}

// A clock: high for 50 samples from each multiple of 100 listed.
Shape Clock(std::vector<uint32_t> starts) {
    // Each start opens a 50-sample high window [start, start + 50); for example, {100, 200} is
    // high over 100..149 and 200..249.
    return [s = std::move(starts)](uint32_t t) {
        for (uint32_t start : s) {
            if (t >= start && t < start + 50) return Volts(5);
        }
        return 0.0f;
    };
}

// The index of the single high output among `outs` at sample t (-1: none or several).
int HighOutput(const std::vector<std::vector<float>>& outs, size_t t) {
    int found = -1;
    for (size_t k = 0; k < outs.size(); ++k) {
        if (outs[k][t] == kHigh) {
            if (found >= 0) return -1;
            found = static_cast<int>(k);
        } else if (outs[k][t] != 0.0f) {
            return -1;
        }
    }
    return found;
}

TEST(Counters, DecadeCounterStepsWrapsAndResets) {
    std::vector<uint32_t> clocks;
    // Twelve edges carry the count 1..9, wrap to 0, and end on 2. The Reset pulse at 1450 comes
    // after the last clock.
    for (uint32_t k = 1; k <= 12; ++k) clocks.push_back(k * 100);
    auto e = Start({"Decade Counter",
                    {{"Clock", Clock(clocks)}, {"Reset", Clock({1450})}},
                    {},
                    ""});
    std::vector<UPlug*> plugs;
    for (int b = 0; b < 10; ++b) {
        plugs.push_back(e->Plug("M", "B" + std::to_string(b)));
        e->Record(plugs.back());
    }
    e->Run(1700);
    std::vector<std::vector<float>> outs;
    for (UPlug* p : plugs) outs.push_back(e->Recorded(p));
    EXPECT_EQ(HighOutput(outs, 0), 0) << "output 0 is high from the start";
    // Each clock edge at k x 100 moves the step; the ramp ends 3 samples after the edge.
    for (uint32_t k = 1; k <= 12; ++k) {
        // Sample k×100+3 is after the ramp; sample k×100−1 is just before the edge. For example, k
        // = 10 expects output 0 after the edge and output 9 before it.
        EXPECT_EQ(HighOutput(outs, k * 100 + 3), static_cast<int>(k % 10)) << "clock " << k;
        EXPECT_EQ(HighOutput(outs, k * 100 - 1), static_cast<int>((k - 1) % 10)) << "clock " << k;
    }
    // The ramp between: 4 linear steps of 1/4.
    EXPECT_FLOAT_EQ(outs[1][100], 0.125f);
    EXPECT_FLOAT_EQ(outs[1][101], 0.25f);
    EXPECT_FLOAT_EQ(outs[0][101], 0.25f);
    EXPECT_EQ(HighOutput(outs, 1453), 0) << "reset";
    EXPECT_EQ(HighOutput(outs, 1699), 0);
}

// A Clock already high at the very first sample: Step Counter counts it, Step Counter2 not.
TEST(Counters, AClockEdgeAtTimeZeroCountsOnlyForTheFirstStepCounter) {
    // These inverters tap m's outputs #2, #3 and #4, and recording the inverters' inputs reads
    // those three outputs.
    const std::string outs =
        "  module i0 \"Inverter\" title \"i0\"\n  module i1 \"Inverter\" title \"i1\"\n"
        "  module i2 \"Inverter\" title \"i2\"\n"
        "  connect m.#2 -> i0.\"Signal in\"\n  connect m.#3 -> i1.\"Signal in\"\n"
        "  connect m.#4 -> i2.\"Signal in\"\n";
    for (const char* type : {"Step Counter", "Step Counter2"}) {
        SCOPED_TRACE(type);
        auto e = Start({type, {{"Clock", Clock({0, 200, 400, 600})}}, {}, outs});
        std::vector<UPlug*> plugs;
        for (const char* i : {"i0", "i1", "i2"}) {
            plugs.push_back(e->Plug(i, "Signal in"));
            e->Record(plugs.back());
        }
        e->Run(700);
        std::vector<std::vector<float>> y;
        for (UPlug* p : plugs) y.push_back(e->Recorded(p));
        // Step Counter treats a Clock already high at sample 0 as an edge, so recorded index 1 is
        // lit by sample 150; Step Counter2 is still at index 0. Each later edge advances by one
        // modulo 3, so at 650 the first counter reads (1+3)%3 = 1.
        const int first = std::string(type) == "Step Counter" ? 1 : 0;
        EXPECT_EQ(HighOutput(y, 150), first);
        EXPECT_EQ(HighOutput(y, 350), (first + 1) % 3);
        EXPECT_EQ(HighOutput(y, 550), (first + 2) % 3);
        EXPECT_EQ(HighOutput(y, 650), (first + 3) % 3) << "wraps after the last output";
    }
}

std::vector<std::vector<float>> RenderBits(OfflineEngine& e, int bits, int n) {
    std::vector<UPlug*> plugs;
    // Each plug must be recorded before Run, or Recorded has no samples for it.
    for (int b = 0; b < bits; ++b) {
        plugs.push_back(e.Plug("M", "B" + std::to_string(b)));
        e.Record(plugs.back());
    }
    e.Run(n);
    std::vector<std::vector<float>> out;
    for (UPlug* p : plugs) out.push_back(e.Recorded(p));
    return out;
}

int Word(const std::vector<std::vector<float>>& bits, size_t t) {
    int w = 0;
    for (size_t b = 0; b < bits.size(); ++b) {
        if (bits[b][t] == kHigh) {
            // Output b sets bit b; for example, B0 and B2 high give 5. Any in-between level
            // returns -1 so a mid-ramp sample cannot pass.
            w |= 1 << b;
        } else if (bits[b][t] != 0.0f) {
            return -1;
        }
    }
    return w;
}

TEST(Counters, BinaryCounterCountsShowsEightBitsAndResets) {
    std::vector<uint32_t> clocks;
    for (uint32_t k = 1; k <= 20; ++k) clocks.push_back(k * 100);
    auto e = Start({"Binary Counter", {{"Clock", Clock(clocks)}, {"Reset", Clock({2150})}}, {}, ""});
    const auto bits = RenderBits(*e, 8, 2400);
    // Sample k×100+50 lies between edges, where the word must equal the edge count k. Twenty edges
    // give 0b10100, which fits in eight bits.
    for (uint32_t k = 0; k <= 20; ++k) EXPECT_EQ(Word(bits, k * 100 + 50), static_cast<int>(k));
    EXPECT_EQ(Word(bits, 2199), 0);
}

TEST(Counters, ShiftRegisterTakesTheInputAtEachClock) {
    // Input bits clocked in at 100, 200, ...: 1, 0, 1, 1, 0.
    const std::vector<int> in = {1, 0, 1, 1, 0};
    const Shape input = [in](uint32_t t) {
        const size_t k = t / 100;
        // Bit k−1 is presented over [k×100, (k+1)×100); before 100 and after the last bit the
        // input is 0.
        return k >= 1 && k <= in.size() && in[k - 1] ? Volts(5) : 0.0f;
    };
    // The input changes 20 samples before each clock edge.
    const Shape shifted = [input](uint32_t t) { return input(t + 20); };
    auto e = Start({"Shift Register",
                    {{"Clock", Clock({100, 200, 300, 400, 500})}, {"Input", shifted},
                     {"Reset", Clock({700})}},
                    {},
                    ""});
    const auto bits = RenderBits(*e, 10, 800);
    int expected = 0;
    for (size_t k = 0; k < in.size(); ++k) {
        // Each new bit enters at B0 and older bits move up: after 1, 0, 1 the word is 0b101 = 5,
        // and after all five bits it is 0b10110 = 22.
        expected = (expected << 1) | in[k];
        EXPECT_EQ(Word(bits, (k + 1) * 100 + 50), expected) << "after clock " << k + 1;
    }
    EXPECT_EQ(Word(bits, 790), 0) << "reset";
}

TEST(Monostable, PulsesForItsLengthAndIgnoresEdgesDuringAPulse) {
    // Pulse Length 1 V = 0.1 s = 4410 samples. Edges at 100 (starts), 2000 (ignored),
    // 6000 (starts again).
    auto e = Start({"Monostable", {{"Signal in", Clock({100, 2000, 6000})}}, {{"Pulse Length", "1"}}, ""});
    const auto y = Render(*e, "Signal Out", 12000);
    EXPECT_EQ(FirstChange(y, 0, 0.0f), 100);
    // The edge at 2000 falls inside [100, 4510) and must not restart the pulse, so the output
    // drops at 4510 and stays low until 6000.
    EXPECT_EQ(FirstChange(y, 100, kHigh), 100 + 4410);
    EXPECT_EQ(FirstChange(y, 4510, 0.0f), 6000);
    EXPECT_EQ(FirstChange(y, 6000, kHigh), 6000 + 4410);
    // After the second pulse ends at 10410, no further edge arrives, so the output must stay low
    // to the end.
    EXPECT_EQ(FirstChange(y, 10410, 0.0f), -1);
}

}  // namespace
}  // namespace md
