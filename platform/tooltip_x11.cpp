// The tooltip window.

#include <algorithm>
#include <cmath>

#include "platform/x11_popups.h"

#include <X11/Xatom.h>

namespace md::platform::x11 {

namespace {

constexpr double kMaxTextWidth = 128;  // longer hints wrap between words
constexpr int kPadding = 4;
constexpr int kOffsetX = 12, kOffsetY = 18;  // from the pointer, clear of the cursor shape
constexpr uint32_t kBackground = 0xffffe1;
constexpr uint32_t kFrame = 0x767676;

}  // namespace

// Only a window that Show created is destroyed.
Tooltip::~Tooltip() {
    if (window_ != None) XDestroyWindow(display_, window_);
}

// Wraps and measures the text and places the window near the pointer. The window is created on the
// first call; later calls move and resize the same window.
void Tooltip::Show(const std::string& text, int root_x, int root_y) {
    {
        TextMeasure measure;
        lines_ = WrapText(measure.cr(), text, kMaxTextWidth);
        width_ = static_cast<int>(std::ceil(TextWidth(measure.cr(), lines_))) + 2 * kPadding;
        height_ =
            static_cast<int>(std::ceil(LineHeight(measure.cr()) * lines_.size())) + 2 * kPadding;
    }
    const int screen = DefaultScreen(display_);
    int x = root_x + kOffsetX, y = root_y + kOffsetY;
    // Kept fully on screen horizontally, with x at least 0.
    x = std::max(0, std::min(x, DisplayWidth(display_, screen) - width_));
    // Too low: the tooltip goes above the pointer with a 4-pixel gap instead. With root_y 1070 on
    // a screen 1080 high and height 53, 1088 + 53 runs past 1080, so y = 1070 - 53 - 4 = 1013.
    if (y + height_ > DisplayHeight(display_, screen)) y = std::max(0, root_y - height_ - 4);

    if (window_ == None) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.save_under = True;
        attributes.event_mask = ExposureMask;
        attributes.background_pixel =
            PixelFormat(DefaultVisual(display_, screen), DefaultDepth(display_, screen))
                .Encode(kBackground);
        window_ = XCreateWindow(display_, RootWindow(display_, screen), x, y, width_, height_, 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWSaveUnder | CWEventMask | CWBackPixel,
                                &attributes);
        Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False),
                        XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
    } else {
        XMoveResizeWindow(display_, window_, x, y, width_, height_);
    }
    XMapRaised(display_, window_);
    visible_ = true;
    // Painted when its Expose arrives.
}

void Tooltip::Hide() {
    if (!visible_) return;
    XUnmapWindow(display_, window_);
    visible_ = false;
}

bool Tooltip::HandleEvent(const XEvent& event) {
    // Every event for the tooltip window is claimed with true, whether acted on or not. Paint runs
    // only while the tooltip is shown, on the last Expose of a series.
    if (window_ == None || event.xany.window != window_) return false;
    if (event.type == Expose && event.xexpose.count == 0 && visible_) Paint();
    return true;
}

void Tooltip::Paint() {
    const int screen = DefaultScreen(display_);
    WindowPainter painter(display_, window_, DefaultVisual(display_, screen), width_, height_);
    cairo_t* cr = painter.cr();
    PaintBox(cr, width_, height_, kBackground, kFrame);
    SetSourceRgb(cr, 0);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    for (size_t i = 0; i < lines_.size(); ++i) {
        // The first baseline sits at the padding plus the ascent, and each next one a font height
        // lower.
        cairo_move_to(cr, kPadding, kPadding + font.ascent + font.height * i);
        cairo_show_text(cr, lines_[i].c_str());
    }
}

}  // namespace md::platform::x11
