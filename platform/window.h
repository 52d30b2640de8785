// The window system as the panel needs it: a child window inside a host's window, its input
// events, painting by tiles, mouse capture, a popup menu, a tooltip, a text box on a thread of
// its own, and (for the test host) a top-level window and screenshots.
//
// Threads: a NativeWindow and everything it calls back run on the thread that created it (the
// host's user-interface thread). Each window holds its own display connection, so two editors
// (or an editor and its about box) never share one. Nothing here waits for the user: a popup
// menu shows and returns, and its answer comes through a later Pump.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace md::platform {

struct WindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Modifier keys held during an input event.
enum KeyModifier : unsigned { kShift = 1, kControl = 2, kAlt = 4 };

// A key: a character (printable, or '\b', '\r', 0x1b, '\t', 0x7f) or one of the named keys.
enum class NamedKey { None, Left, Right, Up, Down, Home, End, PageUp, PageDown };
struct KeyEvent {
    char32_t character = 0;  // 0 when the key has no character
    NamedKey named = NamedKey::None;
    unsigned modifiers = 0;
};

// Receives a window's painting and input; implemented by the panel view.
class WindowHandler {
public:
    virtual ~WindowHandler() = default;
    // Paint the part `dirty` (window coordinates) by handing rows of 0x00RRGGBB pixels to
    // CopyPixels. Called from Pump.
    virtual void OnPaint(const WindowRect& dirty) = 0;
    virtual void OnButtonDown(int x, int y, unsigned modifiers) = 0;
    virtual void OnButtonUp(int x, int y, unsigned modifiers) = 0;
    // Every move over the window, and outside it while the window has the capture; the
    // handler ignores what it doesn't need. A run of moves waiting at a Pump comes as its latest.
    virtual void OnMouseMove(int x, int y, unsigned modifiers) = 0;
    // The right button: a context menu at (x, y), window coordinates.
    virtual void OnContextMenu(int x, int y) = 0;
    virtual void OnWheel(int x, int y, int steps, unsigned modifiers) = 0;
    virtual void OnKeyDown(const KeyEvent& key) = 0;
    virtual void OnKeyUp(const KeyEvent& key) = 0;
    // The tooltip text for the point, empty for none. Asked when the mouse rests.
    virtual std::string TooltipAt(int x, int y) = 0;
};

struct MenuItem {
    std::string text;  // empty: a separator
    int command = 0;   // returned when chosen
    bool checked = false;
    bool enabled = true;
};

// Told the command chosen from a popup menu, or 0 when the menu was dismissed.
using MenuChoice = std::function<void(int command)>;

class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    // Copies `width` × `height` pixels (0x00RRGGBB, rows `stride` pixels apart) to (x, y) of
    // the window. Only inside OnPaint.
    virtual void CopyPixels(const uint32_t* pixels, int stride, int width, int height, int x,
                            int y) = 0;
    // Asks for OnPaint of `area` at the next Pump (areas gather into one region).
    virtual void Invalidate(const WindowRect& area) = 0;
    // Handles the events waiting (paint, input, tooltip timing, the popup menu's) without
    // waiting for more, and hands a popup menu's answer to its MenuChoice.
    virtual void Pump() = 0;
    // Mouse capture: moves and the button release reach this window even outside it.
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual bool HasCapture() const = 0;
    // Shows `items` as a popup menu at (x, y) in window coordinates and returns at once.
    // `chosen` is called once, from a later Pump, with the command chosen or 0 when the menu
    // was dismissed (Escape, a click outside, the timeout, another menu opened in its place).
    // While the menu is up the window's own input goes to it: a key moves over its items, a
    // click on the window dismisses it.
    virtual void TrackPopupMenu(std::span<const MenuItem> items, int x, int y,
                                MenuChoice chosen) = 0;
    // Closes the menu shown, if any, without calling its MenuChoice (nor after). A window
    // destroyed with a menu open does the same.
    virtual void DismissPopupMenu() = 0;
    virtual bool PopupMenuOpen() const = 0;
    virtual WindowRect ClientRect() const = 0;
    // The native handle (an X11 window id here).
    virtual uintptr_t handle() const = 0;
};

// Creates a visible child window of `parent` (a native window handle given by a host) at
// (0, 0) with the given size. Null, with the reason in *error, when the display can't be
// opened or the parent doesn't exist.
std::unique_ptr<NativeWindow> CreateChildWindow(uintptr_t parent, int width, int height,
                                                WindowHandler& handler, std::string* error);

// Shows `text` in a box titled `title` with an OK button on a thread of its own; returns at
// once. The text is centred, wrapped and scrollable. The box closes itself when the process
// is tearing down or the library is unloaded (its thread is joined then). Without a display
// the text goes to stderr. Messages and questions have windows of their own
// (platform/message_window.h).
void ShowTextBoxAsync(std::string title, std::string text);

// A top-level window for a test host to parent an editor in. Pump handles its events (and,
// since it shares the display connection of nothing else, only its own).
class TopLevelWindow {
public:
    virtual ~TopLevelWindow() = default;
    virtual uintptr_t handle() const = 0;
    virtual void Resize(int width, int height) = 0;
    virtual void Pump() = 0;
    // The window's pixels as shown on the screen now (children included), 0x00RRGGBB rows
    // from the top; empty when they can't be read.
    virtual std::vector<uint32_t> Capture(int* width, int* height) = 0;
    // Synthesised input at window coordinates, delivered to the deepest child under the point
    // (for tests and the test host): a click, a press or a release alone, a key (named as the
    // window system names it: "a", "Return", "Up") to the deepest child at (x, y). Buttons
    // 4 and 5 are the wheel.
    virtual void SendClick(int x, int y, int button) = 0;
    virtual void SendButton(int x, int y, int button, bool press) = 0;
    virtual void SendKey(int x, int y, std::string_view key) = 0;
    // Moves the real pointer to (x, y) of the window: a window holding the capture sees the
    // motion, as during a drag.
    virtual void MovePointer(int x, int y) = 0;
    // False once the user closed the window.
    virtual bool open() const = 0;
};

std::unique_ptr<TopLevelWindow> CreateTopLevelWindow(std::string_view title, int width, int height,
                                                     std::string* error);

// True when a display can be opened (tests skip the window tests without one).
bool DisplayAvailable();

}  // namespace md::platform
