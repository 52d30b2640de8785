// Writes the seed corpus of the image fuzzer into the folder given on the command line: PNGs
// made by the encoder (RGB and RGBA, a few sizes) and Windows bitmaps of each layout the reader
// knows, plus a description and a styles file.
//
//   make_image_seeds OUTDIR
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/image_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t x) {
    b.push_back(static_cast<uint8_t>(x));
    b.push_back(static_cast<uint8_t>(x >> 8));
}

void Put32(Bytes& b, uint32_t x) {
    Put16(b, x & 0xFFFF);
    Put16(b, x >> 16);
}

// A bitmap with a 40-byte info header; `extra` holds masks or palette, rows are padded.
Bytes Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& extra) {
    const uint32_t stride = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
    const uint32_t rows = stride * static_cast<uint32_t>(height < 0 ? -height : height);
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(extra.size());
    Bytes b = {'B', 'M'};
    Put32(b, offset + rows);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, static_cast<uint32_t>(height));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    Put32(b, rows);
    for (int i = 0; i < 4; ++i) Put32(b, 0);
    b.insert(b.end(), extra.begin(), extra.end());
    for (uint32_t i = 0; i < rows; ++i) b.push_back(static_cast<uint8_t>(i * 37));
    return b;
}

void Write(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_image_seeds: can't write %s\n", name.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_image_seeds OUTDIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);

    for (uint32_t side : {1u, 3u, 17u}) {
        std::vector<uint32_t> pixels(size_t{side} * side);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 0x01030507);
        Write(out, "rgba" + std::to_string(side) + ".png", md::EncodePng(side, side, pixels, true));
        Write(out, "rgb" + std::to_string(side) + ".png", md::EncodePng(side, side, pixels, false));
    }
    const Bytes palette(256 * 4, 0x55);
    const Bytes masks565 = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    Write(out, "bits1.bmp", Bmp(9, 3, 1, 0, Bytes(palette.begin(), palette.begin() + 8)));
    Write(out, "bits4.bmp", Bmp(5, 2, 4, 0, Bytes(palette.begin(), palette.begin() + 64)));
    Write(out, "bits8.bmp", Bmp(3, 3, 8, 0, palette));
    Write(out, "bits16.bmp", Bmp(3, 2, 16, 0, {}));
    Write(out, "bits16_565.bmp", Bmp(3, 2, 16, 3, masks565));
    Write(out, "bits24.bmp", Bmp(3, 2, 24, 0, {}));
    Write(out, "bits24_topdown.bmp", Bmp(3, -2, 24, 0, {}));
    Write(out, "bits32.bmp", Bmp(2, 2, 32, 0, {}));
    const std::string description =
        "frame_size 40 40\npadding 1 2 3 4\ntype knob\nhandle_rect 0 0 10 10\n"
        "orientation vertical\nsegment 0 50 ; range\ntransparent_pixel 0 0\n";
    Write(out, "description.txt", Bytes(description.begin(), description.end()));
    const std::string styles =
        "FONT_CATEGORY normal\nfont-family 'Courier New', Arial\nfont-color #0000FF\n"
        "font-weight 600\ntext-align center\n";
    Write(out, "global.txt", Bytes(styles.begin(), styles.end()));
    return 0;
}
