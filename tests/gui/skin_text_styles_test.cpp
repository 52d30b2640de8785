/*
 * Checks how skin text-style files are read. StyleLineTokens splits one line into words, treating
 * quotes, commas and ';' comments specially. ParseTextStyles groups the lines that follow each
 * FONT_CATEGORY header into one SkinFontInfo. It matches font families against the list of
 * installed names and fills in defaults for anything not set. StyleCategoryName maps a category
 * index to its name, and DefaultTextStyle is the style used when no other applies.
 */
#include "gui/skin_text_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace md {
namespace {

// The installed fonts that ParseTextStyles matches family names against; a match takes this list's
// spelling, so "times new roman" becomes "Times New Roman".
const std::vector<std::string> kInstalled = {"Arial", "DejaVu Sans", "Times New Roman"};

TEST(SkinTextStyles, Tokenizer) {
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    };
    // The cases cover these rules: leading blanks are skipped; commas and quotes separate words
    // and the quotes are dropped; ';' ends the line's words; an unclosed quote takes the rest of
    // the line; tab and carriage return act as blanks; an empty line gives no words.
    const std::vector<Case> cases = {
        {"  font-size 12", {"font-size", "12"}},
        {"font-family \"Times New Roman\", 'Dejavu Sans',Arial", {"font-family", "Times New Roman",
                                                                  "Dejavu Sans", "Arial"}},
        {"font-color #0000FF ; blue first", {"font-color", "#0000FF"}},
        {"; a comment line", {}},
        {"name 'unclosed quote runs on", {"name", "unclosed quote runs on"}},
        {"a\tb\r", {"a", "b"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StyleLineTokens(c.line), c.tokens) << c.line;
    }
}

TEST(SkinTextStyles, StylesFromAFile) {
    // Setting lines before the first header belong to no style and are dropped. Category names are
    // lowercased. The first installed name in a font-family list wins, so "Unknown" is passed
    // over. A trailing "\r\n" still ends the header line cleanly.
    const std::string text =
        "font-size 99\n"  // before the first category: dropped
        "FONT_CATEGORY \"Heading 1\"\n"
        "font-family Unknown, 'times new roman', Arial\n"
        "font-size 18\n"
        "font-color #0000FF\n"
        "background-color 255\n"
        "text-align Center\n"
        "text-decoration underline\n"
        "font-style italic\n"
        "font-weight bold\n"
        "FONT_CATEGORY normal ; the plain one\r\n"
        "font-family Nothing Installed\n"
        "text-align right\n"
        "font-weight light\n";
    const std::vector<SkinFontInfo> styles = ParseTextStyles(text, kInstalled);
    ASSERT_EQ(styles.size(), 2u);

    const SkinFontInfo& h1 = styles[0];
    EXPECT_EQ(h1.name, "heading 1");
    EXPECT_EQ(h1.family, "Times New Roman");  // spelled as installed
    EXPECT_EQ(h1.size, 18);
    EXPECT_EQ(h1.colour, 0x0000FF);  // the first digit pair is blue: this draws red
    EXPECT_EQ(h1.background_colour, 255);
    EXPECT_EQ(h1.flags, text_flag::kCentred | text_flag::kUnderline | text_flag::kItalic |
                            text_flag::kBold);

    // The second category sets only alignment and weight, so its other fields show the defaults:
    // size 12, white text and no background (-1).
    const SkinFontInfo& normal = styles[1];
    EXPECT_EQ(normal.name, "normal");
    EXPECT_EQ(normal.family, "Arial");  // the default: no name was installed
    EXPECT_EQ(normal.size, 12);
    EXPECT_EQ(normal.colour, 0xFFFFFF);
    EXPECT_EQ(normal.background_colour, -1);
    EXPECT_EQ(normal.flags, text_flag::kRight | text_flag::kLight);
}

TEST(SkinTextStyles, FontWeightNumbers) {
    struct Case {
        const char* weight;
        int32_t flags;
    };
    // The numeric boundaries are these: 1 to 300 sets kLight, 301 to 550 sets nothing, and 551 and
    // above set kBold. Zero counts as no weight, "Bolder" counts as bold, and "normal" sets
    // nothing.
    const std::vector<Case> cases = {
        {"0", 0},    {"1", text_flag::kLight},   {"300", text_flag::kLight},
        {"301", 0},  {"550", 0},                 {"551", text_flag::kBold},
        {"900", text_flag::kBold}, {"Bolder", text_flag::kBold}, {"normal", 0},
    };
    for (const Case& c : cases) {
        const auto styles =
            ParseTextStyles(std::string("FONT_CATEGORY x\nfont-weight ") + c.weight, kInstalled);
        ASSERT_EQ(styles.size(), 1u);
        EXPECT_EQ(styles[0].flags, c.flags) << c.weight;
    }
}

TEST(SkinTextStyles, CategoriesAndDefaultStyle) {
    // Indexes 0 to 6 name the categories; 7 and -1 lie outside that range and fall back to
    // "normal".
    EXPECT_EQ(StyleCategoryName(0), "normal");
    EXPECT_EQ(StyleCategoryName(2), "heading 2");
    EXPECT_EQ(StyleCategoryName(6), "user 3");
    EXPECT_EQ(StyleCategoryName(7), "normal");
    EXPECT_EQ(StyleCategoryName(-1), "normal");
    const SkinFontInfo& d = DefaultTextStyle();
    EXPECT_EQ(d.name, "");
    EXPECT_EQ(d.family, "System");
    EXPECT_EQ(d.size, 12);
    EXPECT_EQ(d.colour, 0xFFFFFF);
    EXPECT_EQ(d.background_colour, -1);
}

}  // namespace
}  // namespace md
