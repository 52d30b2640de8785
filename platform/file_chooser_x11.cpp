// The file chooser's window: a dialog on a window thread of its own (the registry the message
// windows use), with the model's list, a field for a typed path, OK and Cancel. Its answer is
// kept until the thread that opened it collects it.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/file_chooser.h"
#include "platform/message_window_x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace md::platform {

namespace {

using x11::AppendUtf8;
using x11::Connection;

constexpr int kWidth = 440, kHeight = 380;
constexpr int kMargin = 8;
constexpr int kRow = 18;
constexpr int kFieldHeight = 22;
constexpr int kButtonWidth = 80, kButtonHeight = 26;
constexpr auto kDoubleClick = std::chrono::milliseconds(400);

constexpr uint32_t kBackground = 0xf0f0f0;
constexpr uint32_t kFrame = 0x808080;
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kFolderText = 0x204080;
constexpr uint32_t kErrorText = 0xb00000;
constexpr uint32_t kHighlight = 0x3070c0;
constexpr uint32_t kHighlightText = 0xffffff;
constexpr uint32_t kField = 0xffffff;
constexpr uint32_t kButton = 0xe0e0e0;

// Removes the last UTF-8 character of `text`.
void PopUtf8(std::string& text) {
    // Drops bytes from the end until it has dropped one that is not a UTF-8 continuation byte
    // (10xxxxxx). For "é" (0xC3 0xA9) it drops 0xA9, then 0xC3, and stops; an ASCII last byte goes
    // alone.
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xc0) != 0x80) break;
    }
}

// The window and what the user does in it. Window thread only.
class ChooserWindow {
public:
    // What an event led to: nothing yet, or the answer (a path, or none for Cancel).
    struct Outcome {
        // True once the user has answered; path stays empty for Cancel, Escape or closing the
        // window.
        bool done = false;
        std::optional<std::string> path;
    };

    // Centres the window on the screen at its starting size. It marks the window as a dialog,
    // gives the title both as a plain name and as UTF-8 _NET_WM_NAME, and asks for at least 240 by
    // 216 pixels. It registers WM_DELETE_WINDOW so that the close button arrives as a
    // ClientMessage. The flush shows the window before the event loop starts.
    ChooserWindow(Connection& connection, const FileChooserOptions& options)
        : connection_(connection),
          display_(connection.display()),
          model_(options.folder, options.patterns),
          text_(options.text) {
        const int screen = connection.screen();
        XSetWindowAttributes attributes{};
        attributes.background_pixel =
            x11::PixelFormat(DefaultVisual(display_, screen), DefaultDepth(display_, screen))
                .Encode(kBackground);
        attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask;
        const int x = std::max(0, (DisplayWidth(display_, screen) - width_) / 2);
        const int y = std::max(0, (DisplayHeight(display_, screen) - height_) / 2);
        window_ =
            XCreateWindow(display_, connection.root(), x, y, width_, height_, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        Atom type = connection.atom("_NET_WM_WINDOW_TYPE_DIALOG");
        XChangeProperty(display_, window_, connection.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
        XStoreName(display_, window_, options.title.c_str());
        XChangeProperty(display_, window_, connection.atom("_NET_WM_NAME"),
                        connection.atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(options.title.data()),
                        static_cast<int>(options.title.size()));
        if (XSizeHints* hints = XAllocSizeHints()) {
            hints->flags = PMinSize;
            hints->min_width = 3 * kButtonWidth;
            hints->min_height = 12 * kRow;
            XSetWMNormalHints(display_, window_, hints);
            XFree(hints);
        }
        wm_delete_ = connection.atom("WM_DELETE_WINDOW");
        XSetWMProtocols(display_, window_, &wm_delete_, 1);
        XMapRaised(display_, window_);
        XFlush(display_);
    }

    ~ChooserWindow() {
        XDestroyWindow(display_, window_);
        connection_.SyncAndTakeError();
    }
    ChooserWindow(const ChooserWindow&) = delete;
    ChooserWindow& operator=(const ChooserWindow&) = delete;

    // Events for other windows lead to nothing. A size change is only recorded: every layout
    // helper below derives from width_ and height_, so the next Paint follows it. Expose paints
    // only on the last of a series (count 0), not once per damaged rectangle.
    Outcome Handle(XEvent& event) {
        if (event.xany.window != window_) return {};
        switch (event.type) {
            case Expose:
                if (event.xexpose.count == 0) Paint();
                break;
            case MapNotify:
                // Typing goes here from the start, as in any dialog.
                XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
                break;
            case ConfigureNotify:
                width_ = event.xconfigure.width;
                height_ = event.xconfigure.height;
                break;
            case ClientMessage:
                if (static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_) return {true, {}};
                break;
            case ButtonPress:
                return Click(event.xbutton);
            case KeyPress:
                return Key(event.xkey);
            default:
                break;
        }
        return {};
    }

private:
    // The list box, between the folder line and the typed path.
    int ListTop() const { return 2 * kMargin + kRow; }
    // With the starting 380 pixel height: ButtonTop 346, FieldTop 316, ListBottom 308, ListTop 34,
    // so VisibleRows is (308 - 34 - 2) / 18 = 15. The max calls keep at least one row when the
    // window is very short.
    int ListBottom() const { return std::max(ListTop() + kRow, FieldTop() - kMargin); }
    int VisibleRows() const { return std::max(1, (ListBottom() - ListTop() - 2) / kRow); }
    int FieldTop() const { return ButtonTop() - kMargin - kFieldHeight; }
    int ButtonTop() const { return height_ - kMargin - kButtonHeight; }
    int OkLeft() const { return width_ - 2 * (kButtonWidth + kMargin); }
    int CancelLeft() const { return width_ - kButtonWidth - kMargin; }

    static bool InBox(int x, int y, int left, int top, int w, int h) {
        return x >= left && y >= top && x < left + w && y < top + h;
    }

    // The wheel (buttons 4 and 5) scrolls three rows, but only over the list. A left click on the
    // same row within kDoubleClick acts as OK; Select has just put that row's name in the typed
    // text, so a folder is walked into and a file is chosen.
    Outcome Click(const XButtonEvent& b) {
        const auto& entries = model_.entries();
        const bool in_list =
            InBox(b.x, b.y, kMargin, ListTop(), width_ - 2 * kMargin, ListBottom() - ListTop());
        if (b.button == Button4 || b.button == Button5) {
            if (in_list) Scroll(b.button == Button4 ? -3 : 3);
            return {};
        }
        if (b.button != Button1) return {};
        if (InBox(b.x, b.y, OkLeft(), ButtonTop(), kButtonWidth, kButtonHeight)) return Accept();
        if (InBox(b.x, b.y, CancelLeft(), ButtonTop(), kButtonWidth, kButtonHeight))
            return {true, {}};
        if (!in_list) return {};
        // The 1 skips the list box's frame; scroll_ turns the visible row into an index into
        // entries().
        const int row = scroll_ + (b.y - ListTop() - 1) / kRow;
        if (row < 0 || row >= static_cast<int>(entries.size())) return {};
        const auto now = std::chrono::steady_clock::now();
        const bool twice = row == selected_ && now - last_click_ < kDoubleClick;
        last_click_ = now;
        Select(row);
        return twice ? Accept() : Outcome{};
    }

    // Arrow and page keys move the selection without wrapping: Down from no selection (-1) selects
    // row 0; with an empty list, count - 1 is -1 and Select ignores it. Keysyms of the form
    // 0x01000000 plus a code point carry that Unicode code point directly. Keys that add or change
    // nothing return before Paint.
    Outcome Key(XKeyEvent& k) {
        char text[16] = {};
        KeySym sym = NoSymbol;
        const int length = XLookupString(&k, text, sizeof text, &sym, nullptr);
        const int count = static_cast<int>(model_.entries().size());
        switch (sym) {
            case XK_Escape:
                return {true, {}};
            case XK_Return:
            case XK_KP_Enter:
                return Accept();
            case XK_BackSpace:
                PopUtf8(text_);
                break;
            case XK_Up:
            case XK_KP_Up:
                Select(std::max(0, selected_ - 1));
                break;
            case XK_Down:
            case XK_KP_Down:
                Select(std::min(count - 1, selected_ + 1));
                break;
            case XK_Page_Up:
                Select(std::max(0, selected_ - VisibleRows()));
                break;
            case XK_Page_Down:
                Select(std::min(count - 1, selected_ + VisibleRows()));
                break;
            default:
                if ((sym & 0xff000000) == 0x01000000) {
                    AppendUtf8(text_, static_cast<char32_t>(sym & 0x00ffffff));
                } else if (length == 1 && static_cast<unsigned char>(text[0]) >= 0x20 &&
                           text[0] != 0x7f) {
                    // XLookupString answers in Latin-1, the first 256 code points.
                    AppendUtf8(text_, static_cast<unsigned char>(text[0]));
                } else {
                    return {};
                }
                break;
        }
        Paint();
        return {};
    }

    // The entry at `row` becomes the selection, and its name the typed text.
    void Select(int row) {
        // Also scrolls just enough to bring the row into view. For row 20 with scroll_ 0 and 15
        // visible rows, scroll_ becomes 6.
        const auto& entries = model_.entries();
        if (row < 0 || row >= static_cast<int>(entries.size())) return;
        selected_ = row;
        // A folder gets a trailing '/', which is how the list shows it.
        text_ = entries[row].name + (entries[row].folder ? "/" : "");
        if (row < scroll_) scroll_ = row;
        if (row >= scroll_ + VisibleRows()) scroll_ = row - VisibleRows() + 1;
        Paint();
    }

    void Scroll(int rows) {
        // The last scroll position leaves the final entry on the bottom row: 40 entries with 15
        // visible rows allow at most 25.
        const int most = std::max(0, static_cast<int>(model_.entries().size()) - VisibleRows());
        scroll_ = std::clamp(scroll_ + rows, 0, most);
        Paint();
    }

    Outcome Accept() {
        // A new folder means a new list, so the typed text, selection and scroll are reset.
        // kNothing still repaints, so the model's error replaces the folder line.
        const FileChooserModel::Result result = model_.Accept(text_);
        switch (result.outcome) {
            case FileChooserModel::Outcome::kFile:
                return {true, result.path};
            case FileChooserModel::Outcome::kFolder:
                text_.clear();
                selected_ = -1;
                scroll_ = 0;
                break;
            case FileChooserModel::Outcome::kNothing:
                break;
        }
        Paint();
        return {};
    }

    // A framed box at (left, top); drawing goes on inside its frame, from its corner.
    static void Box(cairo_t* cr, int left, int top, int w, int h, uint32_t fill) {
        // The translation and clips stay in effect after this returns, so every caller wraps it in
        // cairo_save and cairo_restore. The second clip, one pixel inside, keeps rows and text off
        // the frame.
        cairo_translate(cr, left, top);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_clip(cr);
        x11::PaintBox(cr, w, h, fill, kFrame);
        cairo_reset_clip(cr);
        cairo_rectangle(cr, 1, 1, w - 2, h - 2);
        cairo_clip(cr);
    }

    // Repaints the whole window on each call, from model and field state, inside a WindowPainter.
    void Paint() {
        x11::WindowPainter painter(display_, window_, DefaultVisual(display_, connection_.screen()),
                                   width_, height_);
        cairo_t* cr = painter.cr();
        x11::SetSourceRgb(cr, kBackground);
        cairo_paint(cr);
        cairo_font_extents_t font;
        cairo_font_extents(cr, &font);
        const auto text_at = [&](const std::string& text, double x, int top, int h) {
            // Centres the font's line box vertically in the band from top to top + h, then moves
            // down by the ascent to reach the baseline.
            cairo_move_to(cr, x, top + (h - font.height) / 2 + font.ascent);
            cairo_show_text(cr, text.c_str());
        };

        // Where it stands, or what went wrong last.
        x11::SetSourceRgb(cr, model_.error().empty() ? kText : kErrorText);
        text_at(model_.error().empty() ? model_.folder() : model_.error(), kMargin, kMargin, kRow);

        // The list.
        const int list_width = width_ - 2 * kMargin;
        cairo_save(cr);
        Box(cr, kMargin, ListTop(), list_width, ListBottom() - ListTop(), kField);
        const auto& entries = model_.entries();
        // Draws one row beyond VisibleRows so that a partly shown bottom row appears; the clip set
        // by Box cuts it off.
        for (int row = scroll_;
             row < static_cast<int>(entries.size()) && row < scroll_ + VisibleRows() + 1; ++row) {
            const int top = 1 + (row - scroll_) * kRow;
            const bool selected = row == selected_;
            if (selected) {
                x11::SetSourceRgb(cr, kHighlight);
                cairo_rectangle(cr, 1, top, list_width - 2, kRow);
                cairo_fill(cr);
            }
            const FileChooserEntry& e = entries[row];
            x11::SetSourceRgb(cr, selected ? kHighlightText : e.folder ? kFolderText : kText);
            text_at(e.folder ? e.name + "/" : e.name, 6, top, kRow);
        }
        cairo_restore(cr);

        // The typed path, its end in view, and the caret after it.
        cairo_save(cr);
        Box(cr, kMargin, FieldTop(), list_width, kFieldHeight, kField);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text_.c_str(), &extents);
        // When the text is wider than the field, the shift is negative and slides it left so its
        // end stays visible. With a list_width of 424 and text 500 pixels wide, the shift is -90:
        // the text starts at -86 and ends at 414.
        const double shift = std::min(0.0, list_width - 10 - 4 - extents.x_advance);
        x11::SetSourceRgb(cr, kText);
        text_at(text_, 4 + shift, 0, kFieldHeight);
        // The half-pixel offset centres the one-pixel stroke on a pixel column, so the caret is
        // drawn sharp.
        const double caret = std::floor(4 + shift + extents.x_advance) + 1.5;
        cairo_move_to(cr, caret, 4);
        cairo_line_to(cr, caret, kFieldHeight - 4);
        cairo_stroke(cr);
        cairo_restore(cr);

        // The buttons.
        const std::pair<int, const char*> buttons[] = {{OkLeft(), "OK"}, {CancelLeft(), "Cancel"}};
        for (const auto& [left, label] : buttons) {
            cairo_save(cr);
            Box(cr, left, ButtonTop(), kButtonWidth, kButtonHeight, kButton);
            cairo_text_extents(cr, label, &extents);
            x11::SetSourceRgb(cr, kText);
            text_at(label, (kButtonWidth - extents.x_advance) / 2, 0, kButtonHeight);
            cairo_restore(cr);
        }
    }

    // selected_ is -1 when no row is selected; scroll_ is the index of the top visible row;
    // last_click_ is compared against the next list click to detect a double click.
    Connection& connection_;
    Display* display_;
    FileChooserModel model_;
    std::string text_;
    Window window_ = 0;
    Atom wm_delete_ = 0;
    int width_ = kWidth, height_ = kHeight;
    int selected_ = -1;
    int scroll_ = 0;
    std::chrono::steady_clock::time_point last_click_;
};

// What a chooser's window thread and its owner share.
struct ChooserState {
    // owner is the thread that opened the chooser; only that thread's DeliverFileChooserAnswers
    // hands the answer on.
    std::thread::id owner;
    std::atomic<bool> let_go{false};  // the owner closed it
    // Set by the window thread only after answer has been stored under mutex, so a reader that
    // sees it true and then locks finds the answer. open() reads it without the lock.
    std::atomic<bool> answered{false};
    std::mutex mutex;  // guards the two below
    std::optional<std::string> answer;
    // Keeps an answer from being handed on twice.
    bool delivered = false;
    FileChosen chosen;  // the owner's thread only
};

// The choosers whose answers are still to be delivered.
struct Registry {
    std::mutex mutex;
    // Holds weak pointers, so the registry keeps no state alive. Entries whose state is gone are
    // dropped at the next delivery.
    std::vector<std::weak_ptr<ChooserState>> states;
};

Registry& Choosers() {
    static Registry registry;
    return registry;
}

class X11FileChooser final : public FileChooser {
public:
    explicit X11FileChooser(std::shared_ptr<ChooserState> state) : state_(std::move(state)) {}
    // The window thread notices let_go and closes the window. chosen is cleared here, on the
    // owner's thread, which is the only thread that touches it. The state itself lives on while
    // the window thread still holds it.
    ~X11FileChooser() override {
        state_->let_go = true;
        state_->chosen = nullptr;
    }
    bool open() const override { return !state_->answered; }

private:
    std::shared_ptr<ChooserState> state_;
};

}  // namespace

// Only checks that a display can be opened. The window thread then opens a connection of its own.
std::unique_ptr<FileChooser> OpenFileChooser(FileChooserOptions options, FileChosen chosen,
                                             std::string* error) {
    // Asked here, so that the caller learns at once that nothing will show.
    if (!x11::Connection::Open(error)) return nullptr;
    auto state = std::make_shared<ChooserState>();
    state->owner = std::this_thread::get_id();
    state->chosen = std::move(chosen);
    {
        Registry& registry = Choosers();
        std::lock_guard lock(registry.mutex);
        registry.states.push_back(state);
    }
    x11::StartWindowThread(
        [state, options = std::move(options)](const std::atomic<bool>& stopping) {
            std::optional<std::string> answer;
            // If this connection fails, answer stays empty and is delivered as a cancel.
            if (auto connection = x11::Connection::Open(nullptr)) {
                ChooserWindow window(*connection, options);
                Display* display = connection->display();
                // Polls with XPending and waits between checks, so that the owner letting go or
                // the thread being stopped is seen even when no events come.
                while (!stopping && !state->let_go) {
                    if (!XPending(display)) {
                        connection->WaitForEvent(std::chrono::milliseconds(50));
                        continue;
                    }
                    XEvent event;
                    XNextEvent(display, &event);
                    if (ChooserWindow::Outcome outcome = window.Handle(event); outcome.done) {
                        answer = std::move(outcome.path);
                        break;
                    }
                }
            }
            std::lock_guard lock(state->mutex);
            state->answer = std::move(answer);
            state->answered = true;
        });
    return std::make_unique<X11FileChooser>(std::move(state));
}

// Only the calling thread's choosers are handled; other threads' entries stay in the registry. An
// entry is removed once its state is gone or its answer has been taken.
void DeliverFileChooserAnswers() {
    std::vector<std::pair<std::shared_ptr<ChooserState>, std::optional<std::string>>> ready;
    {
        Registry& registry = Choosers();
        std::lock_guard lock(registry.mutex);
        std::erase_if(registry.states, [&](const std::weak_ptr<ChooserState>& weak) {
            const std::shared_ptr<ChooserState> state = weak.lock();
            if (!state) return true;
            if (state->owner != std::this_thread::get_id() || !state->answered) return false;
            std::lock_guard state_lock(state->mutex);
            if (!state->delivered) {
                state->delivered = true;
                ready.emplace_back(state, std::move(state->answer));
            }
            return true;
        });
    }
    // Outside the lock: a FileChosen may open the next chooser.
    for (auto& [state, path] : ready) {
        // The owner may have destroyed the chooser after the answer came; then it is dropped.
        // std::exchange clears chosen so that the callback runs at most once.
        if (state->let_go) continue;
        if (FileChosen chosen = std::exchange(state->chosen, nullptr)) chosen(std::move(path));
    }
}

}  // namespace md::platform
