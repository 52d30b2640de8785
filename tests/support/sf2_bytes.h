// Tiny SoundFont 2 banks for tests, written out byte by byte: sample data, sample headers,
// instruments and presets made of zones of generators. The terminal records ("EOP", "EOI",
// "EOS") and the bag and generator indices are added by the helper.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/riff_bytes.h"

namespace md::test {

// A 20-byte name field.
inline Bytes Name20(const std::string& name) {
    Bytes b(20, 0);
    for (size_t i = 0; i < name.size() && i < 19; ++i) b[i] = static_cast<uint8_t>(name[i]);
    return b;
}

struct SfGen {
    uint16_t oper;
    int16_t amount;
};

// A key or velocity range amount.
inline int16_t SfRange(int lo, int hi) {
    return static_cast<int16_t>(lo | hi << 8);
}

struct SfSampleSpec {
    std::string name = "s";
    uint32_t start = 0, end = 0, loop_start = 0, loop_end = 0;
    uint32_t rate = 44100;
    uint8_t pitch = 69;
    int8_t correction = 0;
    uint16_t link = 0;
    uint16_t type = 1;  // mono
};

// Zones (bags) of generators; an instrument zone ends with sampleID (53) unless global, a
// preset zone with instrument (41).
using SfZones = std::vector<std::vector<SfGen>>;

struct SfInstrumentSpec {
    std::string name = "i";
    SfZones zones;
};

struct SfPresetSpec {
    std::string name = "p";
    uint16_t preset = 0;
    uint16_t bank = 0;
    SfZones zones;
};

struct SfBankSpec {
    std::vector<int16_t> samples;
    std::vector<SfSampleSpec> sample_headers;
    std::vector<SfInstrumentSpec> instruments;
    std::vector<SfPresetSpec> presets;
};

// Bag and generator records of a list of owners' zones; `owner_bag` receives the bag index
// where each owner starts (and one more, where the terminal record points).
inline void SfBagsAndGens(const std::vector<const SfZones*>& owners, Bytes& bags, Bytes& gens,
                          std::vector<uint16_t>& owner_bag) {
    uint16_t bag = 0, gen = 0;
    for (const SfZones* zones : owners) {
        owner_bag.push_back(bag);
        for (const auto& zone : *zones) {
            bags = Join({bags, Word16(gen), Word16(0)});
            for (const SfGen& g : zone) {
                gens = Join({gens, Word16(g.oper), Word16(static_cast<uint16_t>(g.amount))});
                ++gen;
            }
            ++bag;
        }
    }
    owner_bag.push_back(bag);
    bags = Join({bags, Word16(gen), Word16(0)});  // terminal bag
    gens = Join({gens, Word16(0), Word16(0)});    // terminal generator
}

inline Bytes Sf2Bank(const SfBankSpec& spec) {
    Bytes smpl;
    for (int16_t s : spec.samples) smpl = Join({smpl, Word16(static_cast<uint16_t>(s))});

    std::vector<const SfZones*> preset_zones, inst_zones;
    for (const auto& p : spec.presets) preset_zones.push_back(&p.zones);
    for (const auto& i : spec.instruments) inst_zones.push_back(&i.zones);
    Bytes pbag, pgen, ibag, igen;
    std::vector<uint16_t> preset_bag, inst_bag;
    SfBagsAndGens(preset_zones, pbag, pgen, preset_bag);
    SfBagsAndGens(inst_zones, ibag, igen, inst_bag);

    Bytes phdr;
    for (size_t i = 0; i <= spec.presets.size(); ++i) {
        const bool end = i == spec.presets.size();
        phdr = Join({phdr, Name20(end ? "EOP" : spec.presets[i].name),
                     Word16(end ? 0 : spec.presets[i].preset), Word16(end ? 0 : spec.presets[i].bank),
                     Word16(preset_bag[i]), 0u, 0u, 0u});
    }
    Bytes inst;
    for (size_t i = 0; i <= spec.instruments.size(); ++i) {
        const bool end = i == spec.instruments.size();
        inst = Join({inst, Name20(end ? "EOI" : spec.instruments[i].name), Word16(inst_bag[i])});
    }
    Bytes shdr;
    for (const SfSampleSpec& s : spec.sample_headers) {
        shdr = Join({shdr, Name20(s.name), s.start, s.end, s.loop_start, s.loop_end, s.rate,
                     Bytes{s.pitch, static_cast<uint8_t>(s.correction)}, Word16(s.link),
                     Word16(s.type)});
    }
    shdr = Join({shdr, Name20("EOS"), 0u, 0u, 0u, 0u, 0u, Bytes{0, 0}, Word16(0), Word16(0)});

    return Riff("sfbk", {Riff("INFO", {RiffChunk("ifil", Join({Word16(2), Word16(1)}))}, "LIST"),
                         Riff("sdta", {RiffChunk("smpl", smpl)}, "LIST"),
                         Riff("pdta",
                              {RiffChunk("phdr", phdr), RiffChunk("pbag", pbag), RiffChunk("pmod", Bytes(10, 0)),
                               RiffChunk("pgen", pgen), RiffChunk("inst", inst), RiffChunk("ibag", ibag),
                               RiffChunk("imod", Bytes(10, 0)), RiffChunk("igen", igen), RiffChunk("shdr", shdr)},
                              "LIST")});
}

}  // namespace md::test
