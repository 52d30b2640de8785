/*
 * Turns skin image files and a patch's bitmap records into SkinBitmap values. A description file's
 * keys are read into a BitmapDescription, the image is decoded (PNG, or a Windows bitmap with its
 * mask file or colour key) into pixels for the bitmap's pixel mode, and the frame layout is then
 * derived from the decoded size. Loading from a file runs these steps in that order, because the
 * decoder needs the description's transparent pixel and the frames need the image size. A record
 * is decoded the same way from its own data, and a mode-0 result can be split into a
 * colour-and-mask pair.
 */
#include "gui/skin_bitmap.h"

#include <algorithm>
#include <charconv>
#include <cctype>

#include "gui/skin_records.h"
#include "gui/text_compare.h"
#include "platform/files.h"

namespace md {

namespace {

// A decimal number as the C library's atoi reads it: sign and leading digits, else 0.
int32_t Number(std::string_view token) {
    // from_chars rejects a leading '+', so it is dropped first; on a token with no leading digits
    // from_chars leaves value untouched, giving 0.
    if (!token.empty() && token[0] == '+') token.remove_prefix(1);
    int32_t value = 0;
    std::from_chars(token.data(), token.data() + token.size(), value);
    return value;
}

// Tokens of a description line: split at blanks and commas; ';' starts a comment.
std::vector<std::string_view> DescriptionTokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    // '\r' counts as a blank, so lines of a file with CRLF endings parse like LF ones.
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; };
    while (i < line.size()) {
        while (i < line.size() && separator(line[i])) ++i;
        // A ';' at the start of a token ends the line, so "frame_size 32 32 ; note" yields three
        // tokens; tokens are never empty.
        if (i == line.size() || line[i] == ';') break;
        const size_t start = i;
        while (i < line.size() && !separator(line[i])) ++i;
        tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

int32_t ModeFromWord(std::string_view word, int32_t current) {
    // Only the first letter decides: "horizontal" gives 1 and "vertical" gives 0, while a word
    // starting with any unlisted letter keeps the previous mode.
    switch (LowerFirst(word)) {
        case 'h': case 'f': return 1;
        case 'v': case 't': return 0;
        case 'c': return 2;
        case 'r': return 3;
        case 's': return 4;
        default: return current;
    }
}

// Case is ignored; an unknown word keeps the previous type, so a bad "type" line changes nothing.
int32_t TypeFromWord(std::string_view word, int32_t current) {
    if (EqualsIgnoringCase(word, "slider")) return bitmap_type::kSlider;
    if (EqualsIgnoringCase(word, "knob") || EqualsIgnoringCase(word, "animated")) {
        return bitmap_type::kKnob;
    }
    if (EqualsIgnoringCase(word, "button")) return bitmap_type::kButton;
    if (EqualsIgnoringCase(word, "bargraph")) return bitmap_type::kBargraph;
    return current;
}

// The path with its extension (of the file-name part) removed.
std::string_view WithoutExtension(std::string_view path) {
    const std::string_view ext = platform::ExtensionOf(path);
    // The extra 1 removes the dot: "skins/knob.bmp" becomes "skins/knob"; a path without an
    // extension is returned whole.
    return ext.empty() ? path : path.substr(0, path.size() - ext.size() - 1);
}

}  // namespace

ParsedDescription ParseDescription(std::string_view text, BitmapDescription& d) {
    ParsedDescription parsed;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line may have no '\n'; after it the text is emptied so the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        const std::vector<std::string_view> t = DescriptionTokens(line);
        if (t.empty()) continue;
        const std::string_view key = t[0];
        // Values beyond those a key uses are ignored, and a line with fewer values than its key
        // needs is skipped; a key given twice takes the later line's values.
        const size_t values = t.size() - 1;
        auto n = [&](size_t i) { return Number(t[i]); };
        auto is = [&](std::string_view k) { return EqualsIgnoringCase(key, k); };

        if ((is("line_end_length") || is("segment_count")) && values >= 1) {
            d.segment_count = n(1);
        } else if ((is("orientation") || is("tiled") || is("mouse_response")) && values >= 1) {
            d.mode = ModeFromWord(t[1], d.mode);
        } else if ((is("handle_range") || is("segment")) && values >= 2) {
            d.range_start = n(1);
            d.range_end = n(2);
        } else if (is("handle_rect") && values >= 4) {
            d.handle_rect = {n(1), n(2), n(3), n(4)};
        } else if (is("frame_size") && values >= 2) {
            d.frame_width = n(1);
            d.frame_height = n(2);
            // The flag is returned rather than stored, so SetFrames can tell an explicit frame
            // size from the default 10 × 10.
            parsed.frame_size_given = true;
        } else if (is("type") && values >= 1) {
            d.type = TypeFromWord(t[1], d.type);
        } else if (is("padding") && values >= 4) {
            d.padding_top = n(1);
            d.padding_bottom = n(2);
            d.padding_left = n(3);
            d.padding_right = n(4);
        } else if (is("transparent_pixel") && values >= 2) {
            // The colour key goes only to the caller for the decoder; it isn't kept in the
            // description.
            parsed.transparent_pixel = {n(1), n(2)};
        }
    }
    return parsed;
}

void SetFrames(BitmapDescription& d, bool frame_size_given, int32_t image_width,
               int32_t image_height) {
    if (frame_size_given) {
        // Frames are stacked vertically and the frame width is left as given: an image 320 high
        // with frame height 32 gives last frame 9; a frame height of 0 gives 0, and an image 20
        // high with frame height 32 gives 20 / 32 - 1 = -1.
        d.last_frame = d.frame_height < 1 ? 0 : image_height / d.frame_height - 1;
    } else {
        d.frame_width = image_width;
        d.frame_height = image_height;
        d.last_frame = 0;
    }
}

std::optional<ImageLoadError> DecodeImageFile(const std::string& path, Point transparent_pixel,
                                              SkinBitmap& b) {
    // missing = true, with no text, is how the caller learns it may try another folder.
    if (!platform::FileExists(path)) return ImageLoadError{true, {}};
    const std::optional<std::vector<uint8_t>> bytes = platform::ReadWholeFile(path);
    if (!bytes) return ImageLoadError{false, "The file can't be read: " + path};

    Image image;
    if (EqualsIgnoringCase(platform::ExtensionOf(path), "png")) {
        std::optional<Image> png = DecodePng(*bytes);
        // A PNG that doesn't decode returns empty text, so no message is shown for it.
        if (!png) return ImageLoadError{false, {}};
        image = std::move(*png);
    } else {
        BmpResult bmp = DecodeBmp(*bytes);
        if (!bmp.image) return ImageLoadError{false, bmp.error};
        image = std::move(*bmp.image);

        // A mask that can't be read, or doesn't match the size, leaves the image opaque.
        const std::string mask_path = std::string(WithoutExtension(path)) + "_mask.bmp";
        // A mask file takes precedence over the colour key: when it exists the key is never
        // applied, even if the mask can't be read.
        if (platform::FileExists(mask_path)) {
            const auto mask_bytes = platform::ReadWholeFile(mask_path);
            BmpResult mask = mask_bytes ? DecodeBmp(*mask_bytes) : BmpResult{};
            if (mask.image) ApplyMask(image, *mask.image);
        } else if (transparent_pixel != Point{-1, -1}) {
            ApplyTransparentPixel(image, transparent_pixel.x, transparent_pixel.y);
        }
    }
    // `b` is written only from here on, so every failed return above leaves its size and pixels as
    // they were.
    b.width = static_cast<int32_t>(image.width);
    b.height = static_cast<int32_t>(image.height);
    if (b.pixel_mode == 1) {
        // The other vector is cleared so that has_pixels, which checks only the one for the mode,
        // stays accurate.
        b.grey = GreyPixels(image.pixels);
        b.pixels.clear();
    } else {
        b.pixels = std::move(image.pixels);
        b.grey.clear();
    }
    return std::nullopt;
}

std::optional<ImageLoadError> LoadImageWithDescription(const std::string& path, SkinBitmap& b) {
    const std::string description_path = std::string(WithoutExtension(path)) + ".txt";
    ParsedDescription parsed;
    // Without a readable ".txt" file the description keeps whatever `b` already held, and the
    // image is still loaded.
    if (const auto text = platform::ReadWholeFile(description_path)) {
        parsed = ParseDescription(
            std::string_view(reinterpret_cast<const char*>(text->data()), text->size()),
            b.description);
    }
    // The description is parsed first because the decoder needs its transparent pixel; the path is
    // recorded only after a successful decode.
    if (auto error = DecodeImageFile(path, parsed.transparent_pixel, b)) return error;
    b.path = path;
    // Frames are set last, since they depend on the decoded width and height.
    SetFrames(b.description, parsed.frame_size_given, b.width, b.height);
    return std::nullopt;
}

SkinBitmap BitmapFromRecord(const CSkinBitmap& record) {
    SkinBitmap b;
    b.name = std::string(WithoutExtension(record.name));
    // Any pixel mode other than 1 is treated as 0.
    b.pixel_mode = record.pixel_mode == 1 ? 1 : 0;

    std::optional<Image> image;
    if (!record.png_data.empty()) {
        // PNG data wins over raw pixels when a record has both.
        image = DecodePng(record.png_data);
    } else if (record.width > 0 && record.height > 0 &&
               record.raw_pixels.size() ==
                   static_cast<uint64_t>(record.width) * static_cast<uint64_t>(record.height)) {
        image = Image{static_cast<uint32_t>(record.width), static_cast<uint32_t>(record.height),
                      record.raw_pixels};
    }
    if (image) {
        b.width = static_cast<int32_t>(image->width);
        b.height = static_cast<int32_t>(image->height);
        if (b.pixel_mode == 1) {
            b.grey = GreyPixels(image->pixels);
        } else {
            b.pixels = std::move(image->pixels);
        }
    }

    // Only an animated record carries description values, and they are copied as stored, last
    // frame included, without SetFrames.
    if (const auto* anim = dynamic_cast<const CAnimBitmap*>(&record)) {
        BitmapDescription& d = b.description;
        d.segment_count = anim->segment_count;
        d.mode = anim->mode;
        d.range_end = anim->range_end;
        d.range_start = anim->range_start;
        d.handle_rect = anim->handle_rect;
        d.frame_width = anim->frame_width;
        d.frame_height = anim->frame_height;
        d.last_frame = anim->last_frame;
        d.type = anim->type;
        d.padding_left = anim->padding_left;
        d.padding_right = anim->padding_right;
        d.padding_top = anim->padding_top;
        d.padding_bottom = anim->padding_bottom;
    } else {
        // Other records become one frame of the whole image; with no pixels that frame is 0 × 0.
        SetFrames(b.description, false, b.width, b.height);
    }
    return b;
}

DeviceBitmap BuildDeviceBitmap(const SkinBitmap& b) {
    DeviceBitmap out;
    if (b.pixel_mode != 0 || b.pixels.empty()) return out;
    out.colour.reserve(b.pixels.size() * 3);
    out.mask.reserve(b.pixels.size());
    for (uint32_t p : b.pixels) {
        // Any non-zero transparency byte makes a pixel transparent: 0x00336699 gives bytes 0x99,
        // 0x66, 0x33 with mask 0, while 0xFF336699 gives 0, 0, 0 with mask 1.
        const bool transparent = (p >> 24) != 0;
        const uint32_t c = transparent ? 0 : p;
        out.colour.push_back(static_cast<uint8_t>(c));
        out.colour.push_back(static_cast<uint8_t>(c >> 8));
        out.colour.push_back(static_cast<uint8_t>(c >> 16));
        out.mask.push_back(transparent ? 1 : 0);
    }
    return out;
}

}  // namespace md
