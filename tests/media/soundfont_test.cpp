// SoundFont 2 banks: the record layouts against bytes written by hand, loading, flattening
// presets into zones, zone lookup, the sample set-up of a zone (with damaged banks), the
// panel's lists, and handing banks from a loading thread to a playing one.

#include "media/soundfont.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/published.h"
#include "support/sf2_bytes.h"

namespace md {
namespace {

using test::Bytes;
using test::Join;
using test::SfBankSpec;
using test::SfGen;
using test::SfRange;
using test::Word16;

template <size_t N>
std::span<const uint8_t, N> Fixed(const Bytes& b) {
    EXPECT_EQ(b.size(), N);
    return std::span<const uint8_t, N>(b.data(), N);
}

TEST(SoundFontRecords, EachLayoutReadsItsLittleEndianFields) {
    Bytes phdr = {'P', 'i', 'a', 'n', 'o'};
    phdr.resize(20, 0);
    phdr = Join({phdr, Bytes{0x05, 0x00, 0x80, 0x00, 0x34, 0x12}, Bytes{1, 0, 0, 0},
                 Bytes{2, 0, 0, 0}, Bytes{0x04, 0x03, 0x02, 0x01}});
    const SfPresetHeader p = ReadSfPresetHeader(Fixed<38>(phdr));
    EXPECT_EQ(SfName(p.name), "Piano");
    EXPECT_EQ(p.preset, 5);
    EXPECT_EQ(p.bank, 128);
    EXPECT_EQ(p.bag_index, 0x1234);
    EXPECT_EQ(p.library, 1u);
    EXPECT_EQ(p.genre, 2u);
    EXPECT_EQ(p.morphology, 0x01020304u);

    const SfBag bag = ReadSfBag(Fixed<4>(Bytes{0x02, 0x01, 0xFF, 0x00}));
    EXPECT_EQ(bag.generator_index, 0x0102);
    EXPECT_EQ(bag.modulator_index, 0x00FF);

    const SfModulator m =
        ReadSfModulator(Fixed<10>(Bytes{0x01, 0x05, 0x30, 0x00, 0x38, 0xFF, 0x02, 0x00, 0x01, 0x00}));
    EXPECT_EQ(m.source, 0x0501);
    EXPECT_EQ(m.destination, 0x30);
    EXPECT_EQ(m.amount, -200);
    EXPECT_EQ(m.amount_source, 2);
    EXPECT_EQ(m.transform, 1);

    const SfGenerator g = ReadSfGenerator(Fixed<4>(Bytes{0x2B, 0x00, 0x10, 0x7F}));
    EXPECT_EQ(g.oper, 43);
    EXPECT_EQ(g.amount, 0x7F10);  // key range 16..127
    EXPECT_EQ(ReadSfGenerator(Fixed<4>(Bytes{0x33, 0x00, 0xF6, 0xFF})).amount, -10);

    Bytes inst(20, 'x');  // a name filling the whole field, without NUL
    inst = Join({inst, Bytes{0x07, 0x00}});
    const SfInstrument i = ReadSfInstrument(Fixed<22>(inst));
    EXPECT_EQ(SfName(i.name), std::string(20, 'x'));
    EXPECT_EQ(i.bag_index, 7);

    Bytes shdr = {'S'};
    shdr.resize(20, 0);
    shdr = Join({shdr, Bytes{0x10, 0, 0, 0}, Bytes{0x00, 0x01, 0, 0}, Bytes{0x20, 0, 0, 0},
                 Bytes{0xF0, 0, 0, 0}, Bytes{0x44, 0xAC, 0, 0}, Bytes{60, 0xFB},
                 Bytes{0x03, 0x00}, Bytes{0x04, 0x80}});
    const SfSampleHeader s = ReadSfSampleHeader(Fixed<46>(shdr));
    EXPECT_EQ(SfName(s.name), "S");
    EXPECT_EQ(s.start, 0x10u);
    EXPECT_EQ(s.end, 0x100u);
    EXPECT_EQ(s.loop_start, 0x20u);
    EXPECT_EQ(s.loop_end, 0xF0u);
    EXPECT_EQ(s.sample_rate, 44100u);
    EXPECT_EQ(s.original_pitch, 60);
    EXPECT_EQ(s.pitch_correction, -5);
    EXPECT_EQ(s.sample_link, 3);
    EXPECT_EQ(s.sample_type, 0x8004);
}

// A bank of one 100-sample ramp, one mono sample header over it, one instrument with one zone
// and one preset (0, bank 0) using it.
SfBankSpec OneZoneBank() {
    SfBankSpec b;
    for (int i = 0; i < 100; ++i) b.samples.push_back(static_cast<int16_t>(i * 100));
    b.sample_headers = {{"ramp", 10, 90, 20, 80, 22050, 60, -7, 0, 1}};
    b.instruments = {{"inst", {{{54, 1}, {53, 0}}}}};
    b.presets = {{"Ramp", 0, 0, {{{41, 0}}}}};
    return b;
}

std::shared_ptr<const SoundFontData> LoadBank(const SfBankSpec& spec) {
    std::string error;
    auto data = SoundFontData::Load(test::Sf2Bank(spec), error);
    EXPECT_TRUE(data) << error;
    return data;
}

TEST(SoundFontData, LoadsRecordsSamplesAndZones) {
    const auto data = LoadBank(OneZoneBank());
    ASSERT_TRUE(data);
    ASSERT_EQ(data->samples().size(), 100u);
    EXPECT_EQ(data->samples()[37], 3700);
    EXPECT_EQ(data->preset_headers().size(), 2u);  // with the terminal record
    EXPECT_EQ(data->instruments().size(), 2u);
    EXPECT_EQ(data->sample_headers().size(), 2u);
    EXPECT_EQ(data->preset_modulators().size(), 1u);
    ASSERT_EQ(data->zones().size(), 1u);
    const Jzone& z = data->zones()[0];
    EXPECT_EQ(z.preset_index(), 0);
    EXPECT_EQ(z.gen(sf_gen::kSampleId), 0);
    EXPECT_EQ(z.gen(sf_gen::kSampleModes), 1);
    // Defaults where the zone sets nothing.
    EXPECT_EQ(z.gen(sf_gen::kInitialFilterFc), 13500);
    EXPECT_EQ(z.gen(sf_gen::kAttackVolEnv), -12000);
    EXPECT_EQ(z.gen(sf_gen::kReleaseVolEnv), -12000);
    EXPECT_EQ(z.gen(sf_gen::kSustainVolEnv), 0);
    EXPECT_EQ(z.gen(sf_gen::kOverridingRootKey), -1);
    EXPECT_EQ(z.gen(sf_gen::kScaleTuning), 100);
    EXPECT_EQ(z.low(sf_gen::kKeyRange), 0);
    EXPECT_EQ(z.high(sf_gen::kKeyRange), 127);
    EXPECT_EQ(z.high(sf_gen::kVelRange), 127);
}

TEST(SoundFontData, RefusesWhatIsNotABank) {
    const Bytes bank = test::Sf2Bank(OneZoneBank());
    Bytes wave = bank;
    std::copy_n("WAVE", 4, wave.begin() + 8);
    // Without its generator records (the "pgen" id renamed, so the chunk is skipped).
    Bytes no_pgen = bank;
    const auto at = std::search(no_pgen.begin(), no_pgen.end(), std::begin("pgen"), std::begin("pgen") + 4);
    ASSERT_NE(at, no_pgen.end());
    std::copy_n("xgen", 4, at);
    Bytes cut(bank.begin(), bank.end() - 30);  // sizes overrun the file

    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {{"empty", {}}, {"not RIFF", Bytes(64, 'x')}, {"a WAVE form", wave},
                 {"no generators", no_pgen}, {"cut short", cut}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(SoundFontData::Load(c.bytes, error));
        EXPECT_FALSE(error.empty());
    }
}

// Zones found for (key, velocity): the sample id of the zone, -1 for none.
int ZoneSampleAt(const SoundFontData& data, const SoundFontSlots& slots, int slot, int key,
                 int velocity) {
    const Jzone* z = slots.FindZone(data, slot, key, velocity);
    return z ? z->gen(sf_gen::kSampleId) : -1;
}

TEST(SoundFontData, FlattensGlobalZonesRangesAndOverlaps) {
    SfBankSpec b;
    b.samples.assign(64, 0);
    for (uint16_t s = 0; s < 5; ++s) b.sample_headers.push_back({"s", 0u, 60u, 0u, 0u});
    b.instruments = {
        // A global zone (no sample) whose values the following zones start from.
        {"split",
         {{{51, 3}, {43, SfRange(0, 100)}},
          {{43, SfRange(0, 59)}, {53, 0}},
          {{43, SfRange(60, 127)}, {44, SfRange(0, 63)}, {53, 1}},
          {{43, SfRange(60, 127)}, {44, SfRange(64, 127)}, {53, 2}},
          // Overlaps the zone before it: appended last, so it wins where both apply.
          {{43, SfRange(70, 72)}, {53, 3}}}},
        {"other", {{{53, 4}}}},
    };
    b.presets = {
        // The preset narrows the instrument's keys to 50..110 (its generators are walked from
        // the last: the instrument first, then the range clips what it appended).
        {"Split", 0, 0, {{{43, SfRange(50, 110)}, {41, 0}}}},
        {"Two", 1, 0, {{{41, 1}}, {{44, SfRange(100, 127)}, {41, 0}}}},
        {"Drums", 0, 128, {{{41, 1}}}},
    };
    const auto data = LoadBank(b);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->zones().size(), 4u + 1u + 4u + 1u);
    EXPECT_EQ(data->zones()[0].gen(sf_gen::kCoarseTune), 3) << "from the global zone";
    EXPECT_EQ(data->zones()[4].gen(sf_gen::kCoarseTune), 0) << "another instrument";

    SoundFontSlots slots;
    slots.SelectPatch(data.get(), 0, 0);
    slots.SelectBank(data.get(), 0, 0);
    slots.SelectPatch(data.get(), 1, 1);
    slots.SelectBank(data.get(), 1, 0);
    slots.SelectBank(data.get(), 9, 128);
    slots.SelectPatch(data.get(), 9, 0);
    const struct {
        int slot, key, velocity, sample;
    } cases[] = {
        {0, 49, 100, -1},  // below the preset's range
        {0, 50, 100, 0},   // the range's low end
        {0, 59, 100, 0},
        {0, 60, 63, 1},    // velocity chooses between the split zones
        {0, 60, 64, 2},
        {0, 71, 10, 3},    // the overlapping zone, appended last
        {0, 71, 127, 3},
        {0, 100, 127, 2},  // the global zone's range is replaced by the zone's own
        {0, 110, 1, 1},
        {0, 111, 1, -1},   // above the preset's range
        {1, 30, 50, 4},    // preset "Two": its second bag's velocity limit only clips its own zones
        {1, 30, 100, 0},
        {9, 40, 1, 4},     // the drum bank
        {2, -1, 0, -1},    // a slot without a preset
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZoneSampleAt(*data, slots, c.slot, c.key, c.velocity), c.sample)
            << "slot " << c.slot << " key " << c.key << " velocity " << c.velocity;
    }
    // Changing the bank while a preset is selected finds it again; an unknown one plays nothing.
    slots.SelectBank(data.get(), 0, 5);
    EXPECT_EQ(ZoneSampleAt(*data, slots, 0, 60, 10), -1);
    slots.SelectBank(data.get(), 0, 0);
    EXPECT_EQ(ZoneSampleAt(*data, slots, 0, 60, 10), 1);
    slots.SelectPatch(data.get(), 0, 9);
    EXPECT_EQ(ZoneSampleAt(*data, slots, 0, 60, 10), -1);
}

TEST(SoundFontData, SampleSetUpOfAZone) {
    SfBankSpec b;
    b.samples.assign(200, 0);
    b.sample_headers = {
        {"mono", 10, 90, 20, 80, 22050, 60, -7, 0, 1},
        {"L", 100, 150, 110, 140, 44100, 64, 0, 2, 4},  // left, linked to 2
        {"R", 150, 200, 160, 190, 48000, 65, 3, 1, 2},  // right, linked to 1
        {"rom", 0, 50, 0, 0, 44100, 60, 0, 0, 0x8001},
        {"norate", 0, 50, 0, 0, 0, 60, 0, 0, 1},
        {"unpitched", 0, 50, 0, 0, 44100, 255, 0, 0, 1},
    };
    const auto data = LoadBank(b);
    ASSERT_TRUE(data);
    const auto zone = [](std::vector<std::pair<int, int>> gens) {
        Jzone z;
        z.set_gen(sf_gen::kOverridingRootKey, -1);
        for (auto [g, v] : gens) z.set_gen(g, static_cast<int16_t>(v));
        return z;
    };

    ZoneSample s = data->SampleOf(zone({{53, 0}, {54, 1}}));
    EXPECT_EQ(s.status, ZoneSample::kPlayable);
    EXPECT_EQ(s.start, 10u);
    EXPECT_EQ(s.end, 90u);
    EXPECT_EQ(s.loop_start, 20u);
    EXPECT_EQ(s.loop_end, 80u);
    EXPECT_EQ(s.mode, 1);
    EXPECT_FALSE(s.stereo);
    EXPECT_EQ(s.sample_rate, 22050u);
    EXPECT_EQ(s.root_key, 60);
    EXPECT_EQ(s.correction, -7);

    // Offsets move the points; without a loop the loop end is the end.
    s = data->SampleOf(zone({{53, 0}, {0, 5}, {1, -10}, {2, 3}, {3, -3}}));
    EXPECT_EQ(s.start, 15u);
    EXPECT_EQ(s.end, 80u);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.loop_end, 80u);
    s = data->SampleOf(zone({{53, 0}, {54, 3}, {2, 3}, {3, -3}, {58, 69}}));
    EXPECT_EQ(s.mode, 3);
    EXPECT_EQ(s.loop_start, 23u);
    EXPECT_EQ(s.loop_end, 77u);
    EXPECT_EQ(s.root_key, 69) << "the overriding root key";

    // A stereo pair plays the right sample as primary whichever sample the zone names.
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        s = data->SampleOf(zone({{53, id}}));
        EXPECT_TRUE(s.stereo);
        EXPECT_EQ(s.start, 150u);
        EXPECT_EQ(s.partner_offset, -50);
        EXPECT_EQ(s.sample_rate, 48000u);
        EXPECT_EQ(s.root_key, 65);
        EXPECT_EQ(s.correction, 3);
    }

    EXPECT_EQ(data->SampleOf(zone({{53, 3}})).status, ZoneSample::kRom);
    EXPECT_EQ(data->SampleOf(zone({{53, 4}})).status, ZoneSample::kNoSample) << "rate 0";
    EXPECT_EQ(data->SampleOf(zone({{53, 5}})).root_key, 60) << "unpitched";
    EXPECT_EQ(data->SampleOf(zone({{53, 7}})).status, ZoneSample::kNoSample) << "the terminal record";
    EXPECT_EQ(data->SampleOf(zone({{53, 500}})).status, ZoneSample::kNoSample);
}

TEST(SoundFontData, DamagedPointsNeverLeaveTheSampleData) {
    SfBankSpec b;
    b.samples.assign(100, 1);
    b.sample_headers = {
        {"past end", 50, 5000, 60, 4000, 44100},
        {"end first", 80, 20, 30, 40, 44100},
        {"loop outside", 10, 50, 5, 60, 44100},
        {"loop after end", 10, 50, 20, 55, 44100},
        {"loop backwards", 10, 50, 40, 30, 44100},
        {"partner outside", 60, 90, 60, 90, 44100, 60, 0, 6, 2},
        {"far partner", 90000, 90030, 0, 0, 44100, 60, 0, 5, 4},
    };
    const auto data = LoadBank(b);
    ASSERT_TRUE(data);
    const auto play = [&](int id, int mode, int coarse_end = 0) {
        Jzone z;
        z.set_gen(sf_gen::kSampleId, static_cast<int16_t>(id));
        z.set_gen(sf_gen::kSampleModes, static_cast<int16_t>(mode));
        z.set_gen(sf_gen::kEndCoarseOffset, static_cast<int16_t>(coarse_end));
        return data->SampleOf(z);
    };
    ZoneSample s = play(0, 1);
    EXPECT_EQ(s.status, ZoneSample::kPlayable);
    EXPECT_EQ(s.end, 100u) << "the end is held to the data";
    EXPECT_EQ(s.mode, 0) << "a loop past the data is not played";
    EXPECT_EQ(play(1, 0).status, ZoneSample::kNoSample) << "end before start";
    for (int id : {2, 3, 4}) {
        s = play(id, 1);
        EXPECT_EQ(s.status, ZoneSample::kPlayable) << id;
        EXPECT_EQ(s.mode, 0) << id;
        EXPECT_EQ(s.loop_end, s.end) << id;
    }
    EXPECT_EQ(play(0, 0, -5).status, ZoneSample::kNoSample) << "a coarse offset below the start";
    s = play(5, 0);
    EXPECT_FALSE(s.stereo) << "the partner would read outside the data";
    EXPECT_EQ(s.end, 90u);
}

TEST(SoundFontData, DamagedIndicesGiveNoZonesInsteadOfReadingPastTheRecords) {
    // Hand-edits of a good bank: each index points past its array.
    const struct {
        const char* what;
        std::function<void(SfBankSpec&)> damage;
        size_t zones;
    } cases[] = {
        {"instrument past the list", [](SfBankSpec& b) { b.presets[0].zones = {{{41, 7}}}; }, 0},
        {"the terminal instrument", [](SfBankSpec& b) { b.presets[0].zones = {{{41, 1}}}; }, 0},
        {"a preset without zones", [](SfBankSpec& b) { b.presets[0].zones.clear(); }, 0},
        {"a zone without generators", [](SfBankSpec& b) { b.instruments[0].zones = {{}}; }, 0},
        {"a sample past the list", [](SfBankSpec& b) { b.instruments[0].zones = {{{53, 99}}}; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SfBankSpec spec = OneZoneBank();
        c.damage(spec);
        const auto data = LoadBank(spec);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->zones().size(), c.zones);
        SoundFontSlots slots;
        slots.SelectBank(data.get(), 0, 0);
        slots.SelectPatch(data.get(), 0, 0);
        const Jzone* z = slots.FindZone(*data, 0, 60, 100);
        if (z) {
            EXPECT_EQ(data->SampleOf(*z).status, ZoneSample::kNoSample);
        }
        EXPECT_EQ(data->PresetStatus(0, 0), 1);
        EXPECT_EQ(SoundFontPatchList(data.get(), 0), "<none>");
    }

    // Bag indices written out of order or past the bag list: the preset header's bag index
    // and an instrument's bag index are bytes in the file, patched here.
    Bytes bytes = test::Sf2Bank(OneZoneBank());
    const auto phdr = std::search(bytes.begin(), bytes.end(), std::begin("phdr"), std::begin("phdr") + 4);
    ASSERT_NE(phdr, bytes.end());
    const auto bag_field = phdr + 8 + 24;  // the first header's bag index
    for (uint16_t bad : {uint16_t{5}, uint16_t{0xFFFF}}) {
        bag_field[0] = static_cast<uint8_t>(bad);
        bag_field[1] = static_cast<uint8_t>(bad >> 8);
        std::string error;
        const auto data = SoundFontData::Load(bytes, error);
        ASSERT_TRUE(data) << error;
        EXPECT_EQ(data->zones().size(), 0u);
    }
    const auto ibag = std::search(bytes.begin(), bytes.end(), std::begin("ibag"), std::begin("ibag") + 4);
    ASSERT_NE(ibag, bytes.end());
    ibag[8 + 4] = 0x40;  // the terminal bag's generator index, past the generators
    bag_field[0] = 0;
    bag_field[1] = 0;
    std::string error;
    const auto data = SoundFontData::Load(bytes, error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->zones().size(), 0u);
}

TEST(SoundFontData, StatusAndPanelLists) {
    SfBankSpec b;
    b.samples.assign(64, 0);
    b.sample_headers = {{"ram", 0, 50, 0, 0}, {"rom", 0, 50, 0, 0, 44100, 60, 0, 0, 0x8001}};
    b.instruments = {{"ram", {{{53, 0}}}}, {"rom", {{{53, 1}}}}, {"mixed", {{{53, 1}}, {{53, 0}}}},
                     {"empty", {{{51, 2}}}}};
    b.presets = {
        {"Grand, Bright=1", 0, 0, {{{41, 0}}}},
        {"Rom Only", 1, 0, {{{41, 1}}}},
        {"Mixed", 2, 0, {{{41, 2}}}},
        {"Empty", 3, 0, {{{41, 3}}}},
        {"Strings", 48, 0, {{{41, 0}}}},
        {"Kit", 0, 128, {{{41, 0}}}},
        {"Bank 8 Rom", 5, 8, {{{41, 1}}}},
    };
    const auto data = LoadBank(b);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->PresetStatus(0, 0), 0);
    EXPECT_EQ(data->PresetStatus(0, 1), 2);
    EXPECT_EQ(data->PresetStatus(0, 2), 0);
    EXPECT_EQ(data->PresetStatus(0, 3), 1);
    EXPECT_EQ(data->PresetStatus(0, 4), 1) << "no such preset";
    EXPECT_EQ(data->PresetStatus(8, 5), 2);

    EXPECT_EQ(SoundFontBankList(data.get()), "Bank   0=0,Bank 128=128");
    EXPECT_EQ(SoundFontPatchList(data.get(), 0),
              "  1 - Grand  Bright 1=0,  3 - Mixed=2, 49 - Strings=48");
    EXPECT_EQ(SoundFontPatchList(data.get(), 128), "  1 - Kit=0");
    EXPECT_EQ(SoundFontPatchList(data.get(), 8), "<none>");
    EXPECT_EQ(SoundFontBankList(nullptr), "Bank 0");
    EXPECT_EQ(SoundFontPatchList(nullptr, 0), "<none>");
}

// The GUI thread loads banks one after another while the audio thread keeps taking the newest,
// reading it, and giving it back. A bank must stay whole while held, and superseded banks must
// be freed by the loading side once let go.
TEST(SoundFontThreads, BanksHandedToThePlayingThreadStayWholeWhileHeld) {
    Published<SoundFontData> share;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread audio([&] {
        while (!done.load()) {
            const auto* held = share.Acquire();
            if (held && held->get()) {
                const SoundFontData& bank = *held->get();
                // Each bank's samples all hold the value of its first one.
                const std::span<const int16_t> s = bank.samples();
                int16_t first = s[0];
                for (int16_t v : s) ASSERT_EQ(v, first);
                reads.fetch_add(1);
            }
            Published<SoundFontData>::Release(held);
        }
    });
    for (int i = 0; i < 60; ++i) {
        SfBankSpec spec = OneZoneBank();
        spec.samples.assign(4096, static_cast<int16_t>(i));
        share.Publish(LoadBank(spec));
        std::this_thread::yield();
    }
    while (reads.load() < 100) std::this_thread::yield();
    done = true;
    audio.join();
    share.Collect();
    EXPECT_EQ(share.kept(), 1u) << "every superseded bank freed once let go";
    EXPECT_EQ(share.newest()->samples()[0], 59);
}

}  // namespace
}  // namespace md
