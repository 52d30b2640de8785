// Writes the seed corpus of the MIDI file fuzzer into the folder given on the command line:
// files of both formats with running status, sysex, meta and tempo events, a file laid out as
// the "MIDI Recorder" writes it (SMPTE division, a header of eight bytes), an unknown chunk
// between tracks, and small divisions.
//
//   make_smf_seeds OUTDIR
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/smf.h"

namespace {

namespace smf = md::smf;
using Bytes = std::vector<uint8_t>;

struct Timed {
    uint32_t delta;
    Bytes bytes;
};

Bytes Track(const std::vector<Timed>& events) {
    Bytes out;
    for (const Timed& e : events) {
        std::array<uint8_t, smf::kMaxVlqSize> vlq{};
        const size_t n = smf::PutVlq(e.delta, vlq);
        out.insert(out.end(), vlq.begin(), vlq.begin() + static_cast<std::ptrdiff_t>(n));
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
    return out;
}

Bytes File(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks,
           size_t header_padding = 0) {
    Bytes out;
    smf::AppendHeaderChunk(out, format, static_cast<uint16_t>(tracks.size()), division,
                           header_padding);
    for (const Bytes& track : tracks) {
        smf::AppendTrackChunkStart(out, static_cast<uint32_t>(track.size()));
        out.insert(out.end(), track.begin(), track.end());
    }
    return out;
}

void Write(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_smf_seeds: can't write %s\n", name.c_str());
        std::exit(1);
    }
}

const Bytes kEnd = {0xFF, 0x2F, 0x00};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_smf_seeds OUTDIR\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    const Bytes melody = Track({
        {0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}},  // 120 bpm
        {0, {0x90, 60, 100}},
        {96, {60, 0}},  // running status
        {0, {0xFF, 0x01, 2, 'h', 'i'}},
        {0, {62, 90}},  // a data byte after a meta event
        {0, {0xF0, 3, 0x7E, 0x01, 0xF7}},
        {48, {0xC3, 5}},
        {0, {6}},
        {0, {0xB1, 7, 100}},
        {0, {0xE2, 0, 0x40}},
        {240, {0xFF, 0x51, 3, 0x0F, 0x42, 0x40}},  // 60 bpm
        {0, {0x80, 60, 0}},
        {0, kEnd},
    });
    Write(folder, "format0.mid", File(0, 96, {melody}));

    const Bytes conductor = Track({{0, {0xFF, 0x58, 4, 3, 2, 24, 8}},
                                   {0, {0xFF, 0x51, 3, 0x03, 0xD0, 0x90}},
                                   {1920, {0xFF, 0x51, 3, 0, 0, 0}},  // a tempo of 0
                                   {0, kEnd}});
    const Bytes bass = Track({{0, {0x91, 36, 80}}, {480, {0x81, 36, 0}}, {0, kEnd}});
    Bytes format1 = File(1, 480, {conductor, bass});
    Bytes alien = {'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2};
    format1.insert(format1.end(), alien.begin(), alien.end());
    smf::AppendTrackChunkStart(format1, static_cast<uint32_t>(melody.size()));
    format1.insert(format1.end(), melody.begin(), melody.end());
    format1[11] = 3;  // the third track follows the unknown chunk
    Write(folder, "format1.mid", format1);

    // As the recorder writes: milliseconds, full status bytes, no End of Track.
    Bytes recorded;
    for (const auto& [ms, status, d1, d2] : std::vector<std::array<uint32_t, 4>>{
             {0, 0x90, 60, 100}, {250, 0x80, 60, 0}, {100000, 0xC0, 3, 0}, {5, 0xB0, 1, 2}}) {
        std::array<uint8_t, smf::kMaxMessageSize> event{};
        const size_t n = smf::EncodeMessage(ms, static_cast<uint8_t>(status),
                                            static_cast<uint8_t>(d1), static_cast<uint8_t>(d2),
                                            event);
        recorded.insert(recorded.end(), event.begin(), event.begin() + static_cast<std::ptrdiff_t>(n));
    }
    Write(folder, "recorded.mid", File(0, 0xE728, {recorded}, 2));

    const Bytes short_notes = Track({{0, {0x90, 1, 1}}, {1, {0x80, 1, 0}}, {0, kEnd}});
    Write(folder, "division0.mid", File(0, 0, {short_notes}));
    Write(folder, "division12.mid", File(0, 12, {short_notes}));
    return 0;
}
