// The gain modules measured on their output: "VCA" curves, "Level Adj" / "Ring Modulator"
// products, "Pan" and "X-Mix" laws, and their sleeping once nothing changes.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "envelope_gain_rig.h"

namespace md {
namespace {

using test::OfflineEngine;
using test::rig::SetVoltsAt;
using test::rig::StartPatch;
using test::rig::Volts;
using test::rig::Wave;

constexpr double kPi = std::numbers::pi;

// The response curves as published: gain for a Volume of `volts`.
double CurveGain(int curve, double volts) {
    // Volts are scaled so that 10 V is 1; negative volts clamp to 0, but nothing caps the top, so
    // 12 V gives r = 1.2 and the Linear curve's gain of 1.2.
    const double r = std::max(volts / 10.0, 0.0);
    switch (curve) {
        case 0: {  // Decibel (old)
            // At 10 V, c = 0 and the gain is 1; at 8 V, c = -1 and the gain is 0.1.
            double c = (r - 1) * 5;
            // Below c = -4 (r under 0.2, that is 2 V) the slope triples: at 1 V, c = -4.5 becomes
            // (-0.5) * 3 - 4 = -5.5, so the gain is 10^-5.5.
            if (c < -4) c = (c + 4) * 3 - 4;
            return std::pow(10.0, c);
        }
        case 1:  // Exponential
            // Subtracting e^-3 and dividing by 1 - e^-3 pins the curve to 0 at 0 V and to 1 at 10
            // V.
            return (std::exp(-3 * (1 - r)) - std::exp(-3.0)) / (1 - std::exp(-3.0));
        case 2:  // Linear
            return r;
        default: {  // Decibel
            // At 1 V, c = -0.9 * 3.8888888, which is just above -3.5, so the knee is not taken and
            // the gain is 10^(c/2), about 10^-1.75.
            double c = (r - 1) * 3.8888888;
            // Below the knee (under about 1 V) the slope doubles: at 0.5 V, c = -3.694 becomes
            // -3.889, giving a gain of 10^-1.944.
            if (c < -3.5) c = (c + 3.5) * 2 - 3.5;
            return std::pow(10.0, c * 0.5);
        }
    }
}

// The fade laws: gain at fade position x (0..1). The sine and square-root laws are tables of
// 513 points (x = i / 512) read with linear interpolation, which matters near the square
// root's vertical start.
double LawGain(int law, double x) {
    // Law 0 is exact, with no table and no interpolation.
    if (law == 0) return x;
    // Law 1 is the quarter sine; any other law is the square root.
    auto f = [law](double u) { return law == 1 ? std::sin(kPi / 2 * u) : std::sqrt(u); };
    const double pos = 512.0 * x;
    // Clamping to 511 lets x = 1 read the last segment with a fraction of 1, landing exactly on
    // f(512 / 512) instead of past the table's end.
    const double i = std::min(std::floor(pos), 511.0);
    // For example, sqrt at x = 0.001 gives pos = 0.512 and i = 0, so the result is 0.512 *
    // sqrt(1/512), about 0.0226, not sqrt(0.001), about 0.0316.
    return f(i / 512) + (pos - i) * (f((i + 1) / 512) - f(i / 512));
}

std::string Patch(const std::string& body) {
    return "root \"Container\" title \"Root\" {\n" + body + "}\n";
}

// Wave "NAME" feeding PLUG of module m.
std::string WaveInto(const std::string& name, const std::string& plug) {
    // The title equals the name, so e->Unit(name) and WaveOf find the wave by the same string.
    return "  module " + name + " \"Test Wave\" title \"" + name + "\"\n  connect " + name +
           ".\"Signal Out\" -> m.\"" + plug + "\"\n";
}

Wave& WaveOf(OfflineEngine& e, const char* title) {
    // The cast is unchecked; callers pass only titles that WaveInto created as "Test Wave"
    // modules.
    return *static_cast<Wave*>(e.Unit(title));
}

float Sine(uint32_t t) {
    // The signal swings ±0.3 around a 0.05 offset, so it is never constant and only briefly near
    // zero.
    return 0.3f * std::sin(0.05f * static_cast<float>(t)) + 0.05f;
}

// --- VCA -----------------------------------------------------------------------------------

TEST(Vca, StaticVolumeFollowsEachResponseCurve) {
    struct Case {
        int curve;
        float volts;
    };
    const Case cases[] = {
        {0, 10}, {0, 8}, {0, 3},  {0, 1},    // the old decibel law's knee is at 2 V
        {1, 10}, {1, 5}, {1, 2},  {1, 0.5},  //
        {2, 10}, {2, 3}, {2, 12},            // Linear passes the voltage through, above 10 V too
        {3, 10}, {3, 5}, {3, 1},  {3, 0.5},  // Decibel at 1 V is 10^-1.75
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("curve " + std::to_string(c.curve) + " at " + std::to_string(c.volts) + " V");
        // Volume and curve are set as static text values (std::to_string gives "10.000000"), so
        // only the Signal input streams.
        auto e =
            StartPatch(Patch("  module m \"VCA\" title \"M\"\n" + WaveInto("sig", "Signal") +
                             "  set m.\"Volume\" = \"" + std::to_string(c.volts) + "\"\n" +
                             "  set m.\"Response Curve\" = \"" + std::to_string(c.curve) + "\"\n"));
        // The shape is installed after StartPatch but before the first Run, so every recorded
        // sample uses it.
        WaveOf(*e, "sig").shape = Sine;
        UPlug* out = e->Plug("M", "Output");
        e->Record(out);
        e->Run(300);
        const double g = CurveGain(c.curve, c.volts);
        // This cross-checks the reference formula against the 1 V Decibel value named in the
        // cases, 10^-1.75.
        if (c.curve == 3 && c.volts == 1) {
            EXPECT_NEAR(g, std::pow(10.0, -1.75), 1e-8);
        }
        const auto& y = e->Recorded(out);
        for (uint32_t t = 0; t < y.size(); ++t) {
            // The tolerance is an absolute floor plus a part relative to g, because gains run from
            // about 10^-5.5 to 1.2.
            ASSERT_NEAR(y[t], Sine(t) * g, 1e-6 + 1e-5 * g) << "sample " << t;
        }
    }
}

// A streaming Volume goes through the shared curve tables (up to 10 V) and the formula
// above; below 0 V it is silence.
TEST(Vca, StreamingVolumeFollowsEachResponseCurve) {
    for (int curve = 0; curve <= 3; ++curve) {
        SCOPED_TRACE("curve " + std::to_string(curve));
        auto e =
            StartPatch(Patch("  module m \"VCA\" title \"M\"\n" + WaveInto("vol", "Volume") +
                             "  set m.\"Signal\" = \"5\"\n" + "  set m.\"Response Curve\" = \"" +
                             std::to_string(curve) + "\"\n"));
        // Volume sweeps from -1 V to 12 V over the run.
        auto volume = [](uint32_t t) {
            // Volts turns volts into sample units; the ramp starts at -1 V, reaches 0 V near t =
            // 308 and nears 12 V at t = 4000.
            return Volts(-1.0f + 13.0f * static_cast<float>(t) / 4000);
        };
        WaveOf(*e, "vol").shape = volume;
        UPlug* out = e->Plug("M", "Output");
        e->Record(out);
        e->Run(4000);
        const auto& y = e->Recorded(out);
        for (uint32_t t = 0; t < y.size(); ++t) {
            // Multiplying by 10 turns the sample value back into volts for CurveGain.
            const double v = volume(t) * 10.0;
            // These samples are skipped because they fall in the table's first step, where the
            // gain is interpolated up from 0.
            if (v > 0 && v < 0.05) continue;  // the first table step, interpolated up from 0
            // The static 5 V Signal is 0.5 in sample units, so the expected output is half the
            // curve's gain, and 0 at or below 0 V.
            const double expected = v <= 0 ? 0.0 : 0.5 * CurveGain(curve, v);
            ASSERT_NEAR(y[t], expected, 2e-5 + 2e-4 * expected) << "at " << v << " V";
        }
    }
}

// Static silence: a static zero Signal, or a static Volume at or below 0 V (exactly 0 V for
// Linear), makes the output static and the VCA sleeps, whatever streams on the other input.
TEST(Vca, SilenceFromAStaticInputLetsItSleep) {
    struct Case {
        const char* what;
        std::string body;
        bool sleeps;
    };
    // The Exponential case sets no curve, so it relies on the VCA's default; the "everything
    // static" check expects that default to be curve 1.
    const Case cases[] = {
        {"Decibel at 0 V volume",
         WaveInto("sig", "Signal") + "  set m.\"Volume\" = \"0\"\n" +
             "  set m.\"Response Curve\" = \"3\"\n",
         true},
        {"Exponential at -2 V volume", WaveInto("sig", "Signal") + "  set m.\"Volume\" = \"-2\"\n",
         true},
        {"zero signal, streaming volume",
         WaveInto("vol", "Volume") + "  set m.\"Signal\" = \"0\"\n", true},
        {"Linear at -2 V volume: silent but streaming",
         WaveInto("sig", "Signal") + "  set m.\"Volume\" = \"-2\"\n" +
             "  set m.\"Response Curve\" = \"2\"\n",
         false},
        {"everything static", "  set m.\"Signal\" = \"3\"\n  set m.\"Volume\" = \"7\"\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = StartPatch(Patch("  module m \"VCA\" title \"M\"\n" + c.body));
        // Each case creates only some of the waves, so missing titles return null and are skipped.
        for (const char* w : {"sig", "vol"}) {
            if (e->Unit(w)) WaveOf(*e, w).shape = Sine;
        }
        UPlug* out = e->Plug("M", "Output");
        e->Record(out);
        // Four engine blocks give the module time to see its inputs static and stop being linked.
        e->Run(4 * e->engine().block());
        // Being linked means the unit is still processing; a sleeping unit is unlinked.
        EXPECT_EQ(e->engine().IsLinked(e->Unit("M")), !c.sleeps);
        const auto& y = e->Recorded(out);
        if (std::string(c.what) == "everything static") {
            // A static 3 V Signal (0.3) times the Exponential gain at 7 V.
            EXPECT_NEAR(y.back(), 0.3 * CurveGain(1, 7), 1e-6);
        } else {
            // The Linear case at -2 V is also exactly silent (CurveGain clamps r to 0), yet it
            // stays linked.
            for (float v : y) ASSERT_EQ(v, 0.0f);
        }
    }
}

TEST(Vca, WakesWhenAStaticVolumeChanges) {
    // 5 V times a Linear gain of 1 gives a static 0.5.
    auto e =
        StartPatch(Patch("  module m \"VCA\" title \"M\"\n  set m.\"Signal\" = \"5\"\n"
                         "  set m.\"Volume\" = \"10\"\n  set m.\"Response Curve\" = \"2\"\n"));
    ug_base* vca = e->Unit("M");
    UPlug* out = e->Plug("M", "Output");
    e->Record(out);
    // The Volume change to 4 V is scheduled at sample 1000, so it falls inside a later run.
    SetVoltsAt(*e, 1000, e->Plug("M", "Volume"), 4.0f);
    e->Run(999);
    // By sample 999 the unit has slept on its static inputs.
    EXPECT_FALSE(e->engine().IsLinked(vca));
    e->Run(2 * e->engine().block());
    const auto& y = e->Recorded(out);
    EXPECT_FLOAT_EQ(y[999], 0.5f);
    // 4 V on the Linear curve is a gain of 0.4, and 0.4 * 0.5 = 0.2, exactly from sample 1000.
    EXPECT_FLOAT_EQ(y[1000], 0.2f) << "the new gain from the change's sample on";
    EXPECT_FLOAT_EQ(y.back(), 0.2f);
    e->Run(2 * e->engine().block());
    // Once the new value is static, the unit sleeps again.
    EXPECT_FALSE(e->engine().IsLinked(vca));
}

// --- Level Adj / Ring Modulator ------------------------------------------------------------

float Other(uint32_t t) {
    // Its amplitude and frequency differ from Sine, so a product of the two cannot pass for a
    // square.
    return 0.4f * std::cos(0.011f * static_cast<float>(t));
}

TEST(Multiplier, OutputIsTheProductOfItsInputsInEveryStateCombination) {
    struct Case {
        const char* what;
        std::string body;
        float (*expected)(uint32_t);
        bool sleeps;
    };
    // Products are taken in sample units: 0.5 * 0.2 = 0.1, which is 1 V.
    const Case cases[] = {
        {"5 V x 2 V = 1 V", "  set m.\"Input 1\" = \"5\"\n  set m.\"Input 2\" = \"2\"\n",
         [](uint32_t) { return 0.1f; }, true},
        {"streaming x static", WaveInto("a", "Input 1") + "  set m.\"Input 2\" = \"2\"\n",
         [](uint32_t t) { return Sine(t) * 0.2f; }, false},
        {"static x streaming", WaveInto("b", "Input 2") + "  set m.\"Input 1\" = \"-3\"\n",
         [](uint32_t t) { return Other(t) * -0.3f; }, false},
        {"streaming x streaming", WaveInto("a", "Input 1") + WaveInto("b", "Input 2"),
         [](uint32_t t) { return Sine(t) * Other(t); }, false},
        {"static zero x streaming", WaveInto("b", "Input 2") + "  set m.\"Input 1\" = \"0\"\n",
         [](uint32_t) { return 0.0f; }, true},
    };
    // Both module types must satisfy the same table of cases.
    for (const char* type : {"Level Adj", "Ring Modulator"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(type) + ": " + c.what);
            auto e = StartPatch(
                Patch(std::string("  module m \"") + type + "\" title \"M\"\n" + c.body));
            if (e->Unit("a")) WaveOf(*e, "a").shape = Sine;
            if (e->Unit("b")) WaveOf(*e, "b").shape = Other;
            UPlug* out = e->Plug("M", "Output");
            e->Record(out);
            e->Run(4 * e->engine().block());
            const auto& y = e->Recorded(out);
            for (uint32_t t = 0; t < y.size(); ++t) {
                ASSERT_NEAR(y[t], c.expected(t), 1e-6) << "sample " << t;
            }
            EXPECT_EQ(e->engine().IsLinked(e->Unit("M")), !c.sleeps);
        }
    }
}

// An operand that goes static in the middle of a sub-block is read at its own sample from
// then on (its buffer holds older samples before that point).
TEST(Multiplier, OperandGoingStaticMidBlockIsReadFromItsSample) {
    // Sample 300 lies 44 samples into the third 128-sample sub-block.
    constexpr uint32_t change = 2 * 128 + 44;  // StartPatch runs sub-blocks of 128 samples
    // Before the change the operand ramps, so reading stale buffer samples after it would give
    // values far from -0.6.
    auto steps = [](uint32_t t) { return t < change ? 0.2f + 0.001f * t : -0.6f; };
    for (const char* fixed : {"Input 1", "Input 2"}) {
        SCOPED_TRACE(fixed);
        // The operand that is not fixed carries the Sine, so each input is tried both as the one
        // going static and as the streaming one.
        const std::string streamed = std::string(fixed) == "Input 1" ? "Input 2" : "Input 1";
        auto e = StartPatch(Patch("  module m \"Ring Modulator\" title \"M\"\n" +
                                  WaveInto("a", streamed) + WaveInto("b", fixed)));
        WaveOf(*e, "a").shape = Sine;
        WaveOf(*e, "b").shape = steps;
        // The expected values assume the wave holds steps(change) = -0.6 from sample 300 on.
        WaveOf(*e, "b").StopAt(change);
        UPlug* out = e->Plug("M", "Output");
        e->Record(out);
        e->Run(4 * e->engine().block());
        const auto& y = e->Recorded(out);
        for (uint32_t t = 0; t < y.size(); ++t) {
            ASSERT_NEAR(y[t], Sine(t) * steps(t), 1e-6) << "sample " << t;
        }
    }
}

// --- Pan -----------------------------------------------------------------------------------

TEST(Pan, SplitsTheInputByEachFadeLawAcrossThePanRange) {
    const float positions[] = {-7, -5, -2.5, 0, 1, 2.5, 5};  // beyond +-5 V holds the end
    for (int law = 0; law <= 2; ++law) {
        for (float pan : positions) {
            SCOPED_TRACE("law " + std::to_string(law) + " pan " + std::to_string(pan) + " V");
            auto e = StartPatch(Patch("  module m \"Pan\" title \"M\"\n" + WaveInto("in", "Input") +
                                      "  set m.\"Pan\" = \"" + std::to_string(pan) + "\"\n" +
                                      "  set m.\"Volume\" = \"10\"\n" +
                                      "  set m.\"Fade Law\" = \"" + std::to_string(law) + "\"\n"));
            WaveOf(*e, "in").shape = Sine;
            UPlug* left = e->Plug("M", "Left Out");
            UPlug* right = e->Plug("M", "Right Out");
            e->Record(left);
            e->Record(right);
            e->Run(200);
            // The mapping is x = 0.5 - pan / 10, clamped: -7 V gives 1.2, clamped to 1 (all left);
            // 0 V gives 0.5; 2.5 V gives 0.25, favouring the right, which gets LawGain(1 - x).
            const double x = std::clamp(0.5 - pan / 10.0, 0.0, 1.0);
            const double gl = LawGain(law, x);
            const double gr = LawGain(law, 1 - x);
            for (uint32_t t = 0; t < 200; ++t) {
                ASSERT_NEAR(e->Recorded(left)[t], Sine(t) * gl, 2e-5) << t;
                ASSERT_NEAR(e->Recorded(right)[t], Sine(t) * gr, 2e-5) << t;
            }
        }
    }
}

TEST(Pan, CentreGivesHalfOrMinusThreeDecibelsAndVolumeFollowsTheDecibelCurve) {
    struct Case {
        int law;
        float volume;
        double each_side;  // gain on both sides at 0 V pan
    };
    // Input is a static 10 V (1.0), so each output is just the law's centre gain times the Volume
    // gain; sin(pi/4) is the -3 dB point.
    const Case cases[] = {
        {1, 10, std::sin(kPi / 4)},                   // about 0.707
        {0, 10, 0.5},                                 //
        {2, 10, std::sqrt(0.5)},                      //
        {1, 8, std::sin(kPi / 4) * CurveGain(3, 8)},  // the default Volume
        {0, 1, 0.5 * CurveGain(3, 1)},                //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("law " + std::to_string(c.law) + " volume " + std::to_string(c.volume));
        auto e =
            StartPatch(Patch("  module m \"Pan\" title \"M\"\n  set m.\"Input\" = \"10\"\n"
                             "  set m.\"Volume\" = \"" +
                             std::to_string(c.volume) + "\"\n" + "  set m.\"Fade Law\" = \"" +
                             std::to_string(c.law) + "\"\n"));
        e->Record(e->Plug("M", "Left Out"));
        e->Record(e->Plug("M", "Right Out"));
        e->Run(3 * e->engine().block());
        // Volume goes through the Decibel table, static or not: allow its interpolation.
        const double tolerance = 1e-6 + 2e-3 * c.each_side;
        EXPECT_NEAR(e->Recorded(e->Plug("M", "Left Out")).back(), c.each_side, tolerance);
        EXPECT_NEAR(e->Recorded(e->Plug("M", "Right Out")).back(), c.each_side, tolerance);
        EXPECT_FALSE(e->engine().IsLinked(e->Unit("M"))) << "static: asleep";
    }
}

// Streaming Pan and Volume are applied per sample.
TEST(Pan, StreamingPanAndVolumeAreAppliedPerSample) {
    auto e = StartPatch(Patch("  module m \"Pan\" title \"M\"\n" + WaveInto("pan", "Pan") +
                              WaveInto("vol", "Volume") + "  set m.\"Input\" = \"5\"\n"));
    // ±0.6 is ±6 V, so the peaks pass the ±5 V end and clamp.
    auto pan = [](uint32_t t) { return 0.6f * std::sin(0.003f * static_cast<float>(t)); };
    auto vol = [](uint32_t t) { return 0.55f + 0.45f * std::cos(0.002f * static_cast<float>(t)); };
    WaveOf(*e, "pan").shape = pan;
    WaveOf(*e, "vol").shape = vol;
    UPlug* left = e->Plug("M", "Left Out");
    UPlug* right = e->Plug("M", "Right Out");
    e->Record(left);
    e->Record(right);
    e->Run(3000);
    for (uint32_t t = 0; t < 3000; ++t) {
        // Pan is already in sample units here, so it needs no division by 10.
        const double x = std::clamp(0.5 - pan(t), 0.0, 1.0);
        // The 5 V input is 0.5; vol runs from 0.1 to 1.0, that is 1 V to 10 V, through the Decibel
        // curve.
        const double g = 0.5 * CurveGain(3, vol(t) * 10.0);
        // No Fade Law is set, so the sine law (1) is expected as the default.
        ASSERT_NEAR(e->Recorded(left)[t], LawGain(1, x) * g, 2e-5) << t;
        ASSERT_NEAR(e->Recorded(right)[t], LawGain(1, 1 - x) * g, 2e-5) << t;
    }
}

TEST(Pan, StaticZeroVolumeSilencesAndSleepsWhileTheInputStreams) {
    auto e = StartPatch(Patch("  module m \"Pan\" title \"M\"\n" + WaveInto("in", "Input") +
                              "  set m.\"Volume\" = \"0\"\n"));
    WaveOf(*e, "in").shape = Sine;
    e->Record(e->Plug("M", "Left Out"));
    e->Run(3 * e->engine().block());
    // The silence is exact, not just small, and the unit must sleep even though Input streams.
    for (float v : e->Recorded(e->Plug("M", "Left Out"))) ASSERT_EQ(v, 0.0f);
    EXPECT_FALSE(e->engine().IsLinked(e->Unit("M")));
}

// --- X-Mix ---------------------------------------------------------------------------------

TEST(XMix, MixesByEachFadeLawAcrossTheMixRange) {
    const float positions[] = {5, 2.5, 0, -1, -2.5, -5, -8};
    for (int law = 0; law <= 2; ++law) {
        for (float mix : positions) {
            SCOPED_TRACE("law " + std::to_string(law) + " mix " + std::to_string(mix) + " V");
            auto e = StartPatch(Patch("  module m \"X-Mix\" title \"M\"\n" +
                                      WaveInto("b", "Input B") + "  set m.\"Input A\" = \"4\"\n" +
                                      "  set m.\"Mix\" = \"" + std::to_string(mix) + "\"\n" +
                                      "  set m.\"Fade Law\" = \"" + std::to_string(law) + "\"\n"));
            WaveOf(*e, "b").shape = Other;
            UPlug* out = e->Plug("M", "Signal Out");
            e->Record(out);
            e->Run(200);
            // A static Input A of 4 V (0.4) is weighted by LawGain(1 - x) and B by LawGain(x): at
            // 5 V, x = 0 gives all A; at -8 V, x clamps to 1 and gives all B.
            const double x = std::clamp(0.5 - mix / 10.0, 0.0, 1.0);
            for (uint32_t t = 0; t < 200; ++t) {
                const double expected = LawGain(law, 1 - x) * 0.4 + LawGain(law, x) * Other(t);
                ASSERT_NEAR(e->Recorded(out)[t], expected, 2e-5) << t;
            }
        }
    }
}

TEST(XMix, StreamingMixCrossFadesPerSampleAndStaticInputsSleep) {
    auto e = StartPatch(Patch("  module m \"X-Mix\" title \"M\"\n" + WaveInto("mix", "Mix") +
                              "  set m.\"Input A\" = \"4\"\n  set m.\"Input B\" = \"-2\"\n"
                              "  set m.\"Fade Law\" = \"2\"\n"));
    // ±0.7 is ±7 V, so the mix saturates at both ends during the run.
    auto mix = [](uint32_t t) { return 0.7f * std::sin(0.004f * static_cast<float>(t)); };
    WaveOf(*e, "mix").shape = mix;
    // From sample 2000 the Mix is expected to hold mix(2000), leaving all three inputs static.
    WaveOf(*e, "mix").StopAt(2000);
    UPlug* out = e->Plug("M", "Signal Out");
    e->Record(out);
    e->Run(2000);
    for (uint32_t t = 0; t < 2000; ++t) {
        const double x = std::clamp(0.5 - mix(t), 0.0, 1.0);
        // A is 4 V (0.4) and B is -2 V (-0.2), cross-faded by the square-root law (2).
        ASSERT_NEAR(e->Recorded(out)[t], LawGain(2, 1 - x) * 0.4 - LawGain(2, x) * 0.2, 2e-5) << t;
    }
    // Extra blocks let the unit notice that every input is static and go to sleep.
    e->Run(4 * e->engine().block());
    EXPECT_FALSE(e->engine().IsLinked(e->Unit("M"))) << "all inputs static again";
    const double x = std::clamp(0.5 - mix(2000), 0.0, 1.0);
    // The last output keeps the mix held at sample 2000.
    EXPECT_NEAR(e->Recorded(out).back(), LawGain(2, 1 - x) * 0.4 - LawGain(2, x) * 0.2, 2e-5);
}

}  // namespace
}  // namespace md
