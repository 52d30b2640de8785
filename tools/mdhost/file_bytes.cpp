/*
 * Reads and writes whole files through C stdio, turning each failed open, read, write or close
 * into a HostError that names the action, the path and the errno text.
 */
#include "tools/mdhost/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/mdhost/error.h"

namespace mdhost {
namespace {

using File = std::unique_ptr<FILE, decltype(&std::fclose)>;

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw HostError("cannot " + what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) Fail("read", path);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n = 0;
    // Reads in 64 KiB pieces until fread returns 0, which covers both end of file and an error;
    // ferror below tells the two apart.
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (std::ferror(file.get())) Fail("read", path);  // a folder fails here
    return bytes;
}

void WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes) {
    File file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) Fail("write", path);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        Fail("write", path);
    }
    // Closes explicitly, releasing ownership so the deleter does not close a second time, because
    // buffered data is flushed at close and a failure there, such as a full disk, would otherwise
    // go unreported.
    if (std::fclose(file.release()) != 0) Fail("write", path);
}

}  // namespace mdhost
