#include "document/ui_msg_target.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace md {

namespace {

// Live targets by handle. Guarded because plug-in instances may build documents on
// different threads; only construction, destruction and lookups take the lock.
struct HandleTable {
    std::mutex mutex;
    std::unordered_map<int32_t, ui_msg_target*> targets;
    int32_t next = 1;
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

}  // namespace

ui_msg_target::ui_msg_target() {
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    // Handles count up and skip any still in use after a wrap, so one is never reused
    // while a message addressed to its old owner could still be queued.
    do {
        handle_ = t.next;
        t.next = t.next == INT32_MAX ? 1 : t.next + 1;
    } while (t.targets.contains(handle_));
    t.targets.emplace(handle_, this);
}

ui_msg_target::~ui_msg_target() {
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    t.targets.erase(handle_);
}

ui_msg_target* ui_msg_target::FromHandle(int32_t handle) {
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.targets.find(handle);
    return it == t.targets.end() ? nullptr : it->second;
}

}  // namespace md
