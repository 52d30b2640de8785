/*
 * Tests the image codec: PNG encoding and decoding, the BMP decoder over many header, depth and
 * compression layouts, and the pixel rules for a mask, a keyed transparent pixel and grey. Pixels
 * are 32-bit values with the colour in the low three bytes and transparency in the top byte, rows
 * from the top. BMP files are built field by field with ArchiveBytes, so each header value is
 * visible. DecodeBmp returns either an image or an error text, and the refusal tests match a
 * fragment of that text.
 */
#include "gui/image_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/archive_bytes.h"

namespace md {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ArchiveBytes;

// ---- PNG ----

TEST(ImagePng, RgbaRoundTripKeepsTransparencyAndRgbIsOpaque) {
    // 3 × 2, rows from the top: opaque, half and fully transparent pixels.
    const std::vector<uint32_t> pixels = {0x00FF0000, 0x8000FF00, 0xFF0000FF,
                                          0x00123456, 0x01ABCDEF, 0xFE000000};
    // With the alpha flag set the top byte is stored, so all six values must come back exactly.
    const Bytes rgba = EncodePng(3, 2, pixels, true);
    const auto decoded = DecodePng(rgba);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 3u);
    EXPECT_EQ(decoded->height, 2u);
    EXPECT_EQ(decoded->pixels, pixels);

    // RGB drops the top byte: every pixel comes back opaque.
    const auto rgb = DecodePng(EncodePng(3, 2, pixels, false));
    ASSERT_TRUE(rgb);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // For example 0x8000FF00 must decode as 0x0000FF00.
        EXPECT_EQ(rgb->pixels[i], pixels[i] & 0xFFFFFF) << i;
    }
}

TEST(ImagePng, EncoderRefusesMismatchedOrOversizedImages) {
    // Three pixels for a 2 × 2 image: the count must equal width × height.
    EXPECT_TRUE(EncodePng(2, 2, std::vector<uint32_t>(3), false).empty());
    EXPECT_TRUE(EncodePng(0, 0, {}, false).empty());
    // The pixel count matches here, so only the side over kMaxImageSide causes the refusal.
    EXPECT_TRUE(EncodePng(kMaxImageSide + 1, 1, std::vector<uint32_t>(kMaxImageSide + 1), true)
                    .empty());
}

TEST(ImagePng, DamagedDataFailsCleanly) {
    std::vector<uint32_t> pixels(16 * 16);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 0x010203);
    const Bytes good = EncodePng(16, 16, pixels, true);
    ASSERT_TRUE(DecodePng(good));

    // Every truncation short of the image data's end fails (the trailing IEND isn't needed).
    for (size_t n = 0; n + 12 < good.size(); ++n) {
        // A PNG ends with the 12-byte IEND chunk (length, type, CRC), so n stops 12 short of the
        // end and every prefix tried cuts into the data before it.
        EXPECT_FALSE(DecodePng(Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(n))))
            << n;
    }
    // A flipped byte anywhere in a chunk is caught by its CRC or by zlib.
    for (size_t at = 8; at + 12 < good.size(); at += 7) {
        // Starting at 8 skips the PNG signature; a step of 7 samples offsets across every chunk,
        // and 0x5A flips four bits of the byte.
        Bytes bad = good;
        bad[at] ^= 0x5A;
        EXPECT_FALSE(DecodePng(bad)) << at;
    }
    EXPECT_FALSE(DecodePng(Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}));
    EXPECT_FALSE(DecodePng({}));
}

// ---- BMP, with headers and rows written out by hand ----

// A file header and a 40-byte info header, then `extra` (masks, palette) and `rows`.
Bytes Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
          const Bytes& extra, const Bytes& rows, uint32_t colours_used = 0) {
    // Pixel data follows the 14-byte file header, the 40-byte info header and `extra`; with the
    // 12-byte palette3 it starts at 66.
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(extra.size());
    ArchiveBytes b;
    // File size, a reserved zero, then the pixel data offset.
    b.raw("BM").le32(offset + static_cast<uint32_t>(rows.size())).le32(0).le32(offset);
    b.le32(40).le32(static_cast<uint32_t>(width)).le32(static_cast<uint32_t>(height));
    b.le16(1).le16(bits).le32(compression).le32(static_cast<uint32_t>(rows.size()));
    // The last two fields are colours_used and a zero count of important colours.
    b.le32(2835).le32(2835).le32(colours_used).le32(0);
    b.append(extra).append(rows);
    return b.bytes();
}

// One layout: the file's bytes and the size and pixels it must decode to.
struct BmpCase {
    const char* what;
    Bytes file;
    uint32_t width, height;
    std::vector<uint32_t> pixels;  // rows from the top
};

TEST(ImageBmp, DecodesEveryCommonLayout) {
    // Palette entries are B, G, R, 0.
    const Bytes palette2 = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    const Bytes palette3 = {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0};  // blue, green, red
    // 24-bit rows are padded to four bytes, so 2 pixels × 3 bytes gain 2 zero bytes. Bytes are B,
    // G, R, so 0x01, 0x02, 0x03 reads as 0x030201. In the 1-bit case 0xA0 lights pixels 0 and 2,
    // and 0x40 lights pixel 9. 0x7C00 in 5-5-5 is full red.
    const std::vector<BmpCase> cases = {
        {"24-bit bottom-up: the first row stored is the bottom one",
         Bmp(2, 2, 24, 0, {}, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0,  // bottom row + pad
                               0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0, 0}),
         2, 2, {0x131211, 0x161514, 0x030201, 0x060504}},
        {"24-bit top-down (negative height)",
         Bmp(1, -2, 24, 0, {}, {0x01, 0x02, 0x03, 0, 0x11, 0x12, 0x13, 0}), 1, 2,
         {0x030201, 0x131211}},
        {"32-bit BI_RGB ignores the top byte",
         Bmp(2, 1, 32, 0, {}, {0x01, 0x02, 0x03, 0x99, 0x04, 0x05, 0x06, 0x77}), 2, 1,
         {0x030201, 0x060504}},
        {"8-bit palette; an index past the palette reads black",
         Bmp(3, 1, 8, 0, palette3, {2, 0, 7, 0}, 3), 3, 1, {0xFF0000, 0x0000FF, 0}},
        {"4-bit palette, high nibble first",
         Bmp(3, 1, 4, 0, palette3, {0x12, 0x00, 0, 0}, 3), 3, 1, {0x00FF00, 0xFF0000, 0x0000FF}},
        {"1-bit palette, most significant bit first",
         Bmp(10, 1, 1, 0, palette2, {0xA0, 0x40, 0, 0}), 10, 1,
         {0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0xFFFFFF}},
        {"16-bit BI_RGB is 5-5-5",
         Bmp(2, 1, 16, 0, {}, {0x00, 0x7C, 0x1F, 0x00}), 2, 1, {0xFF0000, 0x0000FF}},
        {"16-bit BI_BITFIELDS 5-6-5",
         Bmp(2, 1, 16, 3, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0},
             {0xE0, 0x07, 0x00, 0xF8}),
         2, 1, {0x00FF00, 0xFF0000}},
        {"32-bit BI_BITFIELDS with the channels in the low bytes",
         Bmp(1, 1, 32, 3, {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0}, {0x11, 0x22, 0x33, 0x44}),
         1, 1, {0x112233}},
    };
    for (const BmpCase& c : cases) {
        SCOPED_TRACE(c.what);
        const BmpResult r = DecodeBmp(c.file);
        // On success the error text must also be empty.
        ASSERT_TRUE(r.image) << r.error;
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.image->width, c.width);
        EXPECT_EQ(r.image->height, c.height);
        EXPECT_EQ(r.image->pixels, c.pixels);
    }
}

TEST(ImageBmp, CoreHeaderWithThreeBytePalette) {
    ArchiveBytes b;
    // A 12-byte core header with three 3-byte palette entries: the file is 14 + 12 + 6 + 4 = 36
    // bytes.
    b.raw("BM").le32(14 + 12 + 6 + 4).le32(0).le32(14 + 12 + 6);
    b.le32(12).le16(2).le16(1).le16(1).le16(1);  // 2 × 1, 1 bit
    b.u8(0x10).u8(0x20).u8(0x30).u8(0x40).u8(0x50).u8(0x60);
    // 0x40 is 01000000, so pixel 0 uses entry 0 and pixel 1 uses entry 1.
    b.u8(0x40).u8(0).u8(0).u8(0);  // pixels 0, 1
    const BmpResult r = DecodeBmp(b.bytes());
    ASSERT_TRUE(r.image) << r.error;
    EXPECT_EQ(r.image->pixels, (std::vector<uint32_t>{0x302010, 0x605040}));
}

TEST(ImageBmp, RefusesWhatItCantReadWithAReason) {
    const Bytes row = {1, 2, 3, 0};
    Bytes truncated = Bmp(1, 2, 24, 0, {}, row);  // two rows declared, one stored
    Bytes bad_offset = Bmp(1, 1, 24, 0, {}, row);
    // Bytes 10 to 13 hold the pixel data offset, set here to 0x7FFFFFFF, far past the end.
    bad_offset[10] = 0xFF, bad_offset[11] = 0xFF, bad_offset[12] = 0xFF, bad_offset[13] = 0x7F;
    Bytes bad_magic = Bmp(1, 1, 24, 0, {}, row);
    bad_magic[0] = 'X';
    // colours_used claims 200 entries, but only one 4-byte entry is stored.
    Bytes short_palette = Bmp(1, 1, 8, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 200);
    Bytes huge_header = Bmp(1, 1, 24, 0, {}, row);
    // Bytes 14 and 15 are the low bytes of the info header size, which turns 40 into 65535.
    huge_header[14] = 0xFF, huge_header[15] = 0xFF;

    struct Case {
        const char* what;
        Bytes file;
        std::string reason;  // a fragment of the error text
    };
    // Compression 1 and 2 are RLE8 and RLE4, and 4 is JPEG. The 16384 × 16384 case checks the
    // product of the sides as well as each side, and INT32_MIN has no positive int32 counterpart.
    const std::vector<Case> cases = {
        {"RLE8", Bmp(1, 1, 8, 1, Bytes(1024), {0, 0, 0, 0}), "Run-length"},
        {"RLE4", Bmp(1, 1, 4, 2, Bytes(64), {0, 0, 0, 0}), "Run-length"},
        {"embedded JPEG", Bmp(1, 1, 24, 4, {}, row), "compression"},
        {"7 bits per pixel", Bmp(1, 1, 7, 0, {}, row), "depth"},
        {"bit fields on 24 bits", Bmp(1, 1, 24, 3, Bytes(12), row), "masks"},
        {"zero width", Bmp(0, 1, 24, 0, {}, row), "size"},
        {"width over the limit", Bmp(kMaxImageSide + 1, 1, 24, 0, {}, row), "size"},
        {"pixel count over the limit", Bmp(16384, 16384, 24, 0, {}, row), "size"},
        {"most negative height", Bmp(1, INT32_MIN, 24, 0, {}, row), "size"},
        {"rows missing", truncated, "truncated"},
        {"pixel offset past the end", bad_offset, "truncated"},
        {"palette past the end", short_palette, "truncated"},
        {"header larger than the file", huge_header, "truncated"},
        {"not a bitmap", bad_magic, "not a Windows bitmap"},
        {"empty", {}, "not a Windows bitmap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BmpResult r = DecodeBmp(c.file);
        EXPECT_FALSE(r.image);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    }
}

// ---- transparency rules and grey ----

TEST(ImagePixelRules, MaskTransparentPixelAndGrey) {
    const Image base{3, 1, {0x102030, 0xFFFFFF, 0x102030}};

    Image masked = base;
    // Mask pixels: white, black, mid grey; only red counts.
    EXPECT_TRUE(ApplyMask(masked, Image{3, 1, {0xFFFFFF, 0x000000, 0x80FF00}}));
    EXPECT_EQ(masked.pixels, (std::vector<uint32_t>{0xFF102030, 0x00FFFFFF, 0x80102030}));
    Image wrong_size = base;
    // On a size mismatch the call returns false and leaves the pixels unchanged.
    EXPECT_FALSE(ApplyMask(wrong_size, Image{1, 1, {0xFFFFFF}}));
    EXPECT_EQ(wrong_size.pixels, base.pixels);

    Image keyed = base;
    // The colour at (2, 0), 0x102030, becomes the key: matching pixels turn to 0xFF000000, and the
    // others keep their colour with a zero top byte.
    ApplyTransparentPixel(keyed, 2, 0);
    EXPECT_EQ(keyed.pixels, (std::vector<uint32_t>{0xFF000000, 0x00FFFFFF, 0xFF000000}));
    Image outside{2, 1, {0xAA000001, 0x00000002}};
    // With the coordinates outside the image nothing is keyed, but every top byte is still
    // cleared.
    ApplyTransparentPixel(outside, 5, 0);
    EXPECT_EQ(outside.pixels, (std::vector<uint32_t>{0x00000001, 0x00000002}));

    // (R + G + B) / 3 with integer division; the transparency byte doesn't count.
    const std::vector<uint32_t> colours = {0xFF0000, 0xFFFFFFFF, 0x010101, 0x000102};
    // 0xFF0000 gives 255 / 3 = 85, 0xFFFFFFFF gives 765 / 3 = 255, and 0x000102 gives 3 / 3 = 1.
    EXPECT_EQ(GreyPixels(colours), (std::vector<uint8_t>{85, 255, 1, 1}));
}

}  // namespace
}  // namespace md
