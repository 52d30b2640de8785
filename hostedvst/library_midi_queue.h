// MIDI a hosted library sends from outside its processing (its editor, a timer, a thread of
// its own), on its way to the audio thread: a bounded queue that any number of threads write
// and one thread reads, without locks or allocation. A message that finds the queue full is
// dropped and counted.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace md {

class LibraryMidiQueue {
public:
    static constexpr size_t kCapacity = 256;  // a power of two

    LibraryMidiQueue() {
        for (size_t i = 0; i < kCapacity; ++i)
            cells_[i].sequence.store(i, std::memory_order_relaxed);
    }
    LibraryMidiQueue(const LibraryMidiQueue&) = delete;
    LibraryMidiQueue& operator=(const LibraryMidiQueue&) = delete;

    // Appends a message (status in bits 0-7). False, and counted, when the queue is full. Any
    // thread; lock-free.
    bool Push(uint32_t message) {
        size_t at = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[at % kCapacity];
            const size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto lead = static_cast<std::ptrdiff_t>(sequence - at);
            if (lead == 0) {
                // The cell is free for position `at`: claim the position.
                if (tail_.compare_exchange_weak(at, at + 1, std::memory_order_relaxed)) {
                    cell.message = message;
                    cell.sequence.store(at + 1, std::memory_order_release);
                    return true;
                }
            } else if (lead < 0) {
                // The cell still holds a message from a lap before: full.
                dropped_.fetch_add(1, std::memory_order_relaxed);
                return false;
            } else {
                at = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    // Takes the oldest message; false when none is waiting. The reading thread only.
    bool Pop(uint32_t& message) {
        Cell& cell = cells_[head_ % kCapacity];
        const size_t sequence = cell.sequence.load(std::memory_order_acquire);
        if (sequence != head_ + 1) return false;
        message = cell.message;
        cell.sequence.store(head_ + kCapacity, std::memory_order_release);
        ++head_;
        return true;
    }

    // Messages dropped since the last call. Any thread.
    uint32_t TakeDropped() { return dropped_.exchange(0, std::memory_order_relaxed); }

private:
    struct Cell {
        // Position + 1 once written for that position, position + kCapacity once read.
        std::atomic<size_t> sequence{0};
        uint32_t message = 0;
    };

    std::array<Cell, kCapacity> cells_;
    alignas(64) std::atomic<size_t> tail_{0};  // the next position to write
    alignas(64) size_t head_ = 0;              // the next position to read (reader only)
    std::atomic<uint32_t> dropped_{0};
};

}  // namespace md
