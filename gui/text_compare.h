// Small ASCII text helpers shared by the skin readers. Pure; any thread.
//
// Only the ASCII letters fold: the texts are 8-bit document texts, and the C library's
// tolower would fold their upper half by whatever locale the host has set.
#pragma once

#include <algorithm>
#include <string_view>

namespace md {

inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

// The first character in lower case; '\0' for an empty word.
inline char LowerFirst(std::string_view word) { return word.empty() ? '\0' : AsciiLower(word[0]); }

}  // namespace md
