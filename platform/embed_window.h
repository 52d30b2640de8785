// A bare child window for foreign code to fill with windows of its own: a hosted plug-in's
// editor is opened into one.
//
// Threads: the thread that created it (the GUI thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace md::platform {

class EmbedWindow {
public:
    // A shown child of `parent` at (x, y), width x height; null with the reason in *error when
    // the parent does not exist or no display can be opened.
    static std::unique_ptr<EmbedWindow> Create(uintptr_t parent, int x, int y, int width,
                                               int height, std::string* error);
    // Whether the window system still has `window` (tests).
    static bool Exists(uintptr_t window);
    // Destroys the window with whatever the foreign code left in it.
    virtual ~EmbedWindow() = default;

    // Where a window is, as the window system has it: relative to its parent.
    struct Place {
        int x = 0, y = 0, width = 0, height = 0;
        bool shown = false;  // mapped
        friend bool operator==(const Place&, const Place&) = default;
    };

    // The native window (an X11 Window id), handed to the foreign code.
    virtual uintptr_t handle() const = 0;
    virtual void Move(int x, int y) = 0;
    virtual void Resize(int width, int height) = 0;
    // Hides or shows the window with what is inside it.
    virtual void Show(bool shown) = 0;
    // How many windows the foreign code made directly inside (tests).
    virtual int ChildCount() const = 0;
    // Asks the window system (after its pending requests are done) where this window is, and
    // where the windows directly inside it are (tests).
    virtual Place QueryPlace() const = 0;
    virtual std::vector<Place> QueryChildPlaces() const = 0;
};

}  // namespace md::platform
