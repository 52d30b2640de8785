// An instrument sounds the same however the host cuts time into process calls.
//
// Suspension is the one exception the design has: a released voice is suspended once its
// outputs have stayed constant for a whole sub-block, its oscillators stand still while it
// is, and a voice that plays again resumes at the start of the slice its note falls in. So
// the phase a note starts with depends on where sub-blocks, and process calls, begin. Host
// block sizes that give the same sub-block must give the same samples; process calls of any
// size must too, for voices that are never suspended.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/example_patches.h"
#include "support/vst_test_host.h"

namespace md::test {
namespace {


constexpr int64_t kFrames = 4 * 44100;

// Chords, a held note under a pitch-bend sweep (the oscillators' pitch streams), the sustain
// pedal and a run of overlapping notes.
std::vector<TimedMidi> Performance() {
    std::vector<TimedMidi> m = {
        {1000, 0x90, 60, 100}, {1500, 0x90, 64, 90}, {2003, 0x90, 67, 80},
        {30000, 0x80, 60, 0},  {30000, 0x80, 64, 0}, {30001, 0x80, 67, 0},
        {40000, 0x90, 72, 110},
    };
    for (int i = 0; i < 40; ++i) {
        const int bend = 8192 + (i < 20 ? i : 40 - i) * 400;
        m.push_back({40100 + 497 * i, 0xE0, static_cast<uint8_t>(bend & 0x7F),
                     static_cast<uint8_t>(bend >> 7)});
    }
    m.push_back({61000, 0x80, 72, 0});
    m.push_back({70000, 0xB0, 64, 127});
    m.push_back({71000, 0x90, 48, 100});
    m.push_back({75000, 0x80, 48, 0});
    m.push_back({90000, 0xB0, 64, 0});
    for (int i = 0; i < 20; ++i) {
        const auto key = static_cast<uint8_t>(50 + (i * 7) % 24);
        m.push_back({100000 + 777 * i, 0x90, key, static_cast<uint8_t>(60 + i)});
        m.push_back({100000 + 777 * i + 1500, 0x80, key, 0});
    }
    std::stable_sort(m.begin(), m.end(),
                     [](const TimedMidi& a, const TimedMidi& b) { return a.time < b.time; });
    return m;
}

// Oscillators whose pitch a bend sweeps and a filter that an envelope opens: every voice
// keeps sounding, so none is ever suspended.
constexpr const char* kDrone = R"(
plugin_id "Drn1"
vst_flags instrument
root "Container" title "Root" {
  container synth "Container" title "Drone" {
    module keys "Midi to CV" title "Keys"
    module osc "Oscillator" title "Osc"
    module filter "SV Filter" title "Filter"
    module env "ADSR" title "Env"
    connect io."Spare" -> keys."MIDI In"
    connect keys."Pitch" -> osc."Pitch"
    connect osc."Audio Out" -> filter."Signal"
    connect keys."Gate" -> env."Gate"
    connect env."Signal Out" -> filter."Pitch"
    connect filter."Low Pass" -> io."Spare"
    set env."Attack" = "2"
    set env."Release" = "3"
    set self."Polyphony" = "6"
  }
}
)";

std::vector<std::vector<float>> Play(const std::string& patch, int32_t declared_block,
                                     const std::function<int32_t(int64_t)>& call_size) {
    TestHost host;
    EffectUnderTest e(patch);
    if (!e.ok()) return {};
    e.Start(44100.0f, declared_block);
    return e.Render(Performance(), kFrames, call_size);
}

TEST(BlockSizes, HostBlocksOfOneSubBlockLengthGiveTheSameSamples) {
    const std::string patch = ExampleText("poly_synth");
    const auto reference = Play(patch, 512, [](int64_t) { return 512; });
    ASSERT_EQ(reference.size(), 2u);
    ASSERT_GT(*std::max_element(reference[0].begin(), reference[0].end()), 0.05f);
    for (int32_t block : {128, 256, 1024}) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        EXPECT_TRUE(Play(patch, block, [block](int64_t) { return block; }) == reference);
    }
}

TEST(BlockSizes, ProcessCallsOfAnySizeGiveTheSameSamples) {
    const auto reference = Play(kDrone, 512, [](int64_t) { return 512; });
    ASSERT_EQ(reference.size(), 1u);
    ASSERT_GT(*std::max_element(reference[0].begin(), reference[0].end()), 0.05f);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> size(1, 512);
    const auto played = Play(kDrone, 512, [&](int64_t) { return size(random); });
    ASSERT_EQ(played.size(), reference.size());
    const auto diff = std::mismatch(played[0].begin(), played[0].end(), reference[0].begin());
    EXPECT_TRUE(diff.first == played[0].end())
        << "first differs at sample " << (diff.first - played[0].begin());
}

}  // namespace
}  // namespace md::test
