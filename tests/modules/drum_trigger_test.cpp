// "Drum Trigger" measured on its outputs: key mapping, trigger timing (3-sample delay, 20 ms
// minimum), velocity, the hi-hat decay, and the drum voices graph building gives the units
// its drums feed.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_test_types.h"
#include "engine/ug_container.h"
#include "envelope_gain_rig.h"
#include "modules/drum_trigger.h"
#include "support/allocation_counter.h"

namespace md {
namespace {

using test::OfflineEngine;

uint32_t NoteOn(int key, int velocity) {
    return 0x90u | static_cast<uint32_t>(key) << 8 | static_cast<uint32_t>(velocity) << 16;
}

uint32_t NoteOff(int key) {
    return 0x80u | static_cast<uint32_t>(key) << 8 | 64u << 16;
}

// Kick and snare velocity, the hi-hat decay and User1 feed gains; the other drums feed
// nothing.
std::unique_ptr<OfflineEngine> Start(const std::string& settings = "") {
    test::RegisterEngineTestTypes();
    return test::rig::StartPatch(R"(root "Container" title "Root" {
  module dt "Drum Trigger" title "DT"
  module g1 "Test Gain" title "KickG"
  module g2 "Test Gain" title "SnareG"
  module g3 "Test Gain" title "HatG"
  module g4 "Test Gain" title "UserG"
  connect dt."Kick Trig" -> g1."Signal In"
  connect dt.#8 -> g2."Signal In"
  connect dt."Hi Hat Decay" -> g3."Signal In"
  connect dt."User1 Trig" -> g4."Signal In"
)" + settings + "}\n");
}

ug_drum_trigger& Trigger(OfflineEngine& e) {
    return dynamic_cast<ug_drum_trigger&>(*e.Unit("DT"));
}

TEST(DrumTrigger, EachConnectedDrumGetsAVoiceAndItsUnitsMoveThere) {
    auto e = Start();
    ug_drum_trigger& dt = Trigger(*e);
    // Groups in plug order: Kick, Snare, Hi Hat (through its decay), ..., User1.
    const int expected[ug_drum_trigger::kDrums] = {1, 2, 3, -1, -1, -1, -1, -1,
                                                   -1, -1, -1, 4, -1, -1, -1};
    for (int d = 0; d < ug_drum_trigger::kDrums; ++d) EXPECT_EQ(dt.DrumVoice(d), expected[d]) << d;
    const struct {
        const char* title;
        int voice;
    } units[] = {{"KickG", 1}, {"SnareG", 2}, {"HatG", 3}, {"UserG", 4}};
    for (const auto& u : units) {
        SCOPED_TRACE(u.title);
        ug_base* unit = e->Unit(u.title);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->handle, u.voice) << "opened with its drum's voice number";
        ASSERT_NE(unit->parent, nullptr);
        ASSERT_GT(unit->parent->voice_count(), u.voice);
        EXPECT_EQ(unit->parent->voice(u.voice).note_source(), &dt);
        EXPECT_EQ(ug_notesource::Of(*unit), &dt);
    }
}

TEST(DrumTrigger, KeysMapOntoTheDrumsThatHaveVoices) {
    auto e = Start("  set dt.\"User1 Note #\" = \"30\"\n");
    const ug_drum_trigger& dt = Trigger(*e);
    const struct {
        int key;
        int mapped;
    } cases[] = {
        {36, 35}, {35, 35}, {40, 38}, {41, 45}, {43, 45}, {44, 42}, {46, 42},
        {48, 47}, {57, 49}, {56, 56}, {58, -1}, {100, -1},
        {30, 0},   // User1's key, checked first
        {62, -1},  // User1 moved away: 62 is above the drums
        {37, 3},   // User4's default key wins over the rim shot's
        {2, -1},   // below the drums: not a user slot
    };
    for (const auto& c : cases) EXPECT_EQ(dt.MapKey(c.key), c.mapped) << c.key;
}

TEST(DrumTrigger, TriggerRisesThreeSamplesLateAndStaysUpTwentyMilliseconds) {
    auto e = Start();
    UPlug* in = e->Plug("DT", "MIDI In");
    UPlug* kick = e->Plug("DT", "Kick Trig");
    UPlug* kick_vel = e->Plug("DT", "Vel");
    e->Record(kick);
    e->Record(kick_vel);
    // Key 36 plays the kick; its note-off 1 ms later leaves the trigger up until 20 ms
    // (882 samples) after the note-on. A second note at 2000 is released at once too.
    e->PostMidi(100, NoteOn(36, 127), in);
    e->PostMidi(144, NoteOff(36), in);
    e->PostMidi(2000, NoteOn(35, 64), in);
    e->PostMidi(3500, NoteOff(35), in);
    e->Run(4096);
    const auto& trig = e->Recorded(kick);
    const auto& vel = e->Recorded(kick_vel);
    const struct {
        uint32_t from;
        uint32_t to;
        float level;
    } spans[] = {{0, 103, 0.0f}, {103, 982, 1.0f}, {982, 2003, 0.0f}, {2003, 3503, 1.0f},
                 {3503, 4096, 0.0f}};
    for (const auto& s : spans) {
        for (uint32_t t = s.from; t < s.to; ++t) {
            ASSERT_EQ(trig[t], s.level) << "sample " << t;
        }
    }
    // Velocity slides over 4 samples to velocity / 127 (10 V at 127).
    EXPECT_NEAR(vel[104], 1.0f, 1e-6f);
    EXPECT_GT(vel[101], 0.0f);
    EXPECT_LT(vel[101], 1.0f);
    EXPECT_NEAR(vel[2004], 64.0f / 127.0f, 1e-6f);
}

TEST(DrumTrigger, HiHatKeysSetTheDecayAndDrumsWithoutVoicesAreSilent) {
    auto e = Start();
    UPlug* in = e->Plug("DT", "MIDI In");
    UPlug* decay = e->Plug("DT", "Hi Hat Decay");
    UPlug* hat = e->Plug("DT", "Hi Hat Trig");
    UPlug* cow = e->Plug("DT", "Cow Bell Trig");
    e->Record(decay);
    e->Record(hat);
    e->Record(cow);
    e->PostMidi(200, NoteOn(44, 100), in);   // pedal: "Pedal HH Decay" 3.5 V
    e->PostMidi(1200, NoteOn(46, 100), in);  // open: 5 V
    e->PostMidi(2200, NoteOn(42, 100), in);  // closed: 2.5 V
    e->PostMidi(2400, NoteOn(56, 100), in);  // cow bell: feeds nothing, so plays nothing
    e->Run(3000);
    const auto& d = e->Recorded(decay);
    EXPECT_EQ(d[199], 0.0f);
    EXPECT_NEAR(d[200], 0.35f, 1e-6f) << "at the note's sample";
    EXPECT_NEAR(d[1199], 0.35f, 1e-6f);
    EXPECT_NEAR(d[1200], 0.5f, 1e-6f);
    EXPECT_NEAR(d[2200], 0.25f, 1e-6f);
    EXPECT_EQ(e->Recorded(hat)[203], 1.0f);
    EXPECT_EQ(e->Recorded(hat)[1202], 0.0f) << "each note drops the trigger before raising it";
    EXPECT_EQ(e->Recorded(hat)[1203], 1.0f);
    for (float x : e->Recorded(cow)) ASSERT_EQ(x, 0.0f);
}

TEST(DrumTrigger, PlaysItsDrumsWithoutAllocating) {
    auto e = Start();
    UPlug* in = e->Plug("DT", "MIDI In");
    for (uint32_t k = 0; k < 40; ++k) {
        const int key = k % 3 == 0 ? 36 : k % 3 == 1 ? 44 : 38;
        e->PostMidi(600 + 500 * k, NoteOn(key, 100), in);
        e->PostMidi(610 + 500 * k, NoteOff(key), in);
    }
    e->Run(512);
    test::AllocationCounter counter;
    for (int i = 0; i < 40; ++i) e->engine().Run(512);
    EXPECT_EQ(counter.count(), 0u);
}

}  // namespace
}  // namespace md
