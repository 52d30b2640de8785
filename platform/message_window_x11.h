// Private to the X11 files of platform/: the dialog window that the about box, the message
// window and the question windows share (text wrapped and scrollable, buttons always at the
// bottom), and the registry of the threads those windows run on.
//
// Threads: a DialogWindow belongs to the thread of its connection. The registry's functions
// may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Before Xlib (through x11_display.h), whose macro None would otherwise turn
// MessageIcon::None into MessageIcon::0L.
#include "platform/message_window.h"
#include "platform/x11_display.h"

namespace md::platform::x11 {

// Properties a dialog keeps on its window, so that a test (or a screen reader) reads what it
// shows through the X server.
inline constexpr const char* kKindProperty = "_MD_DIALOG_KIND";        // STRING: "message", ...
inline constexpr const char* kTextProperty = "_MD_DIALOG_TEXT";        // UTF8_STRING: the text
inline constexpr const char* kCountProperty = "_MD_DIALOG_COUNT";      // CARDINAL: messages
inline constexpr const char* kButtonsProperty = "_MD_DIALOG_BUTTONS";  // CARDINAL x, y, w, h each
inline constexpr const char* kLabelsProperty = "_MD_DIALOG_LABELS";    // UTF8_STRING, '\n' apart
// CARDINAL: the scroll offset and its maximum, then the scroll bar thumb's x, y, width and
// height (zeros while there is nothing to scroll).
inline constexpr const char* kScrollProperty = "_MD_DIALOG_SCROLL";

struct DialogSpec {
    std::string kind;  // "message", "question" or "text"
    std::string title;
    std::string text;
    std::vector<std::string> buttons;  // left to right
    int default_button = 0;            // Return and space choose it
    int cancel_button = 0;             // Escape and the window manager's close choose it
    bool centred = false;              // lines centred (the about box) rather than flush left
    uint32_t count = 1;
};

// A top-level dialog window: the text wrapped to the window's width (long words broken),
// scrolled by the wheel, the scroll bar (drag its thumb, click its track) and the keys (Up,
// Down, Page Up, Page Down, Home, End), the buttons always visible at the bottom whatever the
// text's length; resizable. Control characters of the text are shown as escapes.
class DialogWindow {
public:
    // Handle's answer while the window stays open.
    static constexpr int kOpen = -2;

    DialogWindow(Connection& connection, const DialogSpec& spec);
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    Window window() const { return window_; }

    // New title, text and count. The reading place stays: at the top when the user hasn't
    // scrolled, else at the same distance from the end (new messages come at the top).
    void Update(std::string_view title, std::string_view text, uint32_t count);

    // Handles an event of this window: kOpen while it stays open, else the button chosen.
    int Handle(XEvent& event);

    // The laid-out lines of a text at a width (for tests of the wrapping).
    struct Line {
        std::string text;  // valid UTF-8, control characters escaped
        double width;
    };
    static std::vector<Line> Wrap(cairo_t* cr, std::string_view text, double width);

private:
    void Layout();
    void Relayout(int width, int height);
    void ScrollTo(int offset);
    void Paint();
    void PublishText(std::string_view text, uint32_t count);
    void PublishGeometry();
    int ButtonX(size_t i) const;
    int ButtonAt(int x, int y) const;
    struct ThumbBox {
        int y, height;
    };
    ThumbBox Thumb() const;
    int ThumbX() const;
    int MaxScroll() const;
    int ViewHeight() const;
    int WrapWidth() const;

    Connection& connection_;
    Display* display_;
    Window window_ = 0;
    Atom wm_delete_ = 0;
    std::vector<std::string> buttons_;
    int default_button_;
    int cancel_button_;
    bool centred_;
    std::string text_;  // as given
    std::vector<Line> lines_;
    double line_height_ = 14;
    double ascent_ = 11;
    int width_ = 0, height_ = 0;
    int wrapped_width_ = -1;
    int scroll_ = 0;    // pixels from the top of the text
    int pressed_ = -1;  // the button under a press
    bool dragging_ = false;
    int drag_from_y_ = 0, drag_from_scroll_ = 0;
};

// Runs `work` on a thread of the library's registry of window threads and returns at once.
// `stopping` turns true when the library is unloaded or the process ends; `work` then closes
// its windows and returns promptly (it looks at least every 50 ms), and the registry joins it
// before the library's code goes. A thread that ended is joined at the next start.
void StartWindowThread(std::function<void(const std::atomic<bool>& stopping)> work);

}  // namespace md::platform::x11
