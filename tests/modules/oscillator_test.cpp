/*
 * Checks the "Oscillator" module, and the "1 KHz Tone" at the end, by rendering small patches and
 * measuring what comes out: frequency from zero crossings, level from peaks and RMS, harmonics
 * from ToneLevel, noise colour from band powers, and phase from a fitted sine. OscPatch and Set
 * build the patch text, and Render runs it in a fresh Rig, recording "Audio Out" from sample 0.
 * Streaming inputs come from a "Test Function Source", driven through fn or held at scheduled
 * times with At and Hold. Several tests compare two renders with EXPECT_EQ, so the oscillator must
 * give bit-identical output from run to run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "sound_test_rig.h"

namespace md::test {
namespace {

// The rate the Rig runs at when none is given; every Hz and samples-per-cycle figure below assumes
// it.
constexpr double kRate = 44100.0;

// One "Oscillator" with the given plug settings ("set" lines, may be empty).
std::string OscPatch(const std::string& sets) {
    // sets must be whole lines ending in a newline, as Set makes them; an empty string leaves
    // every plug at its default.
    return "root \"Container\" title \"Root\" {\n"
           "  module osc \"Oscillator\" title \"Osc\"\n" +
           sets + "}\n";
}

std::string Set(const std::string& plug, const std::string& value) {
    return "  set osc.\"" + plug + "\" = \"" + value + "\"\n";
}

// Each call builds its own Rig, so no state carries from one render to the next; the EXPECT_EQ
// comparisons between renders rely on that.
std::vector<float> Render(const std::string& sets, int samples) {
    Rig rig(OscPatch(sets));
    UPlug* out = rig.Record("Osc", "Audio Out");
    rig.Run(samples);
    return rig.Recorded(out);
}

// --- pitch --------------------------------------------------------------------------------

struct PitchCase {
    const char* name;
    const char* pitch;  // volts
    // 0 is 1 V per octave and 1 is 1 V per kHz, as the case names below read.
    int freq_scale;
    double hz;
};

class OscillatorPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(OscillatorPitch, RendersTheFrequencyOfThePitchVoltage) {
    const PitchCase& c = GetParam();
    const auto out = Render(Set("Waveform", "0") + Set("Pitch", c.pitch) +
                                Set("Freq Scale", std::to_string(c.freq_scale)),
                            44100);
    // Window takes a start and a length: here samples 1000 to 43999, past the start-up. The
    // tolerance is relative, ±0.044 Hz at 440 Hz.
    const double hz = ZeroCrossingHz(Window(out, 1000, 43000), kRate);
    EXPECT_NEAR(hz, c.hz, c.hz * 1e-4) << c.name;
    EXPECT_NEAR(*std::max_element(out.begin() + 1000, out.end()), 0.5, 0.001);
}

// The semitone case gives 5.083 V, so 440 · 2^0.083 ≈ 466.1 Hz; 0 V is five octaves below 5 V's
// 440 Hz, and 440 / 32 = 13.75. The cases are named by index, since their descriptions hold
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Scales, OscillatorPitch,
    ::testing::Values(PitchCase{"5 V is the A at 440 Hz", "5", 0, 440.0},
                      PitchCase{"4 V is an octave lower", "4", 0, 220.0},
                      PitchCase{"6 V an octave higher", "6", 0, 880.0},
                      PitchCase{"a semitone is 1/12 V", "5.083", 0, 440.0 * std::pow(2.0, 0.083)},
                      PitchCase{"0 V is 13.75 Hz", "0", 0, 13.75},
                      PitchCase{"1 V/kHz: 1 V is 1 kHz", "1", 1, 1000.0},
                      PitchCase{"1 V/kHz: 0.44 V is 440 Hz", "0.44", 1, 440.0},
                      PitchCase{"1 V/kHz: 12.5 V is 12.5 kHz", "12.5", 1, 12500.0}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Oscillator, FundamentalsTooCloseToNyquistGiveSilence) {
    // The fundamental may rise to two semitones below Nyquist (19.64 kHz at 44.1 kHz).
    const auto below =
        Render(Set("Waveform", "0") + Set("Freq Scale", "1") + Set("Pitch", "19"), 8192);
    // A 0.5 sine at 19 kHz must still sound at full level: RMS 0.5/√2 ≈ 0.354.
    EXPECT_NEAR(Rms(Window(below, 100, 8000)), 0.5 / std::sqrt(2.0), 0.005);
    for (const char* pitch : {"20", "100"}) {  // 20 kHz, and far beyond (clamped to Nyquist)
        const auto above =
            Render(Set("Waveform", "1") + Set("Freq Scale", "1") + Set("Pitch", pitch), 4096);
        EXPECT_EQ(Rms(Window(above, 100, 4000)), 0.0) << pitch;
    }
    // 1 V/octave far above the top: the increment saturates, the output is silent.
    const auto top = Render(Set("Waveform", "1") + Set("Pitch", "60"), 4096);
    // At 1 V per octave, 60 V lies 55 octaves above 5 V's 440 Hz.
    EXPECT_EQ(Rms(Window(top, 100, 4000)), 0.0);
}

// --- waveforms ----------------------------------------------------------------------------

struct ShapeCase {
    const char* name;
    int waveform;
    double rms;       // of the ideal wave at +-0.5 (the saw sets reach +-0.503)
    int slope;        // +1 rising ramp, -1 falling, 0 symmetric
    double max_peak;  // allowed overshoot (Gibbs) above 0.5
};

class OscillatorShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(OscillatorShape, HasTheShapeAndTheNormalLevel) {
    const ShapeCase& c = GetParam();
    // 110 Hz: a rich table, 400 samples per cycle.
    const auto all = Render(
        Set("Waveform", std::to_string(c.waveform)) + Set("Pitch", "3") + Set("Pulse Width", "0"),
        20000);
    // Samples 1000 to 16999: about 40 whole cycles at 110 Hz, after the start-up.
    const auto x = Window(all, 1000, 16000);
    const float hi = *std::max_element(x.begin(), x.end());
    const float lo = *std::min_element(x.begin(), x.end());
    EXPECT_GT(hi, 0.48f) << c.name;
    EXPECT_LT(hi, 0.5 + c.max_peak) << c.name;
    EXPECT_LT(lo, -0.48f) << c.name;
    EXPECT_GT(lo, -0.5 - c.max_peak) << c.name;
    EXPECT_NEAR(Rms(x), c.rms, c.rms * 0.03) << c.name;
    EXPECT_NEAR(Mean(x), 0.0, 0.003) << c.name;
    EXPECT_NEAR(ZeroCrossingHz(x, kRate), 110.0, 0.01) << c.name;
    // Counts rising and falling steps and ignores equal ones. A saw rises on all but about one
    // step in 401, so its share is near 1, a ramp's near 0, and a symmetric shape's near one half.
    int rising = 0, falling = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i] > x[i - 1]) ++rising;
        if (x[i] < x[i - 1]) ++falling;
    }
    const double rising_share = static_cast<double>(rising) / (rising + falling);
    const double expected_share = c.slope > 0 ? 0.99 : c.slope < 0 ? 0.01 : 0.5;
    EXPECT_NEAR(rising_share, expected_share, 0.04) << c.name;
}

// Expected RMS is 0.5/√2 ≈ 0.354 for the sine, peak/√3 for saw, ramp and triangle (0.503/√3 ≈
// 0.290), and the level itself, 0.503, for the square. Test names are W plus the waveform number.
INSTANTIATE_TEST_SUITE_P(Waveforms, OscillatorShape,
                         ::testing::Values(ShapeCase{"sine", 0, 0.5 / std::sqrt(2.0), 0, 0.001},
                                           ShapeCase{"saw", 1, 0.503 / std::sqrt(3.0), 1, 0.03},
                                           ShapeCase{"ramp", 2, 0.503 / std::sqrt(3.0), -1, 0.03},
                                           ShapeCase{"triangle", 3, 0.5 / std::sqrt(3.0), 0, 0.005},
                                           ShapeCase{"pulse at 0 V: a square", 4, 0.503, 0, 0.05}),
                         [](const auto& info) {
                             return std::string("W") + std::to_string(info.param.waveform);
                         });

TEST(Oscillator, PulseWidthSetsTheDutyCycleWithoutDc) {
    struct Case {
        const char* volts;
        double high_share;  // (1 - w) / 2, w clamped to +-0.99
    };
    // Width w is the voltage over 10, held to ±0.99. -5 V gives w = -0.5 and a high share of 0.75;
    // 10 V is clamped to 0.99, which leaves 0.005 high.
    for (const Case c : {Case{"-5", 0.75}, Case{"0", 0.5}, Case{"5", 0.25}, Case{"10", 0.005},
                         Case{"-10", 0.995}}) {
        // Pitch 1 V is 27.5 Hz, 1603.6 samples per cycle.
        const auto all =
            Render(Set("Waveform", "4") + Set("Pitch", "1") + Set("Pulse Width", c.volts), 50000);
        const auto x = Window(all, 2000, 35280);  // 22 whole cycles of 27.5 Hz
        const double high = static_cast<double>(std::count_if(x.begin(), x.end(),
                                                              [](float v) { return v > 0.0f; })) /
                            static_cast<double>(x.size());
        EXPECT_NEAR(high, c.high_share, 0.01) << c.volts;
        // A mean near 0 at every width means the pulse is shifted so that it carries no DC.
        EXPECT_NEAR(Mean(x), 0.0, 0.002) << c.volts;
    }
}

TEST(Oscillator, NoiseIsUniformWhiteOrPinkBySpectrum) {
    const auto white = Render(Set("Waveform", "5"), 1 << 17);
    const auto w = Window(white, 0, 1 << 17);
    // White noise uniform in [-0.5, 0.5) has an RMS of 1/√12 ≈ 0.289.
    EXPECT_GE(*std::min_element(w.begin(), w.end()), -0.5f);
    EXPECT_LT(*std::max_element(w.begin(), w.end()), 0.5f);
    EXPECT_NEAR(Mean(w), 0.0, 0.005);
    EXPECT_NEAR(Rms(w), 1.0 / std::sqrt(12.0), 0.003);
    // The compared bands are two octaves apart, 4 kHz wide against 1 kHz. White noise therefore
    // gives a ratio of 4, and 10 log10 4 = 6.02 dB, which is 3.01 dB per octave.
    const auto ws = Spectrum(w);
    // White: equal power per hertz, so an octave holds twice the power of the one below.
    EXPECT_NEAR(
        10 * std::log10(BandPower(ws, 4000, 8000, kRate) / BandPower(ws, 1000, 2000, kRate)), 6.02,
        0.5);

    const auto pink = Render(Set("Waveform", "6"), 1 << 17);
    const auto ps = Spectrum(Window(pink, 0, 1 << 17));
    // Pink: equal power per octave.
    const double mid = BandPower(ps, 1000, 2000, kRate);
    for (double lo : {125.0, 500.0, 4000.0}) {
        // Each octave band from 125 Hz up to 8 kHz must lie within 1.5 dB of the 1–2 kHz band.
        EXPECT_NEAR(10 * std::log10(BandPower(ps, lo, 2 * lo, kRate) / mid), 0.0, 1.5) << lo;
    }
}

// --- tables -------------------------------------------------------------------------------

// Harmonic levels of a saw in dB relative to its fundamental.
std::vector<double> SawHarmonics(const std::vector<float>& out, double hz, int count) {
    // The window starts at size − 16384, so only the last 16384 samples are measured. Entry h − 1
    // holds harmonic h, so entry 0 is the fundamental at 0 dB.
    const auto x = Window(out, out.size() - 16384, 16384);
    const double f1 = ToneLevel(x, hz, kRate);
    std::vector<double> db;
    for (int h = 1; h <= count; ++h) db.push_back(Db(ToneLevel(x, h * hz, kRate) / f1));
    return db;
}

TEST(Oscillator, SawAt440HzPlaysTheTableWithThirtySixHarmonics) {
    const auto out = Render(Set("Waveform", "1") + Set("Pitch", "5"), 20000);
    const auto db = SawHarmonics(out, 440.0, 40);
    // The smoothed table rolls its top harmonics off (36: -52.9 dB) and holds none above.
    EXPECT_GT(db[35], -58.0);
    EXPECT_LT(db[35], -48.0);
    EXPECT_LT(db[36], -85.0);
    EXPECT_LT(db[39], -85.0);
    // A saw's second harmonic is half its fundamental. Scaled by 0.54 + 0.46·cos(π/36) ≈ 0.998, it
    // is expected at about −6.04 dB.
    EXPECT_NEAR(db[1], Db(0.5 * (0.54 + 0.46 * std::cos(std::numbers::pi / 36))), 0.1);
}

TEST(Oscillator, TableChoiceHasASemitoneOfHysteresis) {
    // 530 Hz lies above the 36-harmonic table's switch-back point (514 Hz) and below its
    // upper bound (545 Hz): approached from 560 Hz the 25-harmonic table stays.
    const std::string patch =
        "root \"Container\" title \"Root\" {\n"
        "  module src \"Test Function Source\" title \"Pitch\"\n"
        "  module osc \"Oscillator\" title \"Osc\"\n"
        "  connect src.\"Signal Out\" -> osc.\"Pitch\"\n"
        "}\n";
    // Harmonic levels after holding each frequency of the path for 20000 samples.
    const auto run = [&](std::vector<double> path) {
        Rig rig(patch);
        UPlug* out = rig.Record("Osc", "Audio Out");
        uint32_t t = 0;
        for (double hz : path) {
            // Hold takes sample values at 1.0 per 10 V, the same scale the streaming test below
            // uses.
            const auto volts = static_cast<float>(PitchVolts(hz) * 0.1);
            // Each frequency of the path starts 20000 samples after the one before it.
            rig.At(t, [volts](Rig& r) { r.Source("Pitch")->Hold(volts); });
            t += 20000;
        }
        rig.Run(static_cast<int>(t));
        // Harmonics are measured at the last frequency, over the last 16384 samples of its hold.
        return SawHarmonics(rig.Recorded(out), path.back(), 27);
    };
    const auto fresh = run({530.0});
    // Entry 25 is harmonic 26, which the 25-harmonic table lacks.
    EXPECT_GT(fresh[25], -70.0);  // harmonic 26 present
    const auto from_above = run({560.0, 530.0});
    EXPECT_GT(from_above[24], -60.0);
    EXPECT_LT(from_above[25], -85.0);  // absent: still the 25-harmonic table
    // Below the switch-back point the richer table returns.
    const auto back = run({560.0, 500.0});
    EXPECT_GT(back[25], -70.0);
}

// --- phase modulation ---------------------------------------------------------------------

TEST(Oscillator, StaticPhaseModulationShiftsThePhase) {
    struct Case {
        const char* pm;
        const char* depth;
        double cycles;  // Phase Mod x PM Depth in sample values
    };
    const auto ref = Render(Set("Waveform", "0"), 4096);
    const double ref_phase = FitSine(Window(ref, 1000, 3000), 440.0, kRate, 1000).phase;
    // The cycles are the product of both values in sample values: 10 V × 10 V is 1.0 × 1.0, one
    // cycle, and -2.5 V × 10 V is -0.25.
    for (const Case c : {Case{"10", "10", 1.0}, Case{"5", "10", 0.5}, Case{"10", "5", 0.5},
                         Case{"2.5", "10", 0.25}, Case{"-2.5", "10", -0.25}}) {
        const auto out =
            Render(Set("Waveform", "0") + Set("Phase Mod", c.pm) + Set("PM Depth", c.depth), 4096);
        const double phase = FitSine(Window(out, 1000, 3000), 440.0, kRate, 1000).phase;
        // The phase runs behind by Phase Mod x PM Depth cycles.
        const double expected = ref_phase - 2.0 * std::numbers::pi * c.cycles;
        // std::remainder wraps the difference into [−π, π], so a phase that is a whole cycle off
        // compares as equal.
        EXPECT_NEAR(std::remainder(phase - expected, 2.0 * std::numbers::pi), 0.0, 1e-3)
            << c.pm << " x " << c.depth;
    }
    // A whole cycle of modulation is no change at all.
    const auto whole =
        Render(Set("Waveform", "1") + Set("Phase Mod", "10") + Set("PM Depth", "10"), 4096);
    const auto saw = Render(Set("Waveform", "1"), 4096);
    EXPECT_EQ(whole, saw);
}

TEST(Oscillator, StreamingPhaseModulationRampShiftsTheFrequency) {
    // Phase Mod falling 100 cycles per second at full depth adds 100 Hz.
    const std::string patch =
        "root \"Container\" title \"Root\" {\n"
        "  module pm \"Test Function Source\" title \"PM\"\n"
        "  module osc \"Oscillator\" title \"Osc\"\n"
        "  connect pm.\"Signal Out\" -> osc.\"Phase Mod\"\n"
        "  set osc.\"Waveform\" = \"0\"\n"
        "  set osc.\"PM Depth\" = \"10\"\n"
        "}\n";
    Rig rig(patch);
    // fn gives sample values, not volts, reaching -100 after one second. At PM Depth 10 V that is
    // -100 cycles, so the phase runs ahead 100 cycles a second: 440 + 100 = 540 Hz.
    rig.Source("PM")->fn = [](uint32_t t) { return -100.0f * static_cast<float>(t) / 44100.0f; };
    UPlug* out = rig.Record("Osc", "Audio Out");
    rig.Run(44100);
    EXPECT_NEAR(ZeroCrossingHz(Window(rig.Recorded(out), 1000, 40000), kRate), 540.0, 0.1);
}

// --- hard sync ----------------------------------------------------------------------------

// A sync ramp crossing zero at the fractional time t0; the synced sine at 1 kHz restarts
// there, between samples.
struct SyncCase {
    double t0;
    bool xfade;
};

class OscillatorSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(OscillatorSync, RestartsAtTheSubSampleTimeOfTheCrossing) {
    const SyncCase c = GetParam();
    const std::string patch =
        "root \"Container\" title \"Root\" {\n"
        "  module sync \"Test Function Source\" title \"Sync\"\n"
        "  module osc \"Oscillator\" title \"Osc\"\n"
        "  connect sync.\"Signal Out\" -> osc.\"Sync\"\n"
        "  set osc.\"Waveform\" = \"0\"\n"
        "  set osc.\"Freq Scale\" = \"1\"\n"
        "  set osc.\"Pitch\" = \"1\"\n"
        "  set osc.\"Sync X-Fade (Anti Alias)\" = \"" +
        std::string(c.xfade ? "1" : "0") + "\"\n}\n";
    Rig rig(patch);
    const double t0 = c.t0;
    // The ramp is negative before t0, rises 0.01 per sample and is capped at 0.5, so it crosses
    // zero once, at t0.
    rig.Source("Sync")->fn = [t0](uint32_t t) {
        return static_cast<float>(std::min(0.01 * (static_cast<double>(t) - t0), 0.5));
    };
    UPlug* out = rig.Record("Osc", "Audio Out");
    rig.Run(static_cast<int>(t0) + 400);
    const auto& x = rig.Recorded(out);
    // The increment of 1 kHz, as the oscillator holds it.
    const double inc = std::floor(1000.0 * 4294967296.0 / kRate + 0.5);
    // The first sample at or after the crossing. For t0 = 1000.5 it is 1001, half a sample into
    // the new cycle: 0.0113 cycles, an expected value of about 0.0356.
    const auto first = static_cast<size_t>(std::ceil(t0));
    // With the crossfade on, the first four samples are left out of the exact check.
    const size_t settled = first + (c.xfade ? 4 : 0);
    for (size_t n = settled; n < first + 300; ++n) {
        const double cycles = inc * (static_cast<double>(n) - t0) / 4294967296.0;
        ASSERT_NEAR(x[n], 0.5 * std::sin(2.0 * std::numbers::pi * cycles), 2e-4) << "sample " << n;
    }
    if (c.xfade) {
        // The first samples blend the old cycle into the new one.
        const double cycles = inc * (static_cast<double>(first) - t0) / 4294967296.0;
        // The first sample must differ from the clean restart by more than 1e-3, or the blend did
        // nothing.
        EXPECT_GT(std::fabs(x[first] - 0.5 * std::sin(2.0 * std::numbers::pi * cycles)), 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(Times, OscillatorSync,
                         ::testing::Values(SyncCase{1000.1, false}, SyncCase{1000.5, false},
                                           SyncCase{1000.9, false}, SyncCase{1023.6, false},
                                           SyncCase{1000.3, true}, SyncCase{1023.6, true}));

TEST(Oscillator, SyncedToAnotherOscillatorRepeatsWithTheMastersPeriod) {
    // Master at 441 Hz: exactly 100 samples per cycle. The slave's own 700 Hz would not
    // repeat after 100 samples; synced, every cycle is the same.
    for (const char* xfade : {"0", "1"}) {
        const std::string patch =
            "root \"Container\" title \"Root\" {\n"
            "  module master \"Oscillator\" title \"Master\"\n"
            "  module osc \"Oscillator\" title \"Osc\"\n"
            "  connect master.\"Audio Out\" -> osc.\"Sync\"\n"
            "  set master.\"Waveform\" = \"0\"\n"
            "  set master.\"Freq Scale\" = \"1\"\n"
            "  set master.\"Pitch\" = \"0.441\"\n"
            "  set osc.\"Waveform\" = \"1\"\n"
            "  set osc.\"Freq Scale\" = \"1\"\n"
            "  set osc.\"Pitch\" = \"0.7\"\n"
            "  set osc.\"Sync X-Fade (Anti Alias)\" = \"" +
            std::string(xfade) + "\"\n}\n";
        Rig rig(patch);
        UPlug* out = rig.Record("Osc", "Audio Out");
        rig.Run(20000);
        const auto& x = rig.Recorded(out);
        double worst = 0.0;
        // 100 samples is one master cycle: 441 Hz × 100 / 44100 = 1. The slave at 700 Hz would
        // move 1.587 cycles in that time, so only the sync can make x[n] and x[n + 100] match from
        // sample 2000 on.
        for (size_t n = 2000; n + 100 < x.size(); ++n) {
            worst = std::max(worst, static_cast<double>(std::fabs(x[n] - x[n + 100])));
        }
        EXPECT_LT(worst, 2e-3) << "x-fade " << xfade;
    }
}

TEST(Oscillator, StaticSyncStepRestartsTheSameWayWheneverItComes) {
    // The same sync step at two times gives the same output from the step on, shifted.
    const std::string patch =
        "root \"Container\" title \"Root\" {\n"
        "  module sync \"Test Function Source\" title \"Sync\"\n"
        "  module osc \"Oscillator\" title \"Osc\"\n"
        "  connect sync.\"Signal Out\" -> osc.\"Sync\"\n"
        "  set osc.\"Pitch\" = \"5.3\"\n"
        "  set osc.\"Sync X-Fade (Anti Alias)\" = \"0\"\n"
        "}\n";
    // Pitch 5.3 V is about 541.7 Hz, 81.4 samples per cycle. The two steps, 77 samples apart,
    // therefore meet the oscillator at different phases.
    const auto run = [&](uint32_t step) {
        Rig rig(patch);
        UPlug* out = rig.Record("Osc", "Audio Out");
        rig.At(0, [](Rig& r) { r.Source("Sync")->Hold(0.0f); });
        rig.At(step, [](Rig& r) { r.Source("Sync")->Hold(0.5f); });
        rig.Run(static_cast<int>(step) + 5000);
        // Keeps the samples from the step on. Both runs record step + 5000 samples, so each slice
        // holds 5000.
        return std::vector<float>(rig.Recorded(out).begin() + step, rig.Recorded(out).end());
    };
    const auto a = run(3000);
    const auto b = run(3077);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a, b);
}

// --- sample rates ---------------------------------------------------------------------------

TEST(Oscillator, EnginesAtDifferentRatesKeepTheirOwnPitch) {
    const std::string patch = OscPatch(Set("Waveform", "0"));
    // Both rigs exist at once, each at its own rate. Interleaving their runs checks that neither
    // pitch is worked out from the other engine's rate.
    Rig a(patch, 44100.0f);
    UPlug* out_a = a.Record("Osc", "Audio Out");
    Rig b(patch, 48000.0f);
    UPlug* out_b = b.Record("Osc", "Audio Out");
    for (int i = 0; i < 20; ++i) {  // interleaved, as two plug-in instances run
        a.Run(2048);
        b.Run(2048);
    }
    EXPECT_NEAR(ZeroCrossingHz(Window(a.Recorded(out_a), 1000, 39000), 44100.0), 440.0, 0.05);
    EXPECT_NEAR(ZeroCrossingHz(Window(b.Recorded(out_b), 1000, 39000), 48000.0), 440.0, 0.05);
}

// --- 1 KHz Tone -------------------------------------------------------------------------------

TEST(TestTone, IsAOneKilohertzSineAtHalfScale) {
    Rig rig("root \"Container\" title \"Root\" {\n  module t \"1 KHz Tone\" title \"Tone\"\n}\n");
    UPlug* out = rig.Record("Tone", "Signal Out");
    // 88200 samples: two seconds at 44.1 kHz.
    rig.Run(88200);
    const auto x = Window(rig.Recorded(out), 0, 88200);
    EXPECT_NEAR(ZeroCrossingHz(x, kRate), 1000.0, 0.01);
    EXPECT_LE(*std::max_element(x.begin(), x.end()), 0.5f);
    EXPECT_GE(*std::min_element(x.begin(), x.end()), -0.5f);
    EXPECT_NEAR(Rms(x), 0.5 / std::sqrt(2.0), 1e-4);
    // After two seconds the tone must still be active, not asleep.
    EXPECT_TRUE(rig.Active("Tone"));
}

// A constant fed as a running signal must sound exactly like the same value set statically:
// the per-sample loops and the converted-once loops agree.
TEST(Oscillator, StreamingInputsHoldingAValueMatchTheStaticValue) {
    struct Case {
        const char* plug;
        float value;
        const char* waveform;
        const char* freq_scale;
    };
    // The values are sample values; the static render sets the same plug to 10 × value in volts,
    // so Pitch 0.53 is compared against 5.3 V. Sync -0.5 is a held negative level with no
    // crossing.
    for (const Case c : {Case{"Pitch", 0.53f, "1", "0"}, Case{"Pitch", 0.123f, "4", "1"},
                         Case{"Pitch", 0.25f, "3", "0"}, Case{"Phase Mod", 0.25f, "2", "0"},
                         Case{"Pulse Width", -0.3f, "4", "0"}, Case{"Sync", -0.5f, "0", "0"}}) {
        const std::string settings = Set("Waveform", c.waveform) + Set("Freq Scale", c.freq_scale);
        const std::string streamed =
            "root \"Container\" title \"Root\" {\n"
            "  module src \"Test Function Source\" title \"Src\"\n"
            "  module osc \"Oscillator\" title \"Osc\"\n"
            "  connect src.\"Signal Out\" -> osc.\"" +
            std::string(c.plug) + "\"\n" + settings + "}\n";
        Rig rig(streamed);
        const float v = c.value;
        rig.Source("Src")->fn = [v](uint32_t) { return v; };
        UPlug* out = rig.Record("Osc", "Audio Out");
        rig.Run(6000);
        const auto fixed = Render(settings + Set(c.plug, Volts(10.0 * c.value)), 6000);
        EXPECT_EQ(rig.Recorded(out), fixed) << c.plug << " " << c.value;
    }
}

TEST(Oscillator, PitchSweepsAcrossTheTablesStayBounded) {
    // A saw swept from 50 Hz to 18 kHz and back: every table and fade on the way.
    Rig rig(
        "root \"Container\" title \"Root\" {\n"
        "  module src \"Test Function Source\" title \"Pitch\"\n"
        "  module osc \"Oscillator\" title \"Osc\"\n"
        "  connect src.\"Signal Out\" -> osc.\"Pitch\"\n"
        "}\n");
    rig.Source("Pitch")->fn = [](uint32_t t) {
        const double up = std::fabs(std::fmod(t / 44100.0, 2.0) - 1.0);  // 1 -> 0 -> 1
        // With up going 1 → 0 → 1, the frequency 50 · 360^(1 − up) runs from 50 Hz to 18 kHz at t
        // = 44100 and back to 50 Hz. The ×0.1 turns volts into sample values.
        return static_cast<float>(PitchVolts(50.0 * std::pow(360.0, 1.0 - up)) * 0.1);
    };
    UPlug* out = rig.Record("Osc", "Audio Out");
    rig.Run(2 * 44100);
    // 0.56 leaves room above the saw's 0.503 peak for overshoot while the tables change.
    for (float v : rig.Recorded(out)) ASSERT_LT(std::fabs(v), 0.56f);
    EXPECT_GT(Rms(Window(rig.Recorded(out), 40000, 8000)), 0.1);  // the top is still heard
}

}  // namespace
}  // namespace md::test
