// Private to the X11 files of platform/: a display connection that records X errors instead
// of ending the process, the conversion of 0x00RRGGBB pixels to and from a visual's pixel
// values, synthesised button events, and the text drawing shared by the menu, the tooltip and
// the text box.
//
// Threads: a Connection and everything drawn through it belong to the thread that opened it.
// Opening and closing are serialised process-wide, so connections may be opened on any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Before Xlib, whose macro None would otherwise turn NamedKey::None into NamedKey::0L.
#include "platform/window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo/cairo.h>

namespace md::platform::x11 {

// The first X error seen on a connection since the last Take.
struct XErrorRecord {
    bool set = false;
    unsigned char error_code = 0;
    unsigned char request_code = 0;
    unsigned long resource = 0;
};

// One display connection. While any is open, a process-wide X error handler is installed that
// records errors of our connections (a plug-in must not be ended by a window the host already
// destroyed) and passes errors of other connections (the host's) to the handler installed
// before it. The last connection to close puts that handler back unless someone replaced ours.
class Connection {
public:
    // Null, with the reason in *error, when no display can be opened.
    static std::unique_ptr<Connection> Open(std::string* error);
    ~Connection();
    // Constructs the process-wide state connections share, so that a static object calling
    // this in its constructor (one that closes connections when destroyed) is destroyed first.
    static void KeepStateAlive();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display() const { return display_; }
    int screen() const { return DefaultScreen(display_); }
    Window root() const { return RootWindow(display_, screen()); }

    // Sends the requests made so far and waits until the server handled them, then returns the
    // first error recorded since the last call (and forgets it).
    XErrorRecord SyncAndTakeError();
    // A sentence for an error, e.g. "BadWindow (invalid Window parameter) in request 3".
    std::string Describe(const XErrorRecord& record) const;

    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    // Waits until an event can be read or `timeout` passed; false on timeout.
    bool WaitForEvent(std::chrono::milliseconds timeout) const;

private:
    explicit Connection(Display* display) : display_(display) {}
    Display* display_;
};

// How a visual stores a colour: masks of a TrueColor or DirectColor visual.
class PixelFormat {
public:
    PixelFormat() = default;
    PixelFormat(const Visual* visual, int depth);
    bool true_color() const { return true_color_; }
    // 0x00RRGGBB to the visual's pixel value; bits beyond the colour masks (an alpha channel
    // of a 32-bit visual) are set, so nothing comes out transparent.
    unsigned long Encode(uint32_t rgb) const;
    uint32_t Decode(unsigned long pixel) const;
    // The common layout 0xRRGGBB in the low bits, where Encode is an OR.
    bool plain_rgb() const { return plain_rgb_; }
    unsigned long extra_bits() const { return extra_bits_; }

private:
    struct Channel {
        unsigned long mask = 0;
        int shift = 0;  // of the mask's lowest bit
        int bits = 0;
    };
    static Channel Make(unsigned long mask);
    static unsigned long Put(const Channel& c, uint32_t value8);
    static uint32_t Get(const Channel& c, unsigned long pixel);
    bool true_color_ = false;
    bool plain_rgb_ = false;
    Channel red_, green_, blue_;
    unsigned long extra_bits_ = 0;
};

// Sends a button press and release at (x, y) of `window` to the deepest window under the point
// that listens for buttons (as the server would deliver a real click), on `display`.
void SendClick(Display* display, Window window, int x, int y, unsigned button);
// Only the press, or only the release (with the button's state bit, as after a press).
void SendButton(Display* display, Window window, int x, int y, unsigned button, bool press);
// A key press and release to `window`, the key named as X names its keysym ("Escape", "a").
void SendKey(Display* display, Window window, std::string_view keysym_name);
// Asks `window` to close, as a window manager does when its close button is pressed.
void SendCloseRequest(Connection& connection, Window window);

// The children of `window`, bottom of the stacking order first; empty when it is gone.
std::vector<Window> Children(Display* display, Window window);
// Whether `window` is mapped and shown (false when it is gone).
bool Viewable(Display* display, Window window);
// Waits until `window` is no longer shown; false when `timeout` passes first.
bool WaitUntilNotViewable(Connection& connection, Window window,
                          std::chrono::milliseconds timeout);

// Sets cairo's source colour from 0x00RRGGBB.
void SetSourceRgb(cairo_t* cr, uint32_t rgb);

// Fills a w × h box with `background` and draws a one-pixel `frame` round it.
void PaintBox(cairo_t* cr, int width, int height, uint32_t background, uint32_t frame);

// Appends the character `c` to `out` in UTF-8, the encoding X11's and Cairo's texts take.
void AppendUtf8(std::string& out, char32_t c);

// Cairo text in the panel's user-interface font.
void SelectUiFont(cairo_t* cr);
// Breaks `text` at its newlines and, where a line is wider than `max_width`, between words.
std::vector<std::string> WrapText(cairo_t* cr, std::string_view text, double max_width);
// The width of the widest of `lines` and the height of one line.
double TextWidth(cairo_t* cr, const std::vector<std::string>& lines);
double LineHeight(cairo_t* cr);

// A cairo context drawing a window's picture in memory; the picture goes to the window (through
// `visual`) when the object is destroyed. Drawing in memory keeps Cairo's X11 backend (and the
// per-display state it keeps) out of our display connections.
class WindowPainter {
public:
    WindowPainter(Display* display, Window window, Visual* visual, int width, int height);
    ~WindowPainter();
    WindowPainter(const WindowPainter&) = delete;
    WindowPainter& operator=(const WindowPainter&) = delete;
    cairo_t* cr() const { return cr_; }

private:
    Display* display_;
    Window window_;
    Visual* visual_;
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// A cairo context for measuring text before any window exists.
class TextMeasure {
public:
    TextMeasure();
    ~TextMeasure();
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;
    cairo_t* cr() const { return cr_; }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

}  // namespace md::platform::x11
