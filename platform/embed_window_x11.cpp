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
        connection_->SyncAndTakeError();
    }
    uintptr_t handle() const override { return static_cast<uintptr_t>(window_); }
    void Move(int x, int y) override {
        XMoveWindow(connection_->display(), window_, x, y);
        XFlush(connection_->display());
    }
    void Resize(int width, int height) override {
        if (width <= 0 || height <= 0) return;
        XResizeWindow(connection_->display(), window_, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        XFlush(connection_->display());
    }
    int ChildCount() const override {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XSync(connection_->display(), False);
        if (!XQueryTree(connection_->display(), window_, &root, &parent, &children, &count)) {
            return 0;
        }
        if (children != nullptr) XFree(children);
        return static_cast<int>(count);
    }

private:
    std::unique_ptr<x11::Connection> connection_;
    Window window_;
};

}  // namespace

std::unique_ptr<EmbedWindow> EmbedWindow::Create(uintptr_t parent, int x, int y, int width,
                                                 int height, std::string* error) {
    if (width <= 0 || height <= 0) {
        if (error) *error = "bad window size";
        return nullptr;
    }
    auto connection = x11::Connection::Open(error);
    if (!connection) return nullptr;
    Display* display = connection->display();
    XWindowAttributes attributes;
    const Window parent_window = static_cast<Window>(parent);
    if (parent_window == None || !XGetWindowAttributes(display, parent_window, &attributes)) {
        connection->SyncAndTakeError();
        if (error) *error = "the parent window doesn't exist";
        return nullptr;
    }
    const Window window = XCreateSimpleWindow(display, parent_window, x, y,
                                              static_cast<unsigned>(width),
                                              static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(display, window);
    if (connection->SyncAndTakeError().set) {
        if (error) *error = "can't create a window in the parent";
        return nullptr;
    }
    return std::make_unique<X11EmbedWindow>(std::move(connection), window);
}

}  // namespace md::platform
