/*
 * Builds Cairo fonts for skin text styles, measures them, and caches the most recently made ones.
 * ForStyle maps the family, picks weight and slant from the style's flags, asks the platform for a
 * face, and reads ascent, descent and average character sizes from a scaled font made only for
 * measuring. Font copies share the face through Cairo's reference counting, so the cache can drop
 * or clear entries while fonts already handed out stay usable. FontCache::Get looks up by family
 * and size under a mutex and makes a missing font outside it.
 */
#include "gui/font_cache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "document/text_encoding.h"
#include "gui/skin_text_styles.h"
#include "platform/fonts.h"

namespace md {

namespace {

// A scaled font for measuring: `size` pixels, no transformation.
cairo_scaled_font_t* MeasuringFont(cairo_font_face_t* face, int32_t size) {
    // The identity CTM makes the extents come out in pixels at `size`; the caller checks the
    // status and destroys the scaled font.
    cairo_matrix_t font_matrix, ctm;
    cairo_matrix_init_scale(&font_matrix, size, size);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &font_matrix, &ctm, options);
    cairo_font_options_destroy(options);
    return font;
}

}  // namespace

Font::~Font() {
    // Releases this copy's reference; the face goes when its last copy does.
    if (face_) cairo_font_face_destroy(face_);
}

Font::Font(const Font& other)
    : face_(other.face_ ? cairo_font_face_reference(other.face_) : nullptr),
      family_(other.family_),
      size_(other.size_),
      flags_(other.flags_),
      average_width_(other.average_width_),
      average_height_(other.average_height_),
      ascent_(other.ascent_),
      descent_(other.descent_) {}

Font& Font::operator=(const Font& other) {
    if (this != &other) {
        // The copy takes a reference to the other face; after the swap it holds the old face and
        // releases it on leaving scope.
        Font copy(other);
        std::swap(face_, copy.face_);
        family_ = other.family_;
        size_ = other.size_;
        flags_ = other.flags_;
        average_width_ = other.average_width_;
        average_height_ = other.average_height_;
        ascent_ = other.ascent_;
        descent_ = other.descent_;
    }
    return *this;
}

Font Font::ForStyle(const SkinFontInfo& style) {
    Font f;
    f.family_ = style.family;
    f.size_ = style.size;
    f.flags_ = style.flags;
    // Bold wins when both the bold and the light flag are set.
    const platform::FontWeight weight = (style.flags & text_flag::kBold)    ? platform::FontWeight::Bold
                                        : (style.flags & text_flag::kLight) ? platform::FontWeight::Light
                                                                            : platform::FontWeight::Normal;
    f.face_ = platform::CreateFontFace(std::string(MappedFamily(style.family)), weight,
                                       (style.flags & text_flag::kItalic) != 0);
    // Without a face, or with a non-positive size, the font keeps zero metrics.
    if (f.face_ == nullptr || style.size <= 0) return f;

    cairo_scaled_font_t* scaled = MeasuringFont(f.face_, style.size);
    if (cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS) {
        cairo_font_extents_t fe;
        cairo_scaled_font_extents(scaled, &fe);
        f.ascent_ = fe.ascent;
        f.descent_ = fe.descent;
        cairo_text_extents_t m, eight;
        cairo_scaled_font_text_extents(scaled, "M", &m);
        cairo_scaled_font_text_extents(scaled, "8", &eight);
        // Advances are rounded before the integer mean: 10.6 and 7.4 become 11 and 7, which
        // average to 9.
        f.average_width_ =
            static_cast<int32_t>((std::lround(m.x_advance) + std::lround(eight.x_advance)) / 2);
        // For example, ascent 9.2 plus descent 2.5 is 11.7, stored as 12.
        f.average_height_ = static_cast<int32_t>(std::lround(fe.ascent + fe.descent));
    }
    cairo_scaled_font_destroy(scaled);
    return f;
}

double Font::TextWidth(std::string_view text) const {
    if (face_ == nullptr || size_ <= 0 || text.empty()) return 0;
    cairo_scaled_font_t* scaled = MeasuringFont(face_, size_);
    // Zero-initialised, so a scaled font that fails to build measures as 0.
    cairo_text_extents_t e{};
    if (cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_text_extents(scaled, TextToUtf8(text).c_str(), &e);
    }
    cairo_scaled_font_destroy(scaled);
    return e.x_advance;
}

std::string_view MappedFamily(std::string_view family) {
    if (family == "serif") return "Times New Roman";
    if (family == "sans-serif") return "Arial";
    if (family == "cursive") return "Zapf-Chancery";
    if (family == "fantasy") return "Western";
    if (family == "monospace") return "Courier New";
    // An unmapped family is returned as the view passed in, so the result lives only as long as
    // the caller's string.
    return family;
}

Font FontCache::Get(const SkinFontInfo& style) {
    {
        std::lock_guard lock(mutex_);
        for (const Font& f : fonts_) {
            // Flags are not compared, so bold and plain styles of one family and size share
            // whichever font was made first. A hit returns a copy and does not move the entry to
            // the front.
            if (f.family() == style.family && f.size() == style.size) return f;
        }
    }
    // Made outside the lock: font matching can take a while.
    Font made = Font::ForStyle(style);
    std::lock_guard lock(mutex_);
    for (const Font& f : fonts_) {  // another thread may have made it meanwhile
        // If another thread inserted it meanwhile, `made` is discarded and its face reference is
        // released when it leaves scope.
        if (f.family() == style.family && f.size() == style.size) return f;
    }
    // Entries are pushed at the front, so the back is the oldest made: with ten cached, making an
    // eleventh drops the first.
    if (fonts_.size() >= kCapacity) fonts_.pop_back();
    fonts_.push_front(made);
    return made;
}

bool FontCache::Contains(std::string_view family, int32_t size) const {
    std::lock_guard lock(mutex_);
    return std::any_of(fonts_.begin(), fonts_.end(), [&](const Font& f) {
        return f.family() == family && f.size() == size;
    });
}

size_t FontCache::size() const {
    std::lock_guard lock(mutex_);
    return fonts_.size();
}

void FontCache::Clear() {
    std::lock_guard lock(mutex_);
    // Fonts already handed out keep their faces, since each copy holds its own reference.
    fonts_.clear();
}

}  // namespace md
