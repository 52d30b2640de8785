// libFuzzer target of the skin image readers: the same bytes go to the PNG decoder and the BMP
// reader, and, as text, to the description and text-style parsers. Any input must be refused
// cleanly or decode; a decoded image must have width × height pixels within the limits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui/image_codec.h"
#include "gui/skin_bitmap.h"
#include "gui/skin_text_styles.h"

namespace {

void Check(const md::Image& image, const char* what) {
    if (image.width == 0 || image.height == 0 || image.width > md::kMaxImageSide ||
        image.height > md::kMaxImageSide ||
        image.pixels.size() != uint64_t{image.width} * image.height) {
        std::fprintf(stderr, "fuzz_image: %s gave a %ux%u image with %zu pixels\n", what,
                     image.width, image.height, image.pixels.size());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (auto png = md::DecodePng(bytes)) Check(*png, "DecodePng");
    md::BmpResult bmp = md::DecodeBmp(bytes);
    if (bmp.image) {
        Check(*bmp.image, "DecodeBmp");
        md::ApplyTransparentPixel(*bmp.image, 0, 0);
        (void)md::GreyPixels(bmp.image->pixels);
    } else if (bmp.error.empty()) {
        std::fprintf(stderr, "fuzz_image: DecodeBmp refused without a reason\n");
        std::abort();
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    md::BitmapDescription description;
    const md::ParsedDescription parsed = md::ParseDescription(text, description);
    md::SetFrames(description, parsed.frame_size_given, 40, 400);
    static const std::vector<std::string> families = {"Arial", "Courier New"};
    (void)md::ParseTextStyles(text, families);
    return 0;
}
