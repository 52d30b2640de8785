/*
 * Implements the scratch tile's Cairo RGB24 surface and the context that maps logical coordinates
 * onto it. Both direct fills and Cairo drawing are clipped to the same tile rectangle. The Cairo
 * context is created lazily from the current origin and clip, and destroyed whenever either
 * changes, so the next cairo() call rebuilds it with the new transform. Direct pixel writes are
 * bracketed by FlushCairo before and PixelsChanged after, so Cairo and the raw buffer agree on the
 * pixels.
 */
#include "gui/paint_context.h"

#include <algorithm>

#include <cairo.h>

namespace md {

// Every pixel starts at 0 (black).
ScratchTile::ScratchTile()
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize)) {
    // RGB24 rows of 128 pixels are exactly 512 bytes, so rows are contiguous.
    pixels_ = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_));
    std::fill(pixels_, pixels_ + kSize * kSize, 0u);
    // The fill bypassed Cairo, so the surface is marked dirty and Cairo rereads the data instead
    // of trusting what it last wrote.
    cairo_surface_mark_dirty(surface_);
}

ScratchTile::~ScratchTile() { cairo_surface_destroy(surface_); }

PaintContext::PaintContext(ScratchTile& tile) : tile_(tile) {}

PaintContext::~PaintContext() { DropCairo(); }

// Tile pixels become logical by subtracting the origin: tile clip {0,0,128,128} with origin
// (-256,-128) gives logical {256,128,384,256}.
Rect PaintContext::ClipBox() const {
    return {tile_clip_.left - origin_.x, tile_clip_.top - origin_.y, tile_clip_.right - origin_.x,
            tile_clip_.bottom - origin_.y};
}

void PaintContext::OffsetOrigin(int dx, int dy) {
    SetOrigin({origin_.x + dx, origin_.y + dy});
}

void PaintContext::SetOrigin(Point origin) {
    // An unchanged origin keeps the Cairo context; any real change drops it, because its
    // translation was fixed when it was made.
    if (origin == origin_) return;
    DropCairo();
    origin_ = origin;
}

void PaintContext::SetTileClip(const Rect& r) {
    // Each edge is clamped to 0..128, then right and bottom are raised to at least left and top,
    // so an inverted rectangle becomes empty: {100,-5,50,200} becomes {100,0,100,128}.
    Rect c{std::clamp(r.left, 0, ScratchTile::kSize), std::clamp(r.top, 0, ScratchTile::kSize),
           std::clamp(r.right, 0, ScratchTile::kSize), std::clamp(r.bottom, 0, ScratchTile::kSize)};
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    if (c == tile_clip_) return;
    DropCairo();
    tile_clip_ = c;
}

// The logical rectangle is shifted into tile pixels by the origin and intersected with the current
// clip, so the clip can only shrink; a disjoint rectangle ends up empty after SetTileClip's
// clamping.
Rect PaintContext::IntersectClip(const Rect& r) {
    Rect old = tile_clip_;
    SetTileClip({std::max(old.left, r.left + origin_.x), std::max(old.top, r.top + origin_.y),
                 std::min(old.right, r.right + origin_.x),
                 std::min(old.bottom, r.bottom + origin_.y)});
    return old;
}

void PaintContext::FillRect(const Rect& r, uint32_t rgb) {
    Rect c = ClipBox();
    int left = std::max(r.left, c.left), right = std::min(r.right, c.right);
    int top = std::max(r.top, c.top), bottom = std::min(r.bottom, c.bottom);
    // Nothing left after intersecting with the clip means no flush and no dirty marking.
    if (left >= right || top >= bottom) return;
    FlushCairo();
    for (int y = top; y < bottom; ++y) std::fill(PixelAt(left, y), PixelAt(right, y), rgb);
    PixelsChanged();
}

// Top and bottom rows span the full width, while the side columns skip the corner pixels already
// drawn.
void PaintContext::FrameRect(const Rect& r, uint32_t rgb) {
    FillRect({r.left, r.top, r.right, r.top + 1}, rgb);
    FillRect({r.left, r.bottom - 1, r.right, r.bottom}, rgb);
    FillRect({r.left, r.top + 1, r.left + 1, r.bottom - 1}, rgb);
    FillRect({r.right - 1, r.top + 1, r.right, r.bottom - 1}, rgb);
}

cairo_t* PaintContext::cairo() {
    if (cairo_) return cairo_;
    cairo_ = cairo_create(tile_.surface());
    // The clip is applied in tile pixels before the translation, so drawing in logical coordinates
    // is still clipped to the tile rectangle.
    cairo_rectangle(cairo_, tile_clip_.left, tile_clip_.top, tile_clip_.right - tile_clip_.left,
                    tile_clip_.bottom - tile_clip_.top);
    cairo_clip(cairo_);
    cairo_translate(cairo_, origin_.x, origin_.y);
    return cairo_;
}

void PaintContext::FlushCairo() {
    if (cairo_) cairo_surface_flush(tile_.surface());
}

void PaintContext::PixelsChanged() { cairo_surface_mark_dirty(tile_.surface()); }

// Flushing after destroying the context makes Cairo's pending drawing reach the pixel buffer
// before direct access or the tile's copy-out.
void PaintContext::DropCairo() {
    if (!cairo_) return;
    cairo_destroy(cairo_);
    cairo_ = nullptr;
    cairo_surface_flush(tile_.surface());
}

}  // namespace md
