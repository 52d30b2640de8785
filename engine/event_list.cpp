#include "engine/event_list.h"

#include <new>
#include <utility>

namespace md {

namespace {

// Earlier on the wrapping sample clock.
bool Before(uint32_t a, uint32_t b) {
    return Ahead(a, b) < 0;
}

}  // namespace

EventPool* EventList::pool() const {
    return EventPoolOf(allocator_.owner());
}

EventList::iterator EventList::Insert(UEvent&& event) {
    void* block = AllocateEventBlock(pool(), sizeof(Node));
    Node* node = new (block) Node{nullptr, nullptr, nullptr, std::move(event)};
    Attach(node);
    return iterator(node);
}

void EventList::Attach(Node* node) {
    const uint32_t time = node->event.time;
    ++size_;
    // Not earlier than the last time pending: at the end, in the last bucket or a new one.
    Bucket* last = tail_[0];
    if (last == nullptr || !Before(time, last->time)) {
        if (last != nullptr && last->time == time) {
            node->bucket = last;
        } else {
            Bucket* bucket = NewBucket(time);
            bucket->first = node;
            node->bucket = bucket;
            const int h = static_cast<int>(bucket->height);
            for (int l = 0; l < h; ++l) {
                Link(tail_[l], l) = bucket;
                tail_[l] = bucket;
            }
            if (h > levels_) levels_ = h;
        }
        LinkNodeBefore(node, nullptr);
        return;
    }
    // Earlier than the last: the bucket of its time, or a new one before the next later time.
    Bucket* before[kMaxHeight] = {};
    Bucket* previous = FindBefore(time, before);
    Bucket* at = previous ? previous->next[0] : head_[0];  // exists: the last time is later
    if (at->time == time) {
        node->bucket = at;
        LinkNodeBefore(node, at->next[0]->first);  // at is not the last bucket
        return;
    }
    Bucket* bucket = NewBucket(time);
    bucket->first = node;
    node->bucket = bucket;
    LinkBucket(bucket, before);
    LinkNodeBefore(node, at->first);
}

EventList::iterator EventList::erase(const_iterator at) {
    Node* node = at.node_;
    Node* next = node->next;
    Detach(node);
    FreeNode(node);
    return iterator(next);
}

EventList::Taken EventList::TakeFront() {
    Node* node = first_;
    Detach(node);
    return Taken(this, node);
}

void EventList::Detach(Node* node) {
    Bucket* bucket = node->bucket;
    if (bucket->first == node) {
        if (node->next != nullptr && node->next->bucket == bucket) {
            bucket->first = node->next;
        } else {
            RemoveBucket(bucket);
        }
    }
    (node->prev ? node->prev->next : first_) = node->next;
    (node->next ? node->next->prev : last_) = node->prev;
    node->prev = node->next = nullptr;
    node->bucket = nullptr;
    --size_;
}

void EventList::clear() noexcept {
    if (first_ == nullptr) return;  // no bucket either
    EventPool* p = pool();
    for (Bucket* b = head_[0]; b != nullptr;) {
        Bucket* next = b->next[0];
        FreeEventBlock(p, b, sizeof(Bucket));
        b = next;
    }
    for (Node* n = first_; n != nullptr;) {
        Node* next = n->next;
        FreeNode(n);
        n = next;
    }
    first_ = last_ = nullptr;
    size_ = 0;
    for (int l = 0; l < kMaxHeight; ++l) head_[l] = tail_[l] = nullptr;
    levels_ = 0;
}

void EventList::splice(const_iterator, EventList& other, const_iterator at) {
    Node* node = at.node_;
    other.Detach(node);
    Attach(node);
}

void EventList::RaiseTimesTo(uint32_t time) {
    Bucket* first = head_[0];
    if (first == nullptr || !Before(first->time, time)) return;
    // The buckets before `time` go; their events join the bucket of `time` at its front (they
    // came before its events), or the first of them is kept as that bucket.
    Node* moved = first->first;
    Bucket* keep = first;
    Bucket* none[kMaxHeight] = {};
    UnlinkBucket(first, none);
    while (head_[0] != nullptr && Before(head_[0]->time, time)) {
        Bucket* b = head_[0];
        UnlinkBucket(b, none);
        FreeEventBlock(pool(), b, sizeof(Bucket));
    }
    Bucket* target = head_[0];
    Node* stop = target ? target->first : nullptr;
    if (target != nullptr && target->time == time) {
        FreeEventBlock(pool(), keep, sizeof(Bucket));
        target->first = moved;
    } else {
        target = keep;
        target->time = time;
        LinkBucket(target, none);
    }
    for (Node* n = moved; n != stop; n = n->next) {
        n->event.time = time;
        n->bucket = target;
    }
}

EventList::Bucket* EventList::FindBefore(uint32_t time, Bucket** before) const {
    Bucket* x = nullptr;
    for (int l = levels_ - 1; l >= 0; --l) {
        for (Bucket* n = x ? x->next[l] : head_[l]; n != nullptr && Before(n->time, time);
             n = n->next[l]) {
            x = n;
        }
        before[l] = x;
    }
    return x;
}

EventList::Bucket* EventList::NewBucket(uint32_t time) {
    void* block = AllocateEventBlock(pool(), sizeof(Bucket));
    auto* b = new (block) Bucket{};
    b->time = time;
    b->height = static_cast<uint32_t>(RandomHeight());
    return b;
}

void EventList::LinkBucket(Bucket* bucket, Bucket* const* before) {
    const int h = static_cast<int>(bucket->height);
    for (int l = 0; l < h; ++l) {
        // Above the levels in use, `before` holds null: the bucket comes first there.
        Bucket* prev = l < levels_ ? before[l] : nullptr;
        Bucket*& link = Link(prev, l);
        bucket->next[l] = link;
        link = bucket;
        if (bucket->next[l] == nullptr) tail_[l] = bucket;
    }
    if (h > levels_) levels_ = h;
}

void EventList::UnlinkBucket(Bucket* bucket, Bucket* const* before) {
    for (int l = 0; l < static_cast<int>(bucket->height); ++l) {
        Link(before[l], l) = bucket->next[l];
        if (tail_[l] == bucket) tail_[l] = before[l];
    }
    while (levels_ > 0 && head_[levels_ - 1] == nullptr) --levels_;
}

void EventList::RemoveBucket(Bucket* bucket) {
    Bucket* before[kMaxHeight] = {};
    // The first bucket (the usual one: events are taken from the front) has no predecessors.
    if (bucket != head_[0]) FindBefore(bucket->time, before);
    UnlinkBucket(bucket, before);
    FreeEventBlock(pool(), bucket, sizeof(Bucket));
}

int EventList::RandomHeight() {
    // xorshift32; each level above the first with probability 1/4.
    uint32_t r = random_;
    r ^= r << 13;
    r ^= r >> 17;
    r ^= r << 5;
    random_ = r;
    int h = 1;
    while (h < kMaxHeight && (r & 3u) == 0) {
        ++h;
        r >>= 2;
    }
    return h;
}

void EventList::LinkNodeBefore(Node* node, Node* next) {
    node->next = next;
    node->prev = next ? next->prev : last_;
    (node->prev ? node->prev->next : first_) = node;
    (next ? next->prev : last_) = node;
}

void EventList::FreeNode(Node* node) noexcept {
    node->~Node();
    FreeEventBlock(pool(), node, sizeof(Node));
}

}  // namespace md
