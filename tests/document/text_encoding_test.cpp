// The document's 8-bit texts and their UTF-8 form: every byte is a character and comes back
// as the same byte, so texts read from a patch are written back unchanged; characters the
// 8-bit set lacks become '?'.
#include "document/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace md {
namespace {

// Each byte maps to a character and back. ASCII and 0xA0 to 0xFF stand for the code point of the
// same number. Some bytes in 0x80 to 0x9F stand for other characters, such as 0x80 for U+20AC. The
// bytes 0x81 and 0x9D keep their own number.
TEST(TextEncoding, BytesStandForTheirCharacters) {
    struct Case {
        uint8_t byte;
        char32_t character;
    } cases[] = {
        {'A', U'A'},       {0x00, 0},         {0x7F, 0x7F},      {0xA0, 0xA0},
        {0xE9, U'\u00E9'}, {0xFF, U'\u00FF'}, {0x80, U'\u20AC'}, {0x85, U'\u2026'},
        {0x92, U'\u2019'}, {0x9F, U'\u0178'}, {0x81, 0x81},      {0x9D, 0x9D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(CharacterOfByte(c.byte), c.character);
        EXPECT_EQ(ByteOfCharacter(c.character), c.byte);
    }
    // Code points 0x80 and 0x9F have no byte because those bytes stand for other characters. Above
    // 0xFF only characters in the set have a byte, so U+20AD, next to the euro sign, has none.
    for (char32_t lacking : {char32_t{0x80}, char32_t{0x9F}, char32_t{0x100}, U'\u0436', U'\u20AD',
                             char32_t{0x1F600}}) {
        EXPECT_FALSE(ByteOfCharacter(lacking).has_value()) << static_cast<uint32_t>(lacking);
    }
}

// The string holds 0x00 and the bytes that map to their own number, so a byte that is dropped or
// merged on either way shows up here.
TEST(TextEncoding, EveryByteSurvivesTheWayThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(Utf8ToText(TextToUtf8(all)), all);
}

// Valid UTF-8 becomes the set's byte, or '?' where the set lacks the character. Input that is not
// valid UTF-8 is kept byte for byte, so text already in the 8-bit form passes through unchanged.
TEST(TextEncoding, Utf8BecomesText) {
    struct Case {
        const char* what;
        std::string utf8;
        std::string text;
    } cases[] = {
        {"plain ASCII", "Osc 1", "Osc 1"},
        {"Latin-1 letters", "Caf\u00E9 \u00FF", "Caf\xE9 \xFF"},
        {"the euro sign and quotes", "\u20AC \u201Cx\u201D", "\x80 \x93x\x94"},
        {"characters the set lacks", "\u0436\U0001F600.", "??."},
        {"a lone 8-bit byte stays", "Th\xE9", "Th\xE9"},
        {"a cut-off sequence keeps its bytes", "a\xE2\x82", "a\xE2\x82"},
        {"an overlong form is not a character", "\xC1\x81", "\xC1\x81"},
        {"an encoded surrogate is not a character", "\xED\xA0\x80", "\xED\xA0\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8ToText(c.utf8), c.text);
    }
}

// max_bytes bounds the UTF-8 output without splitting a character. "a" takes 1 byte, é 2 and € 3.
// So 6 fits all of them, 5 drops the euro, 2 fits only "a", and 0 gives an empty string.
TEST(TextEncoding, ACutTextEndsWithAWholeCharacter) {
    struct Case {
        std::string text;
        size_t max_bytes;
        std::string utf8;
    } cases[] = {
        {"a\xE9\x80", 100, "a\u00E9\u20AC"},
        {"a\xE9\x80", 6, "a\u00E9\u20AC"},
        {"a\xE9\x80", 5, "a\u00E9"},
        {"a\xE9\x80", 2, "a"},
        {"a\xE9\x80", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max_bytes);
        EXPECT_EQ(TextToUtf8(c.text, c.max_bytes), c.utf8);
    }
    // Without a limit the whole text is converted, and é becomes the two bytes C3 A9.
    EXPECT_EQ(TextToUtf8("a\xE9"), "a\xC3\xA9");
}

}  // namespace
}  // namespace md
