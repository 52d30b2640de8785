#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "sound_test_rig.h"

namespace md::test {
namespace {

constexpr double kRate = 44100.0;

std::vector<float> RenderPd(const std::string& wave1, const std::string& wave2,
                            const std::string& depth, const std::string& pitch = "5",
                            const std::string& freq_scale = "0") {
    Rig rig(
        "root \"Container\" title \"Root\" {\n"
        "  module pd \"Phase Dist Osc\" title \"PD\"\n"
        "  set pd.\"Wave1\" = \"" +
        wave1 +
        "\"\n"
        "  set pd.\"Wave2\" = \"" +
        wave2 +
        "\"\n"
        "  set pd.\"Modulation Depth\" = \"" +
        depth +
        "\"\n"
        "  set pd.\"Pitch\" = \"" +
        pitch +
        "\"\n"
        "  set pd.\"Freq Scale\" = \"" +
        freq_scale +
        "\"\n"
        "}\n");
    UPlug* out = rig.Record("PD", "Audio Out");
    rig.Run(32768);
    return rig.Recorded(out);
}

// Level of harmonic h (of 440 Hz) relative to the strongest of the first eight, in dB.
double HarmonicDb(std::span<const float> x, double h) {
    double top = 0.0;
    for (int k = 1; k <= 8; ++k) top = std::max(top, ToneLevel(x, 440.0 * k, kRate));
    return Db(ToneLevel(x, 440.0 * h, kRate) / top);
}

TEST(PhaseDistOsc, AtZeroDepthEveryShapeIsACosine) {
    struct Case {
        const char* wave;
        int harmonic;  // where the cosine lies
    };
    // Wave2 "None" (-1): every cycle plays Wave1.
    for (const Case c : {Case{"0", 1}, Case{"1", 1}, Case{"2", 1}, Case{"4", 1}, Case{"3", 2}}) {
        const auto out = RenderPd(c.wave, "-1", "0");
        const auto x = Window(out, 8192, 16384);
        EXPECT_NEAR(ToneLevel(x, 440.0 * c.harmonic, kRate), 0.5, 0.005) << "wave " << c.wave;
        for (int h = 1; h <= 6; ++h) {
            if (h == c.harmonic) continue;
            EXPECT_LT(HarmonicDb(x, h), -60.0) << "wave " << c.wave << " h" << h;
        }
        EXPECT_NEAR(ZeroCrossingHz(x, kRate), 440.0 * c.harmonic, 0.1) << c.wave;
    }
}

TEST(PhaseDistOsc, DepthBendsTheCosineIntoRicherShapes) {
    // Saw, Square, Pulse: at half depth the upper harmonics rise well above the bare cosine's.
    for (const char* wave : {"0", "1", "2"}) {
        const auto out = RenderPd(wave, "-1", "5");
        const auto x = Window(out, 8192, 16384);
        double upper = 0.0;
        for (int h = 2; h <= 5; ++h) upper = std::max(upper, HarmonicDb(x, h));
        EXPECT_GT(upper, -20.0) << "wave " << wave;
        // A cosine of +-0.5 less its running mean (a lop-sided shape carries DC).
        EXPECT_LT(*std::max_element(x.begin(), x.end()), 1.0f);
        EXPECT_GT(*std::min_element(x.begin(), x.end()), -1.0f);
        EXPECT_NEAR(Mean(x), 0.0, 0.01);
    }
}

TEST(PhaseDistOsc, TwoWavesAlternateCycleByCycle) {
    // Saw then Dbl Sine: the pattern repeats every second cycle, so 220 Hz appears.
    const auto alternating_out = RenderPd("0", "3", "0");
    const auto single_out = RenderPd("0", "-1", "0");
    const auto alternating = Window(alternating_out, 8192, 16384);
    const auto single = Window(single_out, 8192, 16384);
    EXPECT_GT(Db(ToneLevel(alternating, 220.0, kRate) / 0.5), -20.0);
    EXPECT_LT(Db(ToneLevel(single, 220.0, kRate) / 0.5), -80.0);
}

TEST(PhaseDistOsc, ResonantShapesSoundAboveTheFundamental) {
    // Reso1 at full depth sweeps a cosine of about 10.7 cycles under a falling window.
    const auto out = RenderPd("5", "-1", "10");
    const auto x = Window(out, 8192, 16384);
    double high = 0.0;
    for (int h = 8; h <= 13; ++h) high = std::max(high, ToneLevel(x, 440.0 * h, kRate));
    EXPECT_GT(Db(high / ToneLevel(x, 440.0, kRate)), -20.0);
    EXPECT_NEAR(Mean(x), 0.0, 0.01);  // the DC blocker removes the window's offset
}

TEST(PhaseDistOsc, PitchesWhoseFundamentalWouldAliasAreSilent) {
    const auto below = RenderPd("0", "-1", "0", "19", "1");  // 19 kHz
    EXPECT_GT(Rms(Window(below, 1000, 8000)), 0.3);
    const auto above = RenderPd("0", "-1", "0", "20", "1");  // 20 kHz
    EXPECT_EQ(Rms(Window(above, 100, 8000)), 0.0);
}

}  // namespace
}  // namespace md::test
