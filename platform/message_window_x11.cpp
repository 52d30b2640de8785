// The dialog window (about box, message window, questions) and the service that runs the
// message and question windows on one thread with one display connection of its own. The
// callers only hand their text over under a short lock; the thread takes it from there.
#include "platform/message_window_x11.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/environment.h"
#include "platform/message_window.h"

namespace md::platform {

namespace x11 {

namespace {

// Sizes below are in pixels, and the colours are given as 0xRRGGBB values.
constexpr int kWidth = 480;
constexpr int kMinWidth = 260;
constexpr int kMargin = 12;
constexpr int kPad = 6;  // between the text box's frame and its text
constexpr int kScrollBarWidth = 12;
constexpr int kMinThumb = 18;
constexpr int kButtonWidth = 80, kButtonHeight = 26, kButtonGap = 8;
// This caps only the height the window opens with. Later text changes keep the window's size and
// scroll instead.
constexpr int kMaxTextHeight = 440;
constexpr int kWheelLines = 3;
// A tab becomes four space units, not a jump to a tab stop.
constexpr int kTabSpaces = 4;
constexpr uint32_t kBackground = 0xf0f0f0;
constexpr uint32_t kTextBackground = 0xffffff;
constexpr uint32_t kFrame = 0xa0a0a0;
constexpr uint32_t kButtonFace = 0xe1e1e1;
constexpr uint32_t kButtonFrame = 0x707070;
constexpr uint32_t kTrack = 0xe8e8e8;
constexpr uint32_t kThumb = 0xb0b0b0;

// --- text to display units ---------------------------------------------------------------

// Advances of single characters in the dialog's font, measured once each.
class Advances {
public:
    // -1 marks an ASCII advance that has not been measured yet.
    explicit Advances(cairo_t* cr) : cr_(cr) { ascii_.fill(-1); }
    // The advance is measured from `utf8`, which must be the encoding of `cp`, in the font
    // currently set on cr_. Codes below 128 are cached in the array and all others in the map, so
    // each character is measured at most once per Advances.
    double Of(char32_t cp, const std::string& utf8) {
        if (cp < 128 && ascii_[cp] >= 0) return ascii_[cp];
        if (cp >= 128) {
            if (auto it = other_.find(cp); it != other_.end()) return it->second;
        }
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, utf8.c_str(), &extents);
        const double advance = extents.x_advance;
        if (cp < 128) {
            ascii_[cp] = advance;
        } else {
            other_.emplace(cp, advance);
        }
        return advance;
    }

private:
    cairo_t* cr_;
    std::array<double, 128> ascii_{};
    std::unordered_map<char32_t, double> other_;
};

// One character as drawn: its UTF-8 text, its advance, and whether it is a space that may separate
// words.
struct Unit {
    std::string utf8;
    double width;
    bool space;
};

// One paragraph (a line of the text without its newline) as units to lay out.
std::vector<Unit> UnitsOf(std::string_view paragraph, Advances& advances) {
    std::vector<Unit> units;
    units.reserve(paragraph.size());
    const auto add = [&](char32_t cp, bool space) {
        Unit u;
        AppendUtf8(u.utf8, cp);
        u.width = advances.Of(cp, u.utf8);
        u.space = space;
        units.push_back(std::move(u));
    };
    for (size_t i = 0; i < paragraph.size();) {
        // A byte that isn't UTF-8 is read as Latin-1, the usual 8-bit text of older patches.
        size_t length = 1;
        bool valid = true;
        const char32_t cp = DecodeUtf8(paragraph, i, &length, &valid);
        i += length;
        if (cp == ' ') {
            add(' ', true);
        } else if (cp == '\t') {
            for (int k = 0; k < kTabSpaces; ++k) add(' ', true);
        } else if (IsHiddenCharacter(cp)) {
            const std::string escape = EscapeHiddenCharacters(paragraph.substr(i - length, length));
            for (const char c : escape) add(static_cast<unsigned char>(c), false);
        } else {
            add(cp, false);
        }
    }
    return units;
}

}  // namespace

// The text is split at each '\n' and every paragraph is filled greedily to `width`. Each paragraph
// pushes at least one Line, so an empty text gives one empty line and a trailing newline gives an
// empty last line.
std::vector<DialogWindow::Line> DialogWindow::Wrap(cairo_t* cr, std::string_view text,
                                                   double width) {
    std::vector<Line> lines;
    Advances advances(cr);
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view paragraph = text.substr(start, end - start);
        // A CR before the newline ends the line as the newline does.
        if (!paragraph.empty() && paragraph.back() == '\r' && end < text.size()) {
            paragraph.remove_suffix(1);
        }
        const std::vector<Unit> units = UnitsOf(paragraph, advances);
        Line line{{}, 0};
        bool has_word = false;  // the line holds a word (not only indentation)
        std::string gap;        // the spaces before the next word
        double gap_width = 0;
        const auto push = [&] {
            lines.push_back(std::move(line));
            line = Line{{}, 0};
        };
        for (size_t i = 0; i < units.size();) {
            size_t j = i;
            double w = 0;
            const bool spaces = units[i].space;
            while (j < units.size() && units[j].space == spaces) w += units[j++].width;
            if (spaces) {
                std::string run;
                for (size_t k = i; k < j; ++k) run += units[k].utf8;
                // Spaces after a word are held back as the gap and written only if the next word
                // fits on the same line. As a result, spaces at a line break or at the end of a
                // paragraph are never drawn.
                if (has_word) {
                    gap = std::move(run);
                    gap_width = w;
                } else {
                    // Indentation at the start of a paragraph is kept.
                    line.text += run;
                    line.width += w;
                }
                i = j;
                continue;
            }
            // For example, with width 432, a line at 380, a gap of 4 and a word of 40, the total
            // is 424, so the word joins the line. A word of 50 instead starts a new line.
            if (has_word && line.width + gap_width + w <= width) {
                line.text += gap;
                line.text += [&] {
                    std::string word;
                    for (size_t k = i; k < j; ++k) word += units[k].utf8;
                    return word;
                }();
                line.width += gap_width + w;
            } else {
                // The line is pushed only if it holds a word. Indentation alone stays, so a long
                // first word breaks after it.
                if (has_word) push();
                // A word wider than the line is broken between its characters.
                for (size_t k = i; k < j; ++k) {
                    // Pushing only when the line is not empty places a single character wider than
                    // the whole width on a line of its own instead of looping.
                    if (line.width + units[k].width > width && !line.text.empty()) push();
                    line.text += units[k].utf8;
                    line.width += units[k].width;
                }
            }
            has_word = true;
            gap.clear();
            gap_width = 0;
            i = j;
        }
        push();
        if (end >= text.size()) break;
        start = end + 1;
    }
    return lines;
}

// --- DialogWindow -----------------------------------------------------------------------------

DialogWindow::DialogWindow(Connection& connection, const DialogSpec& spec)
    : connection_(connection),
      display_(connection.display()),
      buttons_(spec.buttons),
      default_button_(spec.default_button),
      cancel_button_(spec.cancel_button),
      centred_(spec.centred) {
    // For example, a 1920-pixel screen gives min(480, 1896) = 480, and a 200-pixel screen gives
    // max(260, 176) = 260.
    const int screen = connection.screen();
    width_ = std::min(kWidth, std::max(kMinWidth, DisplayWidth(display_, screen) - 2 * kMargin));
    text_ = spec.text;
    {
        // The line height and ascent are measured once on a scratch context and then used for
        // every layout and paint.
        TextMeasure measure;
        line_height_ = LineHeight(measure.cr());
        cairo_font_extents_t font;
        cairo_font_extents(measure.cr(), &font);
        ascent_ = font.ascent;
    }
    // The wrap must come first, because the first height depends on how many lines the text wraps
    // to.
    Layout();
    // The first height: the whole text when it fits, else as much as the screen allows.
    const int chrome = 3 * kMargin + 2 * kPad + kButtonHeight;
    const int max_text =
        std::max(static_cast<int>(2 * line_height_),
                 std::min(kMaxTextHeight, DisplayHeight(display_, screen) - chrome - 80));
    // For example, with a line height of 17 and 10 lines the text needs 170 pixels. On a
    // 1080-pixel screen max_text is min(440, 926) = 440, so the window opens at 170 + 74 = 244
    // pixels high.
    const int text_height = std::clamp(static_cast<int>(std::ceil(line_height_ * lines_.size())),
                                       static_cast<int>(2 * line_height_), max_text);
    height_ = text_height + chrome;

    XSetWindowAttributes attributes{};
    attributes.background_pixel =
        PixelFormat(DefaultVisual(display_, screen), DefaultDepth(display_, screen))
            .Encode(kBackground);
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                            Button1MotionMask | StructureNotifyMask;
    // Centred on the screen; a window manager may place it elsewhere.
    const int x = std::max(0, (DisplayWidth(display_, screen) - width_) / 2);
    const int y = std::max(0, (DisplayHeight(display_, screen) - height_) / 2);
    window_ = XCreateWindow(display_, connection.root(), x, y, static_cast<unsigned>(width_),
                            static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    // Whose window it is, for a window manager (and for tests sharing a display).
    long pid = static_cast<long>(::getpid());
    XChangeProperty(display_, window_, connection.atom("_NET_WM_PID"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    Atom type = connection.atom("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(display_, window_, connection.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
    // The kind property marks the window as a dialog. A window without it is never read as one.
    XChangeProperty(display_, window_, connection.atom(kKindProperty), XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(spec.kind.data()),
                    static_cast<int>(spec.kind.size()));
    std::string labels;
    for (const auto& b : buttons_) labels += (labels.empty() ? "" : "\n") + b;
    XChangeProperty(display_, window_, connection.atom(kLabelsProperty),
                    connection.atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(labels.data()),
                    static_cast<int>(labels.size()));
    // The minimum height keeps the text view at two lines or more under a window manager that
    // honours size hints.
    if (XSizeHints* hints = XAllocSizeHints()) {
        hints->flags = PMinSize;
        hints->min_width = kMinWidth;
        hints->min_height = chrome + static_cast<int>(2 * line_height_);
        XSetWMNormalHints(display_, window_, hints);
        XFree(hints);
    }
    // Registering WM_DELETE_WINDOW makes the window manager send a ClientMessage on close, which
    // Handle answers with the cancel button.
    wm_delete_ = connection.atom("WM_DELETE_WINDOW");
    XSetWMProtocols(display_, window_, &wm_delete_, 1);
    // Everything the probe reads is published before mapping, so the dialog is complete as soon as
    // it can be seen. Painting waits for the first Expose.
    PublishText(text_, spec.count);
    XStoreName(display_, window_, spec.title.c_str());
    XChangeProperty(display_, window_, connection.atom("_NET_WM_NAME"),
                    connection.atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(spec.title.data()),
                    static_cast<int>(spec.title.size()));
    PublishGeometry();
    XMapRaised(display_, window_);
    XFlush(display_);
}

// The sync takes here any error the destroy raises, such as when the window was already destroyed
// from elsewhere.
DialogWindow::~DialogWindow() {
    XDestroyWindow(display_, window_);
    connection_.SyncAndTakeError();
}

// The view keeps its distance from the end of the text, except that a view at the top stays at the
// top, where the message list puts the latest message. For example, max 300 and scroll 250 give
// from_end 50; after an update with max 400 the scroll becomes 350.
void DialogWindow::Update(std::string_view title, std::string_view text, uint32_t count) {
    const int from_end = MaxScroll() - scroll_;
    const bool at_top = scroll_ == 0;
    text_ = text;
    // The text has changed, so the wrap must be redone even at the same width.
    wrapped_width_ = -1;
    Layout();
    scroll_ = at_top ? 0 : std::clamp(MaxScroll() - from_end, 0, MaxScroll());
    const std::string t(title);
    XStoreName(display_, window_, t.c_str());
    XChangeProperty(display_, window_, connection_.atom("_NET_WM_NAME"),
                    connection_.atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
    PublishText(text_, count);
    PublishGeometry();
    Paint();
}

// For example, 480 − 24 − 12 − 12 = 432. The result is at least 1, so Wrap never gets a width of
// zero or less.
int DialogWindow::WrapWidth() const {
    return std::max(1, width_ - 2 * kMargin - kScrollBarWidth - 2 * kPad);
}

// The height left for lines once margins, padding and the button row are taken off. For the first
// height this equals text_height.
int DialogWindow::ViewHeight() const {
    return std::max(0, height_ - 3 * kMargin - 2 * kPad - kButtonHeight);
}

int DialogWindow::MaxScroll() const {
    const int content = static_cast<int>(std::ceil(line_height_ * lines_.size()));
    return std::max(0, content - ViewHeight());
}

// The text is rewrapped only when the width differs from the width it was last wrapped at, but the
// scroll is always clamped to the new range.
void DialogWindow::Layout() {
    if (wrapped_width_ != width_) {
        TextMeasure measure;
        lines_ = Wrap(measure.cr(), text_, WrapWidth());
        wrapped_width_ = width_;
    }
    scroll_ = std::clamp(scroll_, 0, MaxScroll());
}

void DialogWindow::Relayout(int width, int height) {
    if (width == width_ && height == height_) return;
    // The line at the top of the view stays there.
    const int first_line = static_cast<int>(scroll_ / line_height_);
    const bool rewrap = width != width_;
    width_ = width;
    height_ = height;
    Layout();
    if (rewrap) scroll_ = std::clamp(static_cast<int>(first_line * line_height_), 0, MaxScroll());
    PublishGeometry();
}

// Skipping an unchanged offset saves a property update and a repaint for every wheel step or key
// at either end.
void DialogWindow::ScrollTo(int offset) {
    const int clamped = std::clamp(offset, 0, MaxScroll());
    if (clamped == scroll_) return;
    scroll_ = clamped;
    PublishGeometry();
    Paint();
}

// The track spans the text box, and the thumb's length is view/content of it, at least kMinThumb
// and at most the track. For example, with a view of 200, a track of 212 and content of 800, the
// thumb is 53 long. With max 600 and scroll 300 its top is 12 + 159·300/600 = 91.
DialogWindow::ThumbBox DialogWindow::Thumb() const {
    const int track = ViewHeight() + 2 * kPad;
    const int content = std::max(1, static_cast<int>(std::ceil(line_height_ * lines_.size())));
    const int height =
        std::clamp(track * ViewHeight() / content, std::min(kMinThumb, track), track);
    const int max = MaxScroll();
    const int y = kMargin + (max > 0 ? (track - height) * scroll_ / max : 0);
    return {y, height};
}

// The thumb sits 3 pixels inside the scroll bar's column and is kScrollBarWidth − 4 wide.
int DialogWindow::ThumbX() const {
    return width_ - kMargin - kScrollBarWidth + 3;
}

// For example, with width 480 and two buttons, button 1 is at 480 − 12 − 80 = 388 and button 0 at
// 388 − 88 = 300.
int DialogWindow::ButtonX(size_t i) const {
    // At the bottom right, the last one rightmost.
    const int from_right = static_cast<int>(buttons_.size() - 1 - i);
    return width_ - kMargin - kButtonWidth - from_right * (kButtonWidth + kButtonGap);
}

// This uses the same row and boxes that Paint draws and PublishGeometry publishes. It returns -1
// off every button.
int DialogWindow::ButtonAt(int x, int y) const {
    const int top = height_ - kMargin - kButtonHeight;
    if (y < top || y >= top + kButtonHeight) return -1;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (x >= ButtonX(i) && x < ButtonX(i) + kButtonWidth) return static_cast<int>(i);
    }
    return -1;
}

void DialogWindow::PublishText(std::string_view text, uint32_t count) {
    // A property travels in one request: a text beyond the server's limit is cut.
    const long max_request = XExtendedMaxRequestSize(display_) > 0
                                 ? XExtendedMaxRequestSize(display_)
                                 : XMaxRequestSize(display_);
    // The request size is in 4-byte units, and 1024 bytes are left for the request's own header,
    // with a floor of 1024. For example, 65535 units gives 262140 − 1024 = 261116 bytes. Only the
    // published copy is cut, while the window still draws the whole text.
    const size_t limit = static_cast<size_t>(std::max(1024L, max_request * 4 - 1024));
    text = text.substr(0, std::min(text.size(), limit));
    XChangeProperty(display_, window_, connection_.atom(kTextProperty),
                    connection_.atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
    // A format-32 property takes its values as C longs.
    long value = count;
    XChangeProperty(display_, window_, connection_.atom(kCountProperty), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
}

// The boxes property holds four longs per button, in button order. The scroll property holds six
// longs: offset, maximum, then the thumb's x, y, width and height, all zero when nothing scrolls.
// DialogProbe::Read parses both layouts.
void DialogWindow::PublishGeometry() {
    std::vector<long> boxes;
    const int top = height_ - kMargin - kButtonHeight;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        boxes.insert(boxes.end(), {ButtonX(i), top, kButtonWidth, kButtonHeight});
    }
    XChangeProperty(display_, window_, connection_.atom(kButtonsProperty), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(boxes.data()),
                    static_cast<int>(boxes.size()));
    long scroll[6] = {scroll_, MaxScroll(), 0, 0, 0, 0};
    if (MaxScroll() > 0) {
        const ThumbBox thumb = Thumb();
        scroll[2] = ThumbX();
        scroll[3] = thumb.y;
        scroll[4] = kScrollBarWidth - 4;
        scroll[5] = thumb.height;
    }
    XChangeProperty(display_, window_, connection_.atom(kScrollProperty), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(scroll), 6);
}

// Every call paints the whole window, from the background through the text to the buttons.
void DialogWindow::Paint() {
    WindowPainter painter(display_, window_, DefaultVisual(display_, connection_.screen()), width_,
                          height_);
    cairo_t* cr = painter.cr();
    SetSourceRgb(cr, kBackground);
    cairo_paint(cr);

    // The text box, its frame, and the visible lines clipped to it.
    const int box_left = kMargin, box_top = kMargin;
    const int box_width = width_ - 2 * kMargin - kScrollBarWidth;
    const int box_height = ViewHeight() + 2 * kPad;
    SetSourceRgb(cr, kTextBackground);
    cairo_rectangle(cr, box_left, box_top, box_width, box_height);
    cairo_fill(cr);
    SetSourceRgb(cr, kFrame);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, box_left + 0.5, box_top + 0.5, box_width - 1, box_height - 1);
    cairo_stroke(cr);

    cairo_save(cr);
    const int text_left = box_left + kPad, text_top = box_top + kPad;
    const int text_width = box_width - 2 * kPad;
    cairo_rectangle(cr, text_left, text_top, text_width, ViewHeight());
    cairo_clip(cr);
    SetSourceRgb(cr, 0);
    // Drawing starts at the first line the scroll reaches and stops once a line's top passes the
    // bottom of the view. The clip cuts the partly visible lines at both edges.
    const auto first = static_cast<size_t>(std::max(0.0, std::floor(scroll_ / line_height_)));
    for (size_t i = first; i < lines_.size(); ++i) {
        const double top = text_top + i * line_height_ - scroll_;
        if (top > text_top + ViewHeight()) break;
        // Centring is done per line, by that line's own measured width.
        const double x = centred_ ? text_left + (text_width - lines_[i].width) / 2 : text_left;
        cairo_move_to(cr, x, top + ascent_);
        cairo_show_text(cr, lines_[i].text.c_str());
    }
    cairo_restore(cr);

    // The scroll bar, only when there is something to scroll.
    if (MaxScroll() > 0) {
        SetSourceRgb(cr, kTrack);
        cairo_rectangle(cr, ThumbX() - 1, box_top, kScrollBarWidth - 2, box_height);
        cairo_fill(cr);
        const ThumbBox thumb = Thumb();
        SetSourceRgb(cr, kThumb);
        cairo_rectangle(cr, ThumbX(), thumb.y, kScrollBarWidth - 4, thumb.height);
        cairo_fill(cr);
    }

    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    const int button_y = height_ - kMargin - kButtonHeight;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const int x = ButtonX(i);
        SetSourceRgb(cr, kButtonFace);
        cairo_rectangle(cr, x, button_y, kButtonWidth, kButtonHeight);
        cairo_fill(cr);
        SetSourceRgb(cr, kButtonFrame);
        // The default button has the heavier frame.
        const double frame = static_cast<int>(i) == default_button_ ? 2 : 1;
        cairo_set_line_width(cr, frame);
        cairo_rectangle(cr, x + frame / 2, button_y + frame / 2, kButtonWidth - frame,
                        kButtonHeight - frame);
        cairo_stroke(cr);
        SetSourceRgb(cr, 0);
        const double label = TextWidth(cr, {buttons_[i]});
        cairo_move_to(cr, x + (kButtonWidth - label) / 2,
                      button_y + (kButtonHeight - font.height) / 2 + font.ascent);
        cairo_show_text(cr, buttons_[i].c_str());
    }
}

// The result is kOpen to stay open, or else the index of the chosen button. Escape, a close
// request and a destroy all choose cancel_button_, and events for other windows are ignored.
int DialogWindow::Handle(XEvent& event) {
    if (event.xany.window != window_) return kOpen;
    // Keys and the wheel scroll in whole pixels of one line.
    const int line = static_cast<int>(std::lround(line_height_));
    switch (event.type) {
        case Expose:
            // Paint redraws everything, so only the last Expose of a series paints.
            if (event.xexpose.count == 0) Paint();
            return kOpen;
        case ConfigureNotify:
            // A ConfigureNotify also comes for moves, and only a change of size relays the text
            // out.
            if (event.xconfigure.width != width_ || event.xconfigure.height != height_) {
                Relayout(event.xconfigure.width, event.xconfigure.height);
                Paint();
            }
            return kOpen;
        case KeyPress: {
            char text[8];
            KeySym key = NoSymbol;
            XLookupString(&event.xkey, text, sizeof text, &key, nullptr);
            switch (key) {
                case XK_Escape:
                    return cancel_button_;
                case XK_Return:
                case XK_KP_Enter:
                case XK_space:
                    return default_button_;
                case XK_Up:
                case XK_KP_Up:
                    ScrollTo(scroll_ - line);
                    break;
                case XK_Down:
                case XK_KP_Down:
                    ScrollTo(scroll_ + line);
                    break;
                case XK_Page_Up:
                case XK_KP_Page_Up:
                    // A page keeps one line of the previous view visible, and it is never less
                    // than one line.
                    ScrollTo(scroll_ - std::max(line, ViewHeight() - line));
                    break;
                case XK_Page_Down:
                case XK_KP_Page_Down:
                    ScrollTo(scroll_ + std::max(line, ViewHeight() - line));
                    break;
                case XK_Home:
                case XK_KP_Home:
                    ScrollTo(0);
                    break;
                case XK_End:
                case XK_KP_End:
                    ScrollTo(MaxScroll());
                    break;
                default:
                    break;
            }
            return kOpen;
        }
        case ButtonPress: {
            const XButtonEvent& b = event.xbutton;
            if (b.button == Button4) {
                ScrollTo(scroll_ - kWheelLines * line);
            } else if (b.button == Button5) {
                ScrollTo(scroll_ + kWheelLines * line);
            } else if (b.button == Button1) {
                // The button under the press is remembered, and the release must land on that same
                // button (see ButtonRelease), so a press dragged off the button chooses nothing.
                pressed_ = ButtonAt(b.x, b.y);
                // The scroll bar's column spans the text box's height. A click above or below the
                // thumb pages by the view height, and a press on the thumb starts a drag.
                const bool on_bar = b.x >= width_ - kMargin - kScrollBarWidth &&
                                    b.x < width_ - kMargin && b.y >= kMargin &&
                                    b.y < kMargin + ViewHeight() + 2 * kPad;
                if (pressed_ < 0 && on_bar && MaxScroll() > 0) {
                    const ThumbBox thumb = Thumb();
                    if (b.y < thumb.y) {
                        ScrollTo(scroll_ - ViewHeight());
                    } else if (b.y >= thumb.y + thumb.height) {
                        ScrollTo(scroll_ + ViewHeight());
                    } else {
                        dragging_ = true;
                        drag_from_y_ = b.y;
                        drag_from_scroll_ = scroll_;
                    }
                }
            }
            return kOpen;
        }
        case MotionNotify: {
            if (!dragging_) return kOpen;
            // Only the latest of the moves waiting matters.
            while (XCheckTypedWindowEvent(display_, window_, MotionNotify, &event)) {
            }
            const ThumbBox thumb = Thumb();
            // Travel is how far the thumb can move. The scroll changes by dy·max/travel, computed
            // in 64 bits. For example, travel 159, max 600 and dy 53 give 200.
            const int travel = ViewHeight() + 2 * kPad - thumb.height;
            if (travel > 0) {
                ScrollTo(drag_from_scroll_ +
                         static_cast<int>(static_cast<long long>(event.xmotion.y - drag_from_y_) *
                                          MaxScroll() / travel));
            }
            return kOpen;
        }
        case ButtonRelease: {
            // Any release of the left button ends a drag, whether or not it lands on a button.
            if (event.xbutton.button != Button1) return kOpen;
            dragging_ = false;
            const int chosen = ButtonAt(event.xbutton.x, event.xbutton.y);
            const bool was = pressed_ >= 0 && chosen == pressed_;
            pressed_ = -1;
            return was ? chosen : kOpen;
        }
        case ClientMessage:
            return static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_ ? cancel_button_
                                                                            : kOpen;
        case DestroyNotify:
            return cancel_button_;
        default:
            return kOpen;
    }
}

}  // namespace x11

// --- the service: one thread for the message window and the question windows ---------------

namespace {

using x11::DialogSpec;
using x11::DialogWindow;

// The thread wakes at least this often to take new work, even when no X event arrives.
constexpr auto kEventWait = std::chrono::milliseconds(30);

struct WaitingQuestion {
    Question question;
    AnswerHandle answer;
    AnswerListener listener;
};

// The listener runs only when Set returns true, so a handle that already holds an answer does not
// call its listener again.
void Settle(AnswerHandle& answer, AnswerListener& listener, Answer value) {
    if (answer->Set(value) && listener) listener(value);
}

DialogSpec MessageSpec(const MessageList& messages) {
    DialogSpec spec;
    spec.kind = "message";
    spec.title = messages.Title();
    spec.text = messages.Text();
    spec.buttons = {"OK"};
    spec.count = static_cast<uint32_t>(messages.count());
    return spec;
}

// No is the default: Return, Escape and closing the window all answer it.
DialogSpec QuestionSpec(const Question& question) {
    DialogSpec spec;
    spec.kind = "question";
    spec.title = question.title;
    spec.text = question.text;
    spec.buttons = {"Yes", "No"};
    // Button 0 is Yes and every other index means No (see HandleEvents).
    spec.default_button = 1;
    spec.cancel_button = 1;
    return spec;
}

// What the callers and the windows' thread share, under its mutex. Held by the thread too,
// so it outlives the service object whatever the order of teardown.
struct ServiceState {
    // thread_running is set by EnsureThread and cleared by the thread as it leaves, always under
    // this mutex. So a caller can see whether a thread is already there to take its work, and no
    // second one is started while one runs.
    std::mutex mutex;
    MessageList messages;
    std::deque<WaitingQuestion> waiting;
    bool close_windows = false;  // the thread is to close its windows
    bool thread_running = false;
};

// The windows of the thread, and their work between two waits for events.
class WindowsThread {
public:
    WindowsThread(std::shared_ptr<ServiceState> state, x11::Connection& connection)
        : state_(std::move(state)), connection_(connection) {}

    // Runs until nothing is open and nothing waits, or until `stopping`.
    void Run(const std::atomic<bool>& stopping) {
        // Run returns without CloseEverything when TakeWork finds nothing to do, since nothing is
        // open then and nothing waits. When asked_ is empty, any waiting question would fill an
        // open slot.
        while (!stopping) {
            if (!TakeWork()) return;
            HandleEvents();
            connection_.WaitForEvent(kEventWait);
        }
        CloseEverything();
        std::lock_guard lock(state_->mutex);
        state_->thread_running = false;
    }

private:
    struct Asked {
        std::unique_ptr<DialogWindow> window;
        AnswerHandle answer;
        AnswerListener listener;
    };

    // Takes what the callers left; false (and the thread marked gone) when nothing is open
    // and nothing waits.
    bool TakeWork() {
        std::optional<DialogSpec> update;
        std::vector<WaitingQuestion> to_open;
        bool close = false;
        {
            std::lock_guard lock(state_->mutex);
            ServiceState& s = *state_;
            close = std::exchange(s.close_windows, false);
        }
        if (close) {
            // What came after the request stays for the next round.
            CloseWindows();
            shown_ = 0;
            return true;
        }
        {
            std::lock_guard lock(state_->mutex);
            ServiceState& s = *state_;
            // Comparing against shown_ makes only new messages update the window, and the count
            // check keeps a cleared list from opening it.
            if (s.messages.count() > 0 && s.messages.sequence() != shown_) {
                update = MessageSpec(s.messages);
                shown_ = s.messages.sequence();
            }
            while (asked_.size() + to_open.size() < kMaxOpenQuestions && !s.waiting.empty()) {
                to_open.push_back(std::move(s.waiting.front()));
                s.waiting.pop_front();
            }
            // No work is checked and thread_running is cleared under one lock. So a Post either
            // came before the check and is taken here, or comes after and starts a new thread.
            if (!update && to_open.empty() && !message_window_ && asked_.empty()) {
                s.thread_running = false;
                return false;
            }
        }
        // Windows are created and updated outside the lock, so callers never wait on the X server.
        if (update) {
            if (message_window_) {
                message_window_->Update(update->title, update->text, update->count);
            } else {
                message_window_ = std::make_unique<DialogWindow>(connection_, *update);
            }
        }
        for (auto& q : to_open) {
            if (q.answer->Get()) continue;  // answered meanwhile: nothing to ask
            asked_.push_back({std::make_unique<DialogWindow>(connection_, QuestionSpec(q.question)),
                              std::move(q.answer), std::move(q.listener)});
        }
        XFlush(connection_.display());
        return true;
    }

    // Each event goes to the window it names, and the message window is checked first.
    void HandleEvents() {
        Display* display = connection_.display();
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (message_window_ && event.xany.window == message_window_->window()) {
                if (message_window_->Handle(event) != DialogWindow::kOpen) {
                    message_window_.reset();
                    // The messages shown are done with; any that came since open it again.
                    std::lock_guard lock(state_->mutex);
                    // Only the messages up to the ones shown are cleared. For example, with 5
                    // shown and 2 more posted since, the count becomes 2 and the next TakeWork
                    // opens the window again because sequence 7 differs from shown_ 0.
                    state_->messages.ClearUpTo(shown_);
                    shown_ = 0;
                }
                continue;
            }
            for (auto it = asked_.begin(); it != asked_.end(); ++it) {
                if (event.xany.window != it->window->window()) continue;
                const int chosen = it->window->Handle(event);
                if (chosen != DialogWindow::kOpen) {
                    // The break after the erase is needed, because the erase invalidates the
                    // iterator.
                    Settle(it->answer, it->listener, chosen == 0 ? Answer::kYes : Answer::kNo);
                    asked_.erase(it);
                }
                break;
            }
        }
    }

    // The windows go; the questions in them are answered that no one could be asked.
    void CloseWindows() {
        message_window_.reset();
        for (auto& q : asked_) Settle(q.answer, q.listener, Answer::kCannotAsk);
        asked_.clear();
    }

    // At the library's end: the windows, and the questions still waiting too.
    void CloseEverything() {
        // The questions still waiting are moved out under the lock and answered outside it, so no
        // listener runs under the mutex.
        CloseWindows();
        std::vector<WaitingQuestion> waiting;
        {
            std::lock_guard lock(state_->mutex);
            std::move(state_->waiting.begin(), state_->waiting.end(), std::back_inserter(waiting));
            state_->waiting.clear();
        }
        for (auto& q : waiting) Settle(q.answer, q.listener, Answer::kCannotAsk);
    }

    std::shared_ptr<ServiceState> state_;
    x11::Connection& connection_;
    std::unique_ptr<DialogWindow> message_window_;
    uint64_t shown_ = 0;  // the latest message the window shows
    std::vector<Asked> asked_;
};

// Without a display the thread's work goes where it can: messages to stderr, questions
// answered that no one can be asked.
void GiveUp(ServiceState& s) {
    std::vector<Message> messages;
    std::vector<WaitingQuestion> waiting;
    {
        std::lock_guard lock(s.mutex);
        if (s.messages.count() > 0) {
            Message m;  // no icon (Xlib's macro None hides the enumerator's name here)
            m.text = s.messages.Text();
            m.title = s.messages.Title();
            messages.push_back(std::move(m));
        }
        s.messages.ClearUpTo(s.messages.sequence());
        std::move(s.waiting.begin(), s.waiting.end(), std::back_inserter(waiting));
        s.waiting.clear();
        s.close_windows = false;
        s.thread_running = false;
    }
    for (const Message& m : messages) StderrMessageSink(m);
    for (auto& q : waiting) Settle(q.answer, q.listener, Answer::kCannotAsk);
}

class Service {
public:
    // The state is held through a shared_ptr that the thread also owns, so a thread still running
    // outlives the destruction of this static.
    static Service& Instance() {
        static Service service;
        return service;
    }

    void Post(const Message& message) {
        std::lock_guard lock(state_->mutex);
        state_->messages.Add(message);
        EnsureThread();
    }

    // The queue is capped at kMaxWaitingQuestions. An overflowing question is answered kCannotAsk
    // after the lock is released, so its listener never runs under the mutex.
    void Ask(const Question& question, AnswerHandle answer, AnswerListener listener) {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->waiting.size() < kMaxWaitingQuestions) {
                state_->waiting.push_back({question, std::move(answer), std::move(listener)});
                EnsureThread();
                return;
            }
        }
        Settle(answer, listener, Answer::kCannotAsk);
    }

    // Forgets the messages and questions there are now; the thread closes their windows.
    void CloseAll() {
        std::vector<WaitingQuestion> waiting;
        {
            std::lock_guard lock(state_->mutex);
            state_->messages.ClearUpTo(state_->messages.sequence());
            std::move(state_->waiting.begin(), state_->waiting.end(), std::back_inserter(waiting));
            state_->waiting.clear();
            if (state_->thread_running) state_->close_windows = true;
        }
        for (auto& q : waiting) Settle(q.answer, q.listener, Answer::kCannotAsk);
    }

    void SetLogPath(std::string path) {
        std::lock_guard lock(state_->mutex);
        state_->messages.set_log_path(std::move(path));
    }

private:
    // Under the mutex.
    void EnsureThread() {
        if (state_->thread_running) return;
        state_->thread_running = true;
        x11::StartWindowThread([state = state_](const std::atomic<bool>& stopping) {
            std::string error;
            const auto connection = x11::Connection::Open(&error);
            if (!connection) {
                GiveUp(*state);
                return;
            }
            WindowsThread(state, *connection).Run(stopping);
        });
    }

    std::shared_ptr<ServiceState> state_ = std::make_shared<ServiceState>();
};

}  // namespace

// An unset DISPLAY, or one that is empty, means no windows are tried.
bool WindowsConfigured() {
    std::array<char, 256> display{};
    return EnvironmentValue("DISPLAY", display) && display[0] != '\0';
}

void PostToMessageWindow(const Message& message) {
    Service::Instance().Post(message);
}

void AskInWindow(const Question& question, AnswerHandle answer, AnswerListener listener) {
    Service::Instance().Ask(question, std::move(answer), std::move(listener));
}

void CloseMessageWindows() {
    Service::Instance().CloseAll();
}

void SetMessageWindowLogPath(std::string path) {
    Service::Instance().SetLogPath(std::move(path));
}

}  // namespace md::platform
