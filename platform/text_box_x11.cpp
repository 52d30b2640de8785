// The text box (the about box): a top-level window with centred text and an OK button, on a
// thread of its own with a display connection of its own, so the host's thread never waits.
// The same window with Yes and No buttons asks the user a question, on the asking thread.
//
// Teardown: every box thread is kept in a registry that is a static object of this library.
// Its destructor (at process exit, or when a host unloads the plug-in) raises a flag that each
// box's event loop looks at every 50 ms, and joins the threads; so no thread outlives the code
// it runs, and no window outlives its connection.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>

#include "platform/window.h"
#include "platform/x11_display.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace md::platform {

namespace {

using x11::Connection;

constexpr int kWidth = 300;
constexpr int kMargin = 14;
constexpr int kButtonWidth = 72, kButtonHeight = 26;
constexpr int kMaxHeight = 600;
constexpr uint32_t kBackground = 0xf0f0f0;
constexpr uint32_t kButtonFace = 0xe1e1e1;
constexpr uint32_t kButtonFrame = 0x707070;

// Handle's answer while the box stays open.
constexpr int kOpen = -2;
// Handle's answer for a box closed without a button (Escape, the window manager).
constexpr int kDismissed = -1;

class TextBox {
public:
    // `buttons` from left to right; Return and space choose `default_button`.
    TextBox(Connection& connection, const std::string& title, const std::string& text,
            std::vector<std::string> buttons = {"OK"}, int default_button = 0)
        : connection_(connection),
          display_(connection.display()),
          buttons_(std::move(buttons)),
          default_button_(default_button) {
        {
            x11::TextMeasure measure;
            lines_ = x11::WrapText(measure.cr(), text, kWidth - 2 * kMargin);
            line_height_ = x11::LineHeight(measure.cr());
        }
        height_ = std::min(kMaxHeight, static_cast<int>(std::ceil(line_height_ * lines_.size())) +
                                           3 * kMargin + kButtonHeight);
        button_y_ = height_ - kMargin - kButtonHeight;

        const int screen = connection.screen();
        XSetWindowAttributes attributes{};
        attributes.background_pixel =
            x11::PixelFormat(DefaultVisual(display_, screen), DefaultDepth(display_, screen))
                .Encode(kBackground);
        attributes.event_mask =
            ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        // Centred on the screen; a window manager may place it elsewhere.
        const int x = std::max(0, (DisplayWidth(display_, screen) - kWidth) / 2);
        const int y = std::max(0, (DisplayHeight(display_, screen) - height_) / 2);
        window_ =
            XCreateWindow(display_, connection.root(), x, y, kWidth, height_, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);

        XStoreName(display_, window_, title.c_str());
        XChangeProperty(display_, window_, connection.atom("_NET_WM_NAME"),
                        connection.atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()),
                        static_cast<int>(title.size()));
        Atom type = connection.atom("_NET_WM_WINDOW_TYPE_DIALOG");
        XChangeProperty(display_, window_, connection.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
        // A fixed size: the layout doesn't follow a resize.
        if (XSizeHints* hints = XAllocSizeHints()) {
            hints->flags = PMinSize | PMaxSize;
            hints->min_width = hints->max_width = kWidth;
            hints->min_height = hints->max_height = height_;
            XSetWMNormalHints(display_, window_, hints);
            XFree(hints);
        }
        wm_delete_ = connection.atom("WM_DELETE_WINDOW");
        XSetWMProtocols(display_, window_, &wm_delete_, 1);
        XMapRaised(display_, window_);
        XFlush(display_);
    }

    ~TextBox() {
        XDestroyWindow(display_, window_);
        connection_.SyncAndTakeError();
    }

    TextBox(const TextBox&) = delete;
    TextBox& operator=(const TextBox&) = delete;

    // Handles one event: kOpen while the box stays, else the button chosen or kDismissed.
    int Handle(XEvent& event) {
        if (event.xany.window != window_) return kOpen;
        switch (event.type) {
            case Expose:
                if (event.xexpose.count == 0) Paint();
                return kOpen;
            case KeyPress: {
                char text[8];
                KeySym key = NoSymbol;
                XLookupString(&event.xkey, text, sizeof text, &key, nullptr);
                if (key == XK_Escape) return kDismissed;
                if (key == XK_Return || key == XK_KP_Enter || key == XK_space) return default_button_;
                return kOpen;
            }
            case ButtonPress:
                if (event.xbutton.button == Button1)
                    pressed_ = ButtonAt(event.xbutton.x, event.xbutton.y);
                return kOpen;
            case ButtonRelease: {
                const int chosen = ButtonAt(event.xbutton.x, event.xbutton.y);
                const bool was = pressed_ >= 0 && chosen == pressed_;
                pressed_ = -1;
                return was ? chosen : kOpen;
            }
            case ClientMessage:
                return static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_ ? kDismissed : kOpen;
            case DestroyNotify:
                return kDismissed;
            default:
                return kOpen;
        }
    }

private:
    // Buttons sit at the bottom right, the last one rightmost.
    int ButtonX(size_t i) const {
        const int from_right = static_cast<int>(buttons_.size() - 1 - i);
        return kWidth - kMargin - kButtonWidth - from_right * (kButtonWidth + kMargin / 2);
    }
    int ButtonAt(int x, int y) const {
        if (y < button_y_ || y >= button_y_ + kButtonHeight) return -1;
        for (size_t i = 0; i < buttons_.size(); ++i) {
            if (x >= ButtonX(i) && x < ButtonX(i) + kButtonWidth) return static_cast<int>(i);
        }
        return -1;
    }

    void Paint() const {
        x11::WindowPainter painter(display_, window_, DefaultVisual(display_, connection_.screen()),
                                   kWidth, height_);
        cairo_t* cr = painter.cr();
        x11::SetSourceRgb(cr, kBackground);
        cairo_paint(cr);
        cairo_font_extents_t font;
        cairo_font_extents(cr, &font);
        x11::SetSourceRgb(cr, 0);
        for (size_t i = 0; i < lines_.size(); ++i) {
            const double width = x11::TextWidth(cr, {lines_[i]});
            cairo_move_to(cr, (kWidth - width) / 2, kMargin + font.ascent + line_height_ * i);
            cairo_show_text(cr, lines_[i].c_str());
        }
        for (size_t i = 0; i < buttons_.size(); ++i) {
            const int x = ButtonX(i);
            x11::SetSourceRgb(cr, kButtonFace);
            cairo_rectangle(cr, x, button_y_, kButtonWidth, kButtonHeight);
            cairo_fill(cr);
            x11::SetSourceRgb(cr, kButtonFrame);
            cairo_set_line_width(cr, 1);
            cairo_rectangle(cr, x + 0.5, button_y_ + 0.5, kButtonWidth - 1, kButtonHeight - 1);
            cairo_stroke(cr);
            x11::SetSourceRgb(cr, 0);
            const double label = x11::TextWidth(cr, {buttons_[i]});
            cairo_move_to(cr, x + (kButtonWidth - label) / 2,
                          button_y_ + (kButtonHeight - font.height) / 2 + font.ascent);
            cairo_show_text(cr, buttons_[i].c_str());
        }
    }

    Connection& connection_;
    Display* display_;
    Window window_ = None;
    Atom wm_delete_ = None;
    std::vector<std::string> lines_;
    double line_height_ = 0;
    int height_ = 0;
    int button_y_ = 0;
    std::vector<std::string> buttons_;
    int default_button_ = 0;
    int pressed_ = -1;
};

// The box threads of the process, joined when the library goes away.
class TextBoxThreads {
public:
    TextBoxThreads() {
        // The connections' shared state must outlive the threads joined below.
        Connection::KeepStateAlive();
    }
    ~TextBoxThreads() {
        stopping_ = true;
        std::lock_guard lock(mutex_);
        for (auto& box : boxes_) box.thread.join();
    }

    void Start(std::string title, std::string text) {
        std::lock_guard lock(mutex_);
        // Threads of closed boxes are joined here, so their number stays that of open boxes.
        boxes_.remove_if([](Box& box) {
            if (!box.done) return false;
            box.thread.join();
            return true;
        });
        Box& box = boxes_.emplace_back();
        box.thread = std::thread([this, &box, title = std::move(title), text = std::move(text)] {
            Run(title, text);
            box.done = true;
        });
    }

private:
    struct Box {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void Run(const std::string& title, const std::string& text) {
        std::string error;
        const auto connection = Connection::Open(&error);
        if (!connection) {
            // Without a display the text still reaches whoever runs the host.
            std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
            return;
        }
        TextBox box(*connection, title, text);
        Display* display = connection->display();
        while (!stopping_) {
            if (!XPending(display)) {
                connection->WaitForEvent(std::chrono::milliseconds(50));
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            if (box.Handle(event) != kOpen) break;
        }
    }

    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::list<Box> boxes_;  // a list: each thread keeps a reference to its entry
};

}  // namespace

void ShowTextBoxAsync(std::string title, std::string text) {
    static TextBoxThreads threads;
    threads.Start(std::move(title), std::move(text));
}

Answer AskYesNo(const std::string& title, const std::string& question,
                std::chrono::seconds timeout) {
    std::string error;
    const auto connection = Connection::Open(&error);
    if (!connection) return Answer::kCannotAsk;
    // No is the default: Return, Escape, closing the box and the time running out all
    // answer it.
    TextBox box(*connection, title, question, {"Yes", "No"}, 1);
    Display* display = connection->display();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!XPending(display)) {
            connection->WaitForEvent(std::chrono::milliseconds(50));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        const int chosen = box.Handle(event);
        if (chosen == kOpen) continue;
        return chosen == 0 ? Answer::kYes : Answer::kNo;
    }
    return Answer::kNo;
}

}  // namespace md::platform
