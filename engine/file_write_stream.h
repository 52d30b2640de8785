// A file a unit writes while the engine runs (recorders). The audio thread appends bytes to a
// ring without waiting; a writer thread of the stream's own moves them into the file, so no
// file I/O ever happens on the audio thread. The stream bounds what one file may take (a size
// limit, counted where bytes are appended) and stops writing before the disk is full (a margin
// of free space, checked by the writer thread).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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
    // Free space left to the rest of the system: writing stops before a write would take it.
    static constexpr uint64_t kDiskMargin = uint64_t{64} << 20;
    static constexpr uint64_t kNoLimit = UINT64_MAX;

    // Bytes still free on the file's disk; nullopt when unknown. Called on the writer thread.
    using FreeSpaceQuery = std::function<std::optional<uint64_t>(const platform::FileWriter&)>;

    // `capacity` is rounded up to a power of two; the ring is allocated by Open.
    explicit FileWriteStream(size_t capacity = kDefaultCapacity);
    // Finishes an open stream without a header.
    ~FileWriteStream();
    FileWriteStream(const FileWriteStream&) = delete;
    FileWriteStream& operator=(const FileWriteStream&) = delete;

    // Whether `pending` more bytes still leave `margin` of `free` bytes (an unknown figure
    // does: writing goes on when the system can't tell). Pure.
    static bool LeavesMargin(std::optional<uint64_t> free, uint64_t pending, uint64_t margin);

    // --- setup / GUI thread, audio not using the stream ---------------------------------
    // Where the writer asks for free space: the file's own disk unless a query is given here
    // (tests give figures). Takes effect at the next Open.
    void set_free_space_query(FreeSpaceQuery query) { free_space_ = std::move(query); }
    // Takes `file`, open and empty, created at `path`, and starts the writer; at most `limit`
    // bytes are appended in all. False when `file` is not open (nothing started). An open
    // stream is finished first.
    bool Open(platform::FileWriter file, std::string path, uint64_t limit = kNoLimit);
    // Stops the writer once it has written what is queued; file_bytes() is final then. The
    // file stays open for Finish or Discard.
    void Stop();
    // Writes whatever is queued, then `header` at offset 0 (nothing when empty), and closes.
    // False when a write failed or bytes were lost (an overrun, a disk nearly full). True
    // when not open.
    bool Finish(std::span<const uint8_t> header = {});
    // Stops and removes the file (a take with nothing in it): nothing is left where it was
    // made. Nothing when not open.
    void Discard();
    const std::string& path() const { return path_; }
    // Bytes the writer has put in the file.
    uint64_t file_bytes() const { return file_bytes_.load(std::memory_order_acquire); }

    // --- audio thread -------------------------------------------------------------------
    // Queues `bytes` whole; never waits. False, with nothing queued, when they don't fit (the
    // writer fell behind: overrun() set), would take the stream past its limit
    // (limit_reached() set) or the stream is not open (overrun() set).
    bool Append(std::span<const uint8_t> bytes);

    // --- any thread ---------------------------------------------------------------------
    bool IsOpen() const { return open_.load(std::memory_order_acquire); }
    // A write to the file failed; later bytes are dropped.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // Bytes were refused because the ring was full.
    bool overrun() const { return overrun_.load(std::memory_order_acquire); }
    // Bytes were refused because they would have taken the file past its limit.
    bool limit_reached() const { return limit_reached_.load(std::memory_order_acquire); }
    // The writer stopped writing: the disk would have kept less than kDiskMargin free. Later
    // bytes are dropped.
    bool disk_full() const { return disk_full_.load(std::memory_order_acquire); }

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
    uint64_t appended_ = 0;  // audio thread: bytes queued since Open, for the limit
    uint64_t limit_ = kNoLimit;
    std::atomic<uint64_t> file_bytes_{0};
    std::atomic<bool> open_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> overrun_{false};
    std::atomic<bool> limit_reached_{false};
    std::atomic<bool> disk_full_{false};
    FreeSpaceQuery free_space_;
    platform::FileWriter file_;
    std::thread writer_;
    std::string path_;
};

}  // namespace md
