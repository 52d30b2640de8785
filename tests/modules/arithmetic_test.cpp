// The arithmetic modules measured on their output: each operation on static and streaming
// operands (all three loops), the quantiser's steps, whole-volt rounding, and the denormal
// modules judged on bit patterns.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "util_rig.h"

namespace md {
namespace {

using namespace test::util;

// The operations as defined, in sample units.
float Expected(const std::string& type, float a, float b) {
    // Sample units are volts / 10, so a product of volts is rescaled by 10 and a quotient by 0.1:
    // 5 V x 2 V is 0.5 x 0.2 x 10 = 1.0, that is 10 V.
    if (type == "Multiply") return a * b * 10.0f;
    if (type == "Divide") return a / b * 0.1f;
    if (type == "Subtract") return a - b;
    // Rounds to the nearest multiple of the step, in double. For 3.3 V with a 0.5 V step: (0.33 +
    // 0.025) / 0.05 = 7.1, floor 7, result 0.35. A step below 1e-9, negative ones included,
    // becomes 1e-9, which leaves the input as it is.
    const double s = std::max(static_cast<double>(b), 1e-9);  // Quantiser
    return static_cast<float>(s * std::floor((a + s / 2) / s));
}

std::pair<std::string, std::string> InputNames(const std::string& type) {
    if (type == "Quantiser") return {"Signal In", "Step Size"};
    return {"Input 1", "Input 2"};
}

std::string OutputName(const std::string& type) {
    return type == "Quantiser" ? "Signal Out" : "Output";
}

TEST(Arithmetic, StaticOperandsGiveTheProductOfTheVoltagesAndSleep) {
    struct Case {
        const char* type;
        float a, b;      // volts
        float expected;  // sample units
    };
    const Case cases[] = {
        {"Multiply", 5, 2, 1.0f},       // 5 V x 2 V = 10 V
        {"Multiply", -3, 4, -1.2f},     //
        {"Divide", 6, 2, 0.3f},         // 6 V / 2 V = 3 V
        {"Divide", -5, 0.5f, -1.0f},    //
        {"Subtract", 7, 2, 0.5f},       //
        {"Subtract", -1, 4, -0.5f},     //
        {"Quantiser", 4.49f, 1, 0.4f},  // to the nearest volt
        {"Quantiser", 4.51f, 1, 0.5f},  //
        {"Quantiser", 3.3f, 0.5f, 0.35f},
        {"Quantiser", 3.3f, -2, 0.33f},  // a step below 1e-9 is 1e-9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.a) + ", " + std::to_string(c.b));
        const auto [in1, in2] = InputNames(c.type);
        // The operands are given as static values in volts, written by to_string as decimal text.
        auto e = Start({c.type, {}, {{in1, std::to_string(c.a)}, {in2, std::to_string(c.b)}}, ""});
        // The first and last samples must match, so the value holds from the first sample. With
        // nothing streaming, the module must then go to sleep.
        const auto y = Render(*e, OutputName(c.type), 400);
        EXPECT_NEAR(y.front(), c.expected, 1e-6f);
        EXPECT_NEAR(y.back(), c.expected, 1e-6f);
        EXPECT_TRUE(Asleep(*e));
    }
}

TEST(Arithmetic, StreamingOperandsFollowEveryLoop) {
    const Shape a = [](uint32_t t) { return 0.4f * std::sin(0.013f * static_cast<float>(t)); };
    const Shape b = [](uint32_t t) { return 0.2f + 0.15f * std::cos(0.021f * static_cast<float>(t)); };
    for (const char* type : {"Multiply", "Divide", "Subtract", "Quantiser"}) {
        const auto [in1, in2] = InputNames(type);
        // Both streaming; only the first (second at 3 V); only the second (first at -2 V).
        struct Loop {
            const char* what;
            ModuleSetup setup;
            Shape x, y;
        };
        // Static operands appear in the expectation as constant shapes in sample units: "3" is 0.3
        // and "-2" is -0.2.
        const Loop loops[] = {
            {"both", {type, {{in1, a}, {in2, b}}, {}, ""}, a, b},
            {"first", {type, {{in1, a}}, {{in2, "3"}}, ""}, a, [](uint32_t) { return 0.3f; }},
            {"second", {type, {{in2, b}}, {{in1, "-2"}}, ""}, [](uint32_t) { return -0.2f; }, b},
        };
        for (const Loop& l : loops) {
            SCOPED_TRACE(std::string(type) + ", streaming: " + l.what);
            auto e = Start(l.setup);
            const auto y = Render(*e, OutputName(type), 700);
            for (uint32_t t = 0; t < y.size(); ++t) {
                // Each sample is compared with its own operands, so a loop that read the wrong
                // input or a stale value would fail at once.
                ASSERT_NEAR(y[t], Expected(type, l.x(t), l.y(t)), 2e-6f) << "sample " << t;
            }
            // A streaming operand keeps the module awake in every loop.
            EXPECT_FALSE(Asleep(*e));
        }
    }
}

TEST(Arithmetic, DivisionByZeroFollowsFloatingPointRules) {
    // 0.3 / 0 is +infinity in IEEE arithmetic, and scaling it by 0.1 leaves it infinite.
    auto e = Start({"Divide", {}, {{"Input 1", "3"}, {"Input 2", "0"}}, ""});
    const auto y = Render(*e, "Output", 10);
    EXPECT_TRUE(std::isinf(y.back()) && y.back() > 0);
}

TEST(Arithmetic, CeilAndFloorGoToWholeVoltsWithATolerance) {
    struct Case {
        const char* type;
        float volts;
        float expected;  // sample units
    };
    const Case cases[] = {
        {"Ceil", 2.5f, 0.3f},   {"Floor", 2.5f, 0.2f},    //
        {"Ceil", -2.5f, -0.2f}, {"Floor", -2.5f, -0.3f},  //
        // 3 V is a float a little off 0.3: the tolerance keeps it at 3 V both ways.
        {"Ceil", 3.0f, 0.3f},   {"Floor", 3.0f, 0.3f},    //
        {"Ceil", 3.01f, 0.4f},  {"Floor", 2.99f, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.volts));
        // The input is a constant stream, not a static value.
        auto e = Start({c.type, {{"Signal in", [v = c.volts](uint32_t) { return Volts(v); }}}, {}, ""});
        const auto y = Render(*e, "Signal Out", 50);
        EXPECT_FLOAT_EQ(y.back(), c.expected);
    }
}

TEST(Arithmetic, RectifierAndInverter) {
    const Shape x = [](uint32_t t) { return 0.5f * std::sin(0.05f * static_cast<float>(t)); };
    for (const char* type : {"Rectifier", "Inverter"}) {
        SCOPED_TRACE(type);
        auto e = Start({type, {{"Signal in", x}}, {}, ""});
        const auto y = Render(*e, "Signal Out", 300);
        for (uint32_t t = 0; t < y.size(); ++t) {
            // Plain equality holds because fabs and negation only touch the sign bit.
            ASSERT_EQ(y[t], std::string(type) == "Rectifier" ? std::fabs(x(t)) : -x(t));
        }
    }
}

TEST(DenormalModules, JudgeTheBitPattern) {
    const std::vector<uint32_t> bits = {
        0x00000001u,  // the smallest denormal
        0x807fffffu,  // the largest negative denormal
        0x00800000u,  // the smallest normal
        0x00000000u, 0x80000000u,  // zeros
        0x3f000000u,  // 0.5
        0x7f800000u,  // infinity
    };
    // Seven patterns repeat, so 140 samples cover each of them 20 times.
    const Shape x = [bits](uint32_t t) { return std::bit_cast<float>(bits[t % bits.size()]); };
    auto detector = Start({"Denormal Detector", {{"Signal in", x}}, {}, ""});
    auto cleaner = Start({"Denormal Cleaner", {{"Signal in", x}}, {}, ""});
    const auto detected = Render(*detector, "Signal Out", 140);
    const auto cleaned = Render(*cleaner, "Signal Out", 140);
    for (uint32_t t = 0; t < detected.size(); ++t) {
        const uint32_t b = bits[t % bits.size()];
        // A denormal has all exponent bits clear and a nonzero mantissa, so both zeros count as
        // normal here.
        const bool denormal = (b & 0x7f800000u) == 0 && (b & 0x7fffffu) != 0;
        ASSERT_EQ(detected[t], denormal ? 5.0f : 0.0f) << "sample " << t;
        // A cleaned denormal becomes +0 even when negative, while -0, normals and infinity keep
        // their exact bits.
        ASSERT_EQ(std::bit_cast<uint32_t>(cleaned[t]), denormal ? 0u : b) << "sample " << t;
    }
}

}  // namespace
}  // namespace md
