// Published<T>: hands immutable values made on the GUI thread to units on the audio thread,
// so that neither side waits for the other and the audio thread never frees a value.
//
// The GUI thread publishes a new version; units take the newest (Acquire) and give it back
// (Release) with two atomic counts, no lock and no allocation. The publisher keeps every
// version it made and frees a superseded one only once no unit holds it and no unit is in
// the middle of taking one: at the next Publish or Collect, or when the Published object
// itself goes (after the units that used it).
//
// Threads: Publish, Collect, newest() and the destructor on the GUI (or setup) thread, one
// at a time; Acquire and Release on any thread (the audio thread), lock-free.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace md {

template <class T>
class Published {
public:
    // One published version: the value and the number of units holding it.
    class Version {
    public:
        explicit Version(std::shared_ptr<const T> value) : value_(std::move(value)) {}
        const T* get() const { return value_.get(); }
        const std::shared_ptr<const T>& shared() const { return value_; }

    private:
        friend class Published;
        std::shared_ptr<const T> value_;
        mutable std::atomic<int32_t> users_{0};
    };

    Published() = default;
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    // GUI thread. `value` (may be null) becomes the version units take from now on; the
    // versions no unit holds any more are freed.
    void Publish(std::shared_ptr<const T> value) {
        auto version = std::make_unique<Version>(std::move(value));
        Version* fresh = version.get();
        versions_.push_back(std::move(version));
        newest_.store(fresh, std::memory_order_seq_cst);
        Collect();
    }

    // GUI thread: frees the superseded versions no unit holds. A unit that is between
    // loading the newest pointer and counting itself may hold an older one, so nothing is
    // freed while one is; a later call tries again.
    void Collect() {
        if (acquiring_.load(std::memory_order_seq_cst) != 0) return;
        const Version* fresh = newest_.load(std::memory_order_seq_cst);
        std::erase_if(versions_, [fresh](const std::unique_ptr<Version>& v) {
            return v.get() != fresh && v->users_.load(std::memory_order_acquire) == 0;
        });
    }

    // GUI thread: the newest value (null before the first Publish, or when null was
    // published).
    const std::shared_ptr<const T>& newest() const {
        static const std::shared_ptr<const T> none;
        const Version* v = newest_.load(std::memory_order_relaxed);
        return v != nullptr ? v->shared() : none;
    }
    // GUI thread: versions kept, the newest included (superseded ones still held count).
    size_t kept() const { return versions_.size(); }

    // Any thread, lock-free: the newest version, counted as held; null before the first
    // Publish. Give it back with Release.
    const Version* Acquire() {
        acquiring_.fetch_add(1, std::memory_order_seq_cst);
        Version* v = newest_.load(std::memory_order_seq_cst);
        if (v != nullptr) v->users_.fetch_add(1, std::memory_order_seq_cst);
        acquiring_.fetch_sub(1, std::memory_order_seq_cst);
        return v;
    }
    // Any thread, lock-free: gives back a version from Acquire (null is ignored). Never
    // frees: the publisher does, on its own thread.
    static void Release(const Version* version) {
        if (version != nullptr) version->users_.fetch_sub(1, std::memory_order_release);
    }

private:
    std::atomic<Version*> newest_{nullptr};
    std::atomic<int32_t> acquiring_{0};  // units between loading newest_ and counting it
    std::vector<std::unique_ptr<Version>> versions_;  // the publisher's side
};

}  // namespace md
