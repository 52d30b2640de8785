#include "gui/bitmap_blend.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace md {

namespace {

constexpr int32_t kLinearOne = 16384;

// 8-bit values in linear light, and the sums of neighbouring entries (twice the midpoints, so
// the search stays in integers).
struct GammaTable {
    std::array<int32_t, 256> linear{};
    std::array<int32_t, 255> midpoint2{};

    GammaTable() {
        for (int i = 0; i < 256; ++i) {
            linear[i] = static_cast<int32_t>(std::lround(std::pow(i / 255.0, 2.2) * kLinearOne));
        }
        for (int i = 0; i < 255; ++i) midpoint2[i] = linear[i] + linear[i + 1];
    }

    // The 8-bit value nearest to `lin`: the number of midpoints below it.
    uint32_t ToEightBit(int32_t lin) const {
        return static_cast<uint32_t>(
            std::lower_bound(midpoint2.begin(), midpoint2.end(), 2 * lin) - midpoint2.begin());
    }

    // Mixes `from` towards `to` (8-bit) by weight w / 16384 in linear light.
    uint32_t Mix(uint32_t from, uint32_t to, int32_t w) const {
        const int32_t a = linear[from], b = linear[to];
        return ToEightBit(a + (b - a) * w / kLinearOne);
    }
};

const GammaTable& Gamma() {
    static const GammaTable table;
    return table;
}

uint32_t MixGamma(const GammaTable& g, uint32_t src, uint32_t dst, int32_t w) {
    return (g.Mix((src >> 16) & 0xFF, (dst >> 16) & 0xFF, w) << 16) |
           (g.Mix((src >> 8) & 0xFF, (dst >> 8) & 0xFF, w) << 8) | g.Mix(src & 0xFF, dst & 0xFF, w);
}

// The region after clipping: destination (x, y), size (w, h), source (sx, sy).
struct Region {
    int x, y, w, h, sx, sy;
};

// Clips the destination to the clip box and the source to the bitmap, moving the other side
// along; false when nothing is left.
bool Clip(const PaintContext& pc, const SkinBitmap& b, Region& r) {
    const Rect clip = pc.ClipBox();
    auto cut_start = [](int& pos, int& other, int& size, int limit) {
        if (pos < limit) {
            const int d = limit - pos;
            pos += d;
            other += d;
            size -= d;
        }
    };
    cut_start(r.x, r.sx, r.w, clip.left);
    cut_start(r.y, r.sy, r.h, clip.top);
    cut_start(r.sx, r.x, r.w, 0);
    cut_start(r.sy, r.y, r.h, 0);
    r.w = std::min({r.w, clip.right - r.x, b.width - r.sx});
    r.h = std::min({r.h, clip.bottom - r.y, b.height - r.sy});
    return r.w > 0 && r.h > 0;
}

// Runs `blend(src, dst) -> dst` over the clipped region; `Src` is the pixel type of the mode.
template <class Src, class Blend>
void ForEachPixel(PaintContext& pc, const SkinBitmap& b, const std::vector<Src>& pixels,
                  Region r, Blend blend) {
    if (!Clip(pc, b, r)) return;
    pc.FlushCairo();
    for (int j = 0; j < r.h; ++j) {
        const Src* src = pixels.data() + static_cast<size_t>(r.sy + j) * static_cast<size_t>(b.width) +
                         r.sx;
        uint32_t* dst = pc.PixelAt(r.x, r.y + j);
        for (int i = 0; i < r.w; ++i) dst[i] = blend(src[i], dst[i]) & 0xFFFFFF;
    }
    pc.PixelsChanged();
}

uint32_t BlendChannel(uint32_t src, uint32_t dst, int32_t t) {
    const int32_t s = static_cast<int32_t>(src), d = static_cast<int32_t>(dst);
    return static_cast<uint32_t>(s + ((d - s) * t) / 256);
}

}  // namespace

void DrawBitmap(PaintContext& pc, const SkinBitmap& bitmap, int x, int y, int w, int h,
                int src_x, int src_y) {
    if (bitmap.pixel_mode != 0 || bitmap.pixels.empty()) return;
    ForEachPixel(pc, bitmap, bitmap.pixels, {x, y, w, h, src_x, src_y},
                 [](uint32_t src, uint32_t dst) {
                     const int32_t t = static_cast<int32_t>(src >> 24);
                     if (t == 0) return src;
                     if (t == 255) return dst;
                     return (BlendChannel((src >> 16) & 0xFF, (dst >> 16) & 0xFF, t) << 16) |
                            (BlendChannel((src >> 8) & 0xFF, (dst >> 8) & 0xFF, t) << 8) |
                            BlendChannel(src & 0xFF, dst & 0xFF, t);
                 });
}

void DrawBitmapGamma(PaintContext& pc, const SkinBitmap& bitmap, int x, int y, int w, int h,
                     int src_x, int src_y) {
    if (bitmap.pixel_mode != 0 || bitmap.pixels.empty()) return;
    const GammaTable& g = Gamma();
    ForEachPixel(pc, bitmap, bitmap.pixels, {x, y, w, h, src_x, src_y},
                 [&g](uint32_t src, uint32_t dst) {
                     const int32_t t = static_cast<int32_t>(src >> 24);
                     if (t == 0) return src;
                     if (t == 255) return dst;
                     return MixGamma(g, src, dst, (t * kLinearOne + 127) / 255);
                 });
}

void DrawBitmapTinted(PaintContext& pc, const SkinBitmap& bitmap, int x, int y, int w, int h,
                      int src_x, int src_y, uint32_t rgb) {
    if (bitmap.pixel_mode != 1 || bitmap.grey.empty()) return;
    const GammaTable& g = Gamma();
    ForEachPixel(pc, bitmap, bitmap.grey, {x, y, w, h, src_x, src_y},
                 [&g, rgb](uint8_t grey, uint32_t dst) {
                     if (grey == 255) return rgb;
                     if (grey == 0) return dst;
                     return MixGamma(g, rgb, dst, ((255 - grey) * kLinearOne + 127) / 255);
                 });
}

}  // namespace md
