// The filters measured on their output: responses at chosen frequencies, resonance, settling
// into sleep and waking from it, time invariance, and stability at the extremes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "sound_test_rig.h"

namespace md::test {
namespace {

// The sample rate that Measure and the test sources use to turn hertz into a per-sample phase.
constexpr double kRate = 44100.0;
constexpr double kPi = std::numbers::pi;

// A filter "F" fed by the scripted source "Src"; `output` is wired to a sink so that the
// filter computes it (the SV filter skips outputs nobody reads).
std::string FilterPatch(const std::string& type, const std::string& output,
                        const std::string& sets) {
    // The `sets` lines go last, inside the root braces. Later tests add modules by inserting text
    // before the final '}', which rfind locates.
    return "root \"Container\" title \"Root\" {\n"
           "  module src \"Test Function Source\" title \"Src\"\n"
           "  module f \"" +
           type +
           "\" title \"F\"\n"
           "  module sink \"Test Gain\" title \"Sink\"\n"
           "  connect src.\"Signal Out\" -> f.\"Signal\"\n"
           "  connect f.\"" +
           output + "\" -> sink.\"Signal In\"\n" + sets + "}\n";
}

std::string Set(const std::string& plug, double volts) {
    // Sets a plug of F to a fixed voltage, for example Set("Pitch", 6.184).
    return "  set f.\"" + plug + "\" = \"" + Volts(volts) + "\"\n";
}

// A repeatable noise burst of +-0.5.
float Noise(uint32_t t) {
    // Hashes the sample index, so the same t always gives the same value. A burst can then be
    // replayed and compared sample for sample.
    uint32_t h = t * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    // The top 24 bits of h, divided by 2^24, fall in [0, 1). Subtracting 0.5 gives [-0.5, 0.5).
    return static_cast<float>(h >> 8) / 16777216.0f - 0.5f;
}

struct Response {
    double db;
    double phase;  // radians, output relative to input
};

// Feeds a sine at hz (5 V peak unless said) and fits the output once the transient has gone.
Response Measure(const std::string& type, const std::string& output, const std::string& sets,
                 double hz, double amplitude = 0.5) {
    Rig rig(FilterPatch(type, output, sets));
    // A patch that fails to load reports -999 dB, so every case with it fails its expectation.
    if (!rig.ok()) return {-999.0, 0.0};
    // Signal values here are a tenth of a volt per unit, so 0.5 is the 5 V peak.
    rig.Source("Src")->fn = [hz, amplitude](uint32_t t) {
        return static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * t / kRate));
    };
    UPlug* out = rig.Record("F", output);
    // Runs 24576 samples. The first 8192 let the transient die away, and the fit covers the
    // remaining 16384.
    rig.Run(24576);
    const SineFit fit = FitSine(Window(rig.Recorded(out), 8192, 16384), hz, kRate, 8192);
    // The level is output amplitude over input amplitude. For example, a fitted 0.354 against 0.5
    // is about -3 dB.
    return {Db(fit.amplitude / amplitude), fit.phase};
}

// Cutoff of a pitch voltage at 1 V/octave.
double Hz(double volts) {
    // 1 V per octave, with 5 V at 440 Hz. So 6.184 V gives 440 · 2^1.184 ≈ 999.7 Hz.
    return 440.0 * std::pow(2.0, volts - 5.0);
}

constexpr double kCutoffVolts = 6.184;  // 999.7 Hz
// Derived through Hz(), so the expected frequencies follow the same mapping as the pitch voltage.
const double kFc = Hz(kCutoffVolts);

// --- responses ------------------------------------------------------------------------------

struct ResponseCase {
    const char* name;
    const char* type;
    const char* output;
    std::string sets;
    double hz;
    // The expected level in dB, checked within `tolerance` dB.
    double db;
    double tolerance;
    // Input amplitude in signal units. The Moog case lowers it to 0.05.
    double amplitude = 0.5;
};

class FilterResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(FilterResponse, HasTheLevelExpectedAtThisFrequency) {
    const ResponseCase& c = GetParam();
    EXPECT_NEAR(Measure(c.type, c.output, c.sets, c.hz, c.amplitude).db, c.db, c.tolerance)
        << c.name;
}

const std::string kPitch = Set("Pitch", kCutoffVolts);
// "Freq Scale" 1 switches the pitch input to its 1 V/kHz scale, so 0.5 V sets a 500 Hz cutoff.
const std::string kKhz500 = "  set f.\"Freq Scale\" = \"1\"\n" + Set("Pitch", 0.5);  // 500 Hz
// Resonance of the SV filter for a Butterworth response: damping sqrt(2).
const std::string kButterworth = Set("Resonance", 10.0 * (1.0 - std::sqrt(0.5)));

// First-order filters fall 20 dB a decade past their cutoff. The SV filter falls 12 dB an octave,
// so 24 dB two octaves out. A 1/Q of 5 lifts the SV low pass by 20·log10(5) ≈ 14 dB at the cutoff.
// Each case is named by its index, because gtest parameter names allow only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Filters, FilterResponse,
    ::testing::Values(
        ResponseCase{"1 pole LP at its cutoff", "1 Pole LP", "Output", kPitch, kFc, -3.0, 0.2},
        ResponseCase{"1 pole LP a decade below", "1 Pole LP", "Output", kPitch, kFc / 10, 0.0, 0.1},
        ResponseCase{"1 pole LP a decade above", "1 Pole LP", "Output", kPitch, kFc * 10, -20.0,
                     1.5},
        ResponseCase{"1 pole LP at 1 V/kHz", "1 Pole LP", "Output", kKhz500, 500.0, -3.0, 0.2},
        ResponseCase{"1 pole HP a decade below", "1 Pole HP", "Output", kPitch, kFc / 10, -20.0,
                     1.5},
        ResponseCase{"1 pole HP a decade above", "1 Pole HP", "Output", kPitch, kFc * 10, 0.0, 1.0},
        ResponseCase{"SV LP Butterworth at cutoff", "SV Filter", "Low Pass", kPitch + kButterworth,
                     kFc, -3.0, 0.3},
        ResponseCase{"SV LP two octaves above", "SV Filter", "Low Pass", kPitch + kButterworth,
                     kFc * 4, -24.0, 1.5},
        ResponseCase{"SV LP at 1 V/kHz", "SV Filter", "Low Pass", kKhz500 + kButterworth, 500.0,
                     -3.0, 0.3},
        ResponseCase{"SV HP Butterworth at cutoff", "SV Filter", "Hi Pass", kPitch + kButterworth,
                     kFc, -3.0, 0.3},
        ResponseCase{"SV HP two octaves below", "SV Filter", "Hi Pass", kPitch + kButterworth,
                     kFc / 4, -24.0, 1.5},
        ResponseCase{"SV BP at centre, damping 1", "SV Filter", "Band Pass", kPitch, kFc, 0.0, 0.3},
        ResponseCase{"SV LP resonance 9 V: 1/Q = 5", "SV Filter", "Low Pass",
                     kPitch + Set("Resonance", 9), kFc, 14.0, 0.5},
        ResponseCase{"SV BR far below the notch", "SV Filter", "Band Reject", kPitch, kFc / 8, 0.0,
                     0.3},
        // Quietly, below the last stage's soft clipping.
        ResponseCase{"Moog passes the bass", "Moog Filter", "Output", kPitch + Set("Resonance", 0),
                     kFc / 8, 0.0, 0.5, 0.05},
        ResponseCase{"All pass below", "All Pass", "Output", kPitch, kFc / 4, 0.0, 0.05},
        ResponseCase{"All pass at centre", "All Pass", "Output", kPitch, kFc, 0.0, 0.05},
        ResponseCase{"All pass above", "All Pass", "Output", kPitch, kFc * 4, 0.0, 0.05},
        ResponseCase{"EQ boost 12 dB", "Parametric EQ", "Output",
                     kPitch + Set("Resonance", 1) + Set("Boost/Cut", 1.2), kFc, 12.0, 0.3},
        ResponseCase{"EQ cut 12 dB", "Parametric EQ", "Output",
                     kPitch + Set("Resonance", 1) + Set("Boost/Cut", -1.2), kFc, -12.0, 0.3},
        ResponseCase{"EQ three octaves off centre", "Parametric EQ", "Output",
                     kPitch + Set("Resonance", 1) + Set("Boost/Cut", 1.2), kFc * 8, 0.0, 1.0},
        ResponseCase{"EQ at 1 V/kHz", "Parametric EQ", "Output",
                     kKhz500 + Set("Resonance", 1) + Set("Boost/Cut", 1.2), 500.0, 12.0, 0.3}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Filter, SvBandRejectNotchesTheCutoff) {
    // With the default resonance, the band reject output must fall more than 30 dB at the cutoff
    // itself.
    EXPECT_LT(Measure("SV Filter", "Band Reject", kPitch, kFc).db, -30.0);
}

TEST(Filter, AllPassTurnsThePhaseHalfACycleAroundItsCentre) {
    // The phase lags from 0 far below towards a whole cycle far above, passing half a cycle
    // within half an octave of the centre: it has not wrapped below, it has above.
    for (const std::string& scale : {kPitch, kKhz500}) {
        const double centre = scale == kPitch ? kFc : 500.0;
        const auto phase = [&](double hz) {
            // std::remainder folds the phase into [-π, π]. A lag close to a whole cycle therefore
            // reads near 0, and a lag past half a cycle reads positive.
            return std::remainder(Measure("All Pass", "Output", scale, hz).phase, 2 * kPi);
        };
        // A twentieth of the centre frequency, where the lag is still near zero.
        EXPECT_NEAR(phase(centre / 20), 0.0, 0.35);
        const double below = phase(centre / std::sqrt(2.0));
        // Half an octave below the centre, the lag already exceeds a quarter of π but has not
        // wrapped.
        EXPECT_LT(below, -kPi / 4);
        const double above = phase(centre * std::sqrt(2.0));
        // Half an octave above the centre, the lag has passed π and wrapped to a positive value.
        EXPECT_GT(above, kPi / 4);
        EXPECT_NEAR(phase(centre * 20), 0.0, 0.35);
    }
}

TEST(Filter, MoogRollsOffAtFourPolesAndResonatesNearItsCutoff) {
    // Quietly, below the last stage's soft clipping.
    const double quiet = 0.05;
    const std::string flat = kPitch + Set("Resonance", 0);
    // Measures one octave, from 4·fc to 8·fc. Four poles give about -24 dB there, within 4 dB.
    const double slope = Measure("Moog Filter", "Output", flat, kFc * 8, quiet).db -
                         Measure("Moog Filter", "Output", flat, kFc * 4, quiet).db;
    EXPECT_NEAR(slope, -24.0, 4.0);  // per octave, well above the cutoff
    double best_lift = -100.0, best_hz = 0.0;
    // Thirteen points in whole-tone steps, from an octave below the cutoff to an octave above.
    for (int semis = -12; semis <= 12; semis += 2) {
        const double hz = kFc * std::pow(2.0, semis / 12.0);
        // Subtracting the resonance-0 level at the same frequency leaves only the lift that
        // resonance adds.
        const double lift =
            Measure("Moog Filter", "Output", kPitch + Set("Resonance", 8), hz, quiet).db -
            Measure("Moog Filter", "Output", flat, hz, quiet).db;
        // The comma operator updates both the best lift and its frequency together.
        if (lift > best_lift) best_lift = lift, best_hz = hz;
    }
    EXPECT_GT(best_lift, 10.0);
    // The peak must lie within a factor of 1.5 of fc on either side.
    EXPECT_GT(best_hz, kFc / 1.5);
    EXPECT_LT(best_hz, kFc * 1.5);
}

TEST(Filter, EqWithoutBoostOrCutLeavesTheSignalAlone) {
    Rig rig(FilterPatch("Parametric EQ", "Output", kPitch + Set("Resonance", 3)));
    // Noise takes the sample index directly, so the expected output can be recomputed from t.
    rig.Source("Src")->fn = Noise;
    UPlug* out = rig.Record("F", "Output");
    rig.Run(8192);
    const auto& y = rig.Recorded(out);
    // Equal numerator and denominator; only rounding (-100 dB) remains.
    for (uint32_t t = 0; t < y.size(); ++t) ASSERT_NEAR(y[t], Noise(t), 1e-5) << t;
}

TEST(Filter, EqFollowsAStreamingBoost) {
    // Boost/Cut streams: 0 V, then 12 V from sample 12000 on. The band lifts with it.
    std::string patch = FilterPatch("Parametric EQ", "Output", kPitch + Set("Resonance", 1));
    // Inserting before the final '}' keeps the new module and its connection inside the root
    // container.
    patch.insert(patch.rfind('}'),
                 "  module gain \"Test Function Source\" title \"Gain\"\n"
                 "  connect gain.\"Signal Out\" -> f.\"Boost/Cut\"\n");
    Rig rig(patch);
    rig.Source("Src")->fn = [](uint32_t t) {
        return static_cast<float>(0.5 * std::sin(2.0 * kPi * kFc * t / kRate));
    };
    rig.Source("Gain")->fn = [](uint32_t t) { return t < 12000 ? 0.0f : 0.12f; };
    UPlug* out = rig.Record("F", "Output");
    rig.Run(24576);
    const auto& y = rig.Recorded(out);
    // The 8000-sample window from sample 4000 lies wholly before the switch at 12000, so the level
    // is unchanged.
    EXPECT_NEAR(Db(FitSine(Window(y, 4000, 8000), kFc, kRate, 4000).amplitude / 0.5), 0.0, 0.1);
    // The window from 16000 starts 4000 samples after the switch, which gives the band time to
    // rise to its 12 dB.
    EXPECT_NEAR(Db(FitSine(Window(y, 16000, 8000), kFc, kRate, 16000).amplitude / 0.5), 12.0, 0.3);
}

TEST(Filter, SvLowPassAloneMatchesTheFullLoop) {
    // Only Low Pass wired runs a reduced loop; its output must be the same.
    const auto render = [](bool with_high_pass, bool pitch_streams) {
        std::string patch = FilterPatch("SV Filter", "Low Pass", Set("Resonance", 7));
        if (with_high_pass) {
            patch.insert(patch.rfind('}'),
                         "  module hp \"Test Gain\" title \"HP\"\n"
                         "  connect f.\"Hi Pass\" -> hp.\"Signal In\"\n");
        }
        patch.insert(patch.rfind('}'),
                     "  module p \"Test Function Source\" title \"Pitch\"\n"
                     "  connect p.\"Signal Out\" -> f.\"Pitch\"\n");
        Rig rig(patch);
        rig.Source("Src")->fn = Noise;
        if (pitch_streams) {
            rig.Source("Pitch")->fn = [](uint32_t t) {
                // A slow wobble of ±0.2 around 0.6 keeps the cutoff moving on every sample.
                return 0.6f + 0.2f * static_cast<float>(std::sin(t * 0.001));
            };
        } else {
            // Holding the pitch source at 0.6 from the start keeps the cutoff constant.
            rig.At(0, [](Rig& r) { r.Source("Pitch")->Hold(0.6f); });
        }
        UPlug* out = rig.Record("F", "Low Pass");
        rig.Run(8192);
        return rig.Recorded(out);
    };
    for (bool streams : {false, true})
        EXPECT_EQ(render(false, streams), render(true, streams)) << streams;
}

// --- settling and sleep -----------------------------------------------------------------------

struct SleepCase {
    const char* name;
    const char* type;
    const char* output;
    std::string sets;
    float input;  // held after a noise burst
    // Filters that block DC settle at 0. The others settle at the held input.
    float rest;   // the output it settles at
};

class FilterSleep : public ::testing::TestWithParam<SleepCase> {};

TEST_P(FilterSleep, SettlesToTheInputSleepsAndWakesWithoutAStep) {
    const SleepCase& c = GetParam();
    Rig rig(FilterPatch(c.type, c.output, c.sets));
    const float x = c.input;
    rig.Source("Src")->fn = [x](uint32_t t) {
        // Noise, then (after the hold) the held value with a faint wobble.
        return t < 3000 ? Noise(t) : x + 0.001f * static_cast<float>(std::sin(t * 0.01));
    };
    UPlug* out = rig.Record("F", c.output);
    // From sample 3000 the source holds x instead of calling its function, until Stream() is
    // called.
    rig.At(3000, [x](Rig& r) { r.Source("Src")->Hold(x); });
    // 3000 + 88200 + 5000 = 96200 samples: two seconds of hold after the burst, plus 5000 more.
    const uint32_t wake = 3000 + 2 * 44100 + 5000;
    rig.Run(static_cast<int>(wake));
    const auto& y = rig.Recorded(out);
    EXPECT_FALSE(rig.Active("F")) << c.name;
    // Besides the module going inactive, its output plug must be in ST_STOP.
    EXPECT_EQ(rig.engine().Plug("F", c.output)->state, ST_STOP) << c.name;
    // An exact comparison: while asleep, the output must hold its rest value bit for bit.
    for (size_t t = wake - 2000; t < wake; ++t) ASSERT_EQ(y[t], c.rest) << c.name << " at " << t;

    rig.At(wake, [](Rig& r) { r.Source("Src")->Stream(); });
    rig.Run(2000);
    EXPECT_TRUE(rig.Active("F")) << c.name;
    // Resumed from its rest: the faint wobble comes through, no jump.
    double largest = 0.0;
    for (size_t t = wake; t < wake + 2000; ++t) {
        largest = std::max(largest, static_cast<double>(std::fabs(y[t] - c.rest)));
    }
    // Staying below 0.003 rules out a step on waking.
    EXPECT_LT(largest, 0.003) << c.name;
    // Above zero, so the wobble did reach the output and the filter really resumed.
    EXPECT_GT(largest, 0.0) << c.name;
}

// 440 · 2^2 = 1760 Hz.
const std::string kMid = Set("Pitch", 7.0);

INSTANTIATE_TEST_SUITE_P(
    Filters, FilterSleep,
    ::testing::Values(SleepCase{"SV low pass", "SV Filter", "Low Pass", kMid, 0.3f, 0.3f},
                      SleepCase{"SV high pass", "SV Filter", "Hi Pass", kMid, 0.3f, 0.0f},
                      SleepCase{"SV band pass", "SV Filter", "Band Pass", kMid, 0.3f, 0.0f},
                      SleepCase{"SV band reject", "SV Filter", "Band Reject", kMid, 0.3f, 0.3f},
                      SleepCase{"1 pole LP", "1 Pole LP", "Output", kMid, 0.3f, 0.3f},
                      SleepCase{"1 pole HP", "1 Pole HP", "Output", kMid, 0.3f, 0.0f},
                      SleepCase{"all pass", "All Pass", "Output", kMid, 0.3f, 0.3f},
                      SleepCase{"all pass, narrow", "All Pass", "Output",
                                kMid + Set("Resonance", 0), -0.4f, -0.4f},
                      SleepCase{"parametric EQ", "Parametric EQ", "Output",
                                kMid + Set("Boost/Cut", 1), 0.3f, 0.3f},
                      SleepCase{"Moog to silence", "Moog Filter", "Output", kMid, 0.0f, 0.0f}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Filter, MoogWithAConstantInputSettlesAndSleeps) {
    Rig rig(FilterPatch("Moog Filter", "Output", kMid + Set("Resonance", 3)));
    rig.Source("Src")->fn = Noise;
    UPlug* out = rig.Record("F", "Output");
    rig.At(3000, [](Rig& r) { r.Source("Src")->Hold(0.25f); });
    // One second of held input after the noise burst.
    rig.Run(3000 + 44100);
    EXPECT_FALSE(rig.Active("F"));
    const auto& y = rig.Recorded(out);
    const float last = y.back();
    // The last 2000 samples must all equal the final one exactly, which shows the output has
    // stopped changing.
    for (size_t t = y.size() - 2000; t < y.size(); ++t) ASSERT_EQ(y[t], last);
    // Unity gain at DC less the resonance feedback, 1 / (1 + r), and a little soft clipping.
    EXPECT_GT(last, 0.0f);
    EXPECT_LT(last, 0.25f);
}

// --- time invariance ------------------------------------------------------------------------

class FilterTimeInvariance : public ::testing::TestWithParam<const char*> {};

TEST_P(FilterTimeInvariance, TheSameBurstLaterGivesTheSameOutputLater) {
    const std::string type = GetParam();
    // The SV filter is measured on Band Pass, and every other type on "Output".
    const std::string output = type == "SV Filter" ? "Band Pass" : "Output";
    // The one-pole filters get no Resonance setting.
    const bool resonant = type != "1 Pole LP" && type != "1 Pole HP";
    const std::string sets = Set("Pitch", 6.5) + (resonant ? Set("Resonance", 6) : "");
    const auto run = [&](uint32_t start) {
        Rig rig(FilterPatch(type, output, sets));
        // Noise(t - start) begins the burst with Noise(0) whatever the start, so both runs hear
        // the same burst, only shifted in time.
        rig.Source("Src")->fn = [start](uint32_t t) { return Noise(t - start); };
        UPlug* out = rig.Record("F", output);
        rig.At(0, [](Rig& r) { r.Source("Src")->Hold(0.0f); });
        rig.At(start, [](Rig& r) { r.Source("Src")->Stream(); });
        // 3000 samples of noise, framed by holds at 0 before and after.
        rig.At(start + 3000, [](Rig& r) { r.Source("Src")->Hold(0.0f); });
        rig.Run(static_cast<int>(start) + 30000);
        const auto& y = rig.Recorded(out);
        // Dropping the first `start` samples lines both runs up at the burst's start.
        return std::vector<float>(y.begin() + start, y.end());
    };
    const auto a = run(5000);
    const auto b = run(5045);  // another place in the sub-block
    ASSERT_EQ(a.size(), b.size());
    // For floats of this size, 1e-9 is tighter than one rounding step, so in effect the samples
    // must be equal.
    for (size_t k = 0; k < a.size(); ++k) ASSERT_NEAR(a[k], b[k], 1e-9) << type << " at " << k;
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterTimeInvariance,
                         ::testing::Values("SV Filter", "Moog Filter", "1 Pole LP", "1 Pole HP",
                                           "All Pass", "Parametric EQ"),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// --- extremes -----------------------------------------------------------------------------------

struct ExtremeCase {
    const char* name;
    const char* type;
    const char* output;
    std::string sets;
    bool constant_input;  // 0.5 streaming, else noise
    // A ceiling on the absolute output. It is loose for the resonant cases and 1 for the one-pole
    // and all-pass filters.
    double bound;
};

class FilterExtremes : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(FilterExtremes, StaysFiniteAndBounded) {
    const ExtremeCase& c = GetParam();
    Rig rig(FilterPatch(c.type, c.output, c.sets));
    if (c.constant_input) {
        // A constant streamed from the source function rather than held.
        rig.Source("Src")->fn = [](uint32_t) { return 0.5f; };
    } else {
        rig.Source("Src")->fn = Noise;
    }
    UPlug* out = rig.Record("F", c.output);
    rig.Run(44100);
    // ASSERT stops at the first sample that is not finite or exceeds the bound.
    for (float v : rig.Recorded(out)) {
        ASSERT_TRUE(std::isfinite(v)) << c.name;
        ASSERT_LT(std::fabs(v), c.bound) << c.name;
    }
}

// A -1 V pitch on the 1 V/kHz scale asks for a cutoff below 0 Hz.
const std::string kKhzNegative = "  set f.\"Freq Scale\" = \"1\"\n" + Set("Pitch", -1);

INSTANTIATE_TEST_SUITE_P(
    Filters, FilterExtremes,
    ::testing::Values(
        ExtremeCase{"SV most resonant, top pitch", "SV Filter", "Band Pass",
                    Set("Pitch", 10) + Set("Resonance", 10), false, 1e4},
        ExtremeCase{"SV most resonant, negative pitch", "SV Filter", "Low Pass",
                    Set("Pitch", -10) + Set("Resonance", 10), false, 1e4},
        ExtremeCase{"SV at 1 V/kHz below 0", "SV Filter", "Low Pass", kKhzNegative, false, 10},
        ExtremeCase{"Moog self-oscillating", "Moog Filter", "Output",
                    Set("Pitch", 8) + Set("Resonance", 10), false, 3},
        ExtremeCase{"Moog overdriven", "Moog Filter", "Output",
                    Set("Pitch", 8) + "  set src.\"Signal Out\" = \"0\"\n", true, 3},
        ExtremeCase{"Moog at 1 V/kHz below 0", "Moog Filter", "Output", kKhzNegative, false, 3},
        ExtremeCase{"1 pole at 1 V/kHz below 0", "1 Pole LP", "Output", kKhzNegative, true, 1},
        ExtremeCase{"all pass at 1 V/kHz below 0", "All Pass", "Output", kKhzNegative, true, 1},
        ExtremeCase{"all pass at -10 V", "All Pass", "Output", Set("Pitch", -10), true, 1},
        ExtremeCase{"EQ at the top", "Parametric EQ", "Output",
                    Set("Pitch", 10) + Set("Resonance", 10) + Set("Boost/Cut", 10), false, 1e6},
        ExtremeCase{"EQ with negative width", "Parametric EQ", "Output",
                    Set("Resonance", -5) + Set("Boost/Cut", 5), false, 1e3}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// --- filters side by side ---------------------------------------------------------------------

// SV filters with fixed coefficients that follow one another in the active list run their
// slices together. Each must sound exactly as it does alone: low-pass, high-pass and
// all-output filters in numbers that fill whole and partial groups, some with a pitch or
// input change inside a slice (such a slice runs alone), rendered in uneven pieces.
TEST(Filter, SvFiltersSideBySideSoundAsEachDoesAlone) {
    struct Member {
        // A null second entry means only one output is wired.
        const char* outputs[2];  // wired outputs; the second may be null
        double pitch;
        double resonance;
        // Whether a member is even or odd is judged by its index in `members`, not by its position
        // within its own loop.
        uint32_t change_at;  // pitch (even members) or input (odd) changes; 0 never
    };
    std::vector<Member> members;
    // Members 0 to 12 are low passes at 5.5 to 7.9 V, with resonance cycling from 2 to 5. Member 3
    // (odd) changes its input at 1731, and member 10 (even) changes its pitch at 2270.
    for (int k = 0; k < 13; ++k) {
        members.push_back({{"Low Pass", nullptr},
                           5.5 + 0.2 * k,
                           2.0 + 0.5 * (k % 7),
                           k == 3 || k == 10 ? 1500u + 77u * static_cast<uint32_t>(k) : 0u});
    }
    // Members 13 to 17 are high passes. Only member 15, which is odd, changes, and it changes its
    // input at 2222.
    for (int k = 0; k < 5; ++k) {
        members.push_back({{"Hi Pass", nullptr}, 6.0 + 0.3 * k, 4.0, k == 2 ? 2222u : 0u});
    }
    // Members 18 to 23 wire both band outputs. Member 23, which is odd, changes its input at 999.
    for (int k = 0; k < 6; ++k) {
        members.push_back({{"Band Pass", "Band Reject"}, 6.5 + 0.1 * k, 8.0, k == 5 ? 999u : 0u});
    }
    // For example, title(3, "Src") gives "Src3".
    const auto title = [](size_t k, const char* what) { return what + std::to_string(k); };
    // The patch of the given members; each has its own noise and pitch source.
    const auto patch = [&](const std::vector<size_t>& which) {
        std::string text = "root \"Container\" title \"Root\" {\n";
        for (size_t k : which) {
            const Member& m = members[k];
            const std::string n = std::to_string(k);
            text +=
                "  module s" + n + " \"Test Function Source\" title \"" + title(k, "Src") + "\"\n";
            text += "  module p" + n + " \"Test Function Source\" title \"" + title(k, "Pitch") +
                    "\"\n";
            text += "  module f" + n + " \"SV Filter\" title \"" + title(k, "F") + "\"\n";
            text += "  connect s" + n + ".\"Signal Out\" -> f" + n + ".\"Signal\"\n";
            text += "  connect p" + n + ".\"Signal Out\" -> f" + n + ".\"Pitch\"\n";
            text += "  set f" + n + ".\"Resonance\" = \"" + Volts(m.resonance) + "\"\n";
            for (const char* out : m.outputs) {
                if (!out) continue;
                // The sink name comes from the member index, the output's first letter and its
                // length. For member 20, "Band Pass" gives "k20B9" and "Band Reject" gives
                // "k20B11", so outputs sharing a first letter still get different names.
                const std::string sink = "k" + n + std::string(out).substr(0, 1) +
                                         std::to_string(std::string(out).size());
                text += "  module " + sink + " \"Test Gain\" title \"" + sink + "\"\n";
                text += "  connect f" + n + ".\"" + out + "\" -> " + sink + ".\"Signal In\"\n";
            }
        }
        return text + "}\n";
    };
    // Every wired output of the given members, one recording each, in member order.
    const auto render = [&](const std::vector<size_t>& which) {
        Rig rig(patch(which));
        std::vector<UPlug*> recorded;
        for (size_t k : which) {
            const Member& m = members[k];
            // Each member reads its own stretch of the noise sequence. The same seed is used alone
            // and together, so member k hears identical input in both renders.
            const auto seed = static_cast<uint32_t>(k * 7919);
            rig.Source(title(k, "Src"))->fn = [seed](uint32_t t) { return Noise(t + seed); };
            // At a tenth per volt, 5.5 V becomes 0.55.
            const float pitch = static_cast<float>(m.pitch * 0.1);
            rig.At(0, [=](Rig& r) { r.Source(title(k, "Pitch"))->Hold(pitch); });
            // Even members drop their pitch by 0.05 (half a volt). Odd members hold their input at
            // 0.25 for 300 samples, then stream again.
            if (m.change_at > 0 && k % 2 == 0) {
                rig.At(m.change_at,
                       [=](Rig& r) { r.Source(title(k, "Pitch"))->Hold(pitch - 0.05f); });
            } else if (m.change_at > 0) {
                rig.At(m.change_at, [=](Rig& r) { r.Source(title(k, "Src"))->Hold(0.25f); });
                rig.At(m.change_at + 300, [=](Rig& r) { r.Source(title(k, "Src"))->Stream(); });
            }
            for (const char* out : m.outputs) {
                if (out) recorded.push_back(rig.Record(title(k, "F"), out));
            }
        }
        // Pieces totalling 5640 samples, of uneven sizes, end at varied points within the slices.
        // Every change_at falls inside this run.
        for (int piece : {37, 128, 500, 3, 1000, 131, 64, 2500, 77, 1200}) rig.Run(piece);
        std::vector<std::vector<float>> y;
        // A null plug yields an empty recording, which the alone.empty() check later catches.
        for (UPlug* p : recorded) y.push_back(p ? rig.Recorded(p) : std::vector<float>());
        return y;
    };
    std::vector<size_t> all(members.size());
    for (size_t k = 0; k < all.size(); ++k) all[k] = k;
    // Recordings come out in member order, so `at` steps through `together` in step with the
    // single renders.
    const auto together = render(all);
    size_t at = 0;
    for (size_t k = 0; k < members.size(); ++k) {
        for (const auto& alone : render({k})) {
            SCOPED_TRACE(testing::Message() << "filter " << k);
            ASSERT_LT(at, together.size());
            ASSERT_FALSE(alone.empty());
            // Any sample that differs between a filter alone and the same filter among others is
            // reported by its index.
            const auto diff = std::mismatch(alone.begin(), alone.end(), together[at].begin());
            EXPECT_TRUE(diff.first == alone.end())
                << "first differs at sample " << (diff.first - alone.begin());
            ++at;
        }
    }
}

TEST(Filter, AnEngineAtAnotherRateKeepsItsOwnCutoff) {
    // The rate-keyed tables of 48 kHz next to those of 44.1 kHz.
    for (float rate : {44100.0f, 48000.0f}) {
        // The second argument sets the engine's sample rate.
        Rig rig(FilterPatch("1 Pole LP", "Output", kPitch), rate);
        rig.Source("Src")->fn = [rate](uint32_t t) {
            // The input sine is computed at the rig's own rate, so it sits at kFc in hertz at
            // either rate.
            return static_cast<float>(0.5 * std::sin(2.0 * kPi * kFc * t / rate));
        };
        UPlug* out = rig.Record("F", "Output");
        rig.Run(24576);
        const SineFit fit = FitSine(Window(rig.Recorded(out), 8192, 16384), kFc, rate, 8192);
        // Reading -3 dB at kFc at both rates shows the cutoff in hertz does not shift with the
        // sample rate.
        EXPECT_NEAR(Db(fit.amplitude / 0.5), -3.0, 0.2) << rate;
    }
}

}  // namespace
}  // namespace md::test
