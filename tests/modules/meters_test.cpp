// The meters measured where the panel sees them: "Peak Meter" readings of sines of known
// level (rising at once, falling 20 per window), the "LED Indicator" window, the "Volt Meter"
// converging on DC and on the mean square, and the refresh requests that only a watched meter
// makes.
#include "modules/meters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "document/control.h"
#include "util_rig.h"

namespace md {
namespace {

using namespace test::util;

constexpr int kWindow = 7350;  // 44100 / 6

// A sine of `volts` amplitude whose period of 100 samples puts a sample on each crest.
Shape Sine(float volts) {
    return [volts](uint32_t t) {
        return Volts(volts) *
               static_cast<float>(std::sin(2.0 * std::numbers::pi * (t % 100) / 100.0));
    };
}

double DecibelDisplay(double peak) {
    return 22.5 * std::log10(2.0 * peak) + 90.0;
}

template <class Unit>
Unit& UnitOf(OfflineEngine& e) {
    return *dynamic_cast<Unit*>(e.Unit("M"));
}

// ---- Peak Meter -------------------------------------------------------------------------------

TEST(PeakMeter, ReadsTheCrestOfASineAfterOneWindow) {
    struct Case {
        const char* response;
        float volts;
        double expected;
    };
    const Case cases[] = {
        {"0", 10.0f, DecibelDisplay(1.0)},  // full scale: about 96.8
        {"0", 5.0f, 90.0},
        {"0", 0.5f, 67.5},
        {"1", 10.0f, 100.0},
        {"1", 2.5f, 25.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("response ") + c.response + ", " + std::to_string(c.volts) + " V");
        auto e = Start({"Peak Meter", {{"Signal in", Sine(c.volts)}}, {{"Response", c.response}}, ""});
        auto& meter = UnitOf<ug_peak_meter>(*e);
        e->Run(kWindow - 10);
        EXPECT_EQ(meter.reported(), ug_peak_meter::FloorOf(c.response[0] - '0'))
            << "nothing before the first window ends";
        e->Run(20);
        EXPECT_NEAR(meter.reported(), c.expected, 1e-3) << "rises at once";
        auto* doc = dynamic_cast<Ctl_PeakMeter*>(e->Module("M"));
        ASSERT_NE(doc, nullptr);
        EXPECT_FLOAT_EQ(doc->reading(), meter.reported());
    }
}

TEST(PeakMeter, FallsTwentyPerWindowToTheFloor) {
    struct Case {
        const char* response;
        double top;
        double floor;
    };
    const Case cases[] = {{"0", DecibelDisplay(1.0), -100.0}, {"1", 100.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("response ") + c.response);
        // Full scale for the first window, silence (still streaming) after it.
        const Shape sine = Sine(10.0f);
        auto e = Start({"Peak Meter",
                        {{"Signal in", [sine](uint32_t t) { return t < kWindow ? sine(t) : 0.0f; }}},
                        {{"Response", c.response}},
                        ""});
        auto& meter = UnitOf<ug_peak_meter>(*e);
        e->Run(kWindow + 10);
        double expected = c.top;
        EXPECT_NEAR(meter.reported(), expected, 1e-3);
        for (int window = 2; window <= 12; ++window) {
            e->Run(kWindow);
            expected = std::max(expected - 20.0, c.floor);
            EXPECT_NEAR(meter.reported(), expected, 1e-3) << "window " << window;
        }
    }
}

TEST(PeakMeter, SleepsOnceAHeldInputHasBeenShown) {
    auto e = Start({"Peak Meter", {}, {{"Signal in", "5"}}, ""});
    auto& meter = UnitOf<ug_peak_meter>(*e);
    e->Run(3 * kWindow);
    EXPECT_NEAR(meter.reported(), 90.0, 1e-3) << "a held 5 V reads as a 5 V crest";
    EXPECT_TRUE(Asleep(*e));
}

// ---- LED Indicator -------------------------------------------------------------------------------

TEST(LedIndicator, LightsForAWindowThatCrossedTheThreshold) {
    struct Case {
        const char* name;
        ModuleSetup setup;
        float expected;
    };
    const Case cases[] = {
        {"4 V sine over 3.333 V", {"LED Indicator", {{"Signal in", Sine(4.0f)}}, {}, ""}, 100.0f},
        {"3 V sine under it", {"LED Indicator", {{"Signal in", Sine(3.0f)}}, {}, ""}, 0.0f},
        {"3 V sine over 2 V", {"LED Indicator", {{"Signal in", Sine(3.0f)}}, {{"Threshold", "2"}}, ""}, 100.0f},
        {"held 5 V", {"LED Indicator", {}, {{"Signal in", "5"}}, ""}, 100.0f},
        {"held 3.333 V is not above", {"LED Indicator", {}, {{"Signal in", "3.333"}}, ""}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = Start(c.setup);
        auto& led = UnitOf<ug_led>(*e);
        EXPECT_EQ(led.window(), kWindow);
        e->Run(kWindow - 1);
        EXPECT_EQ(led.reported(), 0.0f) << "reported at the window's end, not before";
        e->Run(2);
        EXPECT_EQ(led.reported(), c.expected);
        e->Run(3 * kWindow);
        EXPECT_EQ(led.reported(), c.expected) << "the same every window";
    }
}

TEST(LedIndicator, GoesOutAtTheWindowEndAfterTheInputStops) {
    const Shape sine = Sine(4.0f);
    constexpr uint32_t stop = kWindow + 1000;  // early in the second window
    auto e = Start({"LED Indicator",
                    {{"Signal in", [sine](uint32_t t) { return t < stop ? sine(t) : 0.0f; }}},
                    {},
                    ""});
    WaveNumber(*e, 0).StopAt(stop);
    auto& led = UnitOf<ug_led>(*e);
    e->Run(2 * kWindow - 1);
    EXPECT_EQ(led.reported(), 100.0f) << "the second window saw the sine before it stopped";
    e->Run(2);
    EXPECT_EQ(led.reported(), 100.0f);
    e->Run(kWindow);
    EXPECT_EQ(led.reported(), 0.0f) << "the third window saw only 0 V";
    e->Run(2 * kWindow);
    EXPECT_TRUE(Asleep(*e)) << "a held input needs no more checks";
}

// ---- Volt Meter ------------------------------------------------------------------------------------

TEST(VoltMeter, ConvergesOnTheMeanOrTheMeanSquare) {
    struct Case {
        const char* name;
        ModuleSetup setup;
        double value;  // the reading, sample units
        double tolerance;
        double volts;  // what the panel shows
        double volts_tolerance;
    };
    // A sine's partial periods leave a ripple in the running value: looser bounds for those.
    const Case cases[] = {
        {"DC of 5 V", {"Volt Meter", {}, {{"Signal in", "5"}}, ""}, 0.5, 1e-6, 5.0, 1e-4},
        {"AC RMS of 5 V", {"Volt Meter", {}, {{"Signal in", "5"}, {"Mode", "1"}}, ""}, 0.25, 1e-6, 5.0, 1e-4},
        {"DC of -2 V", {"Volt Meter", {}, {{"Signal in", "-2"}}, ""}, -0.2, 1e-6, -2.0, 1e-4},
        {"DC of a 4 V sine", {"Volt Meter", {{"Signal in", Sine(4.0f)}}, {}, ""}, 0.0, 0.02, 0.0, 0.2},
        {"AC RMS of a 4 V sine", {"Volt Meter", {{"Signal in", Sine(4.0f)}}, {{"Mode", "1"}}, ""},
         0.08, 2e-3, 4.0 / std::sqrt(2.0), 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = Start(c.setup);
        auto* doc = dynamic_cast<Ctl_VoltMeter*>(e->Module("M"));
        ASSERT_NE(doc, nullptr);
        doc->Watch();  // a panel shows it
        e->Run(44100);
        auto& meter = UnitOf<ug_volt_meter>(*e);
        EXPECT_NEAR(meter.value(), c.value, c.tolerance);
        EXPECT_NEAR(doc->reading(), c.value, c.tolerance);
        EXPECT_NEAR(doc->shown_volts(), c.volts, c.volts_tolerance) << "after the refresh";
        doc->Unwatch();
    }
}

TEST(VoltMeter, ReportsAtItsUpdateRate) {
    struct Case {
        const char* rate;
        int period;
    };
    // The list's default 0 names no entry: it reads as Regular.
    const Case cases[] = {{"0", 22050}, {"2", 22050}, {"5", 8820}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Update Rate ") + c.rate);
        auto e = Start({"Volt Meter", {}, {{"Signal in", "5"}, {"Update Rate", c.rate}}, ""});
        auto* doc = dynamic_cast<Ctl_VoltMeter*>(e->Module("M"));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(UnitOf<ug_volt_meter>(*e).period(), c.period);
        e->Run(c.period - 1);
        EXPECT_EQ(doc->reading(), 0.0f) << "nothing reported before the first period ends";
        e->Run(2);
        EXPECT_GT(doc->reading(), 0.4f);
    }
}

TEST(VoltMeter, SleepsOnceSettledOnAHeldInput) {
    auto e = Start({"Volt Meter", {}, {{"Signal in", "5"}}, ""});
    e->Run(5 * 44100);
    EXPECT_TRUE(Asleep(*e));
    EXPECT_NEAR(UnitOf<ug_volt_meter>(*e).value(), 0.5, 1e-6);
}

// A unit opened again (the engine restarted) starts its module's reading afresh: nothing an
// earlier engine left stays on the panel.
TEST(MeterRefresh, OpeningClearsAReadingAnEarlierEngineLeft) {
    struct Case {
        const char* type;
        const char* response;
        float expected;
    };
    const Case cases[] = {{"LED Indicator", "", 0.0f},
                          {"Peak Meter", "0", -100.0f},
                          {"Peak Meter", "1", 0.0f},
                          {"Volt Meter", "", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.response);
        ModuleSetup setup{c.type, {}, {}, ""};
        if (*c.response) setup.values["Response"] = c.response;
        auto e = test::rig::LoadPatch(PatchText(setup));
        auto* display = dynamic_cast<MeterDisplay*>(e->Module("M"));
        ASSERT_NE(display, nullptr);
        display->Publish(100.0f);  // what the last engine showed
        ASSERT_TRUE(e->Start());
        EXPECT_EQ(display->reading(), c.expected);
    }
}

// ---- Refresh requests ------------------------------------------------------------------------------

// A meter nobody watches publishes its reading but asks for no refresh; once a panel watches,
// each change brings one refresh, and the panel's value follows.
TEST(MeterRefresh, OnlyAWatchedMeterAsksForRefreshes) {
    auto e = Start({"Peak Meter", {{"Signal in", Sine(5.0f)}}, {{"Response", "1"}}, ""});
    auto* doc = dynamic_cast<Ctl_PeakMeter*>(e->Module("M"));
    ASSERT_NE(doc, nullptr);
    e->engine().Run(kWindow + 128);  // without the GUI's idle step
    EXPECT_NEAR(doc->reading(), 50.0f, 1e-3);
    EXPECT_FALSE(doc->refresh_pending.load()) << "nobody watches";
    EXPECT_EQ(doc->displayed_level, 0.0f);

    doc->Watch();
    // A crest of 7.5 V from now on: the next window reads higher.
    WaveNumber(*e, 0).shape = Sine(7.5f);
    e->engine().Run(kWindow);
    EXPECT_TRUE(doc->refresh_pending.load());
    e->app().Idle();
    EXPECT_FALSE(doc->refresh_pending.load());
    EXPECT_NEAR(doc->displayed_level, 0.75f, 1e-5);
    EXPECT_NEAR(doc->GetNormalised(), 0.75f, 1e-5);
    doc->Unwatch();
}

}  // namespace
}  // namespace md
