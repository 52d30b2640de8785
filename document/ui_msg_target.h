// What every document object is to the DSP side: a receiver of DSP-to-GUI messages
// addressed by a 32-bit handle, and something the audio thread can ask to be refreshed.
#pragma once

#include <atomic>
#include <cstdint>

namespace md {

class my_input_stream;

// Receiver of DSP-to-GUI messages. Each object gets a handle of its own at construction
// (never 0 or negative, not reused while the process runs), and FromHandle turns a handle
// read from a queue back into the object, or null once the object is gone, so a stale or
// damaged handle can't reach freed memory.
class ui_msg_target {
public:
    ui_msg_target();
    virtual ~ui_msg_target();
    ui_msg_target(const ui_msg_target&) = delete;
    ui_msg_target& operator=(const ui_msg_target&) = delete;

    // Any thread.
    int32_t handle() const { return handle_; }

    // GUI thread: a message with this id arrived; its payload is read from the stream.
    virtual void OnUiMessage(int32_t /*id*/, my_input_stream* /*stream*/) {}

    // The live object with this handle; null when there is none. Any thread, but the
    // object may only be used on the GUI thread.
    static ui_msg_target* FromHandle(int32_t handle);

private:
    int32_t handle_;
};

// An object the audio thread can ask to refresh itself from DSP state (a meter reading its
// level). The pending flag makes requests coalesce until the GUI has served one.
class Refreshable {
public:
    virtual ~Refreshable() = default;
    // GUI thread, from the application's idle step.
    virtual void OnRefresh() {}

    // Set by the requesting side, cleared by the idle step before OnRefresh.
    std::atomic<bool> refresh_pending{false};
};

}  // namespace md
