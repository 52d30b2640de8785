/*
 * Builds and paints the panel displays of the measuring modules. MakeMeterPanel picks the display
 * from the control's dynamic type, sizes it to the group's rectangle less a title line, and wraps
 * it in a control_group carrying the control's title and hint. The MeterWidget displays register
 * with the MeterDisplay they are given for as long as they exist, and ask their control for a
 * refresh when built. Each Paint reads the control's current shown values (level, volts, spectrum
 * arrays, text lines) and draws them over the dark background colour. The frequency-response
 * display draws only a fixed grid.
 */
#include "gui/meter_panels.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "document/control.h"
#include "gui/control_panels.h"
#include "gui/layout_objects.h"
#include "gui/paint_context.h"
#include "gui/panel_host.h"
#include "gui/panel_view.h"
#include "gui/skin_manager.h"

namespace md {

namespace {

constexpr int kTitleLine = 16;  // the group's title goes in a line under the display

// The display's rectangle in its group: all of it but the title line, when there is room.
Rect DisplayRect(const Rect& group) {
    const int w = group.right - group.left;
    const int h = group.bottom - group.top;
    // The title line is taken only when the group is taller than two of them. For example, a
    // 100x80 group gives a 100x64 display, while a 100x30 group keeps all 30 rows.
    return {0, 0, w, h > 2 * kTitleLine ? h - kTitleLine : h};
}

// Six decades of magnitude below the top of each array's scale; the tops sit a little above a
// full-scale sine (its windowed peak magnitude is about 256).
constexpr float kLinearTop = 0.08398438f * 2.70927f;  // log10(512)
constexpr float kLogTop = 1.025390625f * 3.91339f;    // log10(8192)
// The scale's bottom lies six decades below each array's top, and HeightOn maps that bottom to 0.
constexpr float kDecades = 6.0f;

float HeightOn(float value, float top, float per_decade) {
    // x is the value's distance above the bottom, as a fraction of the whole span. For example,
    // with top 4 and per_decade 1 the bottom is -2, so a value of 1 gives (1 + 2) / 6 = 0.5.
    const float x = (value - (top - kDecades * per_decade)) / (kDecades * per_decade);
    return x > 0.0f ? std::min(x, 1.0f) : 0.0f;  // NaN shows nothing
}

// The skin's text style in the displays' own light colour, so that it reads on their dark face
// whatever colour the skin gives the style.
SkinFontInfo TextOnFace(const SkinFontInfo& style) {
    SkinFontInfo s = style;
    s.colour = 0x00E0E0E0;  // 0x00BBGGRR
    s.background_colour = -1;
    return s;
}

const char* StateText(int state) {
    // State 2 gives the running text and any other state the static one. ShownLines calls this
    // only for states of 0 or more.
    return state == 2 ? "Input: ST_RUN" : "Input: ST_STATIC";
}

}  // namespace

// --- MeterWidget ------------------------------------------------------------------------------

MeterWidget::MeterWidget(CControl& control, MeterDisplay* display, const Rect& rect)
    : CPaintObject(&control, rect), control_(control), display_(display) {
    // The text display passes no MeterDisplay and so registers with nothing.
    if (display_ != nullptr) display_->Watch();
    // While nobody watched, the unit published its readings without asking for refreshes:
    // the display starts from the newest one.
    control_.OnRefresh();
}

MeterWidget::~MeterWidget() {
    // Unwatch runs only when the constructor called Watch, so the two stay paired.
    if (display_ != nullptr) display_->Unwatch();
}

// --- LED ----------------------------------------------------------------------------------------

CMyLedDisplay::CMyLedDisplay(Ctl_LED& led, const Rect& rect) : MeterWidget(led, &led, rect) {}

bool CMyLedDisplay::lit() const {
    // The lamp lights only above 0.5, so a level of exactly one half shows as off.
    return static_cast<const Ctl_LED&>(control()).displayed_level > 0.5f;
}

void CMyLedDisplay::Paint(PaintContext& pc) {
    // The lamp's diameter is the shorter side of the widget. Below 2 pixels nothing is drawn.
    const int d = std::min(width(), height());
    if (d < 2) return;
    const uint32_t rgb = lit() ? meter_colour::kLedOn : meter_colour::kLedOff;
    cairo_t* cr = pc.cairo();
    cairo_save(cr);
    // The radius is half a pixel less than half the diameter, so the 1-pixel outline, which
    // straddles the path, stays inside the widget. With d = 16, the centre is at 8, the radius is
    // 7.5 and the outer edge of the stroke reaches 8.
    cairo_arc(cr, width() / 2.0, height() / 2.0, d / 2.0 - 0.5, 0.0, 2.0 * M_PI);
    // The 0xRRGGBB colour is split into its three channels, each scaled to the 0 to 1 range cairo
    // takes.
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_restore(cr);
    pc.FlushCairo();
}

// --- Peak meter -----------------------------------------------------------------------------------

CMyPeakMeterDisplay::CMyPeakMeterDisplay(Ctl_PeakMeter& meter, const Rect& rect)
    : MeterWidget(meter, &meter, rect) {}

int CMyPeakMeterDisplay::LitHeight() const {
    const float level = static_cast<const Ctl_PeakMeter&>(control()).displayed_level;
    // The level is clamped to the range 0 to 1, and a NaN fails the test and lights nothing. A
    // level of 0.5 on a 100-pixel widget lights 50 rows.
    const float f = level > 0.0f ? std::min(level, 1.0f) : 0.0f;
    return static_cast<int>(std::lround(f * static_cast<float>(height())));
}

void CMyPeakMeterDisplay::Paint(PaintContext& pc) {
    const int w = width();
    const int h = height();
    pc.FillRect({0, 0, w, h}, meter_colour::kBackground);
    // The bar grows upward from the bottom edge, over the background filled just before it.
    pc.FillRect({0, h - LitHeight(), w, h}, meter_colour::kBar);
}

// --- Volt meter -----------------------------------------------------------------------------------

CMyVoltMeterDisplay::CMyVoltMeterDisplay(Ctl_VoltMeter& meter, const Rect& rect)
    : MeterWidget(meter, &meter, rect) {}

std::string CMyVoltMeterDisplay::Text() const {
    // The control's shown volts are formatted and followed by " V".
    return FormatNumber(static_cast<const Ctl_VoltMeter&>(control()).shown_volts(), -1) + " V";
}

void CMyVoltMeterDisplay::Paint(PaintContext& pc) {
    pc.FillRect({0, 0, width(), height()}, meter_colour::kBackground);
    SkinManager& skins = SkinManager::Instance();
    const SkinFontInfo style = TextOnFace(skins.TextStyle(skin(), "normal"));
    skins.DrawText(pc, style, Text(), {0, 0, width(), height()}, kTextCentre, false);
}

// --- Frequency analyser ---------------------------------------------------------------------------

CMyFreqAnDisplay::CMyFreqAnDisplay(Ctl_FreqAn& analyser, const Rect& rect)
    : MeterWidget(analyser, &analyser, rect), analyser_(analyser) {}

float CMyFreqAnDisplay::LinearHeight(float value) {
    // The linear and log arrays each have their own top and per-decade step, so the same value
    // gives a different height in each.
    return HeightOn(value, kLinearTop, 0.08398438f);
}

float CMyFreqAnDisplay::LogHeight(float value) {
    return HeightOn(value, kLogTop, 1.025390625f);
}

int CMyFreqAnDisplay::ColumnHeight(int x) const {
    // The width is taken as at least 1, so the divisions below never divide by zero.
    const int w = std::max(width(), 1);
    const bool log = analyser_.ShowsLog();
    const auto& shown = analyser_.shown();
    const int n = static_cast<int>(log ? shown.log.size() : shown.linear.size());
    // Column x covers the points from x*n/w up to (x+1)*n/w, and always at least one. With 512
    // points on 256 columns, column 10 covers points 20 and 21. With 100 points on 300 columns,
    // column 5 covers point 1 alone.
    const int first = x * n / w;
    const int last = std::max(first + 1, (x + 1) * n / w);
    float height = 0.0f;
    for (int i = first; i < last && i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        // The column takes the tallest of the points it covers, so a narrow peak is not lost when
        // points are packed together.
        height = std::max(height, log ? LogHeight(shown.log[k]) : LinearHeight(shown.linear[k]));
    }
    return static_cast<int>(std::lround(height * static_cast<float>(this->height())));
}

void CMyFreqAnDisplay::Paint(PaintContext& pc) {
    // A sleeping unit does not know a panel shows it now: tell it once, so it analyses again.
    if (!told_unit_ && view() != nullptr && view()->host() != nullptr) {
        view()->host()->NotifyUnit(analyser_, Ctl_FreqAn::kPanelOpened, 0);
        told_unit_ = true;
    }
    const int w = width();
    const int h = height();
    pc.FillRect({0, 0, w, h}, meter_colour::kBackground);
    for (int x = 0; x < w; ++x) {
        const int lit = ColumnHeight(x);
        // Each lit column is a 1-pixel strip rising from the bottom.
        if (lit > 0) pc.FillRect({x, h - lit, x + 1, h}, meter_colour::kSpectrum);
    }
}

// --- Text display ---------------------------------------------------------------------------------

CMyTtyDisplay::CMyTtyDisplay(Ctl_tty& tty, const Rect& rect)
    : MeterWidget(tty, nullptr, rect), tty_(tty) {}

std::vector<std::string_view> CMyTtyDisplay::LastLines(std::string_view text, int count) {
    std::vector<std::string_view> lines;
    if (count <= 0) return lines;
    // One trailing newline is dropped so that it does not count as an empty last line.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    // Lines are gathered from the end backwards, then reversed so the oldest comes first. For
    // example, "a\nb\nc\n" with count 2 gives "b" then "c". Empty lines in the middle count as
    // lines. The views point into `text`, so they are valid only while it lives.
    while (!text.empty() && static_cast<int>(lines.size()) < count) {
        const size_t nl = text.rfind('\n');
        const size_t start = nl == std::string_view::npos ? 0 : nl + 1;
        lines.push_back(text.substr(start));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(0, nl);
    }
    std::reverse(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> CMyTtyDisplay::ShownLines() const {
    std::vector<std::string> shown;
    // Rows are whole 14-pixel lines: a 60-pixel display holds 4, and when a state line is shown it
    // takes one of them. A negative state means no state line.
    int room = height() / kLineHeight;
    if (tty_.shown_state() >= 0 && room > 0) {
        shown.emplace_back(StateText(tty_.shown_state()));
        --room;
    }
    for (std::string_view line : LastLines(tty_.display_text(), room)) shown.emplace_back(line);
    return shown;
}

void CMyTtyDisplay::Paint(PaintContext& pc) {
    pc.FillRect({0, 0, width(), height()}, meter_colour::kBackground);
    SkinManager& skins = SkinManager::Instance();
    const SkinFontInfo style = TextOnFace(skins.TextStyle(skin(), "normal"));
    int top = 0;
    for (const std::string& line : ShownLines()) {
        // Each line gets its own 14-pixel band with a 2-pixel margin at each side.
        skins.DrawText(pc, style, line, {2, top, width() - 2, top + kLineHeight}, kTextLeft,
                       false);
        top += kLineHeight;
    }
}

// --- Frequency response test ----------------------------------------------------------------------

CMyFreqRespDisplay::CMyFreqRespDisplay(CControl& control, const Rect& rect)
    : CPaintObject(&control, rect) {}

void CMyFreqRespDisplay::Paint(PaintContext& pc) {
    const int w = width();
    const int h = height();
    pc.FillRect({0, 0, w, h}, meter_colour::kBackground);
    // Three 1-pixel lines at the quarters run each way. At a width of 200 the vertical ones sit at
    // x = 50, 100 and 150.
    for (int i = 1; i < 4; ++i) {
        pc.FillRect({i * w / 4, 0, i * w / 4 + 1, h}, meter_colour::kGrid);
        pc.FillRect({0, i * h / 4, w, i * h / 4 + 1}, meter_colour::kGrid);
    }
    // The frame is drawn after the grid lines, over the display's edges.
    pc.FrameRect({0, 0, w, h}, meter_colour::kGrid);
}

// --- Panel elements -------------------------------------------------------------------------------

std::unique_ptr<CVisualOb> MakeMeterPanel(CControl& control) {
    std::unique_ptr<CVisualOb> display;
    const Rect group_rect = NonEmpty(control.panel_rect);
    const Rect r = DisplayRect(group_rect);
    // The casts are tried in this order and the first match decides the display.
    if (auto* led = dynamic_cast<Ctl_LED*>(&control)) {
        // A lamp of at most 16 pixels, centred at the top.
        const int d = std::min({16, r.right, r.bottom});
        display = std::make_unique<CMyLedDisplay>(
            *led, Rect{(r.right - d) / 2, 0, (r.right - d) / 2 + d, d});
    } else if (auto* meter = dynamic_cast<Ctl_PeakMeter*>(&control)) {
        display = std::make_unique<CMyPeakMeterDisplay>(*meter, r);
    } else if (auto* volts = dynamic_cast<Ctl_VoltMeter*>(&control)) {
        display = std::make_unique<CMyVoltMeterDisplay>(*volts, r);
    } else if (auto* analyser = dynamic_cast<Ctl_FreqAn*>(&control)) {
        display = std::make_unique<CMyFreqAnDisplay>(*analyser, r);
    } else if (auto* tty = dynamic_cast<Ctl_tty*>(&control)) {
        display = std::make_unique<CMyTtyDisplay>(*tty, r);
    } else if (dynamic_cast<Ctl_FreqResp*>(&control) != nullptr) {
        display = std::make_unique<CMyFreqRespDisplay>(control, r);
    } else {
        // Other controls get no group at all, and callers receive null.
        return nullptr;
    }
    auto group = std::make_unique<control_group>(&control, group_rect, control.title(),
                                                 control.hint);
    group->AddChild(std::move(display));
    return group;
}

}  // namespace md
