/*
 * A single-producer, single-consumer byte ring between the audio thread and a writer thread.
 * Append copies bytes into the ring and publishes written_; the writer, started by Open, calls
 * Drain every few milliseconds, writes the bytes to the file and publishes taken_. Stop joins the
 * writer and drains what is left. Finish or Discard then closes the file, and the destructor
 * finishes it. Open must come before Append.
 */
#include "engine/file_write_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/threads.h"

namespace md {

namespace {

// How often the writer looks for queued bytes: a few audio blocks, so the ring stays small.
constexpr uint32_t kWriterPeriodMs = 5;

}  // namespace

FileWriteStream::FileWriteStream(size_t capacity)
    : capacity_(std::bit_ceil(std::max<size_t>(capacity, 2))) {}

FileWriteStream::~FileWriteStream() {
    Finish();
}

bool FileWriteStream::LeavesMargin(std::optional<uint64_t> free, uint64_t pending,
                                   uint64_t margin) {
    if (!free) return true;
    // Tests free against margin before subtracting, so it never underflows: 100 MiB free, a 64 MiB
    // margin and 40 MiB pending give 36 < 40, so false.
    return *free >= margin && *free - margin >= pending;
}

bool FileWriteStream::Open(platform::FileWriter file, std::string path, uint64_t limit) {
    Finish();
    if (!file.IsOpen()) return false;
    file_ = std::move(file);
    // The ring is made here, not with the unit: units are also made to list their plugs.
    if (ring_.size() != capacity_) {
        // A ring of the right size is kept from an earlier Open.
        ring_.assign(capacity_, 0);
        mask_ = capacity_ - 1;
    }
    path_ = std::move(path);
    limit_ = limit;
    appended_ = 0;
    written_.store(0, std::memory_order_relaxed);
    taken_.store(0, std::memory_order_relaxed);
    file_bytes_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    overrun_.store(false, std::memory_order_relaxed);
    limit_reached_.store(false, std::memory_order_relaxed);
    disk_full_.store(false, std::memory_order_relaxed);
    stop_.store(false, std::memory_order_relaxed);
    if (!free_space_) {
        free_space_ = [](const platform::FileWriter& f) { return f.FreeSpace(); };
    }
    // The writer and every reset counter exist before open_ is released, so an Append that sees
    // IsOpen also sees them.
    writer_ = std::thread([this] { WriterLoop(); });
    open_.store(true, std::memory_order_release);
    return true;
}

void FileWriteStream::Stop() {
    if (!writer_.joinable()) return;
    stop_.store(true, std::memory_order_release);
    writer_.join();
    Drain();  // what arrived after the writer's last look
}

bool FileWriteStream::Finish(std::span<const uint8_t> header) {
    // The exchange lets only one caller close the stream.
    if (!open_.exchange(false, std::memory_order_acq_rel)) return true;
    Stop();
    // The writer has been joined, so this write at offset 0 cannot race with it.
    if (!header.empty() && !failed() && !file_.WriteAt(0, header)) {
        failed_.store(true, std::memory_order_release);
    }
    if (!file_.Close()) failed_.store(true, std::memory_order_release);
    return !failed() && !overrun() && !disk_full();
}

void FileWriteStream::Discard() {
    if (!open_.exchange(false, std::memory_order_acq_rel)) return;
    Stop();
    file_.CloseAndRemove(path_);
}

bool FileWriteStream::Append(std::span<const uint8_t> bytes) {
    if (!IsOpen()) {
        overrun_.store(true, std::memory_order_relaxed);
        return false;
    }
    // min clamps appended_, so the room left never underflows: with a limit of 100, 90 appended
    // and 20 offered, 20 > 10 is refused.
    if (bytes.size() > limit_ - std::min(appended_, limit_)) {
        limit_reached_.store(true, std::memory_order_release);
        return false;
    }
    const size_t w = written_.load(std::memory_order_relaxed);
    // Unsigned subtraction stays exact when the counters wrap.
    const size_t used = w - taken_.load(std::memory_order_acquire);
    if (bytes.size() > ring_.size() - used) {
        overrun_.store(true, std::memory_order_release);
        return false;
    }
    const size_t at = w & mask_;
    // Splits the copy at the ring's end: with 8 bytes, at 6 and 5 bytes, 2 go at the end and 3 at
    // the start.
    const size_t first = std::min(bytes.size(), ring_.size() - at);
    std::memcpy(ring_.data() + at, bytes.data(), first);
    std::memcpy(ring_.data(), bytes.data() + first, bytes.size() - first);
    written_.store(w + bytes.size(), std::memory_order_release);
    appended_ += bytes.size();
    return true;
}

void FileWriteStream::WriterLoop() {
    while (!stop_.load(std::memory_order_acquire)) {
        Drain();
        platform::Sleep(kWriterPeriodMs);
    }
}

void FileWriteStream::Drain() {
    const size_t w = written_.load(std::memory_order_acquire);
    size_t t = taken_.load(std::memory_order_relaxed);
    if (t == w) return;
    // Everything queued goes, or nothing: the ring holds whole records (buffers of frames,
    // events), so a file cut short for lack of space still ends on one.
    if (!failed() && !disk_full() && !LeavesMargin(free_space_(file_), w - t, kDiskMargin)) {
        disk_full_.store(true, std::memory_order_release);
    }
    while (t != w) {
        const size_t at = t & mask_;
        const size_t piece = std::min(w - t, ring_.size() - at);
        if (!failed() && !disk_full()) {
            if (file_.Write(std::span<const uint8_t>(ring_.data() + at, piece))) {
                file_bytes_.fetch_add(piece, std::memory_order_release);
            } else {
                failed_.store(true, std::memory_order_release);
            }
        }
        t += piece;
        // Published per piece, so Append sees the freed room before the whole batch is done.
        taken_.store(t, std::memory_order_release);
    }
}

}  // namespace md
