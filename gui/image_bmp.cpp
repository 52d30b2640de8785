// Windows bitmap decoding, and the per-pixel rules that give bitmaps their transparency.
//
// Every offset and count of the file is checked against the data before it is used; sizes are
// limited before pixel memory is allocated.
#include <algorithm>
#include <bit>

#include "gui/image_codec.h"

namespace md {

namespace {

// Compression values of the info header.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

// The file header's size, then the two header sizes this decoder tells apart: a size of 40 or more
// is read as an info header, whatever its extensions.
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

// Little-endian readers; the caller has already checked that every byte they touch lies inside
// `d`.
uint16_t Le16(std::span<const uint8_t> d, size_t at) {
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}

uint32_t Le32(std::span<const uint8_t> d, size_t at) {
    return uint32_t{d[at]} | (uint32_t{d[at + 1]} << 8) | (uint32_t{d[at + 2]} << 16) |
           (uint32_t{d[at + 3]} << 24);
}

BmpResult Refuse(std::string why) { return {std::nullopt, std::move(why)}; }

// One colour channel given by a bit mask, scaled to 8 bits.
struct Channel {
    // A zero mask leaves max at 0, so Get gives 0 for that channel.
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;  // the largest value after shifting

    // Example: mask 0x7C00 gives shift 10 and max 31 (five bits), so a raw field of 31 scales to
    // 255 and 16 to 131.
    explicit Channel(uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    uint32_t Get(uint32_t p) const {
        if (max == 0) return 0;
        // Widened to 64 bits so that a full 32-bit field times 255 cannot overflow before the
        // division.
        const uint64_t v = (p & mask) >> shift;
        return static_cast<uint32_t>(v * 255 / max);
    }
};

}  // namespace

BmpResult DecodeBmp(std::span<const uint8_t> d) {
    if (d.size() < kFileHeaderSize + kCoreHeaderSize || d[0] != 'B' || d[1] != 'M') {
        return Refuse("The file is not a Windows bitmap.");
    }
    // Offsets 10 and 14 are inside the 26 bytes checked above.
    const uint32_t pixel_offset = Le32(d, 10);
    const uint32_t header_size = Le32(d, 14);
    if (header_size != kCoreHeaderSize && header_size < kInfoHeaderSize) {
        return Refuse("The bitmap header is of an unknown kind.");
    }
    // At least 26 bytes are known to be present here, so the subtraction cannot wrap; a header
    // longer than the rest of the file is refused before any field past offset 26 is read.
    if (header_size > d.size() - kFileHeaderSize) return Refuse("The bitmap file is truncated.");

    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = kBiRgb, colours_used = 0;
    uint32_t masks[3] = {0, 0, 0};
    size_t palette_at = kFileHeaderSize + header_size;
    size_t palette_entry = 4;
    // The core header stores unsigned 16-bit sizes and 3-byte palette entries; the info header
    // stores signed 32-bit sizes, where a negative height means rows from the top.
    if (header_size == kCoreHeaderSize) {
        width = Le16(d, 18);
        height = Le16(d, 20);
        bits = Le16(d, 24);
        palette_entry = 3;
    } else {
        width = static_cast<int32_t>(Le32(d, 18));
        height = static_cast<int32_t>(Le32(d, 22));
        bits = Le16(d, 28);
        compression = Le32(d, 30);
        // Zero means the palette has the full 2^bits entries.
        colours_used = Le32(d, 46);
        if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
            // The masks follow a plain info header, or sit inside the larger headers.
            const size_t at = kFileHeaderSize + kInfoHeaderSize;
            if (at + 12 > d.size()) return Refuse("The bitmap file is truncated.");
            for (int i = 0; i < 3; ++i) masks[i] = Le32(d, at + 4 * static_cast<size_t>(i));
            // Only a plain 40-byte header has the masks after it, so only then does the palette
            // start 12 or 16 bytes later; the larger headers already hold them.
            if (header_size == kInfoHeaderSize) {
                palette_at += compression == kBiAlphaBitfields ? 16 : 12;
            }
        }
    }
    const bool top_down = height < 0;
    // Each side is at most 16384 once checked below, so width * height fits easily in 64 bits.
    height = top_down ? -height : height;
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        static_cast<uint64_t>(width * height) > kMaxImagePixels) {
        return Refuse("The bitmap's size is out of range.");
    }
    if (compression == kBiRle8 || compression == kBiRle4) {
        return Refuse("Run-length compressed bitmaps are not supported.");
    }
    const bool bitfields = compression == kBiBitfields || compression == kBiAlphaBitfields;
    if (compression != kBiRgb && !bitfields) {
        return Refuse("The bitmap's compression is not supported.");
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return Refuse("The bitmap's colour depth is not supported.");
    }
    // Masks are read only for 16- and 32-bit pixels; a paletted or 24-bit image claiming bitfields
    // is refused.
    if (bitfields && bits != 16 && bits != 32) return Refuse("The bitmap's colour masks don't fit.");

    // The palette: at most 2^bits entries; indices past its end read as black.
    std::vector<uint32_t> palette;
    if (bits <= 8) {
        const uint32_t limit = 1u << bits;
        const uint32_t n = colours_used == 0 ? limit : std::min(colours_used, limit);
        // n is at most 256 and palette_entry at most 4, so the product cannot overflow; palette_at
        // is checked first so the subtraction cannot wrap.
        if (palette_at > d.size() || n * palette_entry > d.size() - palette_at) {
            return Refuse("The bitmap file is truncated.");
        }
        // Sized to the full 2^bits, with zeros past n, so every index a pixel can hold is valid.
        palette.assign(limit, 0);
        for (uint32_t i = 0; i < n; ++i) {
            const size_t at = palette_at + i * palette_entry;
            palette[i] = (uint32_t{d[at + 2]} << 16) | (uint32_t{d[at + 1]} << 8) | d[at];
        }
    }

    // Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes, and
    // width 10 at 1 bit gives 4.
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    // The whole pixel area is checked once here, so the loop below reads rows without further
    // checks.
    if (pixel_offset > d.size() || stride * static_cast<uint64_t>(height) > d.size() - pixel_offset) {
        return Refuse("The bitmap file is truncated.");
    }
    // Without masks, 16-bit pixels are 5-5-5 and 32-bit pixels are 0x00RRGGBB with the top byte
    // ignored.
    if (!bitfields) {
        if (bits == 16) {
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        } else {
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
        }
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

    Image image;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.pixels.resize(static_cast<size_t>(width * height));
    for (int64_t y = 0; y < height; ++y) {
        // Bottom-up files store the image's last row first, so output row 0 reads file row height
        // - 1.
        const int64_t file_row = top_down ? y : height - 1 - y;
        const uint8_t* row = d.data() + pixel_offset + static_cast<size_t>(file_row) * stride;
        uint32_t* out = image.pixels.data() + static_cast<size_t>(y * width);
        for (int64_t x = 0; x < width; ++x) {
            uint32_t p = 0;
            switch (bits) {
                case 1:
                    // Leftmost pixel in the high bit: x = 9 reads byte 1, shifted right by 6.
                    p = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
                    break;
                case 4:
                    // Even x takes the high nibble, odd x the low one.
                    p = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
                    break;
                case 8:
                    p = palette[row[x]];
                    break;
                case 24:
                    p = (uint32_t{row[3 * x + 2]} << 16) | (uint32_t{row[3 * x + 1]} << 8) |
                        row[3 * x];
                    break;
                default: {
                    const uint8_t* q = row + (bits / 8) * static_cast<size_t>(x);
                    uint32_t raw = uint32_t{q[0]} | (uint32_t{q[1]} << 8);
                    if (bits == 32) raw |= (uint32_t{q[2]} << 16) | (uint32_t{q[3]} << 24);
                    // Each channel is scaled to 8 bits and the top byte stays 0, so every pixel is
                    // opaque; any alpha mask is ignored.
                    p = (red.Get(raw) << 16) | (green.Get(raw) << 8) | blue.Get(raw);
                    break;
                }
            }
            out[x] = p;
        }
    }
    return {std::move(image), {}};
}

bool ApplyMask(Image& image, const Image& mask) {
    if (mask.width != image.width || mask.height != image.height) return false;
    // The mask's red byte moves to the top byte: a white mask pixel turns 0x00123456 into
    // 0xFF123456, fully transparent.
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = (image.pixels[i] & 0xFFFFFF) | ((mask.pixels[i] & 0xFF0000) << 8);
    }
    return true;
}

void ApplyTransparentPixel(Image& image, int32_t x, int32_t y) {
    const bool inside = x >= 0 && y >= 0 && static_cast<uint32_t>(x) < image.width &&
                        static_cast<uint32_t>(y) < image.height;
    // The key is read without its top byte so that it matches the stripped pixels compared below.
    const uint32_t key =
        inside ? image.pixels[static_cast<size_t>(y) * image.width + static_cast<size_t>(x)] &
                     0xFFFFFF
               : 0;
    for (uint32_t& p : image.pixels) {
        p &= 0xFFFFFF;
        // A match becomes fully transparent with its colour cleared; every other pixel is left
        // opaque with its colour kept.
        if (inside && p == key) p = 0xFF000000;
    }
}

std::vector<uint8_t> GreyPixels(std::span<const uint32_t> pixels) {
    std::vector<uint8_t> grey(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        // Example: 0x102030 gives (16 + 32 + 48) / 3 = 32; the top byte plays no part.
        grey[i] = static_cast<uint8_t>((((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3);
    }
    return grey;
}

}  // namespace md
