// "Midi to CV": pitch, gate, velocity and aftertouch outputs of each voice, mono mode with
// glide, pitch bend per channel and the RPN bend range, measured on the outputs.

#include "modules/midi_to_cv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/poly_test_types.h"
#include "engine/ug_container.h"
#include "support/offline_engine.h"

namespace md {
namespace {

using test::OfflineEngine;
namespace midi = test::midi;

struct TimedMessage {
    uint32_t time;
    uint32_t message;
};

// The offline engine's sample rate.
constexpr double kRate = 44100.0;

// A container holding only a "Midi to CV" (title "M"), with extra settings lines.
class MidiToCv {
public:
    explicit MidiToCv(int polyphony, const std::string& settings = "") {
        test::RegisterPolyTestTypes();
        engine_ = std::make_unique<OfflineEngine>(64);
        const std::string text =
            "root \"Container\" title \"Root\" {\n  set self.\"Polyphony\" = \"" +
            std::to_string(polyphony) + "\"\n  module m \"Midi to CV\" title \"M\"\n" + settings +
            "}\n";
        EXPECT_TRUE(engine_->LoadText(text)) << engine_->error();
        EXPECT_TRUE(engine_->Start()) << engine_->error();
    }

    ug_container& root() const { return *engine_->app().graph(); }
    ug_midi_to_cv& voice(int v) const {
        return *static_cast<ug_midi_to_cv*>(root().voice(v).note_source());
    }
    // Records an output of voice v's copy from sample 0.
    void Record(int v, int plug) { engine_->Record(voice(v).plug(plug)); }
    const std::vector<float>& Recorded(int v, int plug) const {
        return engine_->Recorded(voice(v).plug(plug));
    }
    void Post(const std::vector<TimedMessage>& messages) {
        for (const TimedMessage& m : messages) {
            engine_->PostMidi(m.time, m.message, engine_->Plug("M", "MIDI In"));
        }
    }
    void Run(int n) { engine_->Run(n); }
    OfflineEngine& engine() { return *engine_; }
    void AtTime(uint32_t time, std::function<void()> action) {
        engine_->AtTime(time, [action](OfflineEngine&) { action(); });
    }

private:
    std::unique_ptr<OfflineEngine> engine_;
};

TEST(MidiToCv, PitchIsOneTwelfthVoltPerSemitoneWithKey69AtFiveVolts) {
    struct Case {
        int key;
        float volts;
    };
    const Case cases[] = {
        {57, 4.0f}, {69, 5.0f}, {81, 6.0f}, {0, 5.0f - 69.0f / 12.0f}, {127, 5.0f + 58.0f / 12.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        MidiToCv m(1);
        m.Record(0, ug_midi_to_cv::pn_pitch);
        m.Post({{20, midi::NoteOn(0, c.key)}});
        m.Run(200);
        const auto& pitch = m.Recorded(0, ug_midi_to_cv::pn_pitch);
        EXPECT_EQ(pitch[19], 0.0f) << "nothing before the note";
        for (size_t t = 20; t < pitch.size(); ++t) {
            ASSERT_NEAR(pitch[t], c.volts * 0.1f, 1e-6) << "sample " << t;
        }
    }
}

// Sample times at which "Gate" is 1 in [0, length).
std::vector<uint32_t> HighSamples(const std::vector<float>& gate) {
    std::vector<uint32_t> out;
    for (size_t t = 0; t < gate.size(); ++t) {
        EXPECT_TRUE(gate[t] == 0.0f || gate[t] == 1.0f) << "gate steps only, sample " << t;
        if (gate[t] == 1.0f) out.push_back(static_cast<uint32_t>(t));
    }
    return out;
}

std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> out;
    for (uint32_t t = from; t < to; ++t) out.push_back(t);
    return out;
}

std::vector<uint32_t> Join(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MidiToCv, GateRisesThreeSamplesAfterTheNoteAndFallsWithItsRelease) {
    struct Case {
        const char* what;
        std::string settings;
        std::vector<TimedMessage> messages;
        std::vector<uint32_t> high;  // voice 0's gate
    };
    const Case cases[] = {
        {"a note", "", {{20, midi::NoteOn(0, 60)}, {100, midi::NoteOff(0, 60)}}, Range(23, 100)},
        {"a note-on with velocity 0 is a note-off",
         "",
         {{20, midi::NoteOn(0, 60)}, {100, midi::NoteOn(0, 60, 0)}},
         Range(23, 100)},
        {"released before the gate rose: it never rises",
         "",
         {{20, midi::NoteOn(0, 60)}, {22, midi::NoteOff(0, 60)}},
         {}},
        {"a stolen voice drops its gate and raises it again",
         "",
         {{20, midi::NoteOn(0, 60)}, {50, midi::NoteOn(0, 62)}},
         Join(Range(23, 50), Range(53, 150))},
        {"mono mode, retrigger on: legato notes drop the gate",
         "  set m.\"Mono Mode\" = \"1\"\n",
         {{20, midi::NoteOn(0, 60)}, {50, midi::NoteOn(0, 62)}},
         Join(Range(23, 50), Range(53, 150))},
        {"mono mode, retrigger off: the gate stays up through legato notes",
         "  set m.\"Mono Mode\" = \"1\"\n  set m.\"Retrigger\" = \"0\"\n",
         {{20, midi::NoteOn(0, 60)},
          {50, midi::NoteOn(0, 62)},
          {80, midi::NoteOff(0, 60)},
          {120, midi::NoteOff(0, 62)}},
         Range(23, 120)},
        {"sustain pedal: the gate falls at pedal-up",
         "",
         {{10, midi::Controller(0, 64, 127)},
          {20, midi::NoteOn(0, 60)},
          {60, midi::NoteOff(0, 60)},
          {120, midi::Controller(0, 64, 0)}},
         Range(23, 120)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One voice, so a second note steals voice 0.
        MidiToCv m(1, c.settings);
        m.Record(0, ug_midi_to_cv::pn_gate);
        m.Post(c.messages);
        m.Run(150);
        EXPECT_EQ(HighSamples(m.Recorded(0, ug_midi_to_cv::pn_gate)), c.high);
    }
}

TEST(MidiToCv, ABusyVoiceGetsItsNoteOffAtTheExactSample) {
    // Voice 1 keeps running (a bend slides for 1/60 s) while voice 0's copy, which decodes
    // the MIDI, has gone to sleep. The note-off wakes voice 0's copy in the middle of a
    // sub-block; voice 1 must still release at the message's sample, not at the next slice.
    MidiToCv m(2);
    m.Record(1, ug_midi_to_cv::pn_gate);
    m.Post({
        {10, midi::NoteOn(0, 60)},  // voice 0
        {20, midi::NoteOn(1, 64)},  // voice 1
        {100, midi::Bend(1, 4096)},
    });
    // Posted late, as the host would, so that voice 0's copy has gone to sleep by then.
    m.AtTime(290, [&m] { m.Post({{300, midi::NoteOff(1, 64)}}); });
    m.Run(400);
    EXPECT_EQ(HighSamples(m.Recorded(1, ug_midi_to_cv::pn_gate)), Range(23, 300));
}

TEST(MidiToCv, VelocityAndAftertouchMoveAsStepsOrRamps) {
    // The smooth ramp: value after k of n samples.
    auto smooth = [](float from, float to, int k, int n) {
        const double x = static_cast<double>(k) / n;
        return static_cast<float>(from + (to - from) * (3.0 * x * x - 2.0 * x * x * x));
    };
    struct Case {
        const char* what;
        std::string settings;
        std::vector<TimedMessage> messages;
        int plug;
        uint32_t start;  // the ramp's first sample
        int length;      // samples to the value
        float from, to;
        bool cubic;
    };
    const Case cases[] = {
        {"velocity steps in poly mode",
         "",
         {{20, midi::NoteOn(0, 60, 127)}},
         ug_midi_to_cv::pn_velocity,
         20,
         1,
         0.0f,
         1.0f,
         false},
        {"velocity 64",
         "",
         {{20, midi::NoteOn(0, 60, 64)}},
         ug_midi_to_cv::pn_velocity,
         20,
         1,
         0.0f,
         64.0f / 127.0f,
         false},
        {"mono mode: velocity glides smoothly over (change + 1) x 60 samples",
         "  set m.\"Mono Mode\" = \"1\"\n",
         {{20, midi::NoteOn(0, 60, 127)}},
         ug_midi_to_cv::pn_velocity,
         20,
         120,
         0.0f,
         1.0f,
         true},
        {"mono mode: a small change glides for a shorter time",
         "  set m.\"Mono Mode\" = \"1\"\n",
         {{20, midi::NoteOn(0, 60, 127)}, {300, midi::NoteOn(0, 62, 127 - 32)}},
         ug_midi_to_cv::pn_velocity,
         300,
         static_cast<int>((1.0f - 95.0f / 127.0f + 1.0f) * 60.0f),
         1.0f,
         95.0f / 127.0f,
         true},
        {"channel pressure ramps in a line over 4 samples",
         "",
         {{20, midi::NoteOn(0, 60)}, {40, midi::Pressure(0, 127)}},
         ug_midi_to_cv::pn_aftertouch,
         40,
         4,
         0.0f,
         1.0f,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A gain behind the output follows it only if the output reports running while it
        // moves and static when it arrives.
        const std::string name = c.plug == ug_midi_to_cv::pn_velocity ? "Velocity" : "Aftertouch";
        MidiToCv m(1, c.settings + "  module f \"Test Gain\" title \"F\"\n  connect m.\"" + name +
                          "\" -> f.\"Signal In\"\n");
        m.Record(0, c.plug);
        UPlug* follower = m.engine().Plug("F", "Signal Out");
        m.engine().Record(follower);
        m.Post(c.messages);
        m.Run(600);
        const auto& got = m.Recorded(0, c.plug);
        EXPECT_EQ(m.engine().Recorded(follower), got);
        EXPECT_NEAR(got[c.start - 1], c.from, 1e-6) << "before the change";
        for (int k = 1; k <= c.length; ++k) {
            const float expected = c.cubic ? smooth(c.from, c.to, k, c.length)
                                           : c.from + (c.to - c.from) * k / c.length;
            ASSERT_NEAR(got[c.start + static_cast<uint32_t>(k) - 1], expected, 1e-5) << "k " << k;
        }
        const size_t end = c.start + static_cast<uint32_t>(c.length) - 1;
        EXPECT_NEAR(got[end], c.to, 1e-6);
        for (size_t t = end; t < got.size(); ++t) {
            ASSERT_EQ(got[t], got[end]) << "the value holds from the ramp's end, sample " << t;
        }
    }
}

TEST(MidiToCv, MonoLegatoGlidesThePitchWhileTheGateStaysUp) {
    // 5 V of portamento: 2^(5 - 2 - 20/3) s.
    MidiToCv m(2,
               "  set m.\"Mono Mode\" = \"1\"\n  set m.\"Retrigger\" = \"0\"\n"
               "  set m.\"Portamento Time\" = \"5\"\n");
    const double seconds = std::exp2(5.0 - 2.0 - 20.0 / 3.0);
    ASSERT_NEAR(ug_midi_to_cv::GlideSeconds(0.5f), seconds, 1e-6);
    m.Record(0, ug_midi_to_cv::pn_pitch);
    m.Record(0, ug_midi_to_cv::pn_gate);
    const uint32_t second = 100;
    m.Post({{20, midi::NoteOn(0, 60)}, {second, midi::NoteOn(0, 72)}});
    m.Run(6000);

    const auto& pitch = m.Recorded(0, ug_midi_to_cv::pn_pitch);
    const auto& gate = m.Recorded(0, ug_midi_to_cv::pn_gate);
    const float from = ug_midi_to_cv::KeyPitch(60);
    const float to = ug_midi_to_cv::KeyPitch(72);
    // The first note starts without a glide (nothing was held).
    EXPECT_NEAR(pitch[20], from, 1e-6);
    EXPECT_NEAR(pitch[second - 1], from, 1e-6);
    // The legato note slides in a straight line and lands exactly on its pitch.
    const double per_sample = (to - from) / (seconds * kRate);
    const int n = static_cast<int>((to - from) / per_sample + 0.5);
    for (int k = 0; k < n; ++k) {
        ASSERT_NEAR(pitch[second + static_cast<uint32_t>(k)], from + k * per_sample, 1e-5)
            << "k " << k;
    }
    for (size_t t = second + static_cast<uint32_t>(n); t < pitch.size(); ++t) {
        ASSERT_EQ(pitch[t], to) << "sample " << t;
    }
    for (size_t t = 23; t < gate.size(); ++t) ASSERT_EQ(gate[t], 1.0f) << "sample " << t;
    EXPECT_EQ(m.root().voice(1).played, false) << "mono mode plays voice 0 only";
}

TEST(MidiToCv, PitchBendMovesOnlyItsChannelsVoicesAndLaterNotesStartBent) {
    MidiToCv m(2);
    m.Record(0, ug_midi_to_cv::pn_pitch);
    m.Record(1, ug_midi_to_cv::pn_pitch);
    const int bend = 4096;  // half way up: 6 of the 12 semitones of "Bend Range"
    const float offset = 12.0f * 0.5f / 120.0f;
    m.Post({
        {10, midi::NoteOn(0, 60)},  // voice 0
        {20, midi::NoteOn(1, 64)},  // voice 1
        {100, midi::Bend(1, bend)},
        {1000, midi::NoteOff(1, 64)},
        {1010, midi::NoteOff(0, 60)},
        {1100, midi::NoteOn(1, 67)},  // the older release: voice 1
    });
    m.Run(1300);
    const auto& v0 = m.Recorded(0, ug_midi_to_cv::pn_pitch);
    const auto& v1 = m.Recorded(1, ug_midi_to_cv::pn_pitch);
    // A 1/60 s slide that ends exactly on the bent pitch.
    const int n = static_cast<int>(kRate * 0.016666668f + 0.5f);
    for (size_t t = 20; t < 1100; ++t) ASSERT_EQ(v0[t], ug_midi_to_cv::KeyPitch(60)) << t;
    EXPECT_NEAR(v1[100], ug_midi_to_cv::KeyPitch(64), 1e-6);
    EXPECT_NEAR(v1[100 + n / 2], ug_midi_to_cv::KeyPitch(64) + offset / 2, 1e-4);
    EXPECT_GT(v1[100 + n - 1], v1[100 + n - 2]);
    for (size_t t = 100 + n; t < 1000; ++t) {
        ASSERT_NEAR(v1[t], ug_midi_to_cv::KeyPitch(64) + offset, 1e-6) << t;
        ASSERT_EQ(v1[t], v1[100 + n]) << "the slide ends exactly, sample " << t;
    }
    // The new note on channel 1 starts with the stored bend, without a slide.
    EXPECT_EQ(m.root().voice(1).key, 67);
    for (size_t t = 1100; t < v1.size(); ++t) {
        ASSERT_NEAR(v1[t], ug_midi_to_cv::KeyPitch(67) + offset, 1e-6) << t;
    }
}

TEST(MidiToCv, DataEntryOnRpnZeroSetsTheChannelsBendRange) {
    struct Case {
        const char* what;
        std::vector<uint32_t> controllers;  // on channel 2
        float range;                        // of channel 2 afterwards
    };
    const auto cc = [](int number, int value) { return midi::Controller(2, number, value); };
    const Case cases[] = {
        {"RPN 0 is selected from the start", {cc(6, 12), cc(38, 0)}, 12.0f},
        {"RPN 0 selected, a fine part", {cc(101, 0), cc(100, 0), cc(6, 1), cc(38, 64)}, 1.5f},
        {"another RPN ignores data entry", {cc(101, 0), cc(100, 1), cc(6, 12)}, 2.0f},
        {"an NRPN ignores data entry", {cc(99, 0), cc(98, 0), cc(6, 12)}, 2.0f},
        {"RPN 0 again after an NRPN", {cc(99, 1), cc(101, 0), cc(100, 0), cc(6, 7)}, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MidiToCv m(1, "  set m.\"Bend Range\" = \"2\"\n");
        std::vector<TimedMessage> messages;
        uint32_t t = 10;
        for (uint32_t message : c.controllers) messages.push_back({t++, message});
        messages.push_back({50, midi::NoteOn(2, 69)});
        messages.push_back({60, midi::Bend(2, 8191)});
        m.Record(0, ug_midi_to_cv::pn_pitch);
        m.Post(messages);
        m.Run(1000);
        EXPECT_EQ(m.voice(0).channel_state(2).bend_range, c.range);
        EXPECT_EQ(m.voice(0).channel_state(0).bend_range, 2.0f) << "other channels keep theirs";
        // The module's own "Bend Range" (2 semitones) scales its pitch bend all the same.
        EXPECT_NEAR(m.Recorded(0, ug_midi_to_cv::pn_pitch).back(),
                    0.5f + 2.0f * (8191.0f / 8192.0f) / 120.0f, 1e-6);
    }
}

}  // namespace
}  // namespace md
