// Writes the seed corpus of the RIFF fuzzer into the folder given on the command line: small
// RIFF files made by hand (WAVE files of several formats, one with a loop, one with a LIST and
// an odd chunk; a SoundFont-shaped file with nested LISTs).
//
//   make_riff_seeds OUTDIR
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

void PutId(Bytes& b, const char* id) {
    b.insert(b.end(), id, id + 4);
}

// A chunk: id, size, data and the pad byte an odd size needs.
Bytes Chunk(const char* id, const Bytes& data) {
    Bytes b;
    PutId(b, id);
    Put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) b.push_back(0);
    return b;
}

// A LIST or RIFF chunk of `type` holding `chunks`.
Bytes Group(const char* id, const char* type, const std::vector<Bytes>& chunks) {
    Bytes body;
    PutId(body, type);
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    return Chunk(id, body);
}

Bytes Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    Bytes f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * channels * bits / 8);
    Put16(f, static_cast<uint16_t>(channels * bits / 8));
    Put16(f, bits);
    return f;
}

Bytes Samples(size_t n) {
    Bytes d;
    for (size_t i = 0; i < n; ++i) d.push_back(static_cast<uint8_t>(i * 29 + 3));
    return d;
}

// "smpl" data: 36 bytes of header with one loop, then the loop record (24 bytes).
Bytes Loop(uint32_t start, uint32_t end) {
    Bytes s(28, 0);
    Put32(s, 1);  // loops
    Put32(s, 0);  // sampler data
    Put32(s, 0);  // cue point id
    Put32(s, 0);  // type
    Put32(s, start);
    Put32(s, end);
    Put32(s, 0);
    Put32(s, 0);
    return s;
}

void Write(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_riff_seeds: can't write %s\n", file.string().c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_riff_seeds OUTDIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "make_riff_seeds: can't create %s\n", dir.string().c_str());
        return 1;
    }
    Write(dir / "pcm16-mono.wav",
          Group("RIFF", "WAVE",
                {Chunk("fmt ", Format(1, 1, 44100, 16)), Chunk("data", Samples(64))}));
    Write(dir / "pcm8-stereo-loop.wav",
          Group("RIFF", "WAVE",
                {Chunk("fmt ", Format(1, 2, 22050, 8)), Chunk("data", Samples(40)),
                 Chunk("smpl", Loop(4, 16))}));
    Write(dir / "float-list-odd.wav",
          Group("RIFF", "WAVE",
                {Chunk("fmt ", Format(3, 1, 48000, 32)),
                 Group("LIST", "INFO", {Chunk("INAM", {'s', 'e', 'e', 'd', 0})}),
                 Chunk("junk", {1, 2, 3}), Chunk("data", Samples(32))}));
    Bytes extensible = Format(0xFFFE, 2, 44100, 24);
    Put16(extensible, 22);  // extension size
    Put16(extensible, 24);  // valid bits
    Put32(extensible, 3);   // channel mask
    Put16(extensible, 1);   // sub-format: PCM, then the rest of its GUID
    const uint8_t guid_rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    extensible.insert(extensible.end(), guid_rest, guid_rest + 14);
    Write(dir / "pcm24-extensible.wav",
          Group("RIFF", "WAVE", {Chunk("fmt ", extensible), Chunk("data", Samples(60))}));
    Write(dir / "bank.sf2", Group("RIFF", "sfbk",
                                  {Group("LIST", "INFO", {Chunk("ifil", {2, 0, 1, 0})}),
                                   Group("LIST", "sdta", {Chunk("smpl", Samples(46))}),
                                   Group("LIST", "pdta",
                                         {Chunk("phdr", Samples(76)), Chunk("igen", Samples(8)),
                                          Chunk("shdr", Samples(92))})}));
    return 0;
}
