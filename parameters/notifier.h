// Notifier and Notifiable: numbered notifications from document objects and parameters to the
// views, editors and watchers that registered with them.
//
// User-interface thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace md {

// A list of pointers it doesn't own that may change while it is being walked. Removing during
// a walk leaves a hole that the walk skips; holes are closed when the outermost walk ends.
// Entries added during a walk are reached by that walk. Null is never stored.
template <class T>
class pointer_list {
public:
    void Add(T* p) {
        if (p != nullptr) entries_.push_back(p);
    }
    // Removes the first entry holding `p`; false when there is none.
    bool Remove(T* p) {
        if (p == nullptr) return false;
        const auto it = std::find(entries_.begin(), entries_.end(), p);
        if (it == entries_.end()) return false;
        if (walks_ > 0) {
            *it = nullptr;
        } else {
            entries_.erase(it);
        }
        return true;
    }
    void Clear() {
        if (walks_ > 0) {
            std::fill(entries_.begin(), entries_.end(), nullptr);
        } else {
            entries_.clear();
        }
    }
    bool Contains(const T* p) const {
        return p != nullptr && std::find(entries_.begin(), entries_.end(), p) != entries_.end();
    }
    size_t size() const {
        return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                 [](const T* p) { return p != nullptr; }));
    }

    // Calls f(T&) for every entry, head to tail. An entry is read again after each call, so one
    // removed by an earlier call is not called.
    template <class F>
    void ForEach(F&& f) {
        const Walk walk(*this);
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (T* p = entries_[i]) f(*p);
        }
    }

private:
    struct Walk {
        explicit Walk(pointer_list& l) : list(l) { ++list.walks_; }
        ~Walk() {
            if (--list.walks_ == 0) std::erase(list.entries_, nullptr);
        }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;
        pointer_list& list;
    };

    std::vector<T*> entries_;
    int walks_ = 0;
};

class Notifier;

// Receives the notifications of the notifiers it registered with.
class Notifiable {
public:
    virtual ~Notifiable() = default;
    // `sender` is the notifier the listener registered with; `argument` depends on the code.
    virtual void OnNotify(Notifier& sender, int code, int argument) = 0;
};

// The listeners of one object, in registration order. A listener may be registered twice, and
// may remove itself (or any other listener) while it is being notified.
//
// Document objects and parameters share this base virtually, so an object that is both (a
// panel control) has one listener list that carries both kinds of notification.
class Notifier {
public:
    Notifier() = default;
    virtual ~Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Appends at the tail.
    void AddListener(Notifiable* listener) { listeners_.Add(listener); }
    // Removes the first entry holding the listener.
    void RemoveListener(Notifiable* listener) { listeners_.Remove(listener); }
    bool HasListener(const Notifiable* listener) const { return listeners_.Contains(listener); }
    size_t ListenerCount() const { return listeners_.size(); }

    // Tells every listener, head to tail.
    void Notify(int code, int argument = 0);

protected:
    void RemoveAllListeners() { listeners_.Clear(); }

private:
    pointer_list<Notifiable> listeners_;
};

}  // namespace md
