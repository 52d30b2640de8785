// The panel displays of the measuring modules: "LED Indicator" (a lamp), "Peak Meter" (a bar),
// "Volt Meter" (a readout in volts), "Freq Analyser" (a spectrum), "Monitor" and "MIDI Monitor"
// (a text display of their newest lines) and "Freq Response Test" (an empty response plot:
// the runtime runs no test).
//
// They are drawn here, without skin images, and repaint when their document module tells them
// its refresh brought something new; refreshes are served by the application's idle step, so
// they repaint at most at the idle rate. While one exists it registers with its module's
// MeterDisplay, so that units nobody watches skip their refresh requests.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/visual_object.h"

namespace md {

class CControl;
class Ctl_FreqAn;
class Ctl_LED;
class Ctl_PeakMeter;
class Ctl_tty;
class Ctl_VoltMeter;
class MeterDisplay;

// Colours of the displays, 0x00RRGGBB.
namespace meter_colour {
inline constexpr uint32_t kBackground = 0x101418;
inline constexpr uint32_t kLedOn = 0xFF2020;
inline constexpr uint32_t kLedOff = 0x401010;
inline constexpr uint32_t kBar = 0x30D030;
inline constexpr uint32_t kSpectrum = 0x40E0E0;
inline constexpr uint32_t kGrid = 0x404850;
inline constexpr uint32_t kText = 0xE0E0E0;  // in the skin's text style
}  // namespace meter_colour

// A display registered with its module's MeterDisplay while it exists; it starts from the
// module's newest reading.
class MeterWidget : public CPaintObject {
public:
    ~MeterWidget() override;

protected:
    MeterWidget(CControl& control, MeterDisplay* display, const Rect& rect);
    CControl& control() const { return control_; }

private:
    CControl& control_;
    MeterDisplay* display_;
};

// A round lamp: lit while the LED's level is above one half.
class CMyLedDisplay : public MeterWidget {
public:
    CMyLedDisplay(Ctl_LED& led, const Rect& rect);
    bool lit() const;
    void Paint(PaintContext& pc) override;
};

// A vertical bar, its lit height the meter's level (0 … 1) of the widget's height.
class CMyPeakMeterDisplay : public MeterWidget {
public:
    CMyPeakMeterDisplay(Ctl_PeakMeter& meter, const Rect& rect);
    // Rows lit from the bottom.
    int LitHeight() const;
    void Paint(PaintContext& pc) override;
};

// The volts the meter shows, as text.
class CMyVoltMeterDisplay : public MeterWidget {
public:
    CMyVoltMeterDisplay(Ctl_VoltMeter& meter, const Rect& rect);
    std::string Text() const;
    void Paint(PaintContext& pc) override;
};

// The spectrum, one column per pixel from the lowest frequency at the left: the array the
// "Frequency Scale" selects, each column as high as the largest point it covers, on a scale of
// six decades of magnitude (120 dB) below the top.
class CMyFreqAnDisplay : public MeterWidget {
public:
    CMyFreqAnDisplay(Ctl_FreqAn& analyser, const Rect& rect);
    // The height (0 … 1) a point's value gives in either array.
    static float LinearHeight(float value);
    static float LogHeight(float value);
    // Rows lit in column x.
    int ColumnHeight(int x) const;
    void Paint(PaintContext& pc) override;

private:
    Ctl_FreqAn& analyser_;
    bool told_unit_ = false;  // the unit heard that a panel shows it
};

// The newest lines of a text display that fit, oldest at the top. For "Monitor" a first line
// names the input state it last showed.
class CMyTtyDisplay : public MeterWidget {
public:
    static constexpr int kLineHeight = 14;
    CMyTtyDisplay(Ctl_tty& tty, const Rect& rect);
    // The last `count` lines of `text` (a trailing newline ends the last line).
    static std::vector<std::string_view> LastLines(std::string_view text, int count);
    // The lines shown now, the state line first.
    std::vector<std::string> ShownLines() const;
    void Paint(PaintContext& pc) override;

private:
    Ctl_tty& tty_;
};

// "Freq Response Test": the frame and grid of an empty response plot.
class CMyFreqRespDisplay : public CPaintObject {
public:
    CMyFreqRespDisplay(CControl& control, const Rect& rect);
    void Paint(PaintContext& pc) override;
};

// The panel element of a measuring module (title under the display); null for other controls.
std::unique_ptr<CVisualOb> MakeMeterPanel(CControl& control);

}  // namespace md
