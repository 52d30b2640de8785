// "Feedback Delay" measured on its output: one sub-block of delay, a loop through it that the
// graph accepts and that repeats every sub-block, its reported delay time, sleeping on a static
// input, and per-voice copies in a polyphonic container whose halves stay paired.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/poly_test_types.h"
#include "engine/ug_container.h"
#include "modules/midi_to_cv.h"
#include "support/message_capture.h"
#include "util_rig.h"

namespace md {
namespace {

using namespace test::util;

// A single 1.0 at sample 10, so each echo can be located exactly.
const Shape kImpulse = [](uint32_t t) { return t == 10 ? 1.0f : 0.0f; };
// Different at every sample.
const Shape kRamp = [](uint32_t t) { return 0.001f * static_cast<float>(t % 997) - 0.3f; };

TEST(FeedbackDelay, OutputIsTheInputOneSubBlockLater) {
    // kRamp differs at every sample, so any offset other than exactly one block would show up as a
    // mismatch.
    auto e = Start({"Feedback Delay", {{"Audio In", kRamp}}, {}, ""});
    const int block = e->engine().block();
    UPlug* in = e->Plug("w0", "Signal Out");
    UPlug* out = e->Plug("M", "Audio Out");
    ASSERT_TRUE(in && out);
    e->Record(in);
    e->Record(out);
    e->Run(4 * block + 37);
    const auto& x = e->Recorded(in);
    const auto& y = e->Recorded(out);
    // Until one block has passed, the output has nothing to repeat yet and stays at 0.
    for (int t = 0; t < block; ++t) ASSERT_EQ(y[static_cast<size_t>(t)], 0.0f) << t;
    for (size_t t = static_cast<size_t>(block); t < y.size(); ++t) {
        ASSERT_EQ(y[t], x[t - static_cast<size_t>(block)]) << "sample " << t;
    }
}

TEST(FeedbackDelay, DelayTimeOutGivesTheSubBlockInMilliseconds) {
    auto e = Start({"Feedback Delay", {}, {}, ""});
    const auto y = Render(*e, "Delay Time Out", 300);
    // block / 44100 s, in milliseconds, as volts (2.902 V for 128 samples).
    const float volts = static_cast<float>(e->engine().block()) / 44100.0f * 1000.0f;
    // The output times 10 must equal the delay in milliseconds.
    for (float v : y) ASSERT_FLOAT_EQ(v * 10.0f, volts);
}

TEST(FeedbackDelay, ALoopThroughItIsAllowedAndRepeatsEverySubBlock) {
    // In -> M; M -> halving -> M: each echo one sub-block after the last, at half its level.
    test::MessageCapture messages;
    auto e = Start({"Feedback Delay",
                    {{"Audio In", kImpulse}},
                    {},
                    "  module g \"Level Adj\" title \"G\"\n"
                    "  set g.\"Input 2\" = \"5\"\n"
                    "  connect m.\"Audio Out\" -> g.\"Input 1\"\n"
                    "  connect g.\"Output\" -> m.\"Audio In\"\n"});
    ASSERT_NE(e->Unit("M"), nullptr);
    const int block = e->engine().block();
    const auto y = Render(*e, "Audio Out", 5 * block + 20);
    for (int t = 0; t < static_cast<int>(y.size()); ++t) {
        // Echo k is due at sample 10 + k x block at level 0.5^(k-1); sample 10 itself is excluded
        // because the input only reaches the output one block later.
        const int k = (t - 10) / block;  // echo number
        const bool echo = t > 10 && (t - 10) % block == 0;
        ASSERT_FLOAT_EQ(y[static_cast<size_t>(t)], echo ? std::pow(0.5f, static_cast<float>(k - 1)) : 0.0f)
            << "sample " << t;
    }
    // A loop closed through the delay must start without any message; the plain loop below must be
    // refused with exactly one feedback message.
    EXPECT_TRUE(messages.messages().empty());
    // The same loop without the delay is a feedback path.
    test::OfflineEngine plain;
    ASSERT_TRUE(plain.LoadText(R"(
root "Container" title "Root" {
  module a "Level Adj" title "A"
  module b "Level Adj" title "B"
  connect a."Output" -> b."Input 1"
  connect b."Output" -> a."Input 1"
}
)"));
    EXPECT_FALSE(plain.Start());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.messages()[0].text.starts_with("This patch contains a FEEDBACK path"));
}

TEST(FeedbackDelay, BothHalvesSleepOnAStaticInputAndKeepItsValue) {
    // The input steps from 0 to 5 V at sample 300 and is static from 400 on, which lets both
    // halves fall asleep.
    auto e = Start({"Feedback Delay", {{"Audio In", StepAt(300, 0.0f, 5.0f)}}, {}, ""});
    WaveNumber(*e, 0).StopAt(400);
    const int block = e->engine().block();
    const auto y = Render(*e, "Audio Out", 2000);
    // The step shows up one block late, and from then on the output holds 0.5.
    EXPECT_EQ(FirstChange(y, 0, 0.0f), 300 + block);
    for (size_t t = static_cast<size_t>(300 + block); t < y.size(); ++t) ASSERT_EQ(y[t], 0.5f) << t;
    EXPECT_TRUE(Asleep(*e));
    // The delay's other half, reached through partner, must also be asleep.
    EXPECT_FALSE(e->engine().IsLinked(e->Unit("M")->partner));
}

TEST(FeedbackDelay, EachVoiceDelaysItsOwnSignal) {
    test::RegisterPolyTestTypes();
    test::OfflineEngine e(64);
    ASSERT_TRUE(e.LoadText(R"(
root "Container" title "Root" {
  set self."Polyphony" = "3"
  module m "Midi to CV" title "Notes"
  module d "Feedback Delay" title "M"
  module g "Test Gain" title "G"
  module s "Test Mixer" title "Sink"
  connect m."Pitch" -> d."Audio In"
  connect d."Audio Out" -> g."Signal In"
  connect g."Signal Out" -> s."Signal In"
}
)")) << e.error();
    ASSERT_TRUE(e.Start()) << e.error();
    ug_container& root = *e.app().graph();
    ASSERT_EQ(root.voice_count(), 3);
    // Both halves are copied in every voice, each copy paired within its voice.
    for (int v = 0; v < 3; ++v) {
        int halves = 0;
        for (const auto& u : root.voice(v).modules()) {
            if (!u->partner) continue;
            ++halves;
            bool same_voice = false;
            for (const auto& w : root.voice(v).modules()) same_voice |= w.get() == u->partner;
            EXPECT_TRUE(same_voice) << "voice " << v;
            EXPECT_EQ(u->partner->partner, u.get());
        }
        EXPECT_EQ(halves, 2) << "voice " << v;
    }
    const int block = e.engine().block();
    UPlug* out = e.Plug("Sink", "Signal Out");
    e.Record(out);
    UPlug* midi_in = e.Plug("Notes", "MIDI In");
    // Three notes at samples 10, 20 and 30 take one voice each; the sink sums the delayed pitches.
    e.PostMidi(10, test::midi::NoteOn(0, 60), midi_in);
    e.PostMidi(20, test::midi::NoteOn(0, 64), midi_in);
    e.PostMidi(30, test::midi::NoteOn(0, 67), midi_in);
    e.Run(block + 100);
    const auto& got = e.Recorded(out);
    const float p60 = ug_midi_to_cv::KeyPitch(60);
    const float p64 = ug_midi_to_cv::KeyPitch(64);
    const float p67 = ug_midi_to_cv::KeyPitch(67);
    // at(t) reads the sample one block after t, where the pitch posted at t should arrive.
    const auto at = [&](int t) { return got[static_cast<size_t>(block + t)]; };
    EXPECT_NEAR(at(5), 0.0f, 1e-6);
    EXPECT_NEAR(at(15), p60, 1e-6);
    EXPECT_NEAR(at(25), p60 + p64, 1e-6);
    // With three pitches summed, the tolerance is looser, at 1e-5.
    EXPECT_NEAR(at(35), p60 + p64 + p67, 1e-5);
    EXPECT_NEAR(got[9], 0.0f, 1e-6);
    EXPECT_NEAR(got[40], 0.0f, 1e-6) << "nothing comes through before a sub-block has passed";
}

}  // namespace
}  // namespace md
