/*
 * Parses a skin's text-style file into SkinFontInfo records and supplies the category names and
 * the fallback style. ParseTextStyles cuts the text into lines and StyleLineTokens splits each
 * line into tokens, with the first token as the key. A "FONT_CATEGORY" key starts a new style from
 * NewStyle's defaults. Every other key changes the most recent style, reading numbers through
 * Decimal, Colour and ApplyWeight. The only state kept between calls is the two function-local
 * statics, which are fixed once built.
 */
#include "gui/skin_text_styles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "gui/text_compare.h"

namespace md {

namespace {

// '\n' is absent because lines are already split; '\r' counts as blank so CRLF files tokenize the
// same.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A decimal number as atoi reads it: sign and leading digits, else 0.
int32_t Decimal(std::string_view s) {
    // std::from_chars rejects a leading '+', so it is dropped here; "+14" reads 14, "12px" reads
    // 12, "px" and an overflowing number read 0.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    int32_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// "#" and hexadecimal digits (leading digits only), or a decimal number.
int32_t Colour(std::string_view s) {
    // "#FF8000" reads 0xFF8000 and "#" alone reads 0; eight hex digits with the top bit set come
    // out negative, which the drawing code treats as no background.
    if (s.empty() || s[0] != '#') return Decimal(s);
    uint32_t v = 0;
    std::from_chars(s.data() + 1, s.data() + s.size(), v, 16);
    return static_cast<int32_t>(v);
}

void ApplyWeight(std::string_view value, SkinFontInfo& style) {
    // A number picks by threshold: "300" gives light, "700" bold, "400" or "0" neither.
    if (!value.empty() && std::isdigit(static_cast<unsigned char>(value[0]))) {
        const int32_t weight = Decimal(value);
        if (weight >= 1 && weight <= 300) style.flags |= text_flag::kLight;
        if (weight > 550) style.flags |= text_flag::kBold;
        return;
    }
    // Words go by first letter only: "bold" and "bolder" give bold, "lighter" light, "normal"
    // nothing.
    switch (LowerFirst(value)) {
        case 'b': style.flags |= text_flag::kBold; break;
        case 'l': style.flags |= text_flag::kLight; break;
        default: break;
    }
}

SkinFontInfo NewStyle(std::string_view name) {
    SkinFontInfo s;
    s.name.assign(name);
    // Lower-cased so that lookups by the lower-case names of StyleCategoryName match whatever case
    // the file used.
    for (char& c : s.name) c = AsciiLower(c);
    s.family = "Arial";
    s.size = 12;
    s.colour = 0xFFFFFF;
    s.background_colour = -1;
    s.flags = 0;
    return s;
}

}  // namespace

std::string_view StyleCategoryName(int category) {
    static constexpr std::array<std::string_view, 7> kNames = {
        "normal", "heading 1", "heading 2", "heading 3", "user 1", "user 2", "user 3"};
    // Negative or too-large category numbers fall back to "normal".
    return category >= 0 && category < static_cast<int>(kNames.size())
               ? kNames[static_cast<size_t>(category)]
               : kNames[0];
}

const SkinFontInfo& DefaultTextStyle() {
    // Built once on first call and shared by reference afterwards; its name stays empty.
    static const SkinFontInfo style = [] {
        SkinFontInfo s;
        s.family = "System";
        s.size = 12;
        s.colour = 0xFFFFFF;
        s.background_colour = -1;
        return s;
    }();
    return style;
}

std::vector<std::string> StyleLineTokens(std::string_view line) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (true) {
        while (i < line.size() && (IsBlank(line[i]) || line[i] == ',')) ++i;
        // A ';' ends the line only where a token would start; inside an unquoted token it stays
        // part of the token.
        if (i == line.size() || line[i] == ';') break;
        const char quote = line[i];
        if (quote == '"' || quote == '\'') {
            // An unclosed quote runs to the end of the line; e.g. `font-family "My Font", Arial ;
            // x` gives font-family, My Font, Arial.
            const size_t close = line.find(quote, i + 1);
            const size_t end = close == std::string_view::npos ? line.size() : close;
            tokens.emplace_back(line.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? line.size() : close + 1;
            continue;
        }
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i]) && line[i] != ',') ++i;
        tokens.emplace_back(line.substr(start, i - start));
    }
    return tokens;
}

std::vector<SkinFontInfo> ParseTextStyles(std::string_view text,
                                          std::span<const std::string> installed_families) {
    std::vector<SkinFontInfo> styles;
    // Nothing is ever pushed from scratch, so settings before the first category are parsed and
    // lost.
    SkinFontInfo scratch = NewStyle("");  // takes the lines before the first category
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::vector<std::string> t = StyleLineTokens(text.substr(0, end));
        // find returning npos makes substr take the rest, and the text then empties, ending the
        // loop after the last line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (t.empty()) continue;

        const std::string& key = t[0];
        if (EqualsIgnoringCase(key, "FONT_CATEGORY")) {
            // A category without a name gets an empty name; a repeated name makes a second,
            // separate style.
            styles.push_back(NewStyle(t.size() > 1 ? t[1] : std::string()));
            continue;
        }
        // References the back of the vector, which stays valid because nothing is pushed until the
        // next FONT_CATEGORY line.
        SkinFontInfo& style = styles.empty() ? scratch : styles.back();
        const std::string_view value = t.size() > 1 ? std::string_view(t[1]) : std::string_view();
        if (EqualsIgnoringCase(key, "font-family")) {
            // Names are tried in file order; if none is installed, the family stays as it was,
            // "Arial" for a fresh style.
            for (size_t i = 1; i < t.size(); ++i) {
                const auto found = std::find_if(
                    installed_families.begin(), installed_families.end(),
                    [&](const std::string& family) { return EqualsIgnoringCase(family, t[i]); });
                if (found != installed_families.end()) {
                    style.family = *found;
                    break;
                }
            }
        } else if (t.size() < 2) {
            // Every key below needs a value; a bare key, like an unknown key, changes nothing.
            continue;
        } else if (EqualsIgnoringCase(key, "font-size")) {
            style.size = Decimal(value);
        } else if (EqualsIgnoringCase(key, "font-color")) {
            style.colour = Colour(value);
        } else if (EqualsIgnoringCase(key, "background-color")) {
            style.background_colour = Colour(value);
        } else if (EqualsIgnoringCase(key, "text-align")) {
            // Flags are only ever ORed in, so a later line cannot clear an earlier right, centre,
            // underline, italic or weight flag.
            if (LowerFirst(value) == 'r') style.flags |= text_flag::kRight;
            if (LowerFirst(value) == 'c') style.flags |= text_flag::kCentred;
        } else if (EqualsIgnoringCase(key, "text-decoration")) {
            if (LowerFirst(value) == 'u') style.flags |= text_flag::kUnderline;
        } else if (EqualsIgnoringCase(key, "font-style")) {
            if (LowerFirst(value) == 'i') style.flags |= text_flag::kItalic;
        } else if (EqualsIgnoringCase(key, "font-weight")) {
            ApplyWeight(value, style);
        }
    }
    return styles;
}

}  // namespace md
