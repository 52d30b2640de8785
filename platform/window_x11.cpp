// The X11 windows: the editor's child window inside a host's window, and the test host's
// top-level window. Each holds its own display connection and handles its events only when
// pumped, since a host does not pump a plug-in's events.

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "platform/window.h"
#include "platform/x11_display.h"
#include "platform/x11_popups.h"

#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace md::platform {

namespace {

using x11::Connection;
using x11::PixelFormat;
using Clock = std::chrono::steady_clock;

// How long the pointer rests before the tooltip is asked for.
constexpr auto kTooltipDelay = std::chrono::milliseconds(600);

constexpr int kNativeByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

std::string Hex(unsigned long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

unsigned Modifiers(unsigned state) {
    unsigned m = 0;
    if (state & ShiftMask) m |= kShift;
    if (state & ControlMask) m |= kControl;
    if (state & Mod1Mask) m |= kAlt;
    return m;
}

KeyEvent MakeKeyEvent(XKeyEvent& event) {
    KeyEvent key;
    key.modifiers = Modifiers(event.state);
    char text[16] = {};
    KeySym sym = NoSymbol;
    const int length = XLookupString(&event, text, sizeof text, &sym, nullptr);
    static constexpr struct {
        KeySym main, keypad;
        NamedKey named;
    } kNamed[] = {
        {XK_Left, XK_KP_Left, NamedKey::Left},
        {XK_Right, XK_KP_Right, NamedKey::Right},
        {XK_Up, XK_KP_Up, NamedKey::Up},
        {XK_Down, XK_KP_Down, NamedKey::Down},
        {XK_Home, XK_KP_Home, NamedKey::Home},
        {XK_End, XK_KP_End, NamedKey::End},
        {XK_Page_Up, XK_KP_Page_Up, NamedKey::PageUp},
        {XK_Page_Down, XK_KP_Page_Down, NamedKey::PageDown},
    };
    for (const auto& k : kNamed) {
        if (sym == k.main || sym == k.keypad) {
            key.named = k.named;
            return key;
        }
    }
    if ((sym & 0xff000000) == 0x01000000) {
        // A keysym that names a Unicode character directly.
        key.character = static_cast<char32_t>(sym & 0x00ffffff);
    } else if (length == 1) {
        // XLookupString answers in Latin-1, whose codes are the first 256 of Unicode.
        key.character = static_cast<unsigned char>(text[0]);
    }
    return key;
}

WindowRect Union(const WindowRect& a, const WindowRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

WindowRect Intersect(const WindowRect& a, const WindowRect& b) {
    WindowRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    return r.empty() ? WindowRect{} : r;
}

// The editor's window: a child of the host's window on a connection of its own.
class ChildWindow final : public NativeWindow {
public:
    ChildWindow(std::unique_ptr<Connection> connection, Window window, Visual* visual, int depth,
                Colormap colormap, int width, int height, WindowHandler& handler)
        : connection_(std::move(connection)),
          display_(connection_->display()),
          window_(window),
          visual_(visual),
          depth_(depth),
          format_(visual, depth),
          colormap_(colormap),
          gc_(XCreateGC(display_, window, 0, nullptr)),
          width_(width),
          height_(height),
          handler_(handler),
          tooltip_(std::in_place, display_) {}

    ~ChildWindow() override {
        // A menu still open goes unanswered: its MenuChoice may reach what is being destroyed.
        menu_.reset();
        menu_chosen_ = nullptr;
        answers_.clear();
        if (capture_) XUngrabPointer(display_, CurrentTime);
        tooltip_.reset();
        XFreeGC(display_, gc_);
        // The host may have destroyed its window (and ours with it) already; the error that
        // gives is recorded and dropped.
        XDestroyWindow(display_, window_);
        if (colormap_ != None) XFreeColormap(display_, colormap_);
        connection_->SyncAndTakeError();
    }

    void CopyPixels(const uint32_t* pixels, int stride, int width, int height, int x,
                    int y) override;
    void Invalidate(const WindowRect& area) override {
        dirty_ = Union(dirty_, Intersect(area, ClientRect()));
    }
    void Pump() override;
    void SetCapture() override {
        capture_ = true;
        HideTooltip();
        // The menu holds the pointer now; the capture is taken when it closes.
        if (menu_) return;
        // Already held while a button is down (the server's own grab); asked for anyway, so the
        // capture also holds when it starts without a button.
        XGrabPointer(
            display_, window_, False,
            ButtonPressMask | ButtonReleaseMask | PointerMotionMask | PointerMotionHintMask,
            GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        XFlush(display_);
    }
    void ReleaseCapture() override {
        if (!capture_) return;
        capture_ = false;
        if (menu_) return;  // the pointer grab is the menu's
        XUngrabPointer(display_, CurrentTime);
        XFlush(display_);
    }
    bool HasCapture() const override { return capture_; }
    void TrackPopupMenu(std::span<const MenuItem> items, int x, int y, MenuChoice chosen) override;
    void DismissPopupMenu() override {
        if (!menu_) return;
        menu_chosen_ = nullptr;
        CloseMenu(0);
    }
    bool PopupMenuOpen() const override { return menu_ != nullptr; }
    WindowRect ClientRect() const override { return {0, 0, width_, height_}; }
    uintptr_t handle() const override { return window_; }

private:
    void Dispatch(XEvent& event);
    void HideTooltip() {
        hover_armed_ = false;
        if (tooltip_) tooltip_->Hide();
    }
    void UpdateTooltip();
    // Closes the menu and queues its answer for the end of the Pump.
    void CloseMenu(int command);
    // True when the event was the menu's business (its own window's, or input to ours while it
    // is up).
    bool RouteToMenu(const XEvent& event);
    // Puts the pixels in image_bytes_ laid out as `image` wants them.
    void Convert(XImage* image, const uint32_t* pixels, int stride);

    std::unique_ptr<Connection> connection_;
    Display* display_;
    Window window_;
    Visual* visual_;
    int depth_;
    PixelFormat format_;
    Colormap colormap_;  // None when the parent's is used
    GC gc_;
    int width_, height_;
    WindowHandler& handler_;
    WindowRect dirty_;
    bool in_paint_ = false;
    bool capture_ = false;
    std::vector<char> image_bytes_;  // reused by CopyPixels

    std::optional<x11::Tooltip> tooltip_;
    // Where the pointer came to rest and since when; armed until the tooltip was asked for.
    bool hover_armed_ = false;
    int hover_x_ = 0, hover_y_ = 0;
    Clock::time_point hover_since_;

    // The popup menu shown, and who is told its answer.
    std::unique_ptr<x11::PopupMenu> menu_;
    MenuChoice menu_chosen_;
    // Answers waiting for the end of the Pump that produced them.
    std::vector<std::pair<MenuChoice, int>> answers_;
};

void ChildWindow::Convert(XImage* image, const uint32_t* pixels, int stride) {
    const int width = image->width, height = image->height;
    if (image->bits_per_pixel == 32 && image->byte_order == kNativeByteOrder) {
        for (int row = 0; row < height; ++row) {
            auto* out = reinterpret_cast<uint32_t*>(image->data + row * image->bytes_per_line);
            const uint32_t* in = pixels + static_cast<ptrdiff_t>(row) * stride;
            if (format_.plain_rgb()) {
                const uint32_t extra = static_cast<uint32_t>(format_.extra_bits());
                for (int i = 0; i < width; ++i) out[i] = (in[i] & 0xffffff) | extra;
            } else {
                for (int i = 0; i < width; ++i)
                    out[i] = static_cast<uint32_t>(format_.Encode(in[i]));
            }
        }
        return;
    }
    // Any other layout (16-bit, 24-bit packed, foreign byte order): slower, but exact.
    for (int row = 0; row < height; ++row) {
        const uint32_t* in = pixels + static_cast<ptrdiff_t>(row) * stride;
        for (int i = 0; i < width; ++i) XPutPixel(image, i, row, format_.Encode(in[i]));
    }
}

void ChildWindow::CopyPixels(const uint32_t* pixels, int stride, int width, int height, int x,
                             int y) {
    // Only the part inside the window goes out.
    const WindowRect area = Intersect({x, y, x + width, y + height}, ClientRect());
    if (area.empty() || !pixels) return;
    pixels += static_cast<ptrdiff_t>(area.top - y) * stride + (area.left - x);

    XImage* image = XCreateImage(display_, visual_, depth_, ZPixmap, 0, nullptr, area.width(),
                                 area.height(), 32, 0);
    if (!image) return;
    if (image->bits_per_pixel == 32) {
        // Written in our byte order; Xlib swaps on the way when the server's differs.
        image->byte_order = kNativeByteOrder;
    }
    image_bytes_.resize(static_cast<size_t>(image->bytes_per_line) * area.height());
    image->data = image_bytes_.data();
    Convert(image, pixels, stride);
    XPutImage(display_, window_, gc_, image, 0, 0, area.left, area.top, area.width(),
              area.height());
    image->data = nullptr;  // the buffer is ours, not the image's
    XDestroyImage(image);
}

void ChildWindow::Dispatch(XEvent& event) {
    if (tooltip_ && tooltip_->HandleEvent(event)) return;
    if (event.xany.window != window_) return;
    switch (event.type) {
        case Expose: {
            const XExposeEvent& e = event.xexpose;
            Invalidate({e.x, e.y, e.x + e.width, e.y + e.height});
            break;
        }
        case ConfigureNotify:
            width_ = event.xconfigure.width;
            height_ = event.xconfigure.height;
            break;
        case ButtonPress: {
            const XButtonEvent& b = event.xbutton;
            HideTooltip();
            switch (b.button) {
                case Button1:
                    // Keys go to the window clicked into, as they do on other systems.
                    XSetInputFocus(display_, window_, RevertToParent, b.time);
                    handler_.OnButtonDown(b.x, b.y, Modifiers(b.state));
                    break;
                case Button3:
                    handler_.OnContextMenu(b.x, b.y);
                    break;
                case Button4:
                case Button5:
                    handler_.OnWheel(b.x, b.y, b.button == Button4 ? 1 : -1, Modifiers(b.state));
                    break;
                default:
                    break;
            }
            break;
        }
        case ButtonRelease:
            if (event.xbutton.button == Button1)
                handler_.OnButtonUp(event.xbutton.x, event.xbutton.y,
                                    Modifiers(event.xbutton.state));
            break;
        case MotionNotify: {
            // Only the latest of a run of moves matters; a move behind another kind of event
            // stays behind it.
            XEvent next;
            while (XEventsQueued(display_, QueuedAlready) > 0) {
                XPeekEvent(display_, &next);
                if (next.type != MotionNotify || next.xany.window != window_) break;
                XNextEvent(display_, &event);
            }
            XMotionEvent& m = event.xmotion;
            if (m.is_hint) {
                // With motion hints the server sends one move until we ask where the pointer
                // is; asking also re-arms the hint.
                Window root, child;
                int root_x, root_y;
                unsigned state;
                if (!XQueryPointer(display_, window_, &root, &child, &root_x, &root_y, &m.x, &m.y,
                                   &state))
                    break;  // on another screen
                m.state = state;
            }
            if (m.x != hover_x_ || m.y != hover_y_) {
                if (tooltip_) tooltip_->Hide();
                hover_x_ = m.x;
                hover_y_ = m.y;
                hover_since_ = Clock::now();
                hover_armed_ = !capture_;
            }
            handler_.OnMouseMove(m.x, m.y, Modifiers(m.state));
            break;
        }
        case EnterNotify:
            hover_x_ = event.xcrossing.x;
            hover_y_ = event.xcrossing.y;
            hover_since_ = Clock::now();
            hover_armed_ = !capture_;
            break;
        case LeaveNotify:
            HideTooltip();
            break;
        case KeyPress:
            HideTooltip();
            handler_.OnKeyDown(MakeKeyEvent(event.xkey));
            break;
        case KeyRelease:
            handler_.OnKeyUp(MakeKeyEvent(event.xkey));
            break;
        default:
            break;
    }
}

void ChildWindow::UpdateTooltip() {
    if (!hover_armed_ || capture_ || menu_ || (tooltip_ && tooltip_->visible())) return;
    if (Clock::now() - hover_since_ < kTooltipDelay) return;
    hover_armed_ = false;  // asked once per rest
    const std::string text = handler_.TooltipAt(hover_x_, hover_y_);
    if (text.empty() || !tooltip_) return;
    int root_x = 0, root_y = 0;
    Window child;
    XTranslateCoordinates(display_, window_, connection_->root(), hover_x_, hover_y_, &root_x,
                          &root_y, &child);
    tooltip_->Show(text, root_x, root_y);
}

void ChildWindow::Pump() {
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (!RouteToMenu(event)) Dispatch(event);
    }
    if (menu_ && menu_->Expired()) CloseMenu(0);
    // The answers go out after the events, so a handler may open the next menu; a new answer
    // waits for the next Pump.
    for (auto& [chosen, command] : std::exchange(answers_, {})) {
        if (chosen) chosen(command);
    }
    UpdateTooltip();
    if (!dirty_.empty() && !in_paint_) {
        const WindowRect area = std::exchange(dirty_, WindowRect{});
        in_paint_ = true;
        handler_.OnPaint(area);
        in_paint_ = false;
        // Waits until the server drew it: what is read back from the screen afterwards is
        // what was painted.
        connection_->SyncAndTakeError();
    } else {
        XFlush(display_);
    }
}

void ChildWindow::TrackPopupMenu(std::span<const MenuItem> items, int x, int y, MenuChoice chosen) {
    // One menu at a time: the one before is dismissed.
    if (menu_) CloseMenu(0);
    HideTooltip();
    if (items.empty()) {
        answers_.emplace_back(std::move(chosen), 0);
        return;
    }
    int root_x = 0, root_y = 0;
    Window child;
    XTranslateCoordinates(display_, window_, connection_->root(), x, y, &root_x, &root_y, &child);
    // One pixel off the point, so the release of the button that opened the menu doesn't land
    // on the first item.
    menu_ = std::make_unique<x11::PopupMenu>(*connection_, items, root_x + 1, root_y + 1);
    menu_chosen_ = std::move(chosen);
}

void ChildWindow::CloseMenu(int command) {
    menu_.reset();
    answers_.emplace_back(std::exchange(menu_chosen_, nullptr), command);
    // The menu's grab replaced a capture held before it, or taken while it was up.
    if (capture_) {
        capture_ = false;
        SetCapture();
    }
}

bool ChildWindow::RouteToMenu(const XEvent& event) {
    if (!menu_) return false;
    if (event.xany.window == menu_->window()) {
        if (const auto command = menu_->Handle(event)) CloseMenu(*command);
        return true;
    }
    if (event.xany.window != window_) return false;
    switch (event.type) {
        case KeyPress:
            if (const auto command = menu_->HandleKey(event.xkey)) CloseMenu(*command);
            return true;
        case ButtonPress:
            // A click that reached the window (no grab could be had) is outside the menu.
            if (event.xbutton.button <= Button3) CloseMenu(0);
            return true;
        case ButtonRelease:
        case MotionNotify:
        case KeyRelease:
            return true;
        default:
            return false;  // paint and size go on as usual
    }
}

// The test host's window.
class TopLevel final : public TopLevelWindow {
public:
    TopLevel(std::unique_ptr<Connection> connection, Window window)
        : connection_(std::move(connection)),
          display_(connection_->display()),
          window_(window),
          wm_delete_(connection_->atom("WM_DELETE_WINDOW")) {}
    ~TopLevel() override {
        XDestroyWindow(display_, window_);
        connection_->SyncAndTakeError();
    }
    uintptr_t handle() const override { return window_; }
    void Resize(int width, int height) override {
        XResizeWindow(display_, window_, std::max(1, width), std::max(1, height));
        connection_->SyncAndTakeError();
    }
    void Pump() override {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.xany.window != window_) continue;
            if (event.type == ClientMessage &&
                static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_)
                open_ = false;
            if (event.type == DestroyNotify) open_ = false;
        }
    }
    std::vector<uint32_t> Capture(int* width, int* height) override;
    void SendClick(int x, int y, int button) override {
        if (button < 1) return;
        x11::SendClick(display_, window_, x, y, static_cast<unsigned>(button));
    }
    void SendButton(int x, int y, int button, bool press) override {
        if (button < 1) return;
        x11::SendButton(display_, window_, x, y, static_cast<unsigned>(button), press);
    }
    void SendKey(int x, int y, std::string_view key) override {
        // The deepest window at the point takes the key, as the focus would.
        Window target = window_, child = None;
        for (int depth = 0; depth < 64; ++depth) {
            int tx = 0, ty = 0;
            if (!XTranslateCoordinates(display_, window_, target, x, y, &tx, &ty, &child) ||
                child == None) {
                break;
            }
            target = child;
        }
        x11::SendKey(display_, target, key);
    }
    void MovePointer(int x, int y) override {
        XWarpPointer(display_, None, window_, 0, 0, 0, 0, x, y);
        XSync(display_, False);
    }
    bool open() const override { return open_; }

private:
    std::unique_ptr<Connection> connection_;
    Display* display_;
    Window window_;
    Atom wm_delete_;
    bool open_ = true;
};

std::vector<uint32_t> TopLevel::Capture(int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    connection_->SyncAndTakeError();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes) || attributes.map_state != IsViewable)
        return {};
    // The window's drawable includes what its children show (their pixels are on the screen
    // in its area); a window hidden by another one would read undefined pixels there.
    XImage* image =
        XGetImage(display_, window_, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (connection_->SyncAndTakeError().set || !image) {
        if (image) XDestroyImage(image);
        return {};
    }
    const PixelFormat format(attributes.visual, attributes.depth);
    std::vector<uint32_t> pixels(static_cast<size_t>(image->width) * image->height);
    for (int row = 0; row < image->height; ++row) {
        uint32_t* out = pixels.data() + static_cast<size_t>(row) * image->width;
        if (image->bits_per_pixel == 32 && image->byte_order == kNativeByteOrder) {
            const auto* in =
                reinterpret_cast<const uint32_t*>(image->data + row * image->bytes_per_line);
            for (int i = 0; i < image->width; ++i) out[i] = format.Decode(in[i]);
        } else {
            for (int i = 0; i < image->width; ++i) out[i] = format.Decode(XGetPixel(image, i, row));
        }
    }
    if (width) *width = image->width;
    if (height) *height = image->height;
    XDestroyImage(image);
    return pixels;
}

}  // namespace

std::unique_ptr<NativeWindow> CreateChildWindow(uintptr_t parent, int width, int height,
                                                WindowHandler& handler, std::string* error) {
    auto fail = [error](std::string why) -> std::unique_ptr<NativeWindow> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (width <= 0 || height <= 0)
        return fail("bad window size " + std::to_string(width) + " x " + std::to_string(height));
    auto connection = Connection::Open(error);
    if (!connection) return nullptr;
    Display* display = connection->display();

    // A parent handle from a host is checked before anything is created in it.
    XWindowAttributes parent_attributes;
    const Window parent_window = static_cast<Window>(parent);
    if (parent_window == None ||
        !XGetWindowAttributes(display, parent_window, &parent_attributes)) {
        const auto record = connection->SyncAndTakeError();
        return fail("the parent window " + Hex(parent) + " doesn't exist" +
                    (record.set ? " (" + connection->Describe(record) + ")" : std::string()));
    }

    // Our pixels are colours, so the window wants a TrueColor visual: the parent's when it has
    // one, else the screen's best, with a colormap of its own.
    const int screen = XScreenNumberOfScreen(parent_attributes.screen);
    Visual* visual = parent_attributes.visual;
    int depth = parent_attributes.depth;
    Colormap colormap = None;
    XSetWindowAttributes attributes{};
    unsigned long mask = CWBackPixmap | CWBitGravity | CWEventMask;
    if (!PixelFormat(visual, depth).true_color()) {
        XVisualInfo info;
        if (XMatchVisualInfo(display, screen, 24, TrueColor, &info)) {
            visual = info.visual;
            depth = info.depth;
            colormap = XCreateColormap(display, parent_window, visual, AllocNone);
            attributes.colormap = colormap;
            attributes.border_pixel = 0;
            mask |= CWColormap | CWBorderPixel;
        }
    }
    // No background: what is under an exposed area stays until it is painted, without a flash.
    attributes.background_pixmap = None;
    attributes.bit_gravity = NorthWestGravity;
    // Motion hints: a host that never lets us pump can't make moves pile up on the server.
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            PointerMotionHintMask | KeyPressMask | KeyReleaseMask |
                            EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                            StructureNotifyMask;
    const Window window = XCreateWindow(display, parent_window, 0, 0, width, height, 0, depth,
                                        InputOutput, visual, mask, &attributes);
    const Cursor arrow = XCreateFontCursor(display, XC_left_ptr);
    XDefineCursor(display, window, arrow);
    XFreeCursor(display, arrow);  // the window keeps it
    XMapWindow(display, window);
    // The exposures of the mapping are queued once this returns, so the first Pump paints.
    if (const auto record = connection->SyncAndTakeError(); record.set) {
        XDestroyWindow(display, window);
        if (colormap != None) XFreeColormap(display, colormap);
        connection->SyncAndTakeError();
        return fail("can't create a window in " + Hex(parent) + ": " +
                    connection->Describe(record));
    }
    return std::make_unique<ChildWindow>(std::move(connection), window, visual, depth, colormap,
                                         width, height, handler);
}

std::unique_ptr<TopLevelWindow> CreateTopLevelWindow(std::string_view title, int width, int height,
                                                     std::string* error) {
    auto connection = Connection::Open(error);
    if (!connection) return nullptr;
    Display* display = connection->display();
    const int screen = connection->screen();
    XSetWindowAttributes attributes{};
    attributes.background_pixel =
        PixelFormat(DefaultVisual(display, screen), DefaultDepth(display, screen)).Encode(0xc0c0c0);
    attributes.event_mask = StructureNotifyMask;
    const Window window = XCreateWindow(display, connection->root(), 0, 0, std::max(1, width),
                                        std::max(1, height), 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    const std::string name(title);
    XStoreName(display, window, name.c_str());
    XChangeProperty(display, window, connection->atom("_NET_WM_NAME"),
                    connection->atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name.data()),
                    static_cast<int>(name.size()));
    Atom wm_delete = connection->atom("WM_DELETE_WINDOW");
    XSetWMProtocols(display, window, &wm_delete, 1);
    XMapWindow(display, window);

    // A window manager may take a while to reparent and map it; bounded, so a missing one
    // can't hang the caller.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    for (;;) {
        XWindowAttributes state;
        if (XGetWindowAttributes(display, window, &state) && state.map_state == IsViewable) break;
        if (Clock::now() >= deadline) {
            XDestroyWindow(display, window);
            connection->SyncAndTakeError();
            if (error) *error = "the window did not become visible";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    connection->SyncAndTakeError();
    return std::make_unique<TopLevel>(std::move(connection), window);
}

bool DisplayAvailable() {
    return x11::Connection::Open(nullptr) != nullptr;
}

}  // namespace md::platform
