// The message log: every message the plug-in shows the user, every question it asks and each
// answer, appended as one line with the local time and the patch's name to `messages.log` in
// the user's state folder. Inside a host whose user never saw a window (it was closed, or
// there is no display) the log still says why a patch fell silent.
//
// Bounded: a record that would take the file past its cap (1 MiB by default) first renames
// it to `messages.log.1`, replacing the one before, and starts a new file; so the log never
// holds more than twice its cap. A record is cut to kMaxRecordBytes.
//
// Threads: any but the audio thread (it writes a file). Writers in one process or several
// never mix their lines: each record is a single write in append mode made while holding an
// exclusive lock on the file, and a writer that waited through a rotation writes to the new
// file.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace md::platform {

class MessageLog {
public:
    static constexpr size_t kDefaultMaxBytes = size_t{1} << 20;
    static constexpr size_t kMaxRecordBytes = 16 * 1024;
    static constexpr std::string_view kFileName = "messages.log";
    static constexpr std::string_view kOldSuffix = ".1";

    // `messages.log` in UserStateFolder(); empty when there is no such folder.
    static std::string DefaultPath();

    // A log at `path` (empty: a log that writes nothing) rotated at `max_bytes`.
    explicit MessageLog(std::string path, size_t max_bytes = kDefaultMaxBytes)
        : path_(std::move(path)), max_bytes_(max_bytes) {}

    // Appends `record` (one line, its newline included; see FormatLogRecord), creating the
    // folder when it is missing. False when nothing could be written.
    bool Append(std::string_view record) const;

    const std::string& path() const { return path_; }
    size_t max_bytes() const { return max_bytes_; }

private:
    std::string path_;
    size_t max_bytes_;
};

// One record of the log: "2025-03-01 14:02:11 +0100 [Patch] warning: the text\n". Control
// characters of the patch name and the text are written as escapes ("\n", "\t", "\x1b"), and a
// backslash as "\\", so a record is exactly one line and reads back unambiguously. Pure.
std::string FormatLogRecord(std::chrono::system_clock::time_point when, std::string_view patch,
                            std::string_view kind, std::string_view text);

// An id tying a question's record to its answer's: this process's id and a count, so that
// the ids of processes sharing a log don't meet ("4242.3"). Any thread.
std::string NextQuestionId();

// "YYYY-MM-DD HH:MM:SS +hhmm" in the local time zone. Any thread.
std::string LocalTimeText(std::chrono::system_clock::time_point when);

}  // namespace md::platform
