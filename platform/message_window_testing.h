// For tests of the dialogs (message window, questions, about box): finds them on the screen
// and reads what they show from the properties they keep on their windows, through a display
// connection of the test's own, as a user's view of the screen would; and acts on them as a
// user would (a click on a button, the wheel, a drag of the scroll bar's thumb).
//
// Threads: a probe belongs to the thread that opened it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace md::platform::x11 {

class Connection;

struct DialogState {
    uintptr_t window = 0;
    std::string kind;  // "message", "question" or "text"
    std::string title;
    std::string text;    // the text as given, before wrapping
    uint32_t count = 0;  // messages collected (message window)
    long process = 0;    // the id of the process that shows it
    struct Button {
        std::string label;
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::vector<Button> buttons;
    int scroll = 0, max_scroll = 0;
    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Box thumb;  // the scroll bar's thumb; empty when there is nothing to scroll
    int width = 0, height = 0;
};

class DialogProbe {
public:
    // Null when no display can be opened.
    static std::unique_ptr<DialogProbe> Open();
    ~DialogProbe();
    DialogProbe(const DialogProbe&) = delete;
    DialogProbe& operator=(const DialogProbe&) = delete;

    // The viewable dialogs of `kind` of this process on the screen now, bottom first.
    std::vector<DialogState> Find(std::string_view kind);
    // The state of `window`; nullopt when it is gone or not a dialog.
    std::optional<DialogState> Read(uintptr_t window);
    // Polls until a dialog of `kind` satisfies `accept` (any, without one); nullopt after
    // `timeout`.
    std::optional<DialogState> WaitFor(std::string_view kind, std::chrono::milliseconds timeout,
                                       const std::function<bool(const DialogState&)>& accept = {});
    // Polls until `window` is gone or unmapped; false when it still shows after `timeout`.
    bool WaitUntilGone(uintptr_t window, std::chrono::milliseconds timeout);

    // A left click in the middle of the button labelled `label`; false when there is none.
    bool ClickButton(const DialogState& dialog, std::string_view label);
    // A click of `button` (4 and 5 are the wheel) at (x, y) of the window.
    void Click(uintptr_t window, int x, int y, int button);
    // The left button pressed at (x, y), moved to (x, to_y), released there.
    void Drag(uintptr_t window, int x, int y, int to_y);
    // A key press and release, the key named as X names its keysym ("Escape", "End").
    void Key(uintptr_t window, std::string_view keysym_name);
    // What a window manager sends when the user closes a window.
    void RequestClose(uintptr_t window);

private:
    explicit DialogProbe(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

}  // namespace md::platform::x11
