// The test driver's input and window lookups.
#include "platform/x11_testing.h"

#include <string>
#include <thread>
#include <vector>

#include "platform/x11_display.h"

#include <X11/Xatom.h>

namespace md::platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// Reads up to eight 32-bit items of the property, asking for type ATOM, and reports whether `type`
// is one of them. A missing property, a failed read or a window without it gives false.
bool HasType(Display* display, Window window, Atom property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, property, 0, 8, False, XA_ATOM, &actual, &format,
                           &count, &after, &data) == Success &&
        data) {
        // Only format-32 data is scanned. Xlib returns such data as an array of long, whatever the
        // width of long, which is why the cast is to long.
        if (format == 32) {
            const auto* atoms = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                found = found || static_cast<Atom>(atoms[i]) == type;
        }
        // The data was allocated by Xlib and must be released with XFree.
        XFree(data);
    }
    return found;
}

// Compares WM_NAME exactly with `title`. A window with no name, or one already destroyed, gives
// false.
bool HasName(Display* display, Window window, std::string_view title) {
    char* name = nullptr;
    bool found = false;
    if (XFetchName(display, window, &name) && name) {
        found = title == name;
        XFree(name);
    }
    return found;
}

// Polls the windows on the screen (and one level below, where a window manager's frames
// hold them) for the topmost viewable one that `match` accepts.
template <typename Match>
uintptr_t WaitForWindow(Connection& connection, std::chrono::milliseconds timeout, Match match) {
    Display* display = connection.display();
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::vector<Window> top = Children(display, connection.root());
        // Children lists the bottom window first, so walking backwards finds the topmost match
        // first.
        for (auto it = top.rbegin(); it != top.rend(); ++it) {
            if (!Viewable(display, *it)) continue;
            if (match(*it)) return *it;
            // Only children of a viewable outer window are looked at. For them, match is tried
            // before the viewability query.
            for (Window inner : Children(display, *it))
                if (match(inner) && Viewable(display, inner)) return inner;
        }
        // Queries on windows destroyed during the scan record errors, and these are dropped here
        // so they do not surface on a later call.
        connection.SyncAndTakeError();  // windows gone while we looked
        // The deadline is checked only after a full pass, so a zero timeout still looks once. The
        // result 0 is None, meaning no window.
        if (Clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

WindowTestDriver::WindowTestDriver(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

WindowTestDriver::~WindowTestDriver() = default;

std::unique_ptr<WindowTestDriver> WindowTestDriver::Open() {
    auto connection = Connection::Open(nullptr);
    if (!connection) return nullptr;
    return std::unique_ptr<WindowTestDriver>(new WindowTestDriver(std::move(connection)));
}

uintptr_t WindowTestDriver::WaitForWindowOfType(std::string_view type,
                                                std::chrono::milliseconds timeout) {
    Display* display = connection_->display();
    const Atom property = connection_->atom("_NET_WM_WINDOW_TYPE");
    // Builds the atom name from the type; "POPUP_MENU" gives _NET_WM_WINDOW_TYPE_POPUP_MENU. With
    // False as its last argument, XInternAtom creates the atom if it does not exist yet.
    const Atom wanted = connection_->atom(("_NET_WM_WINDOW_TYPE_" + std::string(type)).c_str());
    return WaitForWindow(*connection_, timeout,
                         [&](Window w) { return HasType(display, w, property, wanted); });
}

uintptr_t WindowTestDriver::WaitForWindowNamed(std::string_view title,
                                               std::chrono::milliseconds timeout) {
    Display* display = connection_->display();
    return WaitForWindow(*connection_, timeout,
                         [&](Window w) { return HasName(display, w, title); });
}

bool WindowTestDriver::WaitUntilGone(uintptr_t window, std::chrono::milliseconds timeout) {
    return WaitUntilNotViewable(*connection_, window, timeout);
}

void WindowTestDriver::Click(uintptr_t window, int x, int y, int button) {
    SendClick(connection_->display(), window, x, y, static_cast<unsigned>(button));
    // Syncing before returning means the click has been sent, and an error from a window that is
    // already gone is taken here.
    connection_->SyncAndTakeError();
}

void WindowTestDriver::Key(uintptr_t window, std::string_view keysym_name) {
    SendKey(connection_->display(), window, keysym_name);
    connection_->SyncAndTakeError();
}

void WindowTestDriver::Type(uintptr_t window, std::string_view text) {
    // Printable ASCII characters are their own keysyms.
    for (const char c : text) {
        // Going through unsigned char keeps bytes at or above 0x80 from sign-extending. For
        // example, 'a' is 0x61, which gives "a", and ' ' gives "space". A character without a
        // keysym name is skipped.
        if (const char* name = XKeysymToString(static_cast<KeySym>(static_cast<unsigned char>(c))))
            SendKey(connection_->display(), window, name);
    }
    connection_->SyncAndTakeError();
}

void WindowTestDriver::RequestClose(uintptr_t window) {
    SendCloseRequest(*connection_, window);
}

void WindowTestDriver::MovePointer(uintptr_t window, int x, int y) {
    // With a source of None the pointer moves wherever it is, to (x, y) relative to `window`.
    XWarpPointer(connection_->display(), None, window, 0, 0, 0, 0, x, y);
    connection_->SyncAndTakeError();
}

int WindowTestDriver::ChildCount(uintptr_t window) {
    // A destroyed window has no children, so the count is 0, and the error this records is taken
    // on the next line.
    const int count = static_cast<int>(Children(connection_->display(), window).size());
    connection_->SyncAndTakeError();
    return count;
}

}  // namespace md::platform::x11
