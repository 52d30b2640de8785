#include "gui/bitmap_blend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace md {
namespace {

// A tile filled with one colour, its context, and a bitmap to draw.
class BlendTest : public ::testing::Test {
protected:
    void Fill(uint32_t rgb) { pc.FillRect({0, 0, ScratchTile::kSize, ScratchTile::kSize}, rgb); }
    uint32_t TilePixel(int x, int y) const { return tile.row(y)[x]; }

    static SkinBitmap Colour(int w, int h, std::vector<uint32_t> pixels) {
        SkinBitmap b;
        b.width = w;
        b.height = h;
        b.pixels = std::move(pixels);
        return b;
    }
    static SkinBitmap Grey(int w, int h, std::vector<uint8_t> grey) {
        SkinBitmap b;
        b.width = w;
        b.height = h;
        b.pixel_mode = 1;
        b.grey = std::move(grey);
        return b;
    }

    ScratchTile tile;
    PaintContext pc{tile};
};

TEST_F(BlendTest, PlainAlphaPerChannel) {
    struct Case {
        uint32_t src, dst, expected;
    };
    // src + ((dst - src) × T) / 256, division truncating towards zero.
    const std::vector<Case> cases = {
        {0x00C86432, 0x000000, 0xC86432},  // opaque replaces
        {0xFFC86432, 0x123456, 0x123456},  // transparent leaves
        {0x80C86432, 0x000000, 0x643219},  // T = 128 over black: half (200, 100, 50)
        {0x80000000, 0xFFFFFF, 0x7F7F7F},  // 0 + 255 × 128 / 256 = 127
        {0x40FF0000, 0x0000FF, 0xC0003F},  // 255 - 255 × 64 / 256 = 192; 255 × 64 / 256 = 63
        {0x01FFFFFF, 0x000000, 0xFFFFFF},  // 255 - 255 / 256 = 255 (truncated)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.src << " over " << c.dst);
        Fill(c.dst);
        DrawBitmap(pc, Colour(1, 1, {c.src}), 5, 6, 1, 1, 0, 0);
        EXPECT_EQ(TilePixel(5, 6), c.expected);
        EXPECT_EQ(TilePixel(4, 6), c.dst);
    }
}

TEST_F(BlendTest, GammaMixesInLinearLight) {
    struct Case {
        uint32_t src, dst, expected;
    };
    // White at T = 128 over black: w = (128 × 16384 + 127) / 255 = 8224, linear 16384 - 8224 =
    // 8160, between L[185] = 8088 and L[186] = 8184 and above their midpoint: 186. The plain
    // variant would give 128.
    const std::vector<Case> cases = {
        {0x80FFFFFF, 0x000000, 0xBABABA},
        {0x80000000, 0xFFFFFF, 0xBABABA},  // the same weight the other way round
        {0x00102030, 0xFFFFFF, 0x102030},
        {0xFF102030, 0x445566, 0x445566},
        {0x80FF0000, 0x000000, 0xBA0000},  // channels independent
        {0x40808080, 0x808080, 0x808080},  // equal colours stay put
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.src << " over " << c.dst);
        Fill(c.dst);
        DrawBitmapGamma(pc, Colour(1, 1, {c.src}), 0, 0, 1, 1, 0, 0);
        EXPECT_EQ(TilePixel(0, 0), c.expected);
    }
}

TEST_F(BlendTest, TintedGreyWritesMixesOrLeaves) {
    // g = 128 of white over black: w = (127 × 16384 + 127) / 255 = 8160, linear 16384 - 8160 =
    // 8224, between L[186] = 8184 and L[187] = 8281, below their midpoint: 186.
    Fill(0x000000);
    DrawBitmapTinted(pc, Grey(3, 1, {255, 0, 128}), 0, 0, 3, 1, 0, 0, 0xFFFFFF);
    EXPECT_EQ(TilePixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(TilePixel(1, 0), 0x000000u);
    EXPECT_EQ(TilePixel(2, 0), 0xBABABAu);

    Fill(0x203040);
    DrawBitmapTinted(pc, Grey(2, 1, {255, 0}), 0, 0, 2, 1, 0, 0, 0x00FF00);
    EXPECT_EQ(TilePixel(0, 0), 0x00FF00u);
    EXPECT_EQ(TilePixel(1, 0), 0x203040u);
}

TEST_F(BlendTest, ClippingMovesTheSourceOffset) {
    // 4 × 2 opaque pixels, each its own colour.
    const SkinBitmap b = Colour(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    Fill(0);
    pc.SetOrigin({10, 20});
    pc.IntersectClip({2, 1, 100, 100});  // logical: from (2, 1)
    DrawBitmap(pc, b, 0, 0, 4, 2, 0, 0);
    // Logical (2, 1) is tile (12, 21) and shows source (2, 1).
    EXPECT_EQ(TilePixel(12, 21), 7u);
    EXPECT_EQ(TilePixel(13, 21), 8u);
    EXPECT_EQ(TilePixel(11, 21), 0u);  // left of the clip box
    EXPECT_EQ(TilePixel(12, 20), 0u);  // above it
    EXPECT_EQ(TilePixel(14, 21), 0u);  // past the bitmap
}

TEST_F(BlendTest, RegionIsKeptInsideTileClipAndBitmap) {
    const SkinBitmap b = Colour(2, 2, {1, 2, 3, 4});
    Fill(0);
    // A source offset inside the bitmap, a region larger than what is left of it.
    DrawBitmap(pc, b, 126, 0, 10, 10, 1, 1);
    EXPECT_EQ(TilePixel(126, 0), 4u);
    EXPECT_EQ(TilePixel(127, 0), 0u);
    EXPECT_EQ(TilePixel(126, 1), 0u);
    // A negative source offset moves the destination instead of reading before the pixels.
    Fill(0);
    DrawBitmap(pc, b, 0, 0, 3, 3, -1, -1);
    EXPECT_EQ(TilePixel(0, 0), 0u);
    EXPECT_EQ(TilePixel(1, 1), 1u);
    EXPECT_EQ(TilePixel(2, 2), 4u);
    // Entirely outside the clip box: nothing.
    Fill(9);
    pc.SetTileClip({0, 0, 10, 10});
    DrawBitmap(pc, b, 50, 50, 2, 2, 0, 0);
    DrawBitmap(pc, b, -5, 0, 2, 2, 0, 0);
    for (int y = 0; y < ScratchTile::kSize; ++y) {
        for (int x = 0; x < ScratchTile::kSize; ++x) ASSERT_EQ(TilePixel(x, y), 9u) << x << "," << y;
    }
}

TEST_F(BlendTest, PixelModeMustSuitTheVariant) {
    Fill(0x111111);
    DrawBitmap(pc, Grey(1, 1, {255}), 0, 0, 1, 1, 0, 0);
    DrawBitmapGamma(pc, Grey(1, 1, {255}), 0, 0, 1, 1, 0, 0);
    DrawBitmapTinted(pc, Colour(1, 1, {0}), 0, 0, 1, 1, 0, 0, 0xFFFFFF);
    EXPECT_EQ(TilePixel(0, 0), 0x111111u);
}

}  // namespace
}  // namespace md
