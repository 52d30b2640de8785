// Styled text on a PaintContext: the text half of SkinManager.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "document/text_encoding.h"
#include "gui/skin_manager.h"
#include "gui/skin_text_styles.h"

namespace md {

namespace {

// An explicit alignment always wins; kTextFromStyle consults the style's flags only for category
// text, else left. Centred is tested first, so a style with both flags centres.
int ResolveAlignment(const SkinFontInfo& style, int alignment, bool by_category) {
    if (alignment != kTextFromStyle) return alignment;
    if (!by_category) return kTextLeft;
    if (style.flags & text_flag::kCentred) return kTextCentre;
    if (style.flags & text_flag::kRight) return kTextRight;
    return kTextLeft;
}

// Skin colours are stored as 0x00BBGGRR; converted to RGB, each channel is scaled to cairo's 0…1
// range.
void SetSkinColour(cairo_t* cr, int32_t bgr) {
    const uint32_t rgb = SkinColourToRgb(static_cast<uint32_t>(bgr));
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
}

// Draws with the text cell's left end at x and top at y; the caller has set up clipping.
void DrawLine(cairo_t* cr, const Font& font, const SkinFontInfo& style, std::string_view text,
              double x, double y, double width, bool fill_background) {
    // The text cell's height, ascent plus descent, is also what DrawText centres in its box.
    const double height = font.ascent() + font.descent();
    if (fill_background) {
        SetSkinColour(cr, style.background_colour);
        cairo_rectangle(cr, x, y, width, height);
        cairo_fill(cr);
    }
    // The background is filled even when there is no face or no text to draw.
    if (font.face() == nullptr || text.empty()) return;
    SetSkinColour(cr, style.colour);
    cairo_set_font_face(cr, font.face());
    cairo_set_font_size(cr, font.size());
    const double baseline = y + font.ascent();
    cairo_move_to(cr, x, baseline);
    // cairo_show_text takes UTF-8, so the document text is converted first.
    cairo_show_text(cr, TextToUtf8(text).c_str());
    if (style.flags & text_flag::kUnderline) {
        // Thickness grows with size: size 28 gives 2 pixels, size 12 rounds to 1, and never less
        // than 1; it is placed a third of the descent below the baseline across the measured
        // width.
        const double thickness = std::max(1.0, std::round(font.size() / 14.0));
        cairo_rectangle(cr, x, std::round(baseline + font.descent() / 3), width, thickness);
        cairo_fill(cr);
    }
}

}  // namespace

void SkinManager::DrawTextAt(PaintContext& pc, const SkinFontInfo& style, std::string_view text,
                             Point at, int alignment, bool by_category) {
    const Font font = GetFont(style);
    const double width = font.TextWidth(text);
    double x = at.x;
    switch (ResolveAlignment(style, alignment, by_category)) {
        // The anchor is the text's reference point: width 40 at x 100 centres to x 80,
        // right-aligns to x 60.
        case kTextCentre: x -= width / 2; break;
        case kTextRight: x -= width; break;
        default: break;
    }
    cairo_t* cr = pc.cairo();
    // Save and restore keep the colour, font and clip set here from leaking into the shared
    // context.
    cairo_save(cr);
    DrawLine(cr, font, style, text, x, at.y, width, by_category && style.background_colour >= 0);
    cairo_restore(cr);
}

void SkinManager::DrawText(PaintContext& pc, const SkinFontInfo& style, std::string_view text,
                           const Rect& box, int alignment, bool by_category) {
    const Font font = GetFont(style);
    const double width = font.TextWidth(text);
    double x = box.left;
    switch (ResolveAlignment(style, alignment, by_category)) {
        // Box 10…110 and width 40 centre to x 40; text wider than the box starts left of it and is
        // clipped.
        case kTextCentre: x = (box.left + box.right - width) / 2; break;
        case kTextRight: x = box.right - width; break;
        default: break;
    }
    // Box top 0, bottom 20, cell height 14 gives y 3, rounded to a whole pixel.
    const double y =
        std::round(box.top + (box.bottom - box.top - (font.ascent() + font.descent())) / 2);
    cairo_t* cr = pc.cairo();
    cairo_save(cr);
    cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_clip(cr);
    DrawLine(cr, font, style, text, x, y, width, by_category && style.background_colour >= 0);
    cairo_restore(cr);
}

TextSize SkinManager::MeasureText(const SkinFontInfo& style, std::string_view text) {
    const Font font = GetFont(style);
    // The width is rounded to the nearest pixel; the height is the font's average character
    // height, not the drawn cell height.
    return {static_cast<int32_t>(std::lround(font.TextWidth(text))), font.average_char_height()};
}

}  // namespace md
