// Blending a region of a skin bitmap straight into the scratch tile, in the three ways controls
// draw: plain alpha, gamma-correct alpha, and a grey image tinted with a colour.
//
// Each call draws the w × h region of `bitmap` whose top-left is (src_x, src_y) at logical
// (x, y) of `pc`. The destination is clipped to pc.ClipBox(), the source offset moving with the
// left and top edges; the region is also kept inside the bitmap. Nothing is drawn when the
// result is empty or the bitmap's pixel mode doesn't suit the variant. All arithmetic is exact
// integer arithmetic, so a pixel's result doesn't depend on the machine.
//
// User-interface thread (the one painting with `pc`).
#pragma once

#include <cstdint>

#include "gui/paint_context.h"
#include "gui/skin_bitmap.h"

namespace md {

// Pixel mode 0. Per channel: transparency T = 0 replaces the destination, 255 leaves it,
// otherwise src + ((dst - src) × T) / 256.
void DrawBitmap(PaintContext& pc, const SkinBitmap& bitmap, int x, int y, int w, int h,
                int src_x, int src_y);

// Pixel mode 0. As DrawBitmap, but partly transparent pixels mix in linear light (gamma 2.2,
// 16384 = full scale) and the result is the 8-bit value nearest in linear light.
void DrawBitmapGamma(PaintContext& pc, const SkinBitmap& bitmap, int x, int y, int w, int h,
                     int src_x, int src_y);

// Pixel mode 1. A grey byte of 255 writes `rgb` (0x00RRGGBB), 0 leaves the destination, any
// other byte g mixes `rgb` towards the destination in linear light with weight (255 - g) / 255.
void DrawBitmapTinted(PaintContext& pc, const SkinBitmap& bitmap, int x, int y, int w, int h,
                      int src_x, int src_y, uint32_t rgb);

}  // namespace md
