/*
 * Reads an environment variable into a buffer the caller supplies, through std::getenv, and
 * zero-terminates the name in a zero-filled 256-byte array so nothing is allocated.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/environment.h"

namespace md::platform {

bool EnvironmentValue(std::string_view name, std::span<char> out) {
    std::array<char, 256> key{};
    // A name of 256 bytes or more would leave no room in key for the terminator.
    if (name.empty() || name.size() >= key.size() || out.empty()) return false;
    name.copy(key.data(), name.size());
    const char* value = std::getenv(key.data());
    if (value == nullptr) return false;
    // Leaves room for the terminator: with a 4-byte out and the value "abcdef", out gets "abc".
    const size_t n = std::min(std::strlen(value), out.size() - 1);
    std::memcpy(out.data(), value, n);
    out[n] = '\0';
    return true;
}

}  // namespace md::platform
