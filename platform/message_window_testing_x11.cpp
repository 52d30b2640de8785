// The dialog probe: the dialogs' properties read back, and input sent to them.
#include "platform/message_window_testing.h"

// Before Xlib's own headers (see message_window_x11.h).
#include "platform/message_window_x11.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace md::platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// A property's bytes (format 8) or longs (format 32); empty when it is missing.
std::string BytesOf(Display* display, Window window, Atom property) {
    // Xlib counts the length in 32-bit units, so 1 << 24 asks for up to 64 MiB in one read, with
    // nothing deleted. Only a format-8 property is copied, so a property written with format 32
    // reads as an empty string, just like a missing one. The returned buffer is freed whenever
    // Xlib handed one back.
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(display, window, property, 0, 1 << 24, False, AnyPropertyType, &actual,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (format == 8) out.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return out;
}

// Xlib hands format-32 data back as an array of C longs whatever the width of long, which is why
// the buffer is read as longs. At most 1024 values are read, and any other format gives an empty
// vector.
std::vector<long> LongsOf(Display* display, Window window, Atom property) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &actual,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32) {
            const auto* values = reinterpret_cast<const long*>(data);
            out.assign(values, values + count);
        }
        XFree(data);
    }
    return out;
}

}  // namespace

DialogProbe::DialogProbe(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

DialogProbe::~DialogProbe() = default;

// No error text is asked for: the only sign of a missing display is the null probe.
std::unique_ptr<DialogProbe> DialogProbe::Open() {
    auto connection = Connection::Open(nullptr);
    if (!connection) return nullptr;
    return std::unique_ptr<DialogProbe>(new DialogProbe(std::move(connection)));
}

// The kind property is read first because it is what tells a dialog from any other window.
std::optional<DialogState> DialogProbe::Read(uintptr_t window) {
    Display* display = connection_->display();
    const Connection& c = *connection_;
    DialogState state;
    state.window = window;
    state.kind = BytesOf(display, window, c.atom(kKindProperty));
    XWindowAttributes attributes{};
    const bool exists = XGetWindowAttributes(display, window, &attributes) != 0;
    // A round trip here collects the error from a window that has already gone, so the call
    // reports nullopt instead of leaving that error for a later request.
    connection_->SyncAndTakeError();
    if (!exists || state.kind.empty()) return std::nullopt;
    state.width = attributes.width;
    state.height = attributes.height;
    state.title = BytesOf(display, window, c.atom("_NET_WM_NAME"));
    state.text = BytesOf(display, window, c.atom(kTextProperty));
    if (const auto pid = LongsOf(display, window, c.atom("_NET_WM_PID")); !pid.empty()) {
        state.process = pid[0];
    }
    if (const auto count = LongsOf(display, window, c.atom(kCountProperty)); !count.empty()) {
        state.count = static_cast<uint32_t>(count[0]);
    }
    // Labels are joined by '\n' in button order and the boxes property holds four longs per button
    // (x, y, width, height), both as DialogWindow's constructor and PublishGeometry write them.
    // For example, "Yes\nNo" with eight longs gives two buttons.
    const std::string labels = BytesOf(display, window, c.atom(kLabelsProperty));
    const std::vector<long> boxes = LongsOf(display, window, c.atom(kButtonsProperty));
    size_t start = 0;
    // The condition i + 3 < size takes only whole groups of four, so a trailing partial group is
    // ignored.
    for (size_t i = 0; i + 3 < boxes.size(); i += 4) {
        const size_t end = std::min(labels.find('\n', start), labels.size());
        state.buttons.push_back({labels.substr(start, end - start), static_cast<int>(boxes[i]),
                                 static_cast<int>(boxes[i + 1]), static_cast<int>(boxes[i + 2]),
                                 static_cast<int>(boxes[i + 3])});
        start = end + 1;
    }
    // Six longs, in this order: the scroll offset, the maximum scroll, then the thumb's x, y,
    // width and height. Any other size leaves the zeros of a dialog with nothing to scroll.
    if (const auto scroll = LongsOf(display, window, c.atom(kScrollProperty)); scroll.size() == 6) {
        state.scroll = static_cast<int>(scroll[0]);
        state.max_scroll = static_cast<int>(scroll[1]);
        state.thumb = {static_cast<int>(scroll[2]), static_cast<int>(scroll[3]),
                       static_cast<int>(scroll[4]), static_cast<int>(scroll[5])};
    }
    connection_->SyncAndTakeError();
    return state;
}

// Each candidate must be viewable, carry the asked kind and carry this process's pid in
// _NET_WM_PID, so dialogs of other processes on a shared display are left out.
std::vector<DialogState> DialogProbe::Find(std::string_view kind) {
    Display* display = connection_->display();
    std::vector<DialogState> found;
    const auto consider = [&](Window w) {
        if (!Viewable(display, w)) return;
        if (auto state = Read(w); state && state->kind == kind && state->process == ::getpid()) {
            found.push_back(std::move(*state));
        }
    };
    for (Window top : Children(display, connection_->root())) {
        consider(top);
        // A window manager's frame holds the window one level down.
        for (Window inner : Children(display, top)) consider(inner);
    }
    connection_->SyncAndTakeError();  // windows gone while we looked
    return found;
}

// Find runs before the deadline is checked, so a zero timeout still looks once. Between looks the
// probe sleeps 10 ms.
std::optional<DialogState> DialogProbe::WaitFor(
    std::string_view kind, std::chrono::milliseconds timeout,
    const std::function<bool(const DialogState&)>& accept) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        for (auto& state : Find(kind)) {
            // The first dialog that is accepted wins, in the order Find lists them.
            if (!accept || accept(state)) return std::move(state);
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool DialogProbe::WaitUntilGone(uintptr_t window, std::chrono::milliseconds timeout) {
    return WaitUntilNotViewable(*connection_, window, timeout);
}

// The click lands at the centre of the button's published box. For example, x 388 with width 80
// and y 442 with height 26 gives a click at (428, 455).
bool DialogProbe::ClickButton(const DialogState& dialog, std::string_view label) {
    for (const auto& b : dialog.buttons) {
        if (b.label != label) continue;
        Click(dialog.window, b.x + b.width / 2, b.y + b.height / 2, 1);
        return true;
    }
    return false;
}

void DialogProbe::Click(uintptr_t window, int x, int y, int button) {
    SendClick(connection_->display(), window, x, y, static_cast<unsigned>(button));
    connection_->SyncAndTakeError();
}

// The dialog only needs a press, one motion and a release. Its motion handler scrolls by the
// distance from the press's y to the motion's y, so no intermediate moves are sent.
void DialogProbe::Drag(uintptr_t window, int x, int y, int to_y) {
    Display* display = connection_->display();
    SendButton(display, window, x, y, Button1, true);
    // A synthesised move with the button held: the pointer itself stays where it is.
    XEvent event{};
    XMotionEvent& m = event.xmotion;
    m.type = MotionNotify;
    m.display = display;
    m.window = window;
    m.root = connection_->root();
    m.x = x;
    m.y = to_y;
    // Button1Mask in the state and Button1MotionMask as the send mask make the move look like a
    // drag with the button held. The dialog selects Button1MotionMask, so the event reaches it.
    m.state = Button1Mask;
    m.same_screen = True;
    XSendEvent(display, window, False, Button1MotionMask, &event);
    SendButton(display, window, x, to_y, Button1, false);
    connection_->SyncAndTakeError();
}

void DialogProbe::Key(uintptr_t window, std::string_view keysym_name) {
    SendKey(connection_->display(), window, keysym_name);
    connection_->SyncAndTakeError();
}

void DialogProbe::RequestClose(uintptr_t window) {
    SendCloseRequest(*connection_, window);
}

}  // namespace md::platform::x11
