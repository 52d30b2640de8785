// Private to the X11 files of platform/: the popup menu and the tooltip, both override-redirect
// windows on the connection of the window they belong to.
//
// Threads: the thread that owns the connection.
#pragma once

#include <chrono>
#include <functional>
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

// Shows `items` with the top-left corner near (root_x, root_y) (moved to stay on the screen),
// grabs the pointer and keyboard, and handles events until an item is chosen (its command is
// returned) or the menu is dismissed by Escape, a click outside or the timeout (0 is
// returned). Events of the connection's other windows go to `other_events`, so none is lost.
int RunPopupMenu(Connection& connection, std::span<const MenuItem> items, int root_x, int root_y,
                 const std::function<void(const XEvent&)>& other_events);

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
