// A file a unit writes while the engine runs (recorders). The audio thread appends bytes to a
// ring without waiting; a writer thread of the stream's own moves them into the file, so no
// file I/O ever happens on the audio thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace md {

class FileWriteStream {
public:
    // One second of stereo float audio at 96 kHz, and then some.
    static constexpr size_t kDefaultCapacity = size_t{1} << 20;

    // `capacity` is rounded up to a power of two; the ring is allocated by Open.
    explicit FileWriteStream(size_t capacity = kDefaultCapacity);
    // Finishes an open stream without a header.
    ~FileWriteStream();
    FileWriteStream(const FileWriteStream&) = delete;
    FileWriteStream& operator=(const FileWriteStream&) = delete;

    // --- setup / GUI thread, audio not using the stream ---------------------------------
    // Creates (empties) the file at `path` and starts the writer; false when the file can't
    // be created (nothing started). An open stream is finished first.
    bool Open(const std::string& path);
    // Writes whatever is queued, then `header` at offset 0 (nothing when empty), and closes.
    // False when any write failed or bytes were lost to an overrun. True when not open.
    bool Finish(std::span<const uint8_t> header = {});
    const std::string& path() const { return path_; }

    // --- audio thread -------------------------------------------------------------------
    // Queues `bytes` whole; never waits. False, with nothing queued and overrun() set, when
    // they don't fit (the writer fell behind) or the stream is not open.
    bool Append(std::span<const uint8_t> bytes);

    // --- any thread ---------------------------------------------------------------------
    bool IsOpen() const { return open_.load(std::memory_order_acquire); }
    // A write to the file failed; later bytes are dropped.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // Bytes were refused because the ring was full.
    bool overrun() const { return overrun_.load(std::memory_order_acquire); }

private:
    void WriterLoop();
    // Writer side: moves every queued byte into the file (or drops it after a failure).
    void Drain();

    size_t capacity_;
    std::vector<uint8_t> ring_;
    size_t mask_ = 0;
    // Bytes ever queued and ever taken; the difference is what the ring holds. They wrap
    // together, which the power-of-two size keeps exact.
    std::atomic<size_t> written_{0};
    std::atomic<size_t> taken_{0};
    std::atomic<bool> open_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> overrun_{false};
    platform::FileWriter file_;
    std::thread writer_;
    std::string path_;
};

}  // namespace md
