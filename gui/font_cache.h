// Fonts made for skin text styles, and the small cache that keeps the most recent ones.
//
// A style asks for a family and a character height in pixels; generic CSS family names are
// mapped to the usual Windows faces first, and fontconfig substitutes an installed face for
// a family that isn't there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>

#include "gui/skin_records.h"

typedef struct _cairo_font_face cairo_font_face_t;

namespace md {

// A font at one size, with its average character size. Copies share the Cairo face, so a
// font stays usable after the cache has dropped it. Immutable; any thread.
class Font {
public:
    Font() = default;
    ~Font();
    Font(const Font& other);
    Font& operator=(const Font& other);

    // Null for a default-constructed font.
    cairo_font_face_t* face() const { return face_; }
    const std::string& family() const { return family_; }  // as the style named it
    int32_t size() const { return size_; }                 // character height in pixels
    int32_t flags() const { return flags_; }               // of the style it was made for
    // Integer means of the extents of "M" and "8".
    int32_t average_char_width() const { return average_width_; }
    int32_t average_char_height() const { return average_height_; }
    // Font ascent and descent at this size, in pixels.
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }

    // Makes the font for `style`: family mapped, height = size, weight and slant from flags.
    static Font ForStyle(const SkinFontInfo& style);

    // The advance width of `text` (document text, see document/text_encoding.h) in this font:
    // converted as DrawText converts it, so a measured text and a drawn one agree.
    double TextWidth(std::string_view text) const;

private:
    cairo_font_face_t* face_ = nullptr;
    std::string family_;
    int32_t size_ = 0;
    int32_t flags_ = 0;
    int32_t average_width_ = 0;
    int32_t average_height_ = 0;
    double ascent_ = 0;
    double descent_ = 0;
};

// The face name a family name stands for: "serif" Times New Roman, "sans-serif" Arial,
// "cursive" Zapf-Chancery, "fantasy" Western, "monospace" Courier New; others unchanged.
std::string_view MappedFamily(std::string_view family);

// The most recently made fonts, keyed by family (exact) and size: a style whose family and size
// are cached gets that font, whatever its flags. Any thread (internally locked).
class FontCache {
public:
    static constexpr size_t kCapacity = 10;

    // The cached font for the style's family and size, or a new one; making an eleventh font
    // drops the one made first.
    Font Get(const SkinFontInfo& style);
    bool Contains(std::string_view family, int32_t size) const;
    size_t size() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::list<Font> fonts_;  // newest first
};

}  // namespace md
