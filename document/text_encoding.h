// The one encoding of the document's texts, and its conversions at the edges.
//
// A text of the document is 8-bit: each byte is one character of Windows-1252, which is
// Latin-1 plus the printable characters Windows puts in 0x80-0x9F (the euro sign, curly
// quotes, dashes). That is how patches made on Windows hold their texts, and the bytes are
// kept as read, so a patch loaded and saved again is unchanged. The five bytes Windows-1252
// leaves unassigned stand for the C1 controls of the same number, so every byte is a
// character and the mapping goes both ways for all 256 bytes.
//
// Cairo, the window system and the host take UTF-8; texts become UTF-8 only on their way
// there (drawing, measuring, tooltips, menus, the host's name and display texts) and come
// back through Utf8ToText.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace md {

// What a character the 8-bit set lacks becomes when it is stored: visibly not what was typed.
inline constexpr char kUnmappableCharacter = '?';

// The Unicode character a byte of document text stands for.
char32_t CharacterOfByte(uint8_t byte);

// The byte that stands for `c`, or none when the 8-bit set lacks it.
std::optional<uint8_t> ByteOfCharacter(char32_t c);

// Document text as UTF-8.
std::string TextToUtf8(std::string_view text);

// The same, cut after the last whole character that fits in `max_bytes` bytes.
std::string TextToUtf8(std::string_view text, size_t max_bytes);

// UTF-8 as document text: a character the 8-bit set lacks becomes kUnmappableCharacter; a byte
// that doesn't belong to well-formed UTF-8 is taken as a byte of 8-bit text (a caller that
// handed over 8-bit text already keeps it).
std::string Utf8ToText(std::string_view utf8);

}  // namespace md
