/*
 * A single-writer, single-reader byte ring whose two atomic indices each run from 1 to capacity_.
 * The writer stores bytes with StageByte, which advances only the private staged_ index, then
 * publishes them by storing staged_ into write_ with release in CommitStaged; WriteByte does both
 * per byte. The reader loads write_ with acquire, takes bytes by ReadByte or by Peek then Skip,
 * and publishes read_ with release. Staged bytes use free space at once but stay hidden from the
 * reader until committed, or are dropped by DiscardStaged.
 */
#include "engine/lock_free_fifo.h"

#include <algorithm>
#include <thread>

namespace md {

// A capacity below 2 is raised to 2 and the buffer starts zero-filled; starting every index at
// capacity_ means position 0 with equal indices, so the queue is empty.
lock_free_fifo::lock_free_fifo(int capacity, fifo_waits waits)
    : capacity_(std::max(capacity, 2)),
      waits_(waits),
      buffer_(new uint8_t[static_cast<size_t>(capacity_)]()),
      read_(capacity_),
      write_(capacity_),
      staged_(capacity_) {}

bool lock_free_fifo::WriteByte(uint8_t b) {
    if (!StageByte(b)) return false;
    CommitStaged();
    return true;
}

int lock_free_fifo::Write(const void* bytes, int count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (int i = 0; i < count; ++i) {
        if (!WriteByte(p[i])) return count - i;
    }
    return 0;
}

bool lock_free_fifo::StageByte(uint8_t b) {
    const int pos = staged_ % capacity_;
    for (int tries = 0;; ++tries) {
        const int r = read_.load(std::memory_order_acquire);
        // With C = 8 and read index 8, staging at position 7 would make the write index 8, equal
        // to the read index, so the queue is full at 7 bytes.
        if (pos + 1 != r) break;
        // Full, and the reader has taken all that is published: the staged bytes alone
        // fill the queue, so no wait can make room.
        if (r == write_.load(std::memory_order_relaxed)) return false;
        // With write_tries 0 this returns false on the first full test and never sleeps.
        if (tries == waits_.write_tries) return false;
        std::this_thread::sleep_for(waits_.write_sleep);
    }
    buffer_[static_cast<size_t>(pos)] = b;
    staged_ = pos + 1;
    return true;
}

void lock_free_fifo::CommitStaged() {
    write_.store(staged_, std::memory_order_release);
}

void lock_free_fifo::DiscardStaged() {
    staged_ = write_.load(std::memory_order_relaxed);
}

int lock_free_fifo::StagedBytes() const {
    const int w = write_.load(std::memory_order_relaxed) % capacity_;
    // Example: C = 8, write index 6 and staged_ 1 give (1 - 6 + 8) % 8 = 3 staged bytes, wrapped
    // past the buffer's end.
    return (staged_ % capacity_ - w + capacity_) % capacity_;
}

void lock_free_fifo::PatchStaged(int offset, const void* bytes, int count) {
    if (offset < 0 || count < 0 || offset + count > StagedBytes()) return;
    const int start = write_.load(std::memory_order_relaxed) % capacity_;
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (int i = 0; i < count; ++i) {
        buffer_[static_cast<size_t>((start + offset + i) % capacity_)] = p[i];
    }
}

bool lock_free_fifo::IsEmpty() const {
    return write_.load(std::memory_order_acquire) == read_.load(std::memory_order_relaxed);
}

int lock_free_fifo::ReadableBytes() const {
    const int w = write_.load(std::memory_order_acquire) % capacity_;
    const int r = read_.load(std::memory_order_relaxed) % capacity_;
    return (w - r + capacity_) % capacity_;
}

int lock_free_fifo::ReadByte() {
    const int r = read_.load(std::memory_order_relaxed);
    for (int tries = 0;; ++tries) {
        if (write_.load(std::memory_order_acquire) != r) break;
        if (tries == waits_.read_tries) return -1;
        std::this_thread::sleep_for(waits_.read_sleep);
    }
    const int pos = r % capacity_;
    const int b = buffer_[static_cast<size_t>(pos)];
    // The byte is copied before pos + 1 is published, so the writer reuses that slot only after it
    // has been read.
    read_.store(pos + 1, std::memory_order_release);
    return b;
}

int lock_free_fifo::Read(void* bytes, int count) {
    auto* p = static_cast<uint8_t*>(bytes);
    for (int i = 0; i < count; ++i) {
        const int b = ReadByte();
        if (b < 0) return count - i;
        p[i] = static_cast<uint8_t>(b);
    }
    return 0;
}

const uint8_t* lock_free_fifo::Peek(int count) const {
    const int pos = read_.load(std::memory_order_relaxed) % capacity_;
    // Bytes past the buffer's end are not counted, so a count that would wrap gets null even when
    // enough bytes are readable.
    const int contiguous = std::min(ReadableBytes(), capacity_ - pos);
    if (count < 0 || count > contiguous) return nullptr;
    return buffer_.get() + pos;
}

void lock_free_fifo::Skip(int count) {
    count = std::clamp(count, 0, ReadableBytes());
    const int r = read_.load(std::memory_order_relaxed);
    // Example: C = 8, read index 6 and count 3 give (6 + 3 - 1) % 8 + 1 = 1, which is position 0
    // after the wrap; count 0 leaves the index as it was.
    read_.store((r + count - 1) % capacity_ + 1, std::memory_order_release);
}

void lock_free_fifo::Reset() {
    read_.store(capacity_, std::memory_order_relaxed);
    write_.store(capacity_, std::memory_order_relaxed);
    staged_ = capacity_;
}

}  // namespace md
