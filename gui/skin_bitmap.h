// A skin image as the panel uses it: decoded pixels and the values of its description file
// (frames, handle, padding, type), and the file loading that fills both.
//
// The archive records of gui/skin_records.h keep an image as stored in a patch; this is the
// runtime form they are decoded into. Loaded bitmaps are immutable, so any thread may read one
// it holds a reference to (gui/skin_manager.h hands those out).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/archive.h"
#include "gui/image_codec.h"

namespace md {

class CSkinBitmap;

// Control types a description names ("type").
namespace bitmap_type {
inline constexpr int32_t kSlider = 0;
inline constexpr int32_t kKnob = 1;  // also "animated"
inline constexpr int32_t kButton = 2;
inline constexpr int32_t kBargraph = 3;
}  // namespace bitmap_type

// The values of an image's description file, with the defaults that apply when the file, or a
// line of it, is missing. (The archive record's fields default to zero instead.)
struct BitmapDescription {
    int32_t segment_count = 5;
    int32_t mode = -1;  // h 1, v 0, t 0, f 1, c 2, r 3, s 4
    int32_t range_end = 50;
    int32_t range_start = 0;
    Rect handle_rect{0, 0, 10, 10};
    int32_t frame_width = 10;
    int32_t frame_height = 10;
    int32_t last_frame = -1;
    int32_t type = bitmap_type::kKnob;
    int32_t padding_left = 0;
    int32_t padding_right = 0;
    int32_t padding_top = 0;
    int32_t padding_bottom = 0;

    // The size a control needs for one frame, padding included.
    Point ControlSize() const {
        return {padding_left + padding_right + frame_width,
                padding_top + padding_bottom + frame_height};
    }
    // Where the frame is drawn inside the control.
    Point FrameOffset() const { return {padding_left, padding_top}; }
};

// What a description file says beyond the bitmap's values.
struct ParsedDescription {
    bool frame_size_given = false;
    Point transparent_pixel{-1, -1};  // (-1, -1): none
};

// Applies a description file's text to `d`. Lines are split at blanks and commas, a token
// starting with ';' ends the line, the first token names the key; unknown keys and lines with
// too few values are ignored. Pure.
ParsedDescription ParseDescription(std::string_view text, BitmapDescription& d);

// Sets the frame from the image size: with "frame_size", frames of that height stacked
// vertically (last frame = height / frame height - 1, or 0 for a frame height below 1);
// without it, the whole image is one frame.
void SetFrames(BitmapDescription& d, bool frame_size_given, int32_t image_width,
               int32_t image_height);

// A decoded skin image. Pixel mode 0 keeps 0xTTRRGGBB pixels, mode 1 one grey byte per pixel.
struct SkinBitmap {
    std::string name;  // without extension
    std::string path;  // the file it was loaded from; empty for images carried by a patch
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixel_mode = 0;
    std::vector<uint32_t> pixels;  // mode 0: width × height, rows from the top
    std::vector<uint8_t> grey;     // mode 1: width × height, rows from the top
    BitmapDescription description;

    bool has_pixels() const { return pixel_mode == 1 ? !grey.empty() : !pixels.empty(); }
};

// Why a load failed: the file is missing (the caller may look elsewhere), or it is there but
// can't be read (`error` holds the text to show in a box titled "Error"; empty for PNG data
// that doesn't decode, which fails silently).
struct ImageLoadError {
    bool missing = false;
    std::string error;
};

// Decodes the image file at `path` into `b` (width, height, pixels for b.pixel_mode). A ".png"
// extension (any case) is decoded as PNG, anything else as a Windows bitmap with its mask
// "<path without extension>_mask.bmp" when that exists, else with the colour key at
// `transparent_pixel` when that isn't (-1, -1). Reads files; any thread.
std::optional<ImageLoadError> DecodeImageFile(const std::string& path, Point transparent_pixel,
                                              SkinBitmap& b);

// Loads an image and its description (the path with its extension replaced by ".txt") into
// `b`, whose name and pixel mode are set. Reads files; any thread.
std::optional<ImageLoadError> LoadImageWithDescription(const std::string& path, SkinBitmap& b);

// The runtime form of a bitmap a patch carries: its PNG data (or raw pixels) decoded for the
// record's pixel mode, and, for an animated bitmap, the record's description values. No pixels
// when the data doesn't decode. Pure.
SkinBitmap BitmapFromRecord(const CSkinBitmap& record);

// The classic masked-blit form: 24-bit colour (B, G, R bytes, rows from the top, no padding)
// with transparent pixels black, and a mask of one byte per pixel, 1 (white) where the
// transparency byte is non-zero. Mode 0 images only; empty for others.
struct DeviceBitmap {
    std::vector<uint8_t> colour;
    std::vector<uint8_t> mask;
};
DeviceBitmap BuildDeviceBitmap(const SkinBitmap& b);

}  // namespace md
