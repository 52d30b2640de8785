// The text box (the about box): the dialog window with the text centred and an OK button, on
// a thread of its own with a display connection of its own, so the host's thread never waits.
// And the registry of window threads it shares with the message and question windows.
//
// Teardown: every window thread is kept in a registry that is a static object of this library.
// Its destructor (at process exit, or when a host unloads the plug-in) raises a flag that each
// thread's event loop looks at every 50 ms at most, and joins the threads; so no thread
// outlives the code it runs, and no window outlives its connection.

#include <atomic>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>

#include "platform/message_window_x11.h"
#include "platform/window.h"

namespace md::platform {

namespace x11 {

namespace {

// The window threads of the process, joined when the library goes away.
class WindowThreads {
public:
    WindowThreads() {
        // The connections' shared state must outlive the threads joined below.
        Connection::KeepStateAlive();
    }
    ~WindowThreads() {
        stopping_ = true;
        std::lock_guard lock(mutex_);
        for (auto& entry : threads_) entry.thread.join();
    }

    void Start(std::function<void(const std::atomic<bool>&)> work) {
        std::lock_guard lock(mutex_);
        // Threads that ended are joined here, so their number stays that of running ones.
        threads_.remove_if([](Entry& entry) {
            if (!entry.done) return false;
            entry.thread.join();
            return true;
        });
        Entry& entry = threads_.emplace_back();
        entry.thread = std::thread([this, &entry, work = std::move(work)] {
            work(stopping_);
            entry.done = true;
        });
    }

private:
    struct Entry {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::list<Entry> threads_;  // a list: each thread keeps a reference to its entry
};

}  // namespace

void StartWindowThread(std::function<void(const std::atomic<bool>& stopping)> work) {
    static WindowThreads threads;
    threads.Start(std::move(work));
}

}  // namespace x11

void ShowTextBoxAsync(std::string title, std::string text) {
    x11::StartWindowThread(
        [title = std::move(title), text = std::move(text)](const std::atomic<bool>& stopping) {
            std::string error;
            const auto connection = x11::Connection::Open(&error);
            if (!connection) {
                // Without a display the text still reaches whoever runs the host.
                std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
                return;
            }
            x11::DialogWindow box(*connection, {"text", title, text, {"OK"}, 0, 0, true, 1});
            Display* display = connection->display();
            while (!stopping) {
                if (!XPending(display)) {
                    connection->WaitForEvent(std::chrono::milliseconds(50));
                    continue;
                }
                XEvent event;
                XNextEvent(display, &event);
                if (box.Handle(event) != x11::DialogWindow::kOpen) break;
            }
        });
}

}  // namespace md::platform
