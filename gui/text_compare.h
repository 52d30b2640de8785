// Small ASCII text helpers shared by the skin readers. Pure; any thread.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace md {

inline char AsciiLower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

// The first character in lower case; '\0' for an empty word.
inline char LowerFirst(std::string_view word) { return word.empty() ? '\0' : AsciiLower(word[0]); }

}  // namespace md
