/*
 * Checks how a skin bitmap's description text becomes a BitmapDescription and how pixels become
 * device bytes. ParseDescription fills the description it is given and returns whether frame_size
 * appeared, along with the transparent pixel. SetFrames then takes that flag and the image width
 * and height to settle the frame size and last frame.
 */
#include "gui/skin_bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace md {
namespace {

// Comments after ';', CRLF endings and a comma between values are accepted, and unknown keys are
// skipped. Padding reads top, bottom, left, right. Frames of 40 × 40 in a 40 × 400 image make 10
// frames, so last_frame is 9.
TEST(SkinDescription, EveryKeyAndItsValueOrder) {
    BitmapDescription d;
    const ParsedDescription p = ParseDescription(
        "; a knob\n"
        "frame_size 40,40\r\n"
        "padding 1 2 3 4\n"
        "handle_rect 5 6 7 8\n"
        "handle_range 11 22\n"
        "segment_count 9 ; trailing comment\n"
        "mouse_response Circular\n"
        "type bargraph\n"
        "transparent_pixel 3 4\n"
        "unknown_key 1 2 3\n",
        d);
    EXPECT_TRUE(p.frame_size_given);
    EXPECT_EQ(p.transparent_pixel, (Point{3, 4}));
    EXPECT_EQ(d.frame_width, 40);
    EXPECT_EQ(d.frame_height, 40);
    EXPECT_EQ(d.padding_top, 1);
    EXPECT_EQ(d.padding_bottom, 2);
    EXPECT_EQ(d.padding_left, 3);
    EXPECT_EQ(d.padding_right, 4);
    EXPECT_EQ(d.handle_rect, (Rect{5, 6, 7, 8}));
    EXPECT_EQ(d.range_start, 11);
    EXPECT_EQ(d.range_end, 22);
    EXPECT_EQ(d.segment_count, 9);
    EXPECT_EQ(d.mode, 2);
    EXPECT_EQ(d.type, bitmap_type::kBargraph);
    SetFrames(d, p.frame_size_given, 40, 400);
    EXPECT_EQ(d.last_frame, 9);
}

// Each short line leaves its field at the default. Without frame_size the whole 40 × 400 image is
// one frame.
TEST(SkinDescription, LinesWithTooFewValuesAreIgnored) {
    BitmapDescription d;
    const ParsedDescription p = ParseDescription(
        "frame_size 40\npadding 1 2 3\nhandle_rect 1 2 3\nsegment 4\ntransparent_pixel 1\n"
        "type\norientation\nline_end_length\n",
        d);
    const BitmapDescription defaults;
    EXPECT_FALSE(p.frame_size_given);
    EXPECT_EQ(p.transparent_pixel, (Point{-1, -1}));
    EXPECT_EQ(d.frame_width, defaults.frame_width);
    EXPECT_EQ(d.padding_top, 0);
    EXPECT_EQ(d.handle_rect, defaults.handle_rect);
    EXPECT_EQ(d.range_end, 50);
    EXPECT_EQ(d.type, 1);
    EXPECT_EQ(d.mode, -1);
    EXPECT_EQ(d.segment_count, 5);
    // Without frame_size the whole image is the frame.
    SetFrames(d, p.frame_size_given, 40, 400);
    EXPECT_EQ(d.frame_width, 40);
    EXPECT_EQ(d.frame_height, 400);
    EXPECT_EQ(d.last_frame, 0);
}

// A value may be cut to its first letter, as "h" and "t" show. An unmatched value such as "xyz"
// leaves mode at -1.
TEST(SkinDescription, TypeWordsAndModeLetters) {
    struct Case {
        std::string line;
        int32_t type, mode;
    };
    const std::vector<Case> cases = {
        {"type slider", 0, -1},     {"type knob", 1, -1},        {"type animated", 1, -1},
        {"type button", 2, -1},     {"type bargraph", 3, -1},    {"type dial", 1, -1},
        {"orientation horizontal", 1, 1}, {"orientation vertical", 1, 0},
        {"tiled true", 1, 0},       {"tiled false", 1, 1},       {"mouse_response rotary", 1, 3},
        {"mouse_response slider", 1, 4}, {"tiled xyz", 1, -1},
        {"orientation h\ntiled t", 1, 0},  // a later line overrides
    };
    for (const Case& c : cases) {
        BitmapDescription d;
        ParseDescription(c.line, d);
        EXPECT_EQ(d.type, c.type) << c.line;
        EXPECT_EQ(d.mode, c.mode) << c.line;
    }
}

TEST(SkinDescription, ZeroFrameHeightGivesFrameZero) {
    BitmapDescription d;
    const ParsedDescription p = ParseDescription("frame_size 10 0", d);
    SetFrames(d, p.frame_size_given, 10, 100);
    EXPECT_EQ(d.last_frame, 0);
}

// A zero top byte keeps the colour, written blue, green, red. Any other top byte blacks the colour
// out and sets the mask byte to 1. Pixel mode 1 builds no colour bytes.
TEST(SkinDeviceBitmap, TransparentPixelsAreBlackAndMasked) {
    SkinBitmap b;
    b.width = 3;
    b.height = 1;
    b.pixels = {0x00112233, 0x01445566, 0xFF778899};
    const DeviceBitmap d = BuildDeviceBitmap(b);
    EXPECT_EQ(d.colour, (std::vector<uint8_t>{0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(d.mask, (std::vector<uint8_t>{0, 1, 1}));
    b.pixel_mode = 1;
    EXPECT_TRUE(BuildDeviceBitmap(b).colour.empty());
}

}  // namespace
}  // namespace md
