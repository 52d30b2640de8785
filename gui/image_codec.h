// Skin image files: PNG (libpng) and Windows BMP decoding, and PNG encoding.
//
// Decoded images are 32-bit pixels 0xTTRRGGBB, rows from the top, where TT is transparency
// (0 opaque, 255 fully transparent), the form the skin blenders consume.
//
// Every function is pure (no file system, no shared state); any thread. Damaged input of any
// kind gives a clean failure: no crash, no leak, no allocation beyond the size limits below.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace md {

// Larger images are refused before any pixel memory is allocated.
inline constexpr uint32_t kMaxImageSide = 16384;
inline constexpr uint64_t kMaxImagePixels = uint64_t{16} << 20;  // 64 MiB of 32-bit pixels

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;  // width × height, 0xTTRRGGBB, rows from the top
};

// Decodes a PNG held in memory: 16-bit samples stripped to 8, packed samples unpacked,
// palettes, grey and tRNS expanded, channels in BGR(A) order with the alpha inverted, so each
// pixel reads 0xTTRRGGBB (images without alpha are opaque). Nullopt when the data isn't a
// PNG libpng can read completely, or exceeds the size limits.
std::optional<Image> DecodePng(std::span<const uint8_t> data);

// A BMP decode: the image (all pixels opaque, 0x00RRGGBB), or the reason it was refused.
struct BmpResult {
    std::optional<Image> image;
    std::string error;  // empty on success
};

// Decodes a Windows bitmap file held in memory: the core (12-byte) and info (40, 52, 56, 108,
// 124-byte) headers; 1, 4 and 8 bits with a palette; 16, 24 and 32 bits; BI_RGB and
// BI_BITFIELDS; rows bottom-up or top-down. Run-length compressed and embedded JPEG/PNG
// bitmaps are refused.
BmpResult DecodeBmp(std::span<const uint8_t> data);

// Transparency from a mask bitmap: each pixel's TT becomes the mask pixel's red value (white
// transparent, black opaque). False, leaving `image` alone, when the sizes differ.
bool ApplyMask(Image& image, const Image& mask);

// Colour-key transparency: every pixel of exactly the colour at (x, y) becomes 0xFF000000 and
// all others opaque. A position outside the image leaves every pixel opaque.
void ApplyTransparentPixel(Image& image, int32_t x, int32_t y);

// One grey byte per pixel, (R + G + B) / 3, rows packed without padding.
std::vector<uint8_t> GreyPixels(std::span<const uint32_t> pixels);

// Encodes pixels (rows from the top) as an 8-bit PNG: RGB from 0x00RRGGBB when `with_alpha` is
// false (the top byte ignored), else RGBA from 0xTTRRGGBB with alpha = 255 - TT. Empty when
// the pixel count isn't width × height or the size is outside the limits.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height,
                               std::span<const uint32_t> pixels, bool with_alpha);

}  // namespace md
