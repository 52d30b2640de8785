// Whole files as bytes, with errors a user can act on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mdhost {

// Throws HostError naming the file and the reason.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace mdhost
