// The message log's file on POSIX systems: append mode, an exclusive lock per record, and the
// rotation done under that lock.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/files.h"
#include "platform/message_log.h"
#include "platform/user_folders.h"

namespace md::platform {

namespace {

// Closes a descriptor (and so drops its lock) when the scope ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool WriteAll(int fd, std::string_view bytes) {
    // One write: a regular file in append mode takes it whole. The loop only carries on after
    // a signal or a full disk's partial write.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

std::string MessageLog::DefaultPath() {
    const std::string folder = UserStateFolder();
    return folder.empty() ? std::string() : JoinPath(folder, kFileName);
}

bool MessageLog::Append(std::string_view record) const {
    if (path_.empty() || record.empty()) return false;
    std::string cut;
    if (record.size() > kMaxRecordBytes) {
        cut.assign(record.substr(0, kMaxRecordBytes - 1));
        cut += '\n';
        record = cut;
    }
    // A few rounds: each starts again after a rotation (ours or another writer's).
    for (int round = 0; round < 4; ++round) {
        FileDescriptor fd(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            if (errno != ENOENT || round > 0) return false;
            // The state folder is the user's own: readable by no one else.
            const std::string folder(FolderPart(path_));
            if (folder.empty() || !CreateFolder(folder)) return false;
            ::chmod(folder.c_str(), 0700);
            continue;
        }
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) return false;
        }
        // Another writer may have rotated the file while this one waited for the lock: the
        // record then belongs in the new file.
        struct stat by_fd {
        }, by_path{};
        if (::fstat(fd.get(), &by_fd) != 0) return false;
        if (::stat(path_.c_str(), &by_path) != 0 || !SameFile(by_fd, by_path)) continue;
        if (by_fd.st_size > 0 && static_cast<size_t>(by_fd.st_size) + record.size() > max_bytes_) {
            const std::string old = path_ + std::string(kOldSuffix);
            if (::rename(path_.c_str(), old.c_str()) != 0) return false;
            continue;
        }
        return WriteAll(fd.get(), record);
    }
    return false;
}

std::string NextQuestionId() {
    static std::atomic<unsigned> counter{0};
    return std::to_string(::getpid()) + "." + std::to_string(++counter);
}

std::string LocalTimeText(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) return "0000-00-00 00:00:00 +0000";
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    return std::string(text, n);
}

}  // namespace md::platform

#endif  // _WIN32
