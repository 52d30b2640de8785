// Display connections with recorded X errors, pixel conversion, synthesised clicks and text.
#include "platform/x11_display.h"

#include <cairo/cairo.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace md::platform::x11 {

namespace {

// The connections whose errors we record, and the handler we replaced. Lives as long as the
// library: the handler below may run until the last connection is closed.
struct ErrorRegistry {
    // Held across XOpenDisplay and XCloseDisplay (and the install of the handler), so two of
    // our threads never run them at once and a freed Display address can't be re-registered
    // before it is unregistered.
    std::mutex open_close;
    // Held briefly by the handler; never while calling Xlib.
    std::mutex records_mutex;
    // Holds one entry per live Connection: it is added in Open and erased in the destructor. Each
    // entry keeps only the first error seen since the last SyncAndTakeError.
    std::vector<std::pair<Display*, XErrorRecord>> records;
    // Holds the handler that XSetErrorHandler returned when the first connection opened. Errors
    // from displays not in records go to it, and it is reset to null when the last connection
    // closes.
    XErrorHandler previous = nullptr;
    // Counts the live Connections. The handler is installed when this goes from 0 to 1 and
    // restored when it goes from 1 to 0.
    int open_count = 0;
};

// The function-local static is built on first use, and its construction is thread-safe by the
// language rules.
ErrorRegistry& Registry() {
    static ErrorRegistry registry;
    return registry;
}

// Xlib calls this for errors on every display in the process. For a registered display it keeps
// the first error, drops any later ones until the record is taken, and returns 0.
int RecordError(Display* display, XErrorEvent* event) {
    ErrorRegistry& registry = Registry();
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(registry.records_mutex);
        for (auto& [d, record] : registry.records) {
            if (d != display) continue;
            if (!record.set) {
                record = {true, event->error_code, event->request_code, event->resourceid};
            }
            return 0;
        }
        // The previous handler is copied under the lock and called after the lock is released, so
        // the host's handler never runs with records_mutex held.
        previous = registry.previous;
    }
    // Not ours: the host's connection, whose errors are the host's business.
    return previous ? previous(display, event) : 0;
}

}  // namespace

// Opens the display named by the environment and registers it before the shared handler is
// installed and before any request is sent on it. This ordering means an error on this display is
// never passed on to the host's handler. On failure nothing is registered, and the message names
// the display that was tried.
std::unique_ptr<Connection> Connection::Open(std::string* error) {
    ErrorRegistry& registry = Registry();
    std::lock_guard lock(registry.open_close);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        if (error) {
            // The name is null-checked, so the message can show empty quotes.
            const char* name = XDisplayName(nullptr);
            *error = std::string("can't open the X display \"") + (name ? name : "") + "\"";
        }
        return nullptr;
    }
    {
        std::lock_guard records_lock(registry.records_mutex);
        registry.records.emplace_back(display, XErrorRecord{});
    }
    // The post-increment means only the open that finds the count at 0 installs RecordError and
    // saves what it replaced.
    if (registry.open_count++ == 0) registry.previous = XSetErrorHandler(RecordError);
    return std::unique_ptr<Connection>(new Connection(display));
}

// Forces the registry to be constructed now. Function-local statics are destroyed in the reverse
// order of construction, so an object built after this call is destroyed before the registry.
void Connection::KeepStateAlive() {
    Registry();
}

Connection::~Connection() {
    ErrorRegistry& registry = Registry();
    std::lock_guard lock(registry.open_close);
    // Errors raised by the final requests still reach the record while closing.
    XCloseDisplay(display_);
    {
        // The entry is erased only after XCloseDisplay returns, so errors raised while closing are
        // still recorded rather than forwarded.
        std::lock_guard records_lock(registry.records_mutex);
        auto& records = registry.records;
        records.erase(std::find_if(records.begin(), records.end(),
                                   [&](const auto& r) { return r.first == display_; }));
    }
    if (--registry.open_count == 0) {
        // Put back the handler we replaced, unless someone installed another after ours.
        XErrorHandler current = XSetErrorHandler(registry.previous);
        // Swapping in the saved handler returns whichever handler was current. If that was not
        // ours, it is put back, so a handler installed later by someone else stays active.
        if (current != RecordError) XSetErrorHandler(current);
        registry.previous = nullptr;
    }
}

// XSync with False keeps queued events and waits for the server to process every request sent so
// far. That delivers all of their errors to RecordError before the record is read. The record is
// returned and reset in one step. With no error, or an unregistered display, a default record is
// returned.
XErrorRecord Connection::SyncAndTakeError() {
    XSync(display_, False);
    ErrorRegistry& registry = Registry();
    std::lock_guard lock(registry.records_mutex);
    for (auto& [d, record] : registry.records) {
        if (d == display_) return std::exchange(record, XErrorRecord{});
    }
    return {};
}

// The text buffer is zeroed so the result is still a valid string if no text is filled in. The
// request code is appended as a number; for example, code 4 adds " in request 4".
std::string Connection::Describe(const XErrorRecord& record) const {
    char text[256] = {};
    XGetErrorText(display_, record.error_code, text, sizeof text);
    char tail[64];
    std::snprintf(tail, sizeof tail, " in request %d", record.request_code);
    return std::string(text) + tail;
}

bool Connection::WaitForEvent(std::chrono::milliseconds timeout) const {
    // XPending flushes output and counts events already read into Xlib's queue. Those events would
    // never make the socket readable, so they must be checked first.
    if (XPending(display_)) return true;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    // A readable socket means data has arrived, not necessarily a complete event. A negative
    // timeout makes poll wait indefinitely.
    return poll(&fd, 1, static_cast<int>(timeout.count())) > 0;
}

// Shift is the index of the lowest set bit, and bits is the length of the unbroken run of set bits
// above it. For example, mask 0xf800 gives shift 11 and bits 5. A zero mask leaves the Channel's
// defaults.
PixelFormat::Channel PixelFormat::Make(unsigned long mask) {
    Channel c;
    c.mask = mask;
    if (!mask) return c;
    while (!((mask >> c.shift) & 1)) ++c.shift;
    while ((mask >> (c.shift + c.bits)) & 1) ++c.bits;
    return c;
}

PixelFormat::PixelFormat(const Visual* visual, int depth) {
    // DirectColor maps through a colormap we leave at its default ramp, so it reads as TrueColor.
    true_color_ = visual && (visual->c_class == TrueColor || visual->c_class == DirectColor);
    if (!true_color_) return;
    red_ = Make(visual->red_mask);
    green_ = Make(visual->green_mask);
    blue_ = Make(visual->blue_mask);
    // This is the set of bits the depth can hold; depth 24 gives 0xffffff. The branch avoids
    // shifting by the full width of unsigned long.
    const unsigned long all =
        depth >= static_cast<int>(sizeof(unsigned long) * 8) ? ~0ul : (1ul << depth) - 1;
    // These are bits within the depth that belong to no colour mask, and they are set in every
    // encoded pixel. For example, depth 32 with the usual 8-bit masks gives 0xff000000.
    extra_bits_ = all & ~(red_.mask | green_.mask | blue_.mask);
    // When the masks are exactly 0xRRGGBB, Encode and Decode copy bits directly and skip the
    // per-channel work.
    plain_rgb_ = red_.mask == 0xff0000 && green_.mask == 0xff00 && blue_.mask == 0xff;
}

// Converts an 8-bit value to the channel width. A wider channel shifts it left and leaves the low
// bits zero; a narrower one keeps the top bits. For example, 0xff in a 5-bit channel at shift 11
// becomes 0x1f, then 0xf800.
unsigned long PixelFormat::Put(const Channel& c, uint32_t value8) {
    if (!c.bits) return 0;
    const unsigned long v =
        c.bits >= 8 ? static_cast<unsigned long>(value8) << (c.bits - 8) : value8 >> (8 - c.bits);
    return (v << c.shift) & c.mask;
}

// A channel of 8 bits or more keeps its top 8 bits. A narrower one is rescaled with rounding:
// 5-bit 0x10 gives (16*255+15)/31 = 132.
uint32_t PixelFormat::Get(const Channel& c, unsigned long pixel) {
    if (!c.bits) return 0;
    const unsigned long v = (pixel & c.mask) >> c.shift;
    if (c.bits >= 8) return static_cast<uint32_t>(v >> (c.bits - 8));
    // Scaled, so full intensity of a narrow channel stays 0xff.
    const unsigned long max = (1ul << c.bits) - 1;
    return static_cast<uint32_t>((v * 255 + max / 2) / max);
}

unsigned long PixelFormat::Encode(uint32_t rgb) const {
    if (plain_rgb_) return (rgb & 0xffffff) | extra_bits_;
    if (!true_color_) {
        // Without colour masks: a grey level, right for a grey-scale visual with a linear
        // colormap. (Child windows choose a TrueColor visual whenever the screen has one.)
        const uint32_t grey =
            (((rgb >> 16) & 0xff) * 77 + ((rgb >> 8) & 0xff) * 151 + (rgb & 0xff) * 28) >> 8;
        // The weights sum to 256, so the shift by 8 yields a weighted average. White gives
        // 255*256>>8 = 255.
        return grey;
    }
    return Put(red_, (rgb >> 16) & 0xff) | Put(green_, (rgb >> 8) & 0xff) | Put(blue_, rgb & 0xff) |
           extra_bits_;
}

uint32_t PixelFormat::Decode(unsigned long pixel) const {
    if (plain_rgb_) return static_cast<uint32_t>(pixel & 0xffffff);
    if (!true_color_) {
        // The low 8 bits are read as a grey level and copied into all three channels.
        const uint32_t grey = static_cast<uint32_t>(pixel & 0xff);
        return grey << 16 | grey << 8 | grey;
    }
    return Get(red_, pixel) << 16 | Get(green_, pixel) << 8 | Get(blue_, pixel);
}

// Each half goes through SendButton, which syncs, so the press reaches the server before the
// release.
void SendClick(Display* display, Window window, int x, int y, unsigned button) {
    SendButton(display, window, x, y, button, true);
    SendButton(display, window, x, y, button, false);
}

void SendKey(Display* display, Window window, std::string_view keysym_name) {
    // The keysym is looked up by its name, and the keycode comes from the display's current
    // keyboard mapping.
    const KeySym sym = XStringToKeysym(std::string(keysym_name).c_str());
    XEvent event{};
    XKeyEvent& k = event.xkey;
    k.display = display;
    k.window = window;
    k.root = DefaultRootWindow(display);
    k.subwindow = None;
    k.time = CurrentTime;
    k.same_screen = True;
    k.keycode = XKeysymToKeycode(display, sym);
    // A keysym reached only with Shift (an upper-case letter) says so in the state.
    k.state = 0;
    // Index 0 of XLookupKeysym is the unshifted symbol and index 1 is the shifted one. For "A",
    // index 0 gives "a" and index 1 gives "A", so ShiftMask is set.
    if (XLookupKeysym(&k, 0) != sym && XLookupKeysym(&k, 1) == sym) k.state = ShiftMask;
    k.type = KeyPress;
    // Propagate is False, so each event goes only to clients on this window that selected the
    // matching mask.
    XSendEvent(display, window, False, KeyPressMask, &event);
    k.type = KeyRelease;
    XSendEvent(display, window, False, KeyReleaseMask, &event);
    // The sync makes sure both events have reached the server before returning.
    XSync(display, False);
}

void SendButton(Display* display, Window window, int x, int y, unsigned button, bool press) {
    // Descend to the deepest child under the point, keeping each level's coordinates.
    struct Level {
        Window window;
        int x, y;
    };
    std::vector<Level> path{{window, x, y}};
    // Each pass translates the original point from window into the current level's coordinates and
    // takes the mapped child containing it. The walk is capped at 64 levels. A pushed child's
    // coordinates are filled in on the next pass.
    for (int depth = 0; depth < 64; ++depth) {
        const Level& last = path.back();
        int cx = 0, cy = 0;
        Window child = None;
        if (!XTranslateCoordinates(display, window, last.window, x, y, &cx, &cy, &child)) break;
        path.back().x = cx;
        path.back().y = cy;
        if (child == None) break;
        path.push_back({child, 0, 0});
    }
    // A real press goes to the deepest window that selects it, else up to its ancestors (unless
    // a window stops the propagation); ours does the same.
    size_t target = path.size() - 1;
    for (;; --target) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, path[target].window, &attributes) &&
            ((attributes.all_event_masks & ButtonPressMask) ||
             (attributes.do_not_propagate_mask & ButtonPressMask)))
            break;
        if (target == 0) break;
    }
    const Level& to = path[target];
    Window root = DefaultRootWindow(display);
    int root_x = 0, root_y = 0;
    Window ignored;
    // The root coordinates are computed from the starting window's coordinates, not the target's.
    XTranslateCoordinates(display, window, root, x, y, &root_x, &root_y, &ignored);

    XEvent event{};
    XButtonEvent& b = event.xbutton;
    b.display = display;
    b.window = to.window;
    b.root = root;
    // Set to the next window on the path below the target, or None when the target is the deepest,
    // just as the server sets it for a propagated event.
    b.subwindow = target + 1 < path.size() ? path[target + 1].window : None;
    b.time = CurrentTime;
    b.x = to.x;
    b.y = to.y;
    b.x_root = root_x;
    b.y_root = root_y;
    b.button = button;
    b.same_screen = True;
    if (press) {
        b.type = ButtonPress;
        // State lists the buttons held before the event: none on a press, and the button's own
        // mask on a release. For example, button 3 gives Button1Mask<<2. Buttons above 5 have no
        // mask bit.
        b.state = 0;
        XSendEvent(display, to.window, False, ButtonPressMask, &event);
    } else {
        b.type = ButtonRelease;
        b.state = button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0;
        XSendEvent(display, to.window, False, ButtonReleaseMask, &event);
    }
    XSync(display, False);
}

// Maps 0xRRGGBB to cairo's 0..1 range; 0x8000ff gives (0.502, 0, 1).
void SetSourceRgb(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                         (rgb & 0xff) / 255.0);
}

void PaintBox(cairo_t* cr, int width, int height, uint32_t background, uint32_t frame) {
    SetSourceRgb(cr, background);
    cairo_paint(cr);
    SetSourceRgb(cr, frame);
    cairo_set_line_width(cr, 1);
    // The half-pixel offset centres the 1-pixel line on the outermost ring of pixels, so it covers
    // exactly one pixel rather than half of two.
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_stroke(cr);
}

// Encodes one code point in 1 to 4 bytes by range. For example, U+00E9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// Both WindowPainter and TextMeasure call this, so measured widths match painted text.
void SelectUiFont(cairo_t* cr) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
}

namespace {

double Width(cairo_t* cr, const std::string& s) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.c_str(), &extents);
    // This is the advance width, so spaces count toward the width even though they draw nothing.
    return extents.x_advance;
}

}  // namespace

// Splits on '\n', drops one trailing '\r', then packs words separated by single spaces greedily. A
// word wider than max_width gets a line of its own and is not broken. Empty text yields one empty
// line. Repeated spaces produce empty words, so they survive in the output. For example, "a b c"
// where only "a b" fits gives "a b" and "c".
std::vector<std::string> WrapText(cairo_t* cr, std::string_view text, double max_width) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        std::string line;
        size_t pos = 0;
        bool first_word = true;
        // The <= lets an empty paragraph, or one ending in a space, still take a final empty word.
        // Setting pos to size+1 then ends the loop.
        while (pos <= paragraph.size()) {
            size_t space = paragraph.find(' ', pos);
            if (space == std::string_view::npos) space = paragraph.size();
            const std::string_view word = paragraph.substr(pos, space - pos);
            std::string candidate = first_word ? std::string(word) : line + " " + std::string(word);
            // The first word is always taken, so a line is never pushed empty unless its only word
            // is empty.
            if (!first_word && Width(cr, candidate) > max_width) {
                lines.push_back(std::move(line));
                line = std::string(word);
            } else {
                line = std::move(candidate);
            }
            first_word = false;
            pos = space + 1;
        }
        lines.push_back(std::move(line));
        // When text ends in '\n', end is below size, so one more pass adds an empty final line.
        if (end >= text.size()) break;
        start = end + 1;
    }
    return lines;
}

double TextWidth(cairo_t* cr, const std::vector<std::string>& lines) {
    double width = 0;
    // Gives the widest line's advance, or 0 for no lines.
    for (const auto& line : lines) width = std::max(width, Width(cr, line));
    return width;
}

double LineHeight(cairo_t* cr) {
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    // Uses the font's recommended distance between baselines, not the ink height of any text.
    return extents.height;
}

// Drawing goes to an off-screen RGB24 surface of at least 1×1 pixels. Nothing reaches the window
// until the destructor runs.
WindowPainter::WindowPainter(Display* display, Window window, Visual* visual, int width, int height)
    : display_(display), window_(window), visual_(visual), width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_)),
      cr_(cairo_create(surface_)) {
    SelectUiFont(cr_);
}

// The drawing is copied to the window here. If the window's attributes can't be read, for instance
// because it is gone, nothing is drawn but the surface is still freed.
WindowPainter::~WindowPainter() {
    cairo_destroy(cr_);
    // The context is destroyed and the surface flushed first, so all pending drawing is in the
    // pixel data before it is read.
    cairo_surface_flush(surface_);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window_, &attributes) != 0) {
        // Pixels are encoded for the visual passed to the constructor and the window's current
        // depth.
        const PixelFormat format(visual_, attributes.depth);
        // The data is null and bytes_per_line is 0, so Xlib computes the row length, and the
        // buffer is allocated from it just below.
        XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(attributes.depth),
                                     ZPixmap, 0, nullptr, static_cast<unsigned>(width_),
                                     static_cast<unsigned>(height_), 32, 0);
        if (image != nullptr) {
            image->data = static_cast<char*>(
                std::calloc(static_cast<size_t>(image->bytes_per_line) * height_, 1));
            if (image->data != nullptr) {
                const auto* pixels =
                    reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_));
                // The byte stride is divided by 4 because RGB24 keeps each pixel in 32 bits and
                // rows may be padded.
                const int stride = cairo_image_surface_get_stride(surface_) / 4;
                for (int y = 0; y < height_; ++y) {
                    for (int x = 0; x < width_; ++x) {
                        // The unused top byte of each RGB24 pixel is masked off.
                        XPutPixel(image, x, y, format.Encode(pixels[y * stride + x] & 0xFFFFFF));
                    }
                }
                GC gc = XCreateGC(display_, window_, 0, nullptr);
                XPutImage(display_, window_, gc, image, 0, 0, 0, 0,
                          static_cast<unsigned>(width_), static_cast<unsigned>(height_));
                XFreeGC(display_, gc);
            }
            XDestroyImage(image);  // frees the data too
        }
    }
    cairo_surface_destroy(surface_);
}

// The 1×1 surface exists only to hold a context with the UI font, so text can be measured without
// a window.
TextMeasure::TextMeasure()
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)), cr_(cairo_create(surface_)) {
    SelectUiFont(cr_);
}

TextMeasure::~TextMeasure() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

// Sends the delete request that a window manager sends. With NoEventMask, X delivers it to the
// client that created the window. Any error, such as a window that is already gone, is synced and
// discarded.
void SendCloseRequest(Connection& connection, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = connection.atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(connection.atom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(connection.display(), window, False, NoEventMask, &event);
    connection.SyncAndTakeError();
}

std::vector<Window> Children(Display* display, Window window) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    // X returns the children bottom to top in stacking order. On failure the result is empty, and
    // the list is freed when one was returned.
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        out.assign(children, children + count);
        if (children) XFree(children);
    }
    return out;
}

bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    // IsViewable holds only when the window and all of its ancestors are mapped. A failed query
    // counts as not viewable.
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

bool WaitUntilNotViewable(Connection& connection, Window window,
                          std::chrono::milliseconds timeout) {
    // Checks every 10 ms. The check comes before the deadline test, so even a zero timeout checks
    // once. A destroyed window reads as not viewable.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const bool shown = Viewable(connection.display(), window);
        // Taking the error here keeps it from showing up in a later SyncAndTakeError.
        connection.SyncAndTakeError();  // BadWindow once it is destroyed
        if (!shown) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace md::platform::x11
