// Writes the seed corpus of the SoundFont fuzzer into the folder given on the command line:
// small banks written byte by byte (one looped zone; a stereo pair; an instrument split by key
// and velocity with a global zone, under a preset that narrows its keys; a ROM sample).
//
//   make_sf2_seeds OUTDIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/sf2_bytes.h"

namespace {

using md::test::SfBankSpec;
using md::test::SfRange;

SfBankSpec Looped() {
    SfBankSpec b;
    for (int i = 0; i < 64; ++i) b.samples.push_back(static_cast<int16_t>(i * 512));
    b.sample_headers = {{"saw", 0, 64, 8, 56, 44100, 60}};
    b.instruments = {{"i", {{{54, 1}, {53, 0}}}}};
    b.presets = {{"Saw", 0, 0, {{{41, 0}}}}};
    return b;
}

SfBankSpec Stereo() {
    SfBankSpec b = Looped();
    b.samples.resize(128, 100);
    b.sample_headers = {{"L", 0, 64, 8, 56, 44100, 60, 0, 1, 4}, {"R", 64, 128, 72, 120, 44100, 60, 0, 0, 2}};
    return b;
}

SfBankSpec Split() {
    SfBankSpec b = Looped();
    b.sample_headers.push_back({"rom", 0, 32, 0, 0, 22050, 72, -20, 0, 0x8001});
    b.instruments = {{"split",
                      {{{51, 2}, {43, SfRange(0, 100)}},
                       {{43, SfRange(0, 59)}, {53, 0}},
                       {{43, SfRange(60, 127)}, {44, SfRange(0, 63)}, {53, 1}},
                       {{43, SfRange(60, 127)}, {44, SfRange(64, 127)}, {0, 4}, {3, -4}, {54, 3}, {53, 0}}}}};
    b.presets = {{"Split", 0, 0, {{{43, SfRange(30, 90)}, {41, 0}}}}, {"Kit", 0, 128, {{{41, 0}}}}};
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sf2_seeds OUTDIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const std::pair<const char*, SfBankSpec> seeds[] = {{"looped", Looped()}, {"stereo", Stereo()}, {"split", Split()}};
    for (const auto& [name, spec] : seeds) {
        const md::test::Bytes bytes = md::test::Sf2Bank(spec);
        std::ofstream out(dir / (std::string(name) + ".sf2"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return 1;
    }
    return 0;
}
