// For tests of the window code: input to this process's windows from a display connection of
// its own, as a user's would arrive (synthesised events, the pointer moved), and a look at
// what windows are on the screen. Menus and boxes run event loops of their own, so a test
// usually drives them from a second thread.
//
// Threads: a driver belongs to the thread that opened it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

namespace md::platform::x11 {

class Connection;

class WindowTestDriver {
public:
    // Null when no display can be opened.
    static std::unique_ptr<WindowTestDriver> Open();
    ~WindowTestDriver();
    WindowTestDriver(const WindowTestDriver&) = delete;
    WindowTestDriver& operator=(const WindowTestDriver&) = delete;

    // The topmost viewable window on the screen whose _NET_WM_WINDOW_TYPE is
    // _NET_WM_WINDOW_TYPE_<type> ("POPUP_MENU", "TOOLTIP", "DIALOG"); 0 when none shows up
    // within `timeout`.
    uintptr_t WaitForWindowOfType(std::string_view type, std::chrono::milliseconds timeout);
    // The same for a top-level window with this title.
    uintptr_t WaitForWindowNamed(std::string_view title, std::chrono::milliseconds timeout);
    // True once `window` is destroyed or unmapped, false if it still shows after `timeout`.
    bool WaitUntilGone(uintptr_t window, std::chrono::milliseconds timeout);

    // A button press and release at (x, y) of `window`, to the deepest window there.
    void Click(uintptr_t window, int x, int y, int button);
    // A key press and release, the key named as X names its keysym ("Escape", "Down", "a").
    void Key(uintptr_t window, std::string_view keysym_name);
    // The keys that type `text` (printable ASCII), one after the other.
    void Type(uintptr_t window, std::string_view text);
    // What a window manager sends when the user closes a window.
    void RequestClose(uintptr_t window);
    // Moves the real pointer to (x, y) of `window` (enter and motion events follow).
    void MovePointer(uintptr_t window, int x, int y);
    // The number of child windows of `window`.
    int ChildCount(uintptr_t window);

private:
    explicit WindowTestDriver(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

}  // namespace md::platform::x11
