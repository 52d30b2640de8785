// Voice allocation, release, sustain and the channel messages a note source decodes, seen
// through a note source that logs what each of its voices is told.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/md_audio_master.h"
#include "engine/ug_container.h"
#include "poly_test_types.h"
#include "support/offline_engine.h"

namespace md {
namespace {

using test::OfflineEngine;
using test::VoiceSource;
namespace midi = test::midi;

using Entry = VoiceSource::Entry;

struct TimedMessage {
    uint32_t time;
    uint32_t message;
};

// A container with a logging note source feeding a per-voice gain that feeds a shared sink.
struct VoicePatch {
    std::unique_ptr<OfflineEngine> engine;

    explicit VoicePatch(int polyphony) {
        test::RegisterPolyTestTypes();
        engine = std::make_unique<OfflineEngine>(64);
        const std::string text = R"(
root "Container" title "Root" {
  module n "Test Voice Source" title "N"
  module g "Test Gain" title "G"
  module s "Test Mixer" title "Sink"
  connect n."Key" -> g."Signal In"
  connect g."Signal Out" -> s."Signal In"
  set self."Polyphony" = ")" + std::to_string(polyphony) +
                                 R"("
}
)";
        EXPECT_TRUE(engine->LoadText(text)) << engine->error();
        EXPECT_TRUE(engine->Start()) << engine->error();
    }

    VoiceSource& source() const { return *static_cast<VoiceSource*>(engine->Unit("N")); }
    ug_container& root() const { return *engine->app().graph(); }
    void Post(const std::vector<TimedMessage>& messages) {
        for (const TimedMessage& m : messages) {
            engine->PostMidi(m.time, m.message, engine->Plug("N", "MIDI In"));
        }
    }
    std::vector<int> VoicesOf(int32_t type) const {
        std::vector<int> out;
        for (const Entry& e : source().Of(type)) out.push_back(e.voice);
        return out;
    }
};

// Notes every 10 samples from sample 10, all held.
std::vector<TimedMessage> HeldNotes(const std::vector<int>& keys) {
    std::vector<TimedMessage> out;
    uint32_t t = 10;
    for (int key : keys) {
        out.push_back({t, midi::NoteOn(0, key)});
        t += 10;
    }
    return out;
}

TEST(VoiceAllocation, HeldNotesTakeVoiceZeroThenTheHighestFreeVoiceThenTheOldest) {
    struct Case {
        const char* what;
        int polyphony;
        std::vector<int> keys;
        std::vector<int> voices;
    };
    const Case cases[] = {
        {"two voices: the third note steals the oldest", 2, {60, 62, 64}, {0, 1, 0}},
        {"four voices, all made at start: 0, then the free ones from the top",
         4,
         {60, 62, 64, 65},
         {0, 3, 2, 1}},
        {"four voices: the fifth note steals the oldest", 4, {60, 62, 64, 65, 67}, {0, 3, 2, 1, 0}},
        {"four voices: the sixth note steals the next oldest",
         4,
         {60, 62, 64, 65, 67, 69},
         {0, 3, 2, 1, 0, 3}},
        {"one voice: every note takes voice 0", 1, {60, 62}, {0, 0}},
        {"a note on key 0 is not mistaken for an unused voice 0", 2, {0, 5}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VoicePatch p(c.polyphony);
        EXPECT_EQ(p.root().voice_count(), c.polyphony);
        p.Post(HeldNotes(c.keys));
        p.engine->Run(200);
        EXPECT_EQ(p.VoicesOf(voice_event::kNoteOn), c.voices);
        EXPECT_TRUE(p.VoicesOf(voice_event::kNoteOff).empty()) << "stealing releases nothing";
        // The voice that took the last note holds its key.
        EXPECT_EQ(p.root().voice(c.voices.back()).key, c.keys.back());
    }
}

TEST(VoiceAllocation, ReleasedVoicesAreReusedOldestReleaseFirst) {
    VoicePatch p(3);
    p.Post({
        {10, midi::NoteOn(0, 60)},   // voice 0
        {20, midi::NoteOn(0, 62)},   // voice 2
        {30, midi::NoteOn(0, 64)},   // voice 1
        {40, midi::NoteOff(0, 62)},  // voice 2 released first
        {50, midi::NoteOff(0, 60)},  // then voice 0
        {60, midi::NoteOn(0, 65)},   // the oldest release: voice 2
        {70, midi::NoteOn(0, 67)},   // then voice 0
    });
    p.engine->Run(100);
    EXPECT_EQ(p.VoicesOf(voice_event::kNoteOn), (std::vector<int>{0, 2, 1, 2, 0}));
    const auto offs = p.source().Of(voice_event::kNoteOff);
    ASSERT_EQ(offs.size(), 2u);
    EXPECT_EQ(offs[0].voice, 2);
    EXPECT_EQ(offs[0].time, 40u);
    EXPECT_EQ(offs[1].voice, 0);
    EXPECT_EQ(offs[1].time, 50u);
}

TEST(VoiceAllocation, AKeyPressedAgainDuringItsReleaseKillsItsVoice) {
    VoicePatch p(4);
    test::EventKeeper listener;
    p.source().AddKillListener(&listener);
    p.Post({
        {10, midi::NoteOn(0, 60)},  // voice 0
        {100, midi::NoteOff(0, 60)},
        {110, midi::NoteOn(0, 60)},  // voice 0 is cut short; the note takes voice 3
        {120, midi::NoteOn(1, 62)},  // same key on another channel kills nothing
        {200, midi::NoteOff(0, 60)},
        {210, midi::NoteOn(0, 60)},  // voice 3 is cut short; voice 0 was killed already
    });
    p.engine->Run(300);

    const auto kills = p.source().Of(voice_event::kNoteKill);
    ASSERT_EQ(kills.size(), 2u);
    EXPECT_EQ(kills[0].voice, 0);
    EXPECT_EQ(kills[0].time, 110u);
    EXPECT_EQ(kills[1].voice, 3);
    EXPECT_EQ(kills[1].time, 210u);
    const auto ons = p.VoicesOf(voice_event::kNoteOn);
    ASSERT_EQ(ons.size(), 4u);
    EXPECT_EQ(ons[1], 3) << "the retriggered note is allocated by the usual rule";
    EXPECT_EQ(ons[2], 2);
    EXPECT_TRUE(p.root().voice(3).killed);
    EXPECT_FALSE(p.root().voice(ons[3]).killed) << "a started voice is no longer killed";

    // The kill reaches the units that asked for it (envelopes), at its time.
    ASSERT_EQ(listener.events.size(), 1u) << "only voice 0's note source has the listener";
    EXPECT_EQ(listener.events.front().type, voice_event::kNoteKill);
    EXPECT_EQ(listener.events.front().time, 110u);
}

TEST(VoiceAllocation, NotesReleasedUnderTheSustainPedalEndAtPedalUpWithVelocity64) {
    VoicePatch p(4);
    p.Post({
        {10, midi::Controller(0, 64, 127)},
        {20, midi::NoteOn(0, 60)},           // voice 0
        {30, midi::NoteOn(1, 62)},           // voice 3, on a channel without pedal
        {50, midi::NoteOff(0, 60, 90)},      // held by the pedal
        {55, midi::NoteOff(1, 62, 90)},      // released at once
        {60, midi::NoteOn(0, 64)},           // voice 0 is still held: voice 2 ...
        {70, midi::NoteOff(0, 64, 90)},      // ... held by the pedal too
        {80, midi::Controller(0, 64, 100)},  // still down
        {300, midi::Controller(0, 64, 0)},   // up: both end here
    });
    p.engine->Run(400);
    EXPECT_EQ(p.VoicesOf(voice_event::kNoteOn), (std::vector<int>{0, 3, 2}));
    const auto offs = p.source().Of(voice_event::kNoteOff);
    ASSERT_EQ(offs.size(), 3u);
    EXPECT_EQ(offs[0].voice, 3);
    EXPECT_EQ(offs[0].time, 55u);
    EXPECT_EQ(offs[0].velocity, 90);
    for (size_t i = 1; i < offs.size(); ++i) {
        EXPECT_EQ(offs[i].time, 300u);
        EXPECT_EQ(offs[i].velocity, 64);
    }
    EXPECT_EQ(offs[1].voice + offs[2].voice, 2) << "voices 0 and 2";
    EXPECT_FALSE(p.root().voice(0).sustained);
}

TEST(VoiceAllocation, ChannelMessagesReachTheVoicesOfTheirChannel) {
    // Voice 0 plays key 60 on channel 0, voice 3 key 62 on channel 1 (four voices).
    const std::vector<TimedMessage> two_notes = {{10, midi::NoteOn(0, 60)},
                                                 {20, midi::NoteOn(1, 62)}};
    struct Case {
        const char* what;
        TimedMessage message;
        int32_t type;             // the event the voices get
        std::vector<int> voices;  // the voices that get it
        int value;
    };
    const Case cases[] = {
        {"all notes off releases the channel's notes",
         {100, midi::Controller(0, 123, 0)},
         voice_event::kNoteOff,
         {0},
         64},
        {"all sound off too", {100, midi::Controller(1, 120, 0)}, voice_event::kNoteOff, {3}, 64},
        {"pitch bend", {100, midi::Bend(1, -4096)}, voice_event::kBend, {3}, -4096},
        {"channel pressure", {100, midi::Pressure(0, 99)}, voice_event::kPressure, {0}, 99},
        {"a channel without notes", {100, midi::Bend(5, 100)}, voice_event::kBend, {}, 0},
        {"program change reaches every copy",
         {100, midi::Program(1, 7)},
         VoiceSource::kProgram,
         {0, 1, 2, 3},
         7},
        {"system messages are ignored", {100, 0xF8}, voice_event::kNoteOff, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VoicePatch p(4);
        p.Post(two_notes);
        p.Post({c.message});
        p.engine->Run(200);
        const auto got = p.source().Of(c.type);
        std::vector<int> voices;
        for (const Entry& e : got) {
            voices.push_back(e.voice);
            EXPECT_EQ(c.type == voice_event::kNoteOff ? e.velocity : e.value, c.value);
            if (c.type != VoiceSource::kProgram) {
                EXPECT_EQ(e.time, c.message.time);
            }
        }
        std::sort(voices.begin(), voices.end());
        EXPECT_EQ(voices, c.voices);
    }
}

TEST(VoiceAllocation, ChangingTheChannelReleasesEveryNote) {
    VoicePatch p(4);
    p.Post({{10, midi::NoteOn(0, 60)}, {20, midi::NoteOn(1, 62)}});
    UPlug* channel = p.engine->Plug("N", "Channel");
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel->connections.size(), 1u);
    UPlug* source = channel->connections[0]->from;
    p.engine->AtTime(100, [source](OfflineEngine& e) {
        source->EnumValue() = 3;
        source->flags |= uplug_flag::kGuiChanged;
        e.engine().PostUiNotify(source->owner, 1, 0);
    });
    p.engine->Run(200);
    const auto offs = p.source().Of(voice_event::kNoteOff);
    ASSERT_EQ(offs.size(), 2u);
    EXPECT_EQ(offs[0].time, 100u);
    EXPECT_EQ(offs[1].time, 100u);
    EXPECT_EQ(p.source().channel(), 3);
}

TEST(VoiceAllocation, OnlyVoiceZerosCopyDecodesMidi) {
    VoicePatch p(2);
    p.engine->Run(10);
    // The same note posted straight to voice 1's copy as well: it must not play twice.
    auto* copy = static_cast<VoiceSource*>(p.root().voice(1).note_source());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsVoiceCopy());
    p.Post({{20, midi::NoteOn(0, 60)}});
    p.engine->PostMidi(20, midi::NoteOn(0, 60), copy->plug(VoiceSource::pn_midi_in));
    p.engine->Run(50);
    EXPECT_EQ(p.VoicesOf(voice_event::kNoteOn), (std::vector<int>{0}));
}

TEST(VoiceAllocation, DirectCallsForceVoicesAndReachTheProgramScope) {
    VoicePatch p(3);
    p.engine->Run(10);
    ug_container& root = p.root();
    // A forced voice out of range is voice 0; a forced voice in range is taken as it is.
    EXPECT_EQ(root.NoteOn(20, 0, 60, 100, 7), 0);
    EXPECT_EQ(root.NoteOn(20, 0, 62, 100, 1), 1);
    EXPECT_EQ(root.NoteOn(20, 0, 64, 100, -1), 2);
    // A program change to the container's scope reaches every voice's copy.
    root.ProgramChangeToScope(30, &root, 5);
    root.ProgramChangeToScope(30, nullptr, 6);  // no unit has no scope
    p.engine->Run(40);
    EXPECT_EQ(p.VoicesOf(voice_event::kNoteOn), (std::vector<int>{0, 1, 2}));
    const auto programs = p.source().Of(VoiceSource::kScopeProgram);
    std::vector<int> voices;
    for (const Entry& e : programs) {
        voices.push_back(e.voice);
        EXPECT_EQ(e.value, 5);
        EXPECT_EQ(e.time, 30u);
    }
    std::sort(voices.begin(), voices.end());
    EXPECT_EQ(voices, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace md
