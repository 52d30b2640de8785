/*
 * Implements EmbedWindow on X11. Create opens a private display connection, checks the parent,
 * then creates and maps a simple child window and hands both to X11EmbedWindow, which owns them
 * for its life. Commands are flushed at once instead of waiting for an event loop, while queries
 * first call XSync so they see earlier requests applied. X errors from calls that may fail are
 * collected through the connection's SyncAndTakeError.
 */
#include "platform/embed_window.h"

#include "platform/x11_display.h"  // before Xlib.h, whose macros clash with our names

namespace md::platform {

namespace {

class X11EmbedWindow final : public EmbedWindow {
public:
    X11EmbedWindow(std::unique_ptr<x11::Connection> connection, Window window)
        : connection_(std::move(connection)), window_(window) {}
    ~X11EmbedWindow() override {
        XDestroyWindow(connection_->display(), window_);
        // Syncing after the destroy takes any error, such as a window already destroyed with its
        // parent, off the connection.
        connection_->SyncAndTakeError();
    }
    uintptr_t handle() const override { return static_cast<uintptr_t>(window_); }
    void Move(int x, int y) override {
        XMoveWindow(connection_->display(), window_, x, y);
        // XFlush sends the request without waiting for the server's reply.
        XFlush(connection_->display());
    }
    void Resize(int width, int height) override {
        // Non-positive sizes are ignored, since X11 rejects a zero width or height.
        if (width <= 0 || height <= 0) return;
        XResizeWindow(connection_->display(), window_, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        XFlush(connection_->display());
    }
    void Show(bool shown) override {
        if (shown) {
            XMapWindow(connection_->display(), window_);
        } else {
            XUnmapWindow(connection_->display(), window_);
        }
        XFlush(connection_->display());
    }
    int ChildCount() const override {
        // Syncing first makes windows the foreign code just created show up in the count.
        XSync(connection_->display(), False);
        return static_cast<int>(x11::Children(connection_->display(), window_).size());
    }
    Place QueryPlace() const override {
        XSync(connection_->display(), False);
        return PlaceOf(window_);
    }
    std::vector<Place> QueryChildPlaces() const override {
        XSync(connection_->display(), False);
        std::vector<Place> places;
        for (Window w : x11::Children(connection_->display(), window_))
            places.push_back(PlaceOf(w));
        return places;
    }

private:
    Place PlaceOf(Window w) const {
        XWindowAttributes a;
        // On failure the error is taken off the connection and a zero-sized, unshown Place is
        // returned.
        if (!XGetWindowAttributes(connection_->display(), w, &a)) {
            connection_->SyncAndTakeError();
            return {};
        }
        // Any map state other than IsUnmapped counts as shown, including a mapped window under an
        // unmapped parent.
        return {a.x, a.y, a.width, a.height, a.map_state != IsUnmapped};
    }

    std::unique_ptr<x11::Connection> connection_;
    Window window_;
};

}  // namespace

std::unique_ptr<EmbedWindow> EmbedWindow::Create(uintptr_t parent, int x, int y, int width,
                                                 int height, std::string* error) {
    // Checked before any connection is opened.
    if (width <= 0 || height <= 0) {
        if (error) *error = "bad window size";
        return nullptr;
    }
    auto connection = x11::Connection::Open(error);
    if (!connection) return nullptr;
    Display* display = connection->display();
    XWindowAttributes attributes;
    const Window parent_window = static_cast<Window>(parent);
    // The parent is checked first because creating under a missing parent would fail only as a
    // later asynchronous error.
    if (parent_window == None || !XGetWindowAttributes(display, parent_window, &attributes)) {
        connection->SyncAndTakeError();
        if (error) *error = "the parent window doesn't exist";
        return nullptr;
    }
    // Border width, border pixel and background pixel are all 0.
    const Window window = XCreateSimpleWindow(display, parent_window, x, y,
                                              static_cast<unsigned>(width),
                                              static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(display, window);
    // The sync makes any error from create or map appear now; on error the connection is closed as
    // this function returns.
    if (connection->SyncAndTakeError().set) {
        if (error) *error = "can't create a window in the parent";
        return nullptr;
    }
    return std::make_unique<X11EmbedWindow>(std::move(connection), window);
}

bool EmbedWindow::Exists(uintptr_t window) {
    // Opens a fresh connection for each call, and a zero id never counts as a window.
    auto connection = x11::Connection::Open(nullptr);
    if (!connection || window == 0) return false;
    XWindowAttributes attributes;
    const bool exists =
        XGetWindowAttributes(connection->display(), static_cast<Window>(window), &attributes) != 0;
    connection->SyncAndTakeError();
    return exists;
}

}  // namespace md::platform
