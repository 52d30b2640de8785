// "Freq Analyser": where a tone peaks on the linear and log displays, the floor of silence,
// the log bands' integration, and an analysis rate bounded by the panel's refreshes (none at
// all while no panel watches).
#include "modules/freq_analyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <numbers>
#include <thread>
#include <vector>

#include "document/control.h"
#include "util_rig.h"

namespace md {
namespace {

using namespace test::util;

std::vector<float> Tone(double hz, double rate, float amplitude, uint32_t start = 0) {
    std::vector<float> x(SpectrumAnalysis::kSize);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz *
                                                       static_cast<double>(start + i) / rate));
    }
    return x;
}

template <class Array>
int Peak(const Array& a) {
    return static_cast<int>(std::max_element(a.begin(), a.end()) - a.begin());
}

struct Displays {
    std::vector<float> linear =
        std::vector<float>(SpectrumAnalysis::kLinearPoints, Ctl_FreqAn::kLinearFloor);
    std::vector<float> log = std::vector<float>(SpectrumAnalysis::kLogPoints, Ctl_FreqAn::kLogFloor);
};

TEST(SpectrumAnalysis, ATonePeaksAtItsBinAndItsLogPoint) {
    struct Case {
        double hz;
        double rate;
        int bin;
        double log_point;  // 528 × log2(f / 10 Hz) / 11
    };
    const Case cases[] = {
        {1000.0, 44100.0, 23, 528.0 * std::log2(100.0) / 11.0},  // about 318.9
        {5000.0, 44100.0, 116, 528.0 * std::log2(500.0) / 11.0},
        {200.0, 44100.0, 5, 528.0 * std::log2(20.0) / 11.0},
        {1000.0, 48000.0, 21, 528.0 * std::log2(100.0) / 11.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz at " + std::to_string(c.rate));
        SpectrumAnalysis analysis(static_cast<float>(c.rate));
        Displays d;
        analysis.Analyse(Tone(c.hz, c.rate, 0.5f), d.linear, d.log);
        EXPECT_EQ(Peak(d.linear), c.bin);
        EXPECT_NEAR(Peak(d.log), c.log_point, 3.0);
        EXPECT_EQ(Peak(analysis.magnitudes()), c.bin);
    }
}

TEST(SpectrumAnalysis, SilenceGivesTheFloorEverywhere) {
    SpectrumAnalysis analysis(44100.0f);
    Displays d;
    for (int i = 0; i < 3; ++i) {
        analysis.Analyse(std::vector<float>(SpectrumAnalysis::kSize, 0.0f), d.linear, d.log);
    }
    for (float v : d.linear) ASSERT_FLOAT_EQ(v, Ctl_FreqAn::kLinearFloor);
    for (float v : d.log) ASSERT_FLOAT_EQ(v, Ctl_FreqAn::kLogFloor);
    EXPECT_NEAR(Ctl_FreqAn::kLinearFloor, 0.08398438 * -11.0, 1e-6);
    EXPECT_NEAR(Ctl_FreqAn::kLogFloor, 1.025390625 * -11.0, 1e-6);
}

TEST(SpectrumAnalysis, TheLinearDisplayMovesAQuarterOfTheWayEachTime) {
    SpectrumAnalysis analysis(44100.0f);
    Displays d;
    const std::vector<float> tone = Tone(1000.0, 44100.0, 0.5f);
    analysis.Analyse(tone, d.linear, d.log);
    const float target = 0.08398438f * std::log10(analysis.magnitudes()[23]);
    const float floor = Ctl_FreqAn::kLinearFloor;
    EXPECT_NEAR(d.linear[23], floor + 0.25f * (target - floor), 1e-5);
    analysis.Analyse(tone, d.linear, d.log);
    EXPECT_NEAR(d.linear[23], floor + 0.4375f * (target - floor), 1e-5);
    // The log display is not smoothed.
    const std::vector<float> log_once = d.log;
    analysis.Analyse(tone, d.linear, d.log);
    EXPECT_EQ(d.log, log_once);
}

TEST(SpectrumAnalysis, ABandIsTheIntegralOfTheMagnitudeOverIt) {
    SpectrumAnalysis analysis(44100.0f);
    Displays d;
    // A DC level of 0.5: the windowed sum is 256, so bin 0 (half the DC term) holds 128, and
    // the window spreads as much into bin 1; nothing beyond.
    analysis.Analyse(std::vector<float>(SpectrumAnalysis::kSize, 0.5f), d.linear, d.log);
    const auto m = analysis.magnitudes();
    EXPECT_NEAR(m[0], 128.0f, 1e-2);
    EXPECT_NEAR(m[1], 128.0f, 1e-2);
    EXPECT_NEAR(m[2], 0.0f, 1e-2);
    struct Case {
        float a, b, expected;
    };
    const Case cases[] = {
        {0.5f, 0.75f, 0.25f * 128.0f},                           // inside a bin: width x middle
        {0.5f, 1.5f, 0.5f * 0.5f * 256.0f + 0.5f * 0.5f * 192.0f},  // fractional ends
        {1.0f, 3.0f, 0.5f * 128.0f},                             // whole bins, trapezoids
        {1.25f, 1.75f, 0.5f * 64.0f},                            // half way down the slope
        {2.0f, 2.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(analysis.Integrate(c.a, c.b), c.expected, 0.05) << c.a << " .. " << c.b;
    }
    // Bands above the last bin give the floor.
    SpectrumAnalysis slow(1000.0f);  // 500 Hz is bin 512
    Displays low;
    slow.Analyse(Tone(100.0, 1000.0, 0.5f), low.linear, low.log);
    EXPECT_GT(slow.band_lower(527), 512.0f);
    EXPECT_FLOAT_EQ(low.log[527], Ctl_FreqAn::kLogFloor);
    EXPECT_FLOAT_EQ(slow.band_upper(400), 512.0f);
}

// ---- the unit --------------------------------------------------------------------------------

Shape Sine1k() {
    return [](uint32_t t) {
        return 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * t / 44100.0));
    };
}

Ctl_FreqAn& DocOf(OfflineEngine& e) {
    return *dynamic_cast<Ctl_FreqAn*>(e.Module("M"));
}

ug_freq_anal& UnitOf(OfflineEngine& e) {
    return *dynamic_cast<ug_freq_anal*>(e.Unit("M"));
}

TEST(FreqAnalyser, ThePanelGetsTheSpectrumOfATone) {
    auto e = Start({"Freq Analyser", {{"Signal in", Sine1k()}}, {}, ""});
    Ctl_FreqAn& doc = DocOf(*e);
    EXPECT_TRUE(doc.ShowsLog()) << "Log by default";
    EXPECT_NE(UnitOf(*e).flags & 0x40u, 0u) << "polyphony stops here";
    doc.Watch();
    e->Run(20000);  // with the GUI's idle step between pieces
    EXPECT_GE(UnitOf(*e).analyses(), 5);
    EXPECT_EQ(Peak(doc.shown().linear), 23);
    EXPECT_NEAR(Peak(doc.shown().log), 318.9, 3.0);
    doc.Unwatch();
}

// One analysis, then nothing until the refresh has taken it; then the next one 1024 samples
// later.
TEST(FreqAnalyser, AnalysesAtMostOncePerRefreshServed) {
    auto e = Start({"Freq Analyser", {{"Signal in", Sine1k()}}, {}, ""});
    Ctl_FreqAn& doc = DocOf(*e);
    ug_freq_anal& unit = UnitOf(*e);
    doc.Watch();
    e->engine().Run(1024 + 256);
    EXPECT_EQ(unit.analyses(), 1);
    EXPECT_TRUE(doc.refresh_pending.load());
    EXPECT_TRUE(doc.fresh().load());
    e->engine().Run(10 * 1024);  // no idle step: the request stays pending
    EXPECT_EQ(unit.analyses(), 1);
    EXPECT_EQ(doc.shown().linear[23], Ctl_FreqAn::kLinearFloor) << "not taken yet";

    e->app().Idle();
    EXPECT_FALSE(doc.fresh().load());
    EXPECT_GT(doc.shown().linear[23], Ctl_FreqAn::kLinearFloor);
    e->engine().Run(1024 + 128);
    EXPECT_EQ(unit.analyses(), 2);
    doc.Unwatch();
}

TEST(FreqAnalyser, DoesNothingWhileNoPanelWatches) {
    auto e = Start({"Freq Analyser", {{"Signal in", Sine1k()}}, {}, ""});
    Ctl_FreqAn& doc = DocOf(*e);
    e->Run(10 * 1024);
    EXPECT_EQ(UnitOf(*e).analyses(), 0);
    EXPECT_FALSE(doc.refresh_pending.load());
    doc.Watch();  // a panel opens
    e->Run(3 * 1024);
    EXPECT_GE(UnitOf(*e).analyses(), 1);
    doc.Unwatch();
}

TEST(FreqAnalyser, SleepsOnAHeldInputOnceItsDisplaysSettled) {
    auto e = Start({"Freq Analyser", {}, {{"Signal in", "2"}}, ""});
    Ctl_FreqAn& doc = DocOf(*e);
    e->Run(256);
    EXPECT_TRUE(Asleep(*e)) << "nobody watches: it sleeps at once";
    doc.Watch();
    e->engine().PostUiNotify(e->Unit("M"), Ctl_FreqAn::kPanelOpened, 0);
    e->Run(2048);
    EXPECT_FALSE(Asleep(*e));
    EXPECT_GE(UnitOf(*e).analyses(), 1);
    e->Run(200 * 1024);
    EXPECT_TRUE(Asleep(*e));
    EXPECT_LE(Peak(doc.shown().linear), 1) << "a DC level (and the window's spread)";
    EXPECT_GT(doc.shown().linear[0], Ctl_FreqAn::kLinearFloor);
    doc.Unwatch();
}

// The audio thread analyses while the GUI thread serves refreshes and reads each spectrum it
// takes: every one it sees is whole (the tone's peak where it belongs), and a peak meter in the
// same patch follows the level meanwhile.
class SpectrumCounter : public Notifiable {
public:
    explicit SpectrumCounter(Ctl_FreqAn& doc) : doc_(doc) { doc_.AddListener(this); }
    ~SpectrumCounter() override { doc_.RemoveListener(this); }
    void OnNotify(Notifier&, int code, int) override {
        if (code != Ctl_FreqAn::kSpectrumChanged) return;
        ++taken;
        if (Peak(doc_.shown().linear) != 23) ++misplaced;
    }
    int taken = 0;
    int misplaced = 0;

private:
    Ctl_FreqAn& doc_;
};

TEST(FreqAnalyserThreads, SpectraTakenOnTheGuiThreadWhileTheAudioThreadAnalyses) {
    auto e = Start({"Freq Analyser", {{"Signal in", Sine1k()}}, {},
                    "  module p \"Peak Meter\" title \"P\"\n"
                    "  connect w0.\"Signal Out\" -> p.\"Signal in\"\n"
                    "  set p.\"Response\" = \"1\"\n"});
    Ctl_FreqAn& doc = DocOf(*e);
    auto* peak = dynamic_cast<Ctl_PeakMeter*>(e->Module("P"));
    ASSERT_NE(peak, nullptr);
    doc.Watch();
    peak->Watch();
    SpectrumCounter counter(doc);
    MdApplication& app = e->app();
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::thread audio([&] {
        for (int block = 0; block < 400 || taken.load() < 20; ++block) {
            if (block > 100000) break;  // the GUI thread never got its turn: fail below
            app.Process(512);
        }
        done = true;
    });
    while (!done.load()) {
        app.Idle();
        taken = counter.taken;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    audio.join();
    app.Idle();
    EXPECT_GE(counter.taken, 20);
    EXPECT_EQ(counter.misplaced, 0);
    EXPECT_NEAR(peak->displayed_level, 0.5f, 1e-3) << "a 5 V crest, Linear";
    peak->Unwatch();
    doc.Unwatch();
}

}  // namespace
}  // namespace md
