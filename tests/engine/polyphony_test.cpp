// Per-voice copies, the joins of the voices into the shared part of the patch, and the
// suspension of silent released voices, measured on rendered output.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/md_audio_master.h"
#include "engine/ug_adder.h"
#include "engine/ug_container.h"
#include "engine/ug_voice_combiner.h"
#include "engine/ug_voice_monitor.h"
#include "modules/midi_to_cv.h"
#include "poly_test_types.h"
#include "support/offline_engine.h"

namespace md {
namespace {

using test::OfflineEngine;
namespace midi = test::midi;

std::unique_ptr<OfflineEngine> Start(const std::string& text) {
    test::RegisterPolyTestTypes();
    auto e = std::make_unique<OfflineEngine>(64);
    EXPECT_TRUE(e->LoadText(text)) << e->error();
    EXPECT_TRUE(e->Start()) << e->error();
    return e;
}

template <class T>
std::vector<T*> UnitsOfType(const ug_container& c) {
    std::vector<T*> out;
    for (const auto& v : c.voices()) {
        for (const auto& u : v->modules()) {
            if (auto* t = dynamic_cast<T*>(u.get())) out.push_back(t);
        }
    }
    return out;
}

bool HoldsUnit(const Voice& v, const ug_base* unit) {
    for (const auto& u : v.modules()) {
        if (u.get() == unit) return true;
    }
    return false;
}

// The copy of `original` that belongs to voice `number`.
ug_base* CopyIn(const Voice& v, const ug_base* original) {
    for (ug_base* u = original->next_clone; u; u = u->next_clone) {
        if (HoldsUnit(v, u)) return u;
    }
    return nullptr;
}

struct JoinCase {
    const char* what;
    std::string patch;     // "M" (Midi to CV) -> "G" (Test Gain) -> ... -> "Sink"
    float shared_offset;   // what the shared part adds to the sum of the voices
    bool automatic_adder;  // a combining adder is inserted before the sink
};

TEST(Polyphony, EachVoiceHasItsOwnCopiesAndTheSharedPartSumsThem) {
    const std::string head = R"(
root "Container" title "Root" {
  set self."Polyphony" = "3"
  module m "Midi to CV" title "M"
  module g "Test Gain" title "G"
  connect m."Pitch" -> g."Signal In"
)";
    const JoinCase cases[] = {
        {"a linear input: the engine inserts a combining adder",
         head + R"(  module s "Test Mixer" title "Sink"
  connect g."Signal Out" -> s."Signal In"
}
)",
         0.0f, true},
        {"a voice combiner ends the voices before a voice-sensitive input",
         head + R"(  module vc "Voice Combiner" title "VC"
  module s "Test Gain" title "Sink"
  connect g."Signal Out" -> vc."In"
  connect vc."Out" -> s."Signal In"
}
)",
         0.0f, false},
        {"an adder the graph already has collects the voices and a shared source",
         head + R"(  module k "Test Gain" title "K"
  module s "Test Mixer" title "Sink"
  set k."Signal In" = "2"
  connect g."Signal Out" -> s."Signal In"
  connect k."Signal Out" -> s."Signal In"
}
)",
         0.2f, false},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = Start(c.patch);
        ug_container& root = *e->app().graph();
        ASSERT_EQ(root.voice_count(), 3);
        ug_base* g = e->Unit("G");
        ug_base* m = e->Unit("M");
        ug_base* sink = e->Unit("Sink");
        ASSERT_TRUE(g && m && sink);

        // Structure: the gain and the note source have one copy per voice, each copy fed
        // by its own voice's note source; the sink exists once.
        EXPECT_TRUE(g->flags & ug_flag::kPolyCloned);
        EXPECT_FALSE(sink->flags & ug_flag::kPolyCloned);
        EXPECT_EQ(sink->next_clone, nullptr);
        for (int v = 1; v < 3; ++v) {
            ug_base* gv = CopyIn(root.voice(v), g);
            ug_base* mv = CopyIn(root.voice(v), m);
            ASSERT_NE(gv, nullptr) << v;
            ASSERT_NE(mv, nullptr) << v;
            EXPECT_EQ(root.voice(v).note_source(), mv);
            EXPECT_TRUE(gv->flags & ug_flag::kVoiceCopy);
            UPlug* in = gv->plug(test::Gain::in_signal);
            ASSERT_EQ(in->connections.size(), 1u);
            EXPECT_EQ(in->connections[0]->from, mv->plug(ug_midi_to_cv::pn_pitch));
        }
        int combining = 0;
        for (ug_adder* a : UnitsOfType<ug_adder>(root)) {
            if (dynamic_cast<ug_voice_monitor*>(a) || dynamic_cast<ug_voice_combiner*>(a)) continue;
            if (a->flags & ug_flag::kPolyStop) ++combining;
            EXPECT_FALSE(a->flags & ug_flag::kPolyCloned) << "adders after the voices are shared";
        }
        EXPECT_EQ(combining, c.automatic_adder ? 1 : 0);
        EXPECT_EQ(UnitsOfType<ug_voice_monitor>(root).size(), 3u) << "one monitor per voice";

        // Output: the sink shows the sum of the three voices' pitches.
        UPlug* out = e->Plug("Sink", "Signal Out");
        e->Record(out);
        UPlug* midi_in = e->Plug("M", "MIDI In");
        e->PostMidi(10, midi::NoteOn(0, 60), midi_in);
        e->PostMidi(20, midi::NoteOn(0, 64), midi_in);
        e->PostMidi(30, midi::NoteOn(0, 67), midi_in);
        e->Run(300);
        const auto& got = e->Recorded(out);
        ASSERT_EQ(got.size(), 300u);
        const float p60 = ug_midi_to_cv::KeyPitch(60);
        const float p64 = ug_midi_to_cv::KeyPitch(64);
        const float p67 = ug_midi_to_cv::KeyPitch(67);
        EXPECT_NEAR(got[5], c.shared_offset, 1e-6);
        EXPECT_NEAR(got[15], c.shared_offset + p60, 1e-6);
        EXPECT_NEAR(got[25], c.shared_offset + p60 + p64, 1e-6);
        for (size_t t = 30; t < got.size(); ++t) {
            ASSERT_NEAR(got[t], c.shared_offset + p60 + p64 + p67, 1e-5) << "sample " << t;
        }
    }
}

TEST(Polyphony, VoicesReachAsFarAsAVoiceSensitiveInputNeedsThem) {
    auto e = Start(R"(
root "Container" title "Root" {
  set self."Polyphony" = "2"
  module m "Midi to CV" title "M"
  module lfo "Test Ramp" title "LFO"
  module g "Test Gain" title "G"
  module mix_a "Test Mixer" title "MixA"
  module after "Test Gain" title "After"
  module mix_b "Test Mixer" title "MixB"
  connect m."Pitch" -> g."Signal In"
  connect g."Signal Out" -> mix_a."Signal In"
  connect lfo."Signal Out" -> mix_a."Signal In"
  connect mix_a."Signal Out" -> after."Signal In"
  connect g."Signal Out" -> mix_b."Signal In"
}
)");
    struct Expect {
        const char* title;
        uint32_t marks;  // of 0x4, 0x8, 0x10
    };
    constexpr uint32_t kAll =
        ug_flag::kPolyCloned | ug_flag::kPolyNeeded | ug_flag::kPolyDownstream;
    const Expect expect[] = {
        {"M", kAll},  // a note source is per voice from the start
        {"LFO", 0},   // feeds the voices but is not fed by them: shared
        {"G", kAll},
        {"MixA", kAll},   // its input is linear, but "After" needs the voices apart
        {"After", kAll},  // a voice-sensitive input fed from the voices
        {"MixB", ug_flag::kPolyDownstream},  // only a linear input: the voices are summed
    };
    for (const Expect& x : expect) {
        ug_base* u = e->Unit(x.title);
        ASSERT_NE(u, nullptr) << x.title;
        EXPECT_EQ(u->flags & kAll, x.marks) << x.title;
    }
    // The adder made for MixA's two sources lies between per-voice units: it is copied too.
    // MixB gets a combining adder.
    ug_container& root = *e->app().graph();
    int per_voice_adders = 0;
    int combining_adders = 0;
    for (const auto& u : root.voice(0).modules()) {
        auto* a = dynamic_cast<ug_adder*>(u.get());
        if (!a || dynamic_cast<ug_voice_monitor*>(a)) continue;
        if (a->flags & ug_flag::kPolyCloned) ++per_voice_adders;
        if (a->flags & ug_flag::kPolyStop) ++combining_adders;
    }
    EXPECT_EQ(per_voice_adders, 1);
    EXPECT_EQ(combining_adders, 1);
}

TEST(Polyphony, ASilentReleasedVoiceIsSuspendedAndTakesTheNextNote) {
    auto e = Start(R"(
root "Container" title "Root" {
  set self."Polyphony" = "2"
  module m "Midi to CV" title "M"
  module g "Test Gain" title "G"
  module s "Test Mixer" title "Sink"
  connect m."Pitch" -> g."Signal In"
  connect g."Signal Out" -> s."Signal In"
}
)");
    ug_container& root = *e->app().graph();
    ASSERT_EQ(root.voice_count(), 2);
    ug_base* g0 = e->Unit("G");
    ug_base* g1 = CopyIn(root.voice(1), g0);
    ASSERT_NE(g1, nullptr);
    MdAudioMaster& engine = e->engine();
    auto processing = [&](const ug_base* u) { return engine.IsLinked(u) && !u->IsSuspended(); };

    // Voices that never played go quiet at once.
    e->Run(300);
    EXPECT_TRUE(root.voice(0).suspended);
    EXPECT_TRUE(root.voice(1).suspended);
    EXPECT_TRUE(g1->IsSuspended());
    EXPECT_FALSE(root.voice(1).note_source()->IsSuspended()) << "note sources stay";

    UPlug* midi_in = e->Plug("M", "MIDI In");
    UPlug* out = e->Plug("Sink", "Signal Out");
    e->Record(out);
    const uint32_t t0 = e->now();
    e->PostMidi(t0 + 10, midi::NoteOn(0, 60), midi_in);    // voice 0
    e->PostMidi(t0 + 20, midi::NoteOn(1, 64), midi_in);    // voice 1
    e->PostMidi(t0 + 100, midi::NoteOff(1, 64), midi_in);  // voice 1 released first ...
    e->PostMidi(t0 + 110, midi::Bend(1, 8191), midi_in);   // ... but still moving (1/60 s)
    e->PostMidi(t0 + 120, midi::NoteOff(0, 60), midi_in);  // voice 0 released, and quiet
    e->Run(130);
    EXPECT_FALSE(root.voice(0).suspended);
    EXPECT_TRUE(processing(g1));
    EXPECT_EQ(root.voice(0).key, 60);
    EXPECT_EQ(root.voice(1).key, 64);

    e->Run(270);  // to t0 + 400
    EXPECT_TRUE(root.voice(0).suspended);
    EXPECT_EQ(root.voice(0).release_time, 0);
    EXPECT_TRUE(g0->IsSuspended());
    EXPECT_FALSE(engine.IsLinked(g0)) << "its units leave the active list";
    EXPECT_FALSE(root.voice(1).suspended) << "voice 1 still moves";
    EXPECT_TRUE(processing(g1));

    // Voice 1 was released earlier, but the suspended voice is the first choice.
    e->PostMidi(t0 + 400, midi::NoteOn(0, 67), midi_in);
    e->Run(700);  // past the end of voice 1's bend
    EXPECT_EQ(root.voice(0).key, 67);
    EXPECT_FALSE(root.voice(0).suspended);
    EXPECT_TRUE(processing(g0) || g0->asleep) << "resumed";
    EXPECT_FALSE(g0->IsSuspended());
    // The resumed voice sounds again: the sink holds its pitch plus voice 1's bent pitch.
    const float bent = ug_midi_to_cv::KeyPitch(64) + 12.0f * (8191.0f / 8192.0f) / 120.0f;
    EXPECT_NEAR(e->Recorded(out).back(), ug_midi_to_cv::KeyPitch(67) + bent, 1e-5);
}

}  // namespace
}  // namespace md
