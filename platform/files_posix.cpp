// File system access on POSIX systems.
#ifndef _WIN32

// 64-bit file offsets on 32-bit systems too.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>

#include "platform/files.h"

namespace md::platform {

namespace {

// Used to turn a stat time (whole seconds plus nanoseconds) into one nanosecond count and back
// again.
constexpr int64_t kNanosPerSecond = 1'000'000'000;

// Largest single read or write request, well inside ssize_t on 32-bit systems.
constexpr size_t kMaxIoChunk = size_t{1} << 30;

// Writes every byte: appended, or from `offset` when one is given.
bool WriteAll(int fd, std::span<const uint8_t> data, std::optional<uint64_t> offset = {}) {
    // Each round asks for at most kMaxIoChunk bytes. A short write leaves the rest for the next
    // round, and EINTR just retries. With an offset, pwrite writes there. Without one, write goes
    // to the descriptor's current position.
    while (!data.empty()) {
        const size_t want = std::min(data.size(), kMaxIoChunk);
        const ssize_t n = offset ? ::pwrite(fd, data.data(), want, static_cast<off_t>(*offset))
                                 : ::write(fd, data.data(), want);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure, so the loop can't spin without making progress.
        if (n <= 0) return false;
        data = data.subspan(static_cast<size_t>(n));
        // The offset moves past the bytes written, so the next pwrite goes on right after them.
        if (offset) *offset += static_cast<uint64_t>(n);
    }
    return true;
}

// The file a write to `path` should replace: the target of a symbolic link, else `path`.
std::string WriteTarget(const std::string& path) {
    struct stat st {};
    // lstat checks only whether `path` itself is a link. realpath then resolves every link along
    // the way. If it fails (a dangling link, say), `path` is returned, and a later rename replaces
    // the link itself.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            std::string target(resolved);
            // realpath was given no buffer, so it allocates the name with malloc, and the caller
            // frees it.
            std::free(resolved);
            return target;
        }
    }
    return path;
}

// Creates a new, empty temporary file beside `target`; returns its descriptor and name.
std::pair<int, std::string> CreateTemporaryBeside(const std::string& target) {
    // Shared by every call and thread in the process, so concurrent calls build different names;
    // the process id keeps processes apart.
    static std::atomic<uint32_t> counter{0};
    const std::string stem =
        std::string(FolderPart(target)) + "." + std::string(FileNamePart(target)) + ".tmp";
    // At most 100 names are tried. Only EEXIST moves on to the next name; any other error gives up
    // at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // With O_EXCL, open fails on an existing name (a link included) instead of writing into a
        // file made by someone else. The mode is still reduced by the umask.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return {fd, std::move(name)};
        if (errno != EEXIST) break;
    }
    return {-1, {}};
}

}  // namespace

bool IsNativeAbsolutePath(std::string_view path) {
    // An empty path is not absolute.
    return path.starts_with('/');
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a dangling link counts as missing.
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolder(const std::string& path) {
    // Otherwise every missing parent is created in turn. Each mkdir's result is ignored: one that
    // already exists is fine, and real failures show up in the final check.
    if (path.empty()) return false;
    // Each parent first; failures show up in the final check.
    for (size_t i = path.find('/', 1); i != std::string::npos; i = path.find('/', i + 1)) {
        // The search starts at index 1, so a leading '/' doesn't yield an empty parent. For
        // "/a/b/c" the parents are "/a" and "/a/b", then "/a/b/c" itself.
        const std::string parent = path.substr(0, i);
        ::mkdir(parent.c_str(), 0777);
    }
    ::mkdir(path.c_str(), 0777);
    // Success means a directory is there afterwards, so a folder that already existed also returns
    // true.
    return IsDirectory(path);
}

std::string CreateTempFolder(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp, so `pattern` is never empty when back() is
    // read.
    std::string pattern = base != nullptr && *base != '\0' ? base : "/tmp";
    if (pattern.back() != '/') pattern += '/';
    pattern.append(prefix);
    // mkdtemp needs the name to end in six X's. It replaces them in place inside `pattern`'s
    // buffer, so `pattern` then holds the created folder's name.
    pattern += "XXXXXX";
    // mkdtemp makes the folder with mode 0700, under a name nobody could have taken before.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    // Empty when the folder could not be made.
    return pattern;
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    // An unreadable folder gives the same empty list as an empty one.
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        const std::string path = folder + "/" + name;
        // Only regular files are listed, so "." and ".." and subfolders are skipped. stat follows
        // links, so a link to a regular file is listed. The order is readdir's, unsorted.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool RemoveFile(const std::string& path) {
    // errno is read only when unlink failed. A file that is already gone counts as removed.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool RemoveEmptyFolder(const std::string& path) {
    // A folder that still has entries fails; a missing one counts as removed.
    return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

std::optional<int64_t> LastWriteTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
#ifdef __APPLE__
    const struct timespec t = st.st_mtimespec;
#else
    const struct timespec t = st.st_mtim;
#endif
    const int64_t seconds = static_cast<int64_t>(t.tv_sec);
    // seconds * 1e9 + tv_nsec must fit in int64_t. INT64_MAX / 1e9 is 9223372036, and one less
    // leaves room for up to 999999999 ns. The lower bound works the same way for negative times.
    if (seconds > INT64_MAX / kNanosPerSecond - 1 || seconds < INT64_MIN / kNanosPerSecond + 1) {
        return std::nullopt;
    }
    return seconds * kNanosPerSecond + static_cast<int64_t>(t.tv_nsec);
}

bool SetLastWriteTime(const std::string& path, int64_t nanoseconds) {
    // C++ division truncates toward zero. A negative remainder is folded into the next lower
    // second, which floors the value. For -1.5 s: seconds -1, rest -500000000, which becomes
    // seconds -2, rest 500000000.
    int64_t seconds = nanoseconds / kNanosPerSecond;
    int64_t rest = nanoseconds % kNanosPerSecond;
    if (rest < 0) {  // tv_nsec must lie in [0, 1e9)
        rest += kNanosPerSecond;
        seconds -= 1;
    }
    struct timespec times[2]{};
    // With UTIME_OMIT in tv_nsec, utimensat leaves the access time as it is, and tv_sec is
    // ignored.
    times[0].tv_nsec = UTIME_OMIT;  // leave the access time alone
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(rest);
    // The round trip through time_t shows whether the seconds were cut short.
    if (static_cast<int64_t>(times[1].tv_sec) != seconds) return false;  // beyond a 32-bit time_t
    // Flags 0 follow links, so a link's target gets the time. A relative path is resolved from the
    // current folder.
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    const FileReader reader = FileReader::Open(path);
    // Files above kMaxWholeFileSize are refused before anything is allocated.
    if (!reader.IsOpen() || reader.size() > kMaxWholeFileSize) return std::nullopt;
    try {
        // Only the size seen at open is read. If the file shrank since then, ReadAt fails.
        std::vector<uint8_t> data(static_cast<size_t>(reader.size()));
        if (!reader.ReadAt(0, data)) return std::nullopt;
        return data;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool WriteWholeFile(const std::string& path, std::span<const uint8_t> data) {
    const std::string target = WriteTarget(path);
    struct stat existing {};
    // Only an existing regular file passes its permissions on. A new file gets 0666 reduced by the
    // umask.
    const bool keep_mode = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    auto [fd, temporary] = CreateTemporaryBeside(target);
    if (fd < 0) return false;
    // The mask 07777 keeps the permission bits and the setuid, setgid and sticky bits, and drops
    // the file-type bits. fsync comes before the rename, so the data is on disk before the name
    // points to it.
    bool ok = (!keep_mode || ::fchmod(fd, existing.st_mode & 07777) == 0) && WriteAll(fd, data) &&
              ::fsync(fd) == 0;
    // close runs even after a failure, so the descriptor is never leaked. A failing close also
    // fails the write.
    ok = (::close(fd) == 0) && ok;
    // rename swaps the name in one step, so someone opening the target sees the old contents or
    // the whole new ones.
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    // On any failure the temporary file is removed and the target is left as it was.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

FileReader FileReader::Open(const std::string& path) {
    FileReader reader;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A failed open returns a reader that is not open.
    if (fd < 0) return reader;
    struct stat st {};
    // Only regular files are accepted, because a directory, pipe or device has no size that ReadAt
    // could rely on.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return reader;
    }
    reader.handle_ = fd;
    // The size is fixed at open, and ReadAt checks its bounds against it.
    reader.size_ = static_cast<uint64_t>(st.st_size);
    return reader;
}

FileReader::~FileReader() {
    Close();
}

FileReader::FileReader(FileReader&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(std::exchange(other.size_, 0)) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
    // Without this guard, a self-move would close the handle and then take back -1.
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void FileReader::Close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
    size_ = 0;
}

bool FileReader::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
    if (handle_ < 0) return false;
    // The check avoids computing offset + out.size(), which could overflow. offset > size_ is
    // tested first so that size_ - offset can't wrap. Example: size 10, offset 8, 3 bytes: 3 > 2,
    // so the read is refused.
    if (offset > size_ || out.size() > size_ - offset) return false;
    while (!out.empty()) {
        const ssize_t n = ::pread(static_cast<int>(handle_), out.data(),
                                  std::min(out.size(), kMaxIoChunk), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // pread returns 0 at end of file.
        if (n <= 0) return false;  // error, or the file shrank
        out = out.subspan(static_cast<size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

FileWriter FileWriter::CreateNewInside(const std::string& base, std::string_view relative,
                                       CreateResult* result) {
    CreateResult ignored;
    CreateResult& why = result != nullptr ? *result : ignored;
    // Stays kFailed unless a later step sets a more precise reason. A null `result` writes into a
    // local that is then dropped.
    why = CreateResult::kFailed;
    FileWriter writer;
    // An empty base means the current folder.
    int dir = ::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return writer;
    // Each folder is opened from the one before without following a link, so nothing on the
    // way can lead out of `base`.
    while (true) {
        const size_t slash = relative.find('/');
        const std::string part(relative.substr(0, slash));
        // An empty part (from a leading, doubled or trailing '/'), "." or ".." stops with kFailed.
        // For "a/b.txt" the loop makes and enters "a", then creates "b.txt" in it.
        if (part.empty() || part == "." || part == "..") break;
        if (slash == std::string_view::npos) {
            // O_EXCL fails on any existing name, links included. This reports kExists, and an
            // existing file is never opened for writing.
            const int fd = ::openat(dir, part.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                writer.handle_ = fd;
                why = CreateResult::kCreated;
            } else if (errno == EEXIST) {
                why = CreateResult::kExists;
            }
            break;
        }
        // A folder that already exists is used as it is. Any other mkdirat error stops with
        // kFailed.
        if (::mkdirat(dir, part.c_str(), 0777) != 0 && errno != EEXIST) break;
        const int next =
            ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // With O_NOFOLLOW, a link gives ELOOP. With O_DIRECTORY, a non-folder gives ENOTDIR.
            if (errno == ELOOP || errno == ENOTDIR) why = CreateResult::kLinkOnTheWay;
            break;
        }
        ::close(dir);
        dir = next;
        relative.remove_prefix(slash + 1);
    }
    ::close(dir);
    return writer;
}

FileWriter::~FileWriter() {
    Close();
}

FileWriter::FileWriter(FileWriter&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)) {}

FileWriter& FileWriter::operator=(FileWriter&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

bool FileWriter::Write(std::span<const uint8_t> data) {
    // Writes at the descriptor's current position and moves it forward.
    return handle_ >= 0 && WriteAll(static_cast<int>(handle_), data);
}

bool FileWriter::WriteAt(uint64_t offset, std::span<const uint8_t> data) {
    // pwrite leaves the current position alone, so WriteAt and Write can be mixed.
    return handle_ >= 0 && WriteAll(static_cast<int>(handle_), data, offset);
}

bool FileWriter::Close() {
    if (handle_ < 0) return true;
    // The handle is set to -1 before close, so a second Close does nothing even if this one
    // failed.
    return ::close(static_cast<int>(std::exchange(handle_, -1))) == 0;
}

bool FileWriter::CloseAndRemove(const std::string& path) {
    if (handle_ < 0) return false;
    struct stat own {};
    struct stat there {};
    // The name is removed only when, checked without following a link, it still names the open
    // file (same device and inode). Otherwise whatever now lies there is left alone.
    const bool same = ::fstat(static_cast<int>(handle_), &own) == 0 &&
                      ::lstat(path.c_str(), &there) == 0 && own.st_dev == there.st_dev &&
                      own.st_ino == there.st_ino;
    const bool removed = same && ::unlink(path.c_str()) == 0;
    // The handle is closed whether or not the name was removed.
    Close();
    return removed;
}

std::optional<uint64_t> FileWriter::FreeSpace() const {
    if (handle_ < 0) return std::nullopt;
    struct statvfs st {};
    if (::fstatvfs(static_cast<int>(handle_), &st) != 0) return std::nullopt;
    const auto blocks = static_cast<uint64_t>(st.f_bavail);
    // f_bavail counts blocks of f_frsize bytes that unprivileged users may use. f_bsize is the
    // fallback when f_frsize is zero.
    const auto block_size = static_cast<uint64_t>(st.f_frsize != 0 ? st.f_frsize : st.f_bsize);
    // A product that would overflow is clamped to UINT64_MAX. A block size of zero gives 0.
    if (block_size != 0 && blocks > UINT64_MAX / block_size) return UINT64_MAX;
    return blocks * block_size;
}

}  // namespace md::platform

#endif  // _WIN32
