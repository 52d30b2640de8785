// Private to the X11 files of platform/: the popup menu and the tooltip, both override-redirect
// windows on the connection of the window they belong to.
//
// Threads: the thread that owns the connection.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/popup_menu_layout.h"
#include "platform/window.h"
#include "platform/x11_display.h"

namespace md::platform::x11 {

// A menu left alone this long closes as if dismissed, so nothing waits on it forever.
inline constexpr std::chrono::seconds kMenuTimeout{60};

// A popup menu on the connection of the window it belongs to. It lives as an object: the
// owner hands it the events of its window as its own Pump reads them, and nothing waits for
// the user. Shown with the top-left corner near (root_x, root_y) (moved to stay on the
// screen), with the pointer and keyboard grabbed; destroying it releases both and the window.
class PopupMenu {
public:
    PopupMenu(Connection& connection, std::span<const MenuItem> items, int root_x, int root_y);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    Window window() const { return window_; }
    // Handles an event of the menu's window: empty while the menu stays open, else the command
    // chosen (0: dismissed by Escape or a click outside).
    std::optional<int> Handle(const XEvent& event);
    // A key that reached another window of the connection while the menu is up (a keyboard
    // grab can fail when another client holds one): handled as the menu's own.
    std::optional<int> HandleKey(const XKeyEvent& event);
    // True once the menu has been left alone for kMenuTimeout.
    bool Expired() const { return std::chrono::steady_clock::now() >= deadline_; }

private:
    int ItemAt(int x, int y) const;
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    void SetHot(int item);
    void Paint() const;

    Connection& connection_;
    Display* display_;
    std::vector<MenuItem> items_;
    Window window_ = None;
    int width_ = 0, height_ = 0;
    int hot_ = -1;
    // A release chooses only after a press in the menu or a move onto an item: the release
    // of the button that opened the menu chooses nothing by itself.
    bool armed_ = false;
    std::chrono::steady_clock::time_point deadline_;
};

// A small window with a hint text near the pointer. Created on first use, unmapped when hidden.
class Tooltip {
public:
    explicit Tooltip(Display* display) : display_(display) {}
    ~Tooltip();
    Tooltip(const Tooltip&) = delete;
    Tooltip& operator=(const Tooltip&) = delete;

    // Shows `text` below and right of the point (root coordinates), kept on the screen.
    void Show(const std::string& text, int root_x, int root_y);
    void Hide();
    bool visible() const { return visible_; }
    // Handles the event when it is the tooltip's own (repaint); false for everything else.
    bool HandleEvent(const XEvent& event);

private:
    void Paint();
    Display* display_;
    Window window_ = None;
    int width_ = 0, height_ = 0;
    std::vector<std::string> lines_;
    bool visible_ = false;
};

}  // namespace md::platform::x11
