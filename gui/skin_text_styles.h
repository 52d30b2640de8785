// A skin's text styles: the style flags, the style categories controls store as numbers, and
// the parser of a skin's "global.txt" file. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui/skin_records.h"

namespace md {

// SkinFontInfo::flags.
namespace text_flag {
inline constexpr int32_t kCentred = 0x08;
inline constexpr int32_t kRight = 0x10;
inline constexpr int32_t kUnderline = 0x40;
inline constexpr int32_t kBold = 0x80;
inline constexpr int32_t kLight = 0x100;
inline constexpr int32_t kItalic = 0x200;
}  // namespace text_flag

// The style names of the categories 0 … 6; any other number is "normal".
std::string_view StyleCategoryName(int category);

// The choice of category offered to the user, in category order.
inline constexpr const char* kStyleCategoryChoices =
    "Normal,Heading 1,Heading 2,Heading 3,User 1, User 2, User 3";

// The style used when a skin has none of the name asked for: empty name, "System", size 12,
// white, no background, no flags.
const SkinFontInfo& DefaultTextStyle();

// The tokens of one line of a styles file: leading blanks skipped; a token starting with a
// double or single quote runs to the matching quote (quotes removed), otherwise to the next
// blank or comma; a token starting with ';' ends the line.
std::vector<std::string> StyleLineTokens(std::string_view line);

// The styles of a styles file, in file order. Each starts at a "FONT_CATEGORY" line (name in
// lower case, "Arial", size 12, colour 0xFFFFFF, background -1 = none, no flags); the lines
// after it set its font-family (the first name that is one of `installed_families`, ignoring
// case, spelled as installed), font-size, font-color and background-color ("#" and hexadecimal
// digits used unchanged as 0x00BBGGRR, or decimal), text-align, text-decoration, font-style and
// font-weight. Lines before the first "FONT_CATEGORY" are read and dropped.
std::vector<SkinFontInfo> ParseTextStyles(std::string_view text,
                                          std::span<const std::string> installed_families);

}  // namespace md
