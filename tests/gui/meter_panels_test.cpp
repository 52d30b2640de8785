// The measuring modules' panel displays painted off screen: the lamp, the bar, the spectrum
// and the text where their values say, and the watch a display keeps on its module.
#include "gui/meter_panels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/control.h"
#include "gui/paint_context.h"
#include "gui/panel_view.h"
#include "plugin/md_vst.h"
#include "plugin/md_vst_editor.h"
#include "platform/fonts.h"
#include "support/vst_test_host.h"

namespace md {
namespace {

uint32_t At(const ScratchTile& tile, int x, int y) {
    return tile.row(y)[x] & 0xFFFFFF;
}

template <class Widget>
void PaintInto(ScratchTile& tile, Widget& w) {
    PaintContext pc(tile);
    pc.FillRect({0, 0, ScratchTile::kSize, ScratchTile::kSize}, 0x777777);
    w.Paint(pc);
}

TEST(MeterPanels, TheLampIsLitAboveHalfItsLevel) {
    struct Case {
        float level;
        uint32_t centre;
    };
    const Case cases[] = {{0.0f, meter_colour::kLedOff}, {1.0f, meter_colour::kLedOn},
                          {0.4f, meter_colour::kLedOff}};
    for (const Case& c : cases) {
        Ctl_LED led;
        led.Publish(100.0f * c.level);  // the unit's reading; the display starts from it
        CMyLedDisplay lamp(led, {0, 0, 16, 16});
        ScratchTile tile;
        PaintInto(tile, lamp);
        EXPECT_EQ(At(tile, 8, 8), c.centre) << c.level;
        EXPECT_EQ(At(tile, 0, 0), 0x777777u) << "a round lamp leaves its corners";
    }
}

TEST(MeterPanels, TheBarIsLitFromTheBottomToItsLevel) {
    struct Case {
        float level;
        int lit_rows;
    };
    const Case cases[] = {{0.0f, 0}, {0.25f, 25}, {0.5f, 50}, {1.0f, 100}, {1.7f, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Ctl_PeakMeter meter;
        meter.Publish(100.0f * c.level);
        CMyPeakMeterDisplay bar(meter, {0, 0, 10, 100});
        EXPECT_EQ(bar.LitHeight(), c.lit_rows);
        ScratchTile tile;
        PaintInto(tile, bar);
        const int first_lit = 100 - c.lit_rows;
        if (c.lit_rows > 0) {
            EXPECT_EQ(At(tile, 5, first_lit), meter_colour::kBar);
        }
        if (c.lit_rows < 100) {
            EXPECT_EQ(At(tile, 5, first_lit - 1), meter_colour::kBackground);
        }
        EXPECT_EQ(At(tile, 10, 99), 0x777777u) << "nothing beside the bar";
    }
}

// A refresh brings the unit's reading to the panel; the bar follows it.
TEST(MeterPanels, ARefreshMovesTheBar) {
    Ctl_PeakMeter meter;
    CMyPeakMeterDisplay bar(meter, {0, 0, 10, 100});
    meter.Publish(60.0f);
    EXPECT_EQ(bar.LitHeight(), 0) << "not before the refresh";
    meter.OnRefresh();
    EXPECT_EQ(bar.LitHeight(), 60);
    meter.Publish(-100.0f);  // the Decibel floor
    meter.OnRefresh();
    EXPECT_EQ(bar.LitHeight(), 0);
}

TEST(MeterPanels, TheVoltMeterShowsVoltsAndTheRootOfTheMeanSquare) {
    struct Case {
        float reading;
        int mode;
        const char* text;
    };
    const Case cases[] = {{0.5f, 0, "5.00 V"}, {0.25f, 1, "5.00 V"}, {-0.2f, 0, "-2.00 V"},
                          {0.0004f, 1, "0.2000 V"}, {-1.0f, 1, "0.0000 V"}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Ctl_VoltMeter::VoltsOf(c.reading, c.mode),
                    c.mode == 1 ? (c.reading > 0 ? 10.0 * std::sqrt(c.reading) : 0.0)
                                : 10.0 * c.reading,
                    1e-6);
    }
    // Through the display: a reading taken on refresh (the document has no "Mode" plug, DC).
    Ctl_VoltMeter meter;
    CMyVoltMeterDisplay readout(meter, {0, 0, 60, 20});
    meter.Publish(0.5f);
    meter.OnRefresh();
    EXPECT_EQ(readout.Text(), "5.00 V");
    ScratchTile tile;
    PaintInto(tile, readout);
    bool ink = false;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 60; ++x) ink = ink || At(tile, x, y) != meter_colour::kBackground;
    }
    if (!platform::InstalledFontFamilies().empty()) {
        EXPECT_TRUE(ink) << "the text is drawn";
    }
}

TEST(MeterPanels, TheSpectrumRisesWhereTheToneIs) {
    Ctl_FreqAn analyser;  // no "Frequency Scale" plug: Log, as the default
    analyser.shared().log.fill(Ctl_FreqAn::kLogFloor);
    analyser.shared().log[264] = 1.025390625f * 3.0f;  // the middle point
    analyser.fresh().store(true);
    analyser.OnRefresh();
    EXPECT_FALSE(analyser.fresh().load()) << "taken";
    CMyFreqAnDisplay display(analyser, {0, 0, 128, 100});
    // 528 points over 128 columns: point 264 falls in column 64.
    EXPECT_EQ(display.ColumnHeight(64), static_cast<int>(std::lround(
                                            100.0f * CMyFreqAnDisplay::LogHeight(analyser.shown().log[264]))));
    EXPECT_GT(display.ColumnHeight(64), 50);
    ScratchTile tile;
    PaintInto(tile, display);
    EXPECT_EQ(At(tile, 64, 99), meter_colour::kSpectrum);
    EXPECT_EQ(At(tile, 64, 100 - display.ColumnHeight(64)), meter_colour::kSpectrum);
    EXPECT_EQ(At(tile, 64, 99 - display.ColumnHeight(64)), meter_colour::kBackground);
    for (int x : {0, 30, 63, 65, 127}) {
        EXPECT_EQ(display.ColumnHeight(x), 0) << x;
        EXPECT_EQ(At(tile, x, 99), meter_colour::kBackground) << "the floor shows nothing, " << x;
    }
    EXPECT_FLOAT_EQ(CMyFreqAnDisplay::LinearHeight(Ctl_FreqAn::kLinearFloor), 0.0f);
    EXPECT_FLOAT_EQ(CMyFreqAnDisplay::LinearHeight(1.0f), 1.0f);
}

TEST(MeterPanels, TheTextDisplayShowsTheNewestLinesThatFit) {
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(CMyTtyDisplay::LastLines("a\nb\nc\n", 2), (Lines{"b", "c"}));
    EXPECT_EQ(CMyTtyDisplay::LastLines("a\nb\nc", 5), (Lines{"a", "b", "c"}));
    EXPECT_EQ(CMyTtyDisplay::LastLines("", 3), Lines{});
    EXPECT_EQ(CMyTtyDisplay::LastLines("a\n\nb\n", 3), (Lines{"a", "", "b"}));

    Ctl_tty tty;
    tty.AppendDisplayText("Sound ON\nC 1 Note On  ( 60,100)\nC 1 Note Off ( 60, 64)\n");
    CMyTtyDisplay display(tty, {0, 0, 120, 2 * CMyTtyDisplay::kLineHeight});
    EXPECT_EQ(display.ShownLines(),
              (std::vector<std::string>{"C 1 Note On  ( 60,100)", "C 1 Note Off ( 60, 64)"}));
    // A monitor's display leads with the input state its refresh brought.
    tty.monitored_state.store(2);
    tty.OnRefresh();
    EXPECT_EQ(display.ShownLines(),
              (std::vector<std::string>{"Input: ST_RUN", "C 1 Note Off ( 60, 64)"}));
    ScratchTile tile;
    PaintInto(tile, display);
    for (int line = 0; line < 2; ++line) {
        bool ink = false;
        for (int y = line * CMyTtyDisplay::kLineHeight; y < (line + 1) * CMyTtyDisplay::kLineHeight; ++y) {
            for (int x = 0; x < 120; ++x) ink = ink || At(tile, x, y) != meter_colour::kBackground;
        }
        if (!platform::InstalledFontFamilies().empty()) {
            EXPECT_TRUE(ink) << "line " << line;
        }
    }
}

TEST(MeterPanels, TheResponsePlotIsAnEmptyGrid) {
    Ctl_FreqResp test;
    CMyFreqRespDisplay plot(test, {0, 0, 80, 40});
    ScratchTile tile;
    PaintInto(tile, plot);
    EXPECT_EQ(At(tile, 20, 5), meter_colour::kGrid);
    EXPECT_EQ(At(tile, 5, 10), meter_colour::kGrid);
    EXPECT_EQ(At(tile, 10, 5), meter_colour::kBackground);
}

// Each display makes its module watched while it exists; the module's units ask for
// refreshes only then.
TEST(MeterPanels, APanelWatchesItsModuleWhileItExists) {
    Ctl_LED led;
    Ctl_PeakMeter peak;
    Ctl_VoltMeter volts;
    Ctl_FreqAn analyser;
    Ctl_tty tty;
    Ctl_FreqResp response;
    struct Case {
        CControl* control;
        MeterDisplay* display;
    };
    const Case cases[] = {{&led, &led},           {&peak, &peak}, {&volts, &volts},
                          {&analyser, &analyser}, {&tty, nullptr}, {&response, nullptr}};
    for (const Case& c : cases) {
        c.control->panel_rect = {0, 0, 60, 60};
        if (c.display) {
            EXPECT_FALSE(c.display->watched());
        }
        {
            std::unique_ptr<CVisualOb> panel = MakeMeterPanel(*c.control);
            ASSERT_NE(panel, nullptr);
            ASSERT_EQ(panel->children().size(), 1u);
            if (c.display) {
                EXPECT_TRUE(c.display->watched());
            }
        }
        if (c.display) {
            EXPECT_FALSE(c.display->watched()) << "closed";
        }
    }
    Ctl_Slider slider;
    EXPECT_EQ(MakeMeterPanel(slider), nullptr);
}

// A unit nobody watched published its readings without asking for refreshes: a display made
// later starts from them, not from what the module showed before.
TEST(MeterPanels, ADisplayStartsFromTheNewestReading) {
    Ctl_LED led;
    led.Publish(100.0f);
    CMyLedDisplay lamp(led, {0, 0, 16, 16});
    EXPECT_TRUE(lamp.lit());

    Ctl_PeakMeter peak;
    peak.Publish(30.0f);
    CMyPeakMeterDisplay bar(peak, {0, 0, 10, 100});
    EXPECT_EQ(bar.LitHeight(), 30);

    Ctl_VoltMeter volts;
    volts.Publish(0.25f);
    CMyVoltMeterDisplay readout(volts, {0, 0, 60, 20});
    EXPECT_EQ(readout.Text(), "2.50 V");
}

// The whole way in the plug-in: a 1 kHz tone of 5 V crest feeds the meters of a panel; after
// the engine has run and the idle step has served the refreshes, the panel shows the lamp lit,
// the bar half way and the spectrum's peak near 1 kHz.
template <class T>
const T* Find(const CVisualOb& o) {
    if (const auto* t = dynamic_cast<const T*>(&o)) return t;
    for (const auto& c : o.children()) {
        if (const T* t = Find<T>(*c)) return t;
    }
    return nullptr;
}

constexpr const char* kMeterPatch = R"(plugin_id "MdMt"
panel_size 300 200
root "Container" {
  container c "Container" {
    module t "1 KHz Tone" title "Tone"
    module l "LED Indicator" title "Lamp" panel 10 10 40 50
    module p "Peak Meter" title "Peak" panel 50 10 70 130
    module f "Freq Analyser" title "Spectrum" panel 80 10 208 130
    module m "Monitor" title "Mon" panel 10 140 290 195
    module io "IO Mod"
    connect t."Signal Out" -> l."Signal in"
    connect t."Signal Out" -> p."Signal in"
    connect t."Signal Out" -> f."Signal in"
    connect t."Signal Out" -> m."Signal in"
    connect m."Signal Out" -> io."Spare"
    set p."Response" = "1"
  }
}
)";

TEST(MeterPanelsInPlugin, ThePanelShowsWhatTheEngineMeasured) {
    test::TestHost host;
    test::EffectUnderTest effect{std::string(kMeterPatch)};
    ASSERT_TRUE(effect.ok());
    PanelView& view = effect.effect().panel_editor()->view();
    view.BuildPanel();
    const std::vector<uint32_t> before = view.Render();
    auto pixel = [](const std::vector<uint32_t>& image, int x, int y) {
        return image[static_cast<size_t>(y) * 300 + static_cast<size_t>(x)];
    };
    EXPECT_EQ(pixel(before, 25, 18), meter_colour::kLedOff);
    EXPECT_EQ(pixel(before, 60, 100), meter_colour::kBackground);

    effect.Start(44100.0f, 512);
    effect.Render({}, 22050, [](int64_t) { return 512; });
    effect.effect().application().Idle();
    const std::vector<uint32_t> after = view.Render();
    EXPECT_EQ(pixel(after, 25, 18), meter_colour::kLedOn) << "the lamp at the centre of its 16 pixels";
    // The bar fills 104 rows (the group's 120 less the title line) from the bottom, y = 114 up.
    EXPECT_EQ(pixel(after, 60, 113), meter_colour::kBar);
    EXPECT_EQ(pixel(after, 60, 114 - 50), meter_colour::kBar) << "half of 104 rows lit";
    EXPECT_EQ(pixel(after, 60, 114 - 54), meter_colour::kBackground);
    // 528 log points over 128 columns: 1 kHz (point 317 to 319) lies in column 77.
    int tallest = -1;
    int height = 0;
    for (int x = 0; x < 128; ++x) {
        int lit = 0;
        while (lit < 104 && pixel(after, 80 + x, 113 - lit) == meter_colour::kSpectrum) ++lit;
        if (lit > height) {
            height = lit;
            tallest = x;
        }
    }
    EXPECT_NEAR(tallest, 77, 1);
    EXPECT_GT(height, 52);
    EXPECT_EQ(pixel(after, 80 + 10, 113), meter_colour::kBackground) << "nothing at 18 Hz";

    // The monitor's display holds its lines, newest last.
    const CMyTtyDisplay* monitor = Find<CMyTtyDisplay>(view);
    ASSERT_NE(monitor, nullptr);
    const std::vector<std::string> lines = monitor->ShownLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("  0.000 sec (00000 samps) Inp Status ST_RUN.   "))
        << lines.back();
}

// An analyser on a held input sleeps while no panel shows it; painting its display in the
// editor wakes it, and the refresh brings its spectrum (a DC level) to the panel.
TEST(MeterPanelsInPlugin, OpeningThePanelWakesASleepingAnalyser) {
    constexpr const char* kPatch = R"(plugin_id "MdMa"
panel_size 140 130
root "Container" {
  container c "Container" {
    module f "Freq Analyser" title "Spectrum" panel 0 0 128 120
    set f."Frequency Scale" = "0"
    set f."Signal in" = "5"
    module io "IO Mod"
  }
}
)";
    test::TestHost host;
    test::EffectUnderTest effect{std::string(kPatch)};
    ASSERT_TRUE(effect.ok());
    effect.Start(44100.0f, 512);
    effect.Render({}, 4096, [](int64_t) { return 512; });
    CModaraAppVST& app = effect.effect().application();
    app.Idle();

    PanelView& view = effect.effect().panel_editor()->view();
    view.BuildPanel();
    const CMyFreqAnDisplay* display = Find<CMyFreqAnDisplay>(view);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->ColumnHeight(0), 0) << "nothing analysed while nobody watched";
    view.Render();  // the first paint tells the unit
    for (int i = 0; i < 8; ++i) {
        effect.Render({}, 1024, [](int64_t) { return 512; });
        app.Idle();
    }
    EXPECT_GT(display->ColumnHeight(0), 0) << "the DC bin, on the Linear scale";
    EXPECT_EQ(display->ColumnHeight(60), 0);
}

}  // namespace
}  // namespace md
