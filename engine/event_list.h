// A unit's pending events, earliest first; events of equal time stay in the order they came.
//
// The events form one doubly linked list in time order, and the events of one time form a
// run of it (a bucket). The buckets are kept in a skip list, so an event is placed in
// O(log b) for b distinct pending times, and in O(1) when its time is not earlier than the
// last one's (the usual case: events mostly come in time order) or when it joins a time
// already pending. Taking the first event is O(1).
//
// Times are compared on the wrapping sample clock (Ahead): every pending time must lie within
// 2^31 samples of every other, which the unit's insertion guarantees. An event's time is
// changed only through RaiseTimesTo.
//
// The interface is the part of std::list the engine and units use, so code that walks the
// list or moves its first event into a list of its own reads as before.
//
// Threads: a list is used by one thread at a time (the audio thread while its engine runs).
// Records come from the owner's engine pool (see EventAllocator); nothing else is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "engine/event.h"
#include "engine/event_pool.h"

namespace md {

class EventList {
    struct Bucket;
    struct Node {
        Node* prev;
        Node* next;
        Bucket* bucket;
        UEvent event;
    };

public:
    // The tallest a bucket gets: as many links as fit in one pool block beside its fields.
    static constexpr int kMaxHeight = static_cast<int>(
        (kEventBlockSize - 2 * sizeof(uint32_t) - sizeof(Node*)) / sizeof(Bucket*));

    template <bool kConst>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = UEvent;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<kConst, const UEvent*, UEvent*>;
        using reference = std::conditional_t<kConst, const UEvent&, UEvent&>;

        Iterator() = default;
        // An iterator converts to a const_iterator.
        template <bool kOther, class = std::enable_if_t<kConst && !kOther>>
        Iterator(const Iterator<kOther>& other) : node_(other.node_) {}

        reference operator*() const { return node_->event; }
        pointer operator->() const { return &node_->event; }
        Iterator& operator++() {
            node_ = node_->next;
            return *this;
        }
        Iterator operator++(int) {
            Iterator was = *this;
            node_ = node_->next;
            return was;
        }
        template <bool kOther>
        bool operator==(const Iterator<kOther>& other) const {
            return node_ == other.node_;
        }

    private:
        friend class EventList;
        template <bool>
        friend class Iterator;
        explicit Iterator(Node* node) : node_(node) {}
        Node* node_ = nullptr;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;
    using allocator_type = EventAllocator<UEvent>;

    // An event taken out of its list, owned until the handle goes (its record then returns to
    // the list's pool). Move-only; the list must outlive it.
    class Taken {
    public:
        Taken(Taken&& other) noexcept : list_(other.list_), node_(other.node_) {
            other.node_ = nullptr;
        }
        Taken& operator=(Taken&&) = delete;
        ~Taken() {
            if (node_ != nullptr) list_->FreeNode(node_);
        }
        UEvent* get() const { return &node_->event; }
        UEvent& operator*() const { return node_->event; }
        UEvent* operator->() const { return &node_->event; }

    private:
        friend class EventList;
        Taken(EventList* list, Node* node) : list_(list), node_(node) {}
        EventList* list_;
        Node* node_;
    };

    explicit EventList(const allocator_type& allocator = allocator_type()) noexcept
        : allocator_(allocator) {}
    ~EventList() { clear(); }
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    allocator_type get_allocator() const { return allocator_; }

    bool empty() const { return first_ == nullptr; }
    std::size_t size() const { return size_; }
    UEvent& front() { return first_->event; }
    const UEvent& front() const { return first_->event; }
    UEvent& back() { return last_->event; }
    const UEvent& back() const { return last_->event; }

    iterator begin() { return iterator(first_); }
    iterator end() { return iterator(nullptr); }
    const_iterator begin() const { return const_iterator(first_); }
    const_iterator end() const { return const_iterator(nullptr); }

    // Places the event after every pending event whose time is not later than its own.
    iterator Insert(UEvent&& event);
    // Removes and frees one event; returns the event after it.
    iterator erase(const_iterator at);
    // Takes the first event out (the list must not be empty), so that it can be handled while
    // the list changes.
    Taken TakeFront();
    void clear() noexcept;
    // Moves the event `at` of `other` into this list, where its time puts it (after the events
    // of equal time). `position` is ignored: as std::list's splice is used here, to move a
    // list's first event into an empty list, it is that place anyway.
    void splice(const_iterator position, EventList& other, const_iterator at);
    // Every event earlier than `time` gets `time`; the order stays as it was.
    void RaiseTimesTo(uint32_t time);

private:
    struct Bucket {
        uint32_t time;
        uint32_t height;  // links in use, 1..kMaxHeight
        Node* first;      // the bucket's events run from here up to the next bucket's first
        Bucket* next[kMaxHeight];
    };
    static_assert(sizeof(Node) <= kEventBlockSize && sizeof(Bucket) <= kEventBlockSize,
                  "an event list's records fit the pool's blocks");

    EventPool* pool() const;
    // The bucket links that lead to `bucket` or, when null, to the first bucket.
    Bucket*& Link(Bucket* from, int level) { return from ? from->next[level] : head_[level]; }
    // Fills `before[l]` with the last bucket earlier than `time` on level l (null: none);
    // returns the last such bucket on level 0.
    Bucket* FindBefore(uint32_t time, Bucket** before) const;
    Bucket* NewBucket(uint32_t time);
    void LinkBucket(Bucket* bucket, Bucket* const* before);
    void UnlinkBucket(Bucket* bucket, Bucket* const* before);
    // Unlinks a bucket whose events are gone (found by its time) and frees it.
    void RemoveBucket(Bucket* bucket);
    int RandomHeight();
    // Puts a detached node in its place.
    void Attach(Node* node);
    // Takes a node out, keeping its record.
    void Detach(Node* node);
    void LinkNodeBefore(Node* node, Node* next);
    void FreeNode(Node* node) noexcept;

    allocator_type allocator_;
    Node* first_ = nullptr;
    Node* last_ = nullptr;
    std::size_t size_ = 0;
    Bucket* head_[kMaxHeight] = {};  // first bucket on each level
    Bucket* tail_[kMaxHeight] = {};  // last bucket on each level
    int levels_ = 0;                 // levels with any bucket
    uint32_t random_ = 0x9E3779B9u;
};

}  // namespace md
