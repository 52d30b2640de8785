// The process environment.
#pragma once

#include <span>
#include <string_view>

namespace md::platform {

// Copies the value of the environment variable `name` into `out`, cut to fit and
// zero-terminated; false (out untouched) when there is no such variable, the name is empty
// or longer than 255 bytes, or `out` is empty. Allocates nothing. Any thread; the process
// must not change its environment meanwhile (the runtime never does).
bool EnvironmentValue(std::string_view name, std::span<char> out);

}  // namespace md::platform
