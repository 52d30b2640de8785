/*
 * Converts between the document's one-byte-per-character text and UTF-8. CharacterOfByte and
 * ByteOfCharacter map a single byte to and from its Unicode character through kHighControls.
 * TextToUtf8 encodes each byte with AppendUtf8. Utf8ToText decodes with DecodeUtf8 and keeps any
 * byte that is not well-formed UTF-8 as it is.
 */
#include "document/text_encoding.h"

#include <array>

namespace md {

namespace {

// Characters of the bytes 0x80 to 0x9F; the unassigned ones keep their C1 control.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// Encodes one character in one to three bytes; for 0xE9 it writes 0xC0|(0xE9>>6) = 0xC3, then
// 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // Every character of the set lies in the Basic Multilingual Plane.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The well-formed UTF-8 sequence at `at`: its character and length, or length 0.
struct Decoded {
    char32_t c = 0;
    size_t length = 0;
};

// Requires at < s.size(). For C3 A9 the lead gives length 2 and c = 3, then the continuation byte
// makes c = (3<<6)|0x29 = 0xE9; C1 81 would give 0x41, below the smallest 0x80, and fail as
// overlong.
Decoded DecodeUtf8(std::string_view s, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    char32_t c = 0, smallest = 0;
    if (lead < 0x80) return {lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
        smallest = 0x10000;
    } else {
        return {};
    }
    if (at + length > s.size()) return {};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {};
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not well formed.
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
    return {c, length};
}

}  // namespace

char32_t CharacterOfByte(uint8_t byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

std::optional<uint8_t> ByteOfCharacter(char32_t c) {
    // Bytes below 0x80 and from 0xA0 to 0xFF stand for the character of the same number; for 0x80
    // to 0x9F the table is searched, so this inverts CharacterOfByte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c) return static_cast<uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

std::string TextToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char b : text) AppendUtf8(out, CharacterOfByte(static_cast<uint8_t>(b)));
    return out;
}

std::string TextToUtf8(std::string_view text, size_t max_bytes) {
    std::string out;
    for (char b : text) {
        const size_t before = out.size();
        AppendUtf8(out, CharacterOfByte(static_cast<uint8_t>(b)));
        // The test is made after each whole sequence is appended, so a multi-byte character is
        // never split: with max_bytes 3, 'a' then 0xE9 fill 3 bytes, and a following 'b' would
        // make 4, so it is dropped and the loop stops.
        if (out.size() > max_bytes) {
            out.resize(before);
            break;
        }
    }
    return out;
}

std::string Utf8ToText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const Decoded d = DecodeUtf8(utf8, i);
        if (d.length == 0) {
            // Only the first byte of a bad sequence is kept raw; decoding resumes at the next
            // byte.
            out.push_back(utf8[i++]);
            continue;
        }
        const std::optional<uint8_t> b = ByteOfCharacter(d.c);
        out.push_back(b ? static_cast<char>(*b) : kUnmappableCharacter);
        i += d.length;
    }
    return out;
}

}  // namespace md
