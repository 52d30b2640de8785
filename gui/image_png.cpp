// PNG decoding and encoding through libpng.
//
// libpng reports errors by calling an error function that must not return; ours longjmps back
// to the setjmp in the function that drives libpng. Those functions hold no object with a
// destructor in their own frame (everything that owns memory lives in the caller), and the
// callbacks libpng makes hold none either, so a jump never skips a clean-up.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstring>

#include "gui/image_codec.h"

namespace md {

// Rows of B, G, R, A bytes are written straight into 32-bit pixels and then read back as
// 0xTTRRGGBB, which depends on this byte order.
static_assert(std::endian::native == std::endian::little,
              "BGRA byte order reads as 0xTTRRGGBB only on little-endian machines");

namespace {

// The longjmp lands on the setjmp in ReadPng or WritePng, which then returns false; the message is
// dropped.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are ignored; only errors end a decode or encode.
void OnPngWarning(png_structp, png_const_charp) {}

struct ReadCursor {
    std::span<const uint8_t> data;
    size_t pos = 0;
};

// Comparing against the remaining length avoids overflowing pos + n; png_error never returns, so a
// short read never copies.
void ReadFromCursor(png_structp png, png_bytep out, size_t n) {
    auto* c = static_cast<ReadCursor*>(png_get_io_ptr(png));
    if (n > c->data.size() - c->pos) png_error(png, "truncated");
    std::memcpy(out, c->data.data() + c->pos, n);
    c->pos += n;
}

// Owns a read struct and its info struct.
class PngReadStructs {
public:
    // If the read struct cannot be made, no info struct is attempted and ok() is false.
    PngReadStructs() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    // The info struct is passed only when one was made.
    ~PngReadStructs() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
    PngReadStructs(const PngReadStructs&) = delete;
    PngReadStructs& operator=(const PngReadStructs&) = delete;

    bool ok() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

bool SizeAllowed(uint64_t width, uint64_t height) {
    // The product is taken in 64 bits: 4096 × 4096 is exactly the limit and passes, while 16384 ×
    // 16384 fails.
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// Reads the whole image into `out`; false after any libpng error. See the file comment on
// what may live in this frame.
bool ReadPng(png_structp png, png_infop info, Image& out, std::vector<png_bytep>& rows) {
    // A later longjmp from libpng returns here with a nonzero value; out and rows belong to the
    // caller, so nothing in this frame needs destroying.
    if (setjmp(png_jmpbuf(png))) return false;
    // libpng then refuses an over-large header itself while reading it, before this code sees the
    // size.
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!SizeAllowed(width, height)) return false;
    const int colour_type = png_get_color_type(png, info);

    png_set_strip_16(png);
    png_set_packing(png);
    png_set_expand(png);
    // Only grey images are widened to RGB; palettes and tRNS are already expanded by
    // png_set_expand.
    if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_invert_alpha(png);
    // Images without alpha get a fourth byte 0: opaque (the filler isn't inverted).
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    // Needed so that png_read_image runs every interlace pass into the same rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // This confirms that the transforms give exactly 4 bytes per pixel, so each row fits its slot
    // in out.pixels.
    if (png_get_rowbytes(png, info) != size_t{width} * 4) return false;

    out.width = width;
    out.height = height;
    out.pixels.assign(size_t{width} * height, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        // Each row pointer aims into the output pixels, so libpng decodes in place with no extra
        // copy.
        rows[y] = reinterpret_cast<png_bytep>(out.pixels.data() + size_t{y} * width);
    }
    png_read_image(png, rows.data());
    return true;
}

struct WriteSink {
    std::vector<uint8_t>* out;
};

void WriteToSink(png_structp png, png_bytep data, size_t n) {
    auto* sink = static_cast<WriteSink*>(png_get_io_ptr(png));
    bool ok = true;
    try {
        // An allocation failure is caught here because an exception must not unwind through
        // libpng's frames.
        sink->out->insert(sink->out->end(), data, data + n);
    } catch (...) {
        ok = false;
    }
    // Called after the handler has finished, so the longjmp never leaves from inside a catch
    // block.
    if (!ok) png_error(png, "out of memory");
}

// Output goes to memory, so there is nothing to flush.
void FlushSink(png_structp) {}

class PngWriteStructs {
public:
    PngWriteStructs() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    ~PngWriteStructs() { png_destroy_write_struct(&png_, info_ ? &info_ : nullptr); }
    PngWriteStructs(const PngWriteStructs&) = delete;
    PngWriteStructs& operator=(const PngWriteStructs&) = delete;

    bool ok() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

bool WritePng(png_structp png, png_infop info, uint32_t width, uint32_t height, bool with_alpha,
              std::vector<png_bytep>& rows, WriteSink& sink) {
    // Same pattern as ReadPng: the rows and the sink are owned by EncodePng.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &sink, WriteToSink, FlushSink);
    png_set_IHDR(png, info, width, height, 8, with_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    // No chunks are written after the image data.
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::optional<Image> DecodePng(std::span<const uint8_t> data) {
    // The 8-byte signature is checked before any libpng struct is made.
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return std::nullopt;
    PngReadStructs s;
    if (!s.ok()) return std::nullopt;
    // The cursor and rows live here, outside ReadPng's setjmp frame, and image is returned only
    // after a complete read.
    ReadCursor cursor{data};
    png_set_read_fn(s.png(), &cursor, ReadFromCursor);
    Image image;
    std::vector<png_bytep> rows;
    if (!ReadPng(s.png(), s.info(), image, rows)) return std::nullopt;
    return image;
}

std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height,
                               std::span<const uint32_t> pixels, bool with_alpha) {
    if (!SizeAllowed(width, height) || pixels.size() != uint64_t{width} * height) return {};
    const size_t channels = with_alpha ? 4 : 3;
    std::vector<uint8_t> bytes(pixels.size() * channels);
    uint8_t* b = bytes.data();
    // Example: with alpha, 0x40112233 becomes the bytes 11 22 33 BF, since 255 - 0x40 = 0xBF.
    for (uint32_t p : pixels) {
        *b++ = static_cast<uint8_t>(p >> 16);
        *b++ = static_cast<uint8_t>(p >> 8);
        *b++ = static_cast<uint8_t>(p);
        if (with_alpha) *b++ = static_cast<uint8_t>(255 - (p >> 24));
    }
    std::vector<png_bytep> rows(height);
    // Rows are packed with no padding, width × channels bytes each.
    for (uint32_t y = 0; y < height; ++y) rows[y] = bytes.data() + size_t{y} * width * channels;

    PngWriteStructs s;
    if (!s.ok()) return {};
    std::vector<uint8_t> out;
    WriteSink sink{&out};
    // Any libpng failure, including running out of memory in the sink, gives an empty result.
    if (!WritePng(s.png(), s.info(), width, height, with_alpha, rows, sink)) return {};
    return out;
}

}  // namespace md
