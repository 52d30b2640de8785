// The popup menu: an override-redirect window whose events its owner hands it.

#include <algorithm>
#include <cmath>

#include "platform/x11_popups.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace md::platform {

// Sums the heights of the items before `index`, an item with empty text counting as a separator.
// For [A, separator, B] and index 2, top is 1 + 22 + 9 = 32 and the span is [32, 54). An index at
// or past the end gets an item-height row below the last item.
std::pair<int, int> MenuItemSpan(std::span<const MenuItem> items, size_t index) {
    int top = kMenuBorder;
    for (size_t i = 0; i < index && i < items.size(); ++i)
        top += items[i].text.empty() ? kMenuSeparatorHeight : kMenuItemHeight;
    const bool separator = index < items.size() && items[index].text.empty();
    return {top, top + (separator ? kMenuSeparatorHeight : kMenuItemHeight)};
}

namespace x11 {

namespace {

constexpr int kCheckColumn = 22;  // left of the text: room for the check mark
constexpr int kRightPadding = 16;
constexpr int kMinWidth = 120;

constexpr uint32_t kBackground = 0xf0f0f0;
constexpr uint32_t kFrame = 0x808080;
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kDisabledText = 0xa0a0a0;
constexpr uint32_t kHighlight = 0x3070c0;
constexpr uint32_t kHighlightText = 0xffffff;
constexpr uint32_t kSeparator = 0xc0c0c0;

// Separators and disabled items can never be hot or chosen.
bool Selectable(const MenuItem& item) {
    return !item.text.empty() && item.enabled;
}

// The next selectable item from `from` in direction `step`, wrapping; `from` when none.
int NextSelectable(std::span<const MenuItem> items, int from, int step) {
    // Each try steps once, so n tries visit every other index and then `from` itself last. The
    // double modulo keeps a negative sum in range: from 0 with step -1 and n = 5 gives ((-1 % 5) +
    // 5) % 5 = 4. From -1 with step 1, the tries cover 0 to n-1.
    const int n = static_cast<int>(items.size());
    int i = from;
    for (int tries = 0; tries < n; ++tries) {
        i = ((i + step) % n + n) % n;
        if (Selectable(items[i])) return i;
    }
    return from;
}

}  // namespace

// Builds the whole menu at once: it copies the items, sizes and places the window, creates and
// maps it, then grabs pointer and keyboard so their events go to this window until the destructor
// ungrabs.
PopupMenu::PopupMenu(Connection& connection, std::span<const MenuItem> items, int root_x,
                     int root_y)
    : connection_(connection),
      display_(connection.display()),
      items_(items.begin(), items.end()),
      deadline_(std::chrono::steady_clock::now() + kMenuTimeout) {
    // An empty menu still gets a window (one empty row), so that it closes the same ways.
    if (items_.empty()) items_.push_back({" ", 0, false, false});
    TextMeasure measure;
    double text_width = 0;
    for (const auto& item : items_)
        text_width = std::max(text_width, TextWidth(measure.cr(), {item.text}));
    // The widest text rounded up, plus the check column, the right padding and both borders, and
    // at least kMinWidth: text 80.3 wide gives 81 + 22 + 16 + 2 = 121.
    width_ = std::max(kMinWidth, static_cast<int>(std::ceil(text_width)) + kCheckColumn +
                                     kRightPadding + 2 * kMenuBorder);
    // The last row's bottom plus the lower border: two items give 1 + 22 + 22 + 1 = 46.
    height_ = MenuItemSpan(items_, items_.size() - 1).second + kMenuBorder;

    // On the screen: moved left, or above the point, when it would run off.
    const int screen_width = DisplayWidth(display_, connection.screen());
    const int screen_height = DisplayHeight(display_, connection.screen());
    int x = root_x, y = root_y;
    // When the menu is too wide for the rest of the screen, its right edge goes on the screen's
    // right edge, or x is 0 when the menu is wider than the screen.
    if (x + width_ > screen_width) x = std::max(0, screen_width - width_);
    // When the menu is too tall below the point, it ends at the point instead, clamped to the top
    // of the screen.
    if (y + height_ > screen_height) y = std::max(0, root_y - height_);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.save_under = True;
    attributes.background_pixel = PixelFormat(DefaultVisual(display_, connection.screen()),
                                              DefaultDepth(display_, connection.screen()))
                                      .Encode(kBackground);
    attributes.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    window_ = XCreateWindow(
        display_, connection.root(), x, y, width_, height_, 0, CopyFromParent, InputOutput,
        CopyFromParent, CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWEventMask, &attributes);
    // Tells compositors and test drivers what the window is.
    Atom type = connection.atom("_NET_WM_WINDOW_TYPE_POPUP_MENU");
    XChangeProperty(display_, window_, connection.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
    XMapRaised(display_, window_);
    // A grab needs a viewable window.
    connection.SyncAndTakeError();
    // With owner_events False, every pointer event is reported to this window in its own
    // coordinates, so a press outside arrives with x or y outside the menu.
    XGrabPointer(display_, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                 GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XFlush(display_);
}

PopupMenu::~PopupMenu() {
    XUngrabKeyboard(display_, CurrentTime);
    XUngrabPointer(display_, CurrentTime);
    XDestroyWindow(display_, window_);
    // The windows below get their exposures before the owner goes on.
    connection_.SyncAndTakeError();
}

// Gives -1 left or right of the window, in the top border or below the last row; otherwise it
// gives the row whose span holds y, a separator's included.
int PopupMenu::ItemAt(int x, int y) const {
    if (x < 0 || x >= width_) return -1;
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto [top, bottom] = MenuItemSpan(items_, i);
        if (y >= top && y < bottom) return static_cast<int>(i);
    }
    return -1;
}

// A separator or disabled item clears the highlight instead. The repaint happens only when the hot
// item changes, so motion within one row draws nothing.
void PopupMenu::SetHot(int item) {
    if (item >= 0 && !Selectable(items_[item])) item = -1;
    if (item == hot_) return;
    hot_ = item;
    Paint();
}

// Draws every row from scratch over the box: separators as a line, the hot row on a highlight bar,
// then an optional tick and the text after the check column.
void PopupMenu::Paint() const {
    WindowPainter painter(display_, window_, DefaultVisual(display_, connection_.screen()), width_,
                          height_);
    cairo_t* cr = painter.cr();
    PaintBox(cr, width_, height_, kBackground, kFrame);
    const double ascent = [&] {
        cairo_font_extents_t extents;
        cairo_font_extents(cr, &extents);
        return extents.ascent;
    }();
    for (size_t i = 0; i < items_.size(); ++i) {
        const MenuItem& item = items_[i];
        const auto [top, bottom] = MenuItemSpan(items_, i);
        if (item.text.empty()) {
            SetSourceRgb(cr, kSeparator);
            // The integer midpoint plus half a pixel: top 23 and bottom 32 give 27 + 0.5 = 27.5.
            const double middle = (top + bottom) / 2 + 0.5;
            cairo_move_to(cr, kMenuBorder + 4, middle);
            cairo_line_to(cr, width_ - kMenuBorder - 4, middle);
            cairo_stroke(cr);
            continue;
        }
        const bool highlighted = static_cast<int>(i) == hot_;
        if (highlighted) {
            SetSourceRgb(cr, kHighlight);
            cairo_rectangle(cr, kMenuBorder, top, width_ - 2 * kMenuBorder, bottom - top);
            cairo_fill(cr);
        }
        SetSourceRgb(cr, !item.enabled ? kDisabledText : highlighted ? kHighlightText : kText);
        // Centres one line height in the row, then moves down by the ascent to reach the baseline.
        const double baseline = top + (bottom - top - LineHeight(cr)) / 2 + ascent;
        if (item.checked) {
            // A tick drawn as two strokes, so no glyph needs to be in the font.
            const double mid = (top + bottom) / 2.0;
            cairo_set_line_width(cr, 2);
            cairo_move_to(cr, kMenuBorder + 6, mid);
            cairo_line_to(cr, kMenuBorder + 9, mid + 4);
            cairo_line_to(cr, kMenuBorder + 16, mid - 5);
            cairo_stroke(cr);
            cairo_set_line_width(cr, 1);
        }
        cairo_move_to(cr, kMenuBorder + kCheckColumn, baseline);
        cairo_show_text(cr, item.text.c_str());
    }
}

// Returns nullopt while the menu stays open, 0 for a press outside the window or Escape, and an
// item's command when one is chosen. Events for other windows return nullopt without being
// handled.
std::optional<int> PopupMenu::Handle(const XEvent& event) {
    if (event.xany.window != window_) return std::nullopt;
    switch (event.type) {
        case Expose:
            // A count of 0 marks the last Expose of a series, so a series costs one repaint.
            if (event.xexpose.count == 0) Paint();
            break;
        case MotionNotify: {
            const int item = ItemAt(event.xmotion.x, event.xmotion.y);
            // armed_ lets a later release choose an item. It is set once the pointer has been over
            // an item or a button has been pressed inside.
            if (item >= 0) armed_ = true;
            SetHot(item);
            break;
        }
        case ButtonPress:
            if (event.xbutton.button > 3) break;  // the wheel
            if (!Inside(event.xbutton.x, event.xbutton.y)) return 0;
            armed_ = true;
            SetHot(ItemAt(event.xbutton.x, event.xbutton.y));
            break;
        case ButtonRelease: {
            if (event.xbutton.button > 3 || !armed_) break;
            const int item = ItemAt(event.xbutton.x, event.xbutton.y);
            // A release over a separator, over a disabled item or outside the rows leaves the menu
            // open.
            if (item >= 0 && Selectable(items_[item])) return items_[item].command;
            break;
        }
        case KeyPress:
            return HandleKey(event.xkey);
        default:
            break;
    }
    return std::nullopt;
}

// Up with nothing hot starts from 0 and steps back, wrapping to the last selectable item. Down
// with nothing hot starts from -1, so it lands on the first. End starts from 0 going back, so
// index 0 is tried last.
std::optional<int> PopupMenu::HandleKey(const XKeyEvent& event) {
    XKeyEvent key = event;  // XLookupString takes a mutable event
    char text[8];
    KeySym sym = NoSymbol;
    XLookupString(&key, text, sizeof text, &sym, nullptr);
    switch (sym) {
        case XK_Escape:
            return 0;
        case XK_Up:
        case XK_KP_Up:
            SetHot(NextSelectable(items_, hot_ < 0 ? 0 : hot_, -1));
            break;
        case XK_Down:
        case XK_KP_Down:
            SetHot(NextSelectable(items_, hot_ < 0 ? -1 : hot_, 1));
            break;
        case XK_Home:
            SetHot(NextSelectable(items_, -1, 1));
            break;
        case XK_End:
            SetHot(NextSelectable(items_, 0, -1));
            break;
        case XK_Return:
        case XK_KP_Enter:
        case XK_space:
            // With nothing hot, Enter and Space do nothing.
            if (hot_ >= 0) return items_[hot_].command;
            break;
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace x11
}  // namespace md::platform
