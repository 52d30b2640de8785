// The scratch tile every panel paint goes through, and the drawing context a visual object
// paints with.
//
// The panel is painted in tiles of 128 × 128 pixels: for each tile the view points the context's
// origin at the tile, limits its clip box to the part of the tile that needs painting, lets the
// visual objects paint into the tile, and copies the tile to the window. Bitmaps are blended
// straight into the tile's pixels (exact integer arithmetic); text and lines go through Cairo
// on the same pixels.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "document/archive.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace md {

// 128 × 128 pixels 0x00RRGGBB, rows from the top (a Cairo RGB24 image: the top byte unused).
class ScratchTile {
public:
    static constexpr int kSize = 128;

    ScratchTile();
    ~ScratchTile();
    ScratchTile(const ScratchTile&) = delete;
    ScratchTile& operator=(const ScratchTile&) = delete;

    uint32_t* row(int y) { return pixels_ + y * kSize; }
    const uint32_t* row(int y) const { return pixels_ + y * kSize; }
    cairo_surface_t* surface() const { return surface_; }

private:
    uint32_t* pixels_;  // owned by surface_
    cairo_surface_t* surface_;
};

// Where an object paints: logical point (x, y) lands on tile pixel (x + origin.x, y + origin.y);
// nothing outside the clip box (logical coordinates) may change.
class PaintContext {
public:
    explicit PaintContext(ScratchTile& tile);
    ~PaintContext();
    PaintContext(const PaintContext&) = delete;
    PaintContext& operator=(const PaintContext&) = delete;

    ScratchTile& tile() const { return tile_; }
    const Point& origin() const { return origin_; }
    // The clip box in logical coordinates.
    Rect ClipBox() const;
    // Moves the origin by (dx, dy) (the clip box moves the other way in logical terms).
    void OffsetOrigin(int dx, int dy);
    void SetOrigin(Point origin);
    // Sets the clip box in tile pixels (clamped to the tile).
    void SetTileClip(const Rect& tile_rect);
    // Narrows the clip box to `r` (logical) and returns the previous one (tile pixels) for
    // RestoreTileClip.
    Rect IntersectClip(const Rect& r);
    void RestoreTileClip(const Rect& tile_rect) { SetTileClip(tile_rect); }
    Rect tile_clip() const { return tile_clip_; }

    // The pixel at logical (x, y); only inside the clip box. Call PixelsChanged after direct
    // writes when Cairo will draw afterwards.
    uint32_t* PixelAt(int x, int y) { return tile_.row(y + origin_.y) + x + origin_.x; }
    // Fills the clip box's part of `r` with a colour 0x00RRGGBB.
    void FillRect(const Rect& r, uint32_t rgb);
    // A one-pixel outline just inside `r`.
    void FrameRect(const Rect& r, uint32_t rgb);

    // A Cairo context on the tile with the origin and clip box applied (user space = logical
    // coordinates). Valid until the origin or the clip changes; made on demand.
    cairo_t* cairo();
    // Direct pixel access is about to happen after Cairo drawing, or has happened before it.
    void FlushCairo();
    void PixelsChanged();

private:
    void DropCairo();

    ScratchTile& tile_;
    Point origin_;
    Rect tile_clip_{0, 0, ScratchTile::kSize, ScratchTile::kSize};
    cairo_t* cairo_ = nullptr;
};

// Colour values: 0x00BBGGRR as a skin stores them, 0x00RRGGBB as the tile holds them.
inline uint32_t SkinColourToRgb(uint32_t bgr) {
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

// The system's window colour (the panel background without a bitmap), 0x00RRGGBB.
inline constexpr uint32_t kWindowColour = 0xF0F0F0;

}  // namespace md
