// "Soundfont Oscillator" and "Soundfont Player" measured on their outputs: pitch (root key,
// tuning, pitch correction, 1 V/octave, bend), loops, stereo pairs, zone choice, the player's
// envelope and voice stealing, and the bank's life: loading by name, failures, a new bank while
// playing, ROM samples, no bank at all.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/md_application.h"
#include "engine/poly_test_types.h"
#include "engine/ug_container.h"
#include "engine/voice_list.h"
#include "modules/osc_sf.h"
#include "modules/sample_player2.h"
#include "modules/sound_test_rig.h"
#include "modules/soundfont_doc.h"
#include "support/message_capture.h"
#include "support/offline_engine.h"
#include "support/sf2_bytes.h"

namespace md {
namespace {

using test::OfflineEngine;
using test::SfBankSpec;
using test::SfGen;
using test::SfRange;
namespace midi = test::midi;

constexpr double kRate = 44100.0;
constexpr float kFullScale = 1.0f / 131072.0f;  // output per unit of a 16-bit sample

// A sine of period 100 samples (441 Hz at 44.1 kHz), looped over whole periods.
SfBankSpec SineBank(std::vector<SfGen> zone, uint32_t rate = 44100, int8_t correction = 0) {
    SfBankSpec b;
    for (int i = 0; i < 4000; ++i) {
        b.samples.push_back(static_cast<int16_t>(std::lround(16000.0 * std::sin(2.0 * M_PI * i / 100.0))));
    }
    b.sample_headers = {{"sine", 0, 4000, 100, 3900, rate, 69, correction}};
    zone.push_back({54, 1});
    zone.push_back({53, 0});
    b.instruments = {{"i", {zone}}};
    b.presets = {{"Sine", 0, 0, {{{41, 0}}}}};
    return b;
}

// Constant samples (easy to read through the interpolation): one sample header per value,
// each 2000 samples long with root key 60, looped over 500..1500 with `mode`.
SfBankSpec DcBank(const std::vector<int16_t>& values, int mode = 1) {
    SfBankSpec b;
    for (size_t v = 0; v < values.size(); ++v) {
        const auto start = static_cast<uint32_t>(b.samples.size());
        b.samples.insert(b.samples.end(), 2000, values[v]);
        b.samples.insert(b.samples.end(), 46, 0);  // the zeros the format puts after a sample
        b.sample_headers.push_back({"dc", start, start + 2000, start + 500, start + 1500, 44100, 60});
    }
    b.instruments = {{"i", {{{54, static_cast<int16_t>(mode)}, {53, 0}}}}};
    b.presets = {{"Dc", 0, 0, {{{41, 0}}}}};
    return b;
}

// An engine with one SoundFont module titled "M" in the root container; the bank is embedded
// in the patch as "tiny.sf2" (and `more` as further files).
class SoundFontRig {
public:
    SoundFontRig(const std::string& modules, const std::vector<std::pair<std::string, SfBankSpec>>& files,
                 int polyphony = 4) {
        test::RegisterModuleTestTypes();
        engine_ = std::make_unique<OfflineEngine>(64);
        const std::string text = "root \"Container\" title \"Root\" {\n  set self.\"Polyphony\" = \"" +
                                 std::to_string(polyphony) + "\"\n" + modules + "}\n";
        EXPECT_TRUE(engine_->LoadText(text)) << engine_->error();
        for (const auto& [name, spec] : files) {
            engine_->document().files().push_back({name, test::Sf2Bank(spec)});
        }
        ok_ = engine_->Start();
        EXPECT_TRUE(ok_) << engine_->error();
    }

    OfflineEngine& engine() { return *engine_; }
    ug_container& root() const { return *engine_->app().graph(); }
    Ctl_Soundfont_base& doc() { return *dynamic_cast<Ctl_Soundfont_base*>(engine_->Module("M")); }
    ug_sample_player2& voice(int v) {
        return *static_cast<ug_sample_player2*>(root().voice(v).note_source());
    }
    void RecordVoice(int v) {
        engine_->Record(voice(v).plug(ug_sample_player2::pn_left_out));
        engine_->Record(voice(v).plug(ug_sample_player2::pn_right_out));
    }
    const std::vector<float>& Left(int v) {
        return engine_->Recorded(voice(v).plug(ug_sample_player2::pn_left_out));
    }
    const std::vector<float>& Right(int v) {
        return engine_->Recorded(voice(v).plug(ug_sample_player2::pn_right_out));
    }
    void Midi(uint32_t time, uint32_t message) {
        engine_->PostMidi(time, message, engine_->Plug("M", "MIDI In"));
    }
    bool ok() const { return ok_; }

private:
    std::unique_ptr<OfflineEngine> engine_;
    bool ok_ = false;
};

std::string Player(const std::string& file = "tiny.sf2") {
    return "  module m \"Soundfont Player\" title \"M\"\n  control_value m 0 \"" + file + "\"\n";
}

// A Soundfont Oscillator whose gate rises at sample 10, with a constant pitch.
std::string Oscillator(double pitch_volts) {
    return "  module g \"Test Function Source\" title \"G\"\n"
           "  module m \"Soundfont Oscillator\" title \"M\"\n"
           "  connect g.\"Signal Out\" -> m.\"Gate\"\n"
           "  set m.\"Pitch\" = \"" + test::Volts(pitch_volts) + "\"\n"
           "  control_value m 0 \"tiny.sf2\"\n";
}

TEST(SoundFontOscillator, PlaysAtThePitchOfRootKeyTuningAndInput) {
    const double ratio_cent = std::exp2(1.0 / 1200.0);
    const struct {
        const char* what;
        double pitch_volts;
        std::vector<SfGen> zone;
        uint32_t rate;
        int8_t correction;
        double hz;
    } cases[] = {
        {"root 69 at 5 V", 5.0, {}, 44100, 0, 441.0},
        {"one volt up", 6.0, {}, 44100, 0, 882.0},
        {"half a volt down", 4.5, {}, 44100, 0, 441.0 / std::sqrt(2.0)},
        {"overriding root 57", 5.0, {{58, 57}}, 44100, 0, 882.0},
        {"coarse +12", 5.0, {{51, 12}}, 44100, 0, 882.0},
        {"coarse -12", 5.0, {{51, -12}}, 44100, 0, 220.5},
        {"fine +100 cents", 5.0, {{52, 100}}, 44100, 0, 441.0 * std::pow(ratio_cent, 100)},
        {"correction -50 cents", 5.0, {}, 44100, -50, 441.0 * std::pow(ratio_cent, -50)},
        {"recorded at 22050 Hz", 5.0, {}, 22050, 0, 220.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SoundFontRig rig(Oscillator(c.pitch_volts), {{"tiny.sf2", SineBank(c.zone, c.rate, c.correction)}});
        ASSERT_TRUE(rig.ok());
        auto* gate = dynamic_cast<test::FunctionSource*>(rig.engine().Unit("G"));
        ASSERT_NE(gate, nullptr);
        gate->fn = [](uint32_t t) { return t >= 10 ? 0.5f : 0.0f; };
        UPlug* out = rig.engine().Plug("M", "Left (mono)");
        rig.engine().Record(out);
        rig.engine().Run(20000);
        const auto& x = rig.engine().Recorded(out);
        EXPECT_NEAR(test::ZeroCrossingHz(test::Window(x, 2000, 16000), kRate), c.hz, c.hz * 2e-4);
        EXPECT_NEAR(test::Rms(test::Window(x, 2000, 16000)), 16000 * kFullScale / std::sqrt(2.0), 1e-3);
    }
}

TEST(SoundFontOscillator, FiveVoltsOnRoot69PlaysTheRecordedSamplesFromTheStart) {
    SfBankSpec bank = SineBank({});
    SoundFontRig rig(Oscillator(5.0), {{"tiny.sf2", bank}});
    ASSERT_TRUE(rig.ok());
    auto* gate = dynamic_cast<test::FunctionSource*>(rig.engine().Unit("G"));
    gate->fn = [](uint32_t t) { return t >= 10 ? 1.0f : 0.0f; };
    UPlug* left = rig.engine().Plug("M", "Left (mono)");
    UPlug* right = rig.engine().Plug("M", "Right");
    rig.engine().Record(left);
    rig.engine().Record(right);
    rig.engine().Run(400);
    const auto& l = rig.engine().Recorded(left);
    for (size_t t = 0; t < 10; ++t) EXPECT_EQ(l[t], 0.0f) << t;
    for (size_t k = 0; k < 300; ++k) {
        ASSERT_NEAR(l[10 + k], bank.samples[k] * kFullScale, 2e-5) << k;
        ASSERT_EQ(rig.engine().Recorded(right)[10 + k], l[10 + k]) << "mono drives both";
    }
}

// Sample times at which `x` is not zero, as the first and one past the last.
struct Span {
    size_t first = 0;
    size_t last = 0;
};
Span Sounding(const std::vector<float>& x) {
    Span s{x.size(), 0};
    for (size_t t = 0; t < x.size(); ++t) {
        if (x[t] == 0.0f) continue;
        s.first = std::min(s.first, t);
        s.last = t + 1;
    }
    return s;
}

TEST(SoundFontOscillator, LoopUntilReleaseFollowsTheGate) {
    // The gate is high from sample 10 to 8000; the pitch plays the root-60 sample at its rate.
    const struct {
        int mode;
        size_t last_min, last_max;
    } cases[] = {
        {0, 2009, 2011},         // once
        {1, 20000, 20000},       // loops on after the gate falls
        {3, 8000, 8000 + 1500},  // loops while the gate is high, then plays out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SoundFontRig rig(Oscillator(5.0 - 9.0 / 12.0), {{"tiny.sf2", DcBank({16000}, c.mode)}});
        ASSERT_TRUE(rig.ok());
        auto* gate = dynamic_cast<test::FunctionSource*>(rig.engine().Unit("G"));
        gate->fn = [](uint32_t t) { return t >= 10 && t < 8000 ? 1.0f : 0.0f; };
        UPlug* out = rig.engine().Plug("M", "Right");
        rig.engine().Record(out);
        rig.engine().Run(20000);
        const Span s = Sounding(rig.engine().Recorded(out));
        EXPECT_EQ(s.first, 10u);
        EXPECT_GE(s.last, c.last_min);
        EXPECT_LE(s.last, c.last_max);
    }
}

TEST(SoundFontPlayer, LoopModesDecideHowLongTheSampleSounds) {
    // The note is held from 100 to 10100; the release lasts a second (timecents 0).
    const struct {
        int mode;
        size_t last_min, last_max;
    } cases[] = {
        {0, 2099, 2101},            // plays once, held or not
        {1, 10100 + 44000, 10100 + 44200},  // loops through the release
        {3, 10100, 10100 + 1500},   // loops while held, then plays out past the loop end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SfBankSpec bank = DcBank({16000}, c.mode);
        bank.instruments[0].zones[0].insert(bank.instruments[0].zones[0].begin(), SfGen{38, 0});
        SoundFontRig rig(Player(), {{"tiny.sf2", bank}});
        ASSERT_TRUE(rig.ok());
        rig.RecordVoice(0);
        rig.Midi(100, midi::NoteOn(0, 60));
        rig.Midi(10100, midi::NoteOff(0, 60));
        rig.engine().Run(60000);
        const Span s = Sounding(rig.Left(0));
        EXPECT_EQ(s.first, 100u);
        EXPECT_GE(s.last, c.last_min);
        EXPECT_LE(s.last, c.last_max);
        EXPECT_EQ(rig.voice(0).stage(), ug_sample_player2::kIdle);
    }
}

TEST(SoundFontPlayer, StereoPairsPlayLeftOnLeftWhicheverSampleTheZoneNames) {
    for (int named : {0, 1}) {
        SCOPED_TRACE(named);
        SfBankSpec bank = DcBank({8000, -4000});
        bank.sample_headers[0].type = 4;  // left
        bank.sample_headers[0].link = 1;
        bank.sample_headers[1].type = 2;  // right
        bank.sample_headers[1].link = 0;
        bank.instruments[0].zones[0].back().amount = static_cast<int16_t>(named);
        SoundFontRig rig(Player(), {{"tiny.sf2", bank}});
        ASSERT_TRUE(rig.ok());
        rig.RecordVoice(0);
        rig.Midi(10, midi::NoteOn(0, 60));
        rig.engine().Run(1000);
        EXPECT_NEAR(rig.Left(0)[800], 8000 * kFullScale, 1e-5);
        EXPECT_NEAR(rig.Right(0)[800], -4000 * kFullScale, 1e-5);
    }
}

TEST(SoundFontPlayer, KeyVelocityChannelAndProgramChooseTheZone) {
    SfBankSpec bank = DcBank({1000, 2000, 3000, 4000, 5000});
    bank.instruments = {
        {"split",
         {{{43, SfRange(0, 63)}, {53, 0}},
          {{43, SfRange(64, 127)}, {44, SfRange(0, 80)}, {53, 1}},
          {{43, SfRange(64, 127)}, {44, SfRange(81, 127)}, {53, 2}},
          {{43, SfRange(70, 71)}, {53, 3}}}},  // overlaps; appended last, so it wins
        {"drums", {{{53, 4}}}},
    };
    bank.presets = {{"Split", 0, 0, {{{43, SfRange(40, 100)}, {41, 0}}}},
                    {"Other", 5, 0, {{{41, 1}}}},
                    {"Kit", 0, 128, {{{41, 1}}}}};
    const struct {
        std::vector<uint32_t> before;  // messages before the note
        int channel, key, velocity;
        int dc;  // 0: silence
    } cases[] = {
        {{}, 0, 50, 100, 1000},
        {{}, 0, 39, 100, 0},   // the preset's key range clips the instrument's
        {{}, 0, 101, 100, 0},
        {{}, 0, 64, 80, 2000},  // velocity splits
        {{}, 0, 64, 81, 3000},
        {{}, 0, 70, 127, 4000},
        {{}, 9, 50, 100, 5000},  // channel 10 plays the drum bank
        {{midi::Program(1, 5)}, 1, 50, 100, 5000},
        {{midi::Program(1, 6)}, 1, 50, 100, 0},  // no such preset
        {{midi::Controller(2, 0, 1), midi::Program(2, 0)}, 2, 50, 100, 0},  // bank 1 has none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "channel " << c.channel << " key " << c.key << " velocity " << c.velocity);
        SoundFontRig rig(Player(), {{"tiny.sf2", bank}}, 1);
        ASSERT_TRUE(rig.ok());
        rig.RecordVoice(0);
        for (uint32_t m : c.before) rig.Midi(5, m);
        rig.Midi(10, midi::NoteOn(c.channel, c.key, c.velocity));
        rig.engine().Run(1000);
        EXPECT_NEAR(rig.Left(0)[800], c.dc * kFullScale, 1e-5);
    }
}

TEST(SoundFontPlayer, PitchFollowsKeyRootAndBend) {
    const struct {
        int key;
        int bend;  // 14-bit signed
        double hz;
    } cases[] = {
        {69, 0, 441.0},
        {81, 0, 882.0},
        {57, 0, 220.5},
        {69, 8191, 441.0 * std::exp2(2.0 / 12.0 * 8191.0 / 8192.0)},  // the default range, 2 semitones
        {69, -8192, 441.0 * std::exp2(-2.0 / 12.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        SoundFontRig rig(Player(), {{"tiny.sf2", SineBank({{37, 0}})}});
        ASSERT_TRUE(rig.ok());
        rig.RecordVoice(0);
        if (c.bend != 0) rig.Midi(5, midi::Message(0xE0, 0, (c.bend + 8192) & 0x7F, (c.bend + 8192) >> 7));
        rig.Midi(10, midi::NoteOn(0, c.key));
        rig.engine().Run(20000);
        EXPECT_NEAR(test::ZeroCrossingHz(test::Window(rig.Left(0), 2000, 16000), kRate), c.hz, c.hz * 2e-4);
    }
}

// The envelope level the player's output shows for a DC sample of 16000.
double Level(const std::vector<float>& x, size_t t) {
    return x[t] / (16000 * kFullScale);
}

TEST(SoundFontPlayer, EnvelopeStagesAndLevels) {
    const double attack = std::exp2(-5600.0 / 1200.0) * kRate;  // samples
    const double decay = std::exp2(-4800.0 / 1200.0) * kRate;
    const double release = std::exp2(-4000.0 / 1200.0) * kRate;
    const struct {
        int sustain_cb;
        double sustain;  // level held, -1: the voice ends after the decay
    } cases[] = {{0, 1.0}, {200, 0.8}, {1000, -1}, {1440, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sustain_cb);
        SfBankSpec bank = DcBank({16000});
        auto& zone = bank.instruments[0].zones[0];
        zone.insert(zone.begin(), {{34, -5600}, {36, -4800}, {37, static_cast<int16_t>(c.sustain_cb)}, {38, -4000}});
        SoundFontRig rig(Player(), {{"tiny.sf2", bank}});
        ASSERT_TRUE(rig.ok());
        rig.RecordVoice(0);
        const uint32_t on = 100;
        const uint32_t off = 20000;
        rig.Midi(on, midi::NoteOn(0, 60));
        rig.Midi(off, midi::NoteOff(0, 60));
        rig.engine().Run(30000);
        const auto& x = rig.Left(0);
        const auto at = [&](double samples) { return static_cast<size_t>(on + samples); };
        EXPECT_NEAR(Level(x, at(attack / 2)), 0.5, 0.01) << "attack rises linearly";
        EXPECT_NEAR(Level(x, at(attack) - 1), 1.0, 0.01);
        const double held = std::max(c.sustain, 0.0);
        EXPECT_NEAR(Level(x, at(attack + decay / 2)), (1.0 + held) / 2, 0.01) << "decay";
        if (c.sustain < 0) {
            EXPECT_EQ(Level(x, at(attack + decay) + 2), 0.0) << "the voice ended after the decay";
            EXPECT_NEAR(static_cast<double>(Sounding(x).last), on + attack + decay, 2.0);
            continue;
        }
        for (size_t t : {at(attack + decay) + 2, size_t{off - 1}}) {
            EXPECT_NEAR(Level(x, t), c.sustain, 1e-4) << "sustain at " << t;
        }
        EXPECT_NEAR(Level(x, off + static_cast<size_t>(release / 2)), c.sustain / 2, 0.01) << "release";
        EXPECT_NEAR(static_cast<double>(Sounding(x).last), off + release, 2.0) << "ends with the release";
        EXPECT_EQ(rig.voice(0).stage(), ug_sample_player2::kIdle);
    }
}

// A note-off whose time lies behind the voice's own clock (an event handed over late) still
// gives the voice its release, which ends: the stage end is never a distance that wraps.
TEST(SoundFontPlayer, AReleaseFromAnEventBehindTheVoicesClockEnds) {
    SfBankSpec bank = DcBank({16000});
    auto& zone = bank.instruments[0].zones[0];
    zone.insert(zone.begin(), SfGen{38, -9000});  // release: 2^(-9000/1200) s, 244 samples
    SoundFontRig rig(Player(), {{"tiny.sf2", bank}});
    ASSERT_TRUE(rig.ok());
    rig.RecordVoice(0);
    rig.Midi(100, midi::NoteOn(0, 60));
    rig.engine().Run(3000);
    ug_sample_player2& voice = rig.voice(0);
    ASSERT_EQ(voice.stage(), ug_sample_player2::kSustain);
    UEvent off(voice.position - 1000, voice_event::kNoteOff, 0, nullptr, 60);
    voice.HandleEvent(&off);
    rig.engine().Run(3000);
    EXPECT_EQ(voice.stage(), ug_sample_player2::kIdle);
    const auto& x = rig.Left(0);
    ASSERT_EQ(x.size(), 6000u);
    for (size_t t = 3000; t < x.size(); ++t)
        ASSERT_GE(Level(x, t), -1e-6) << "below silence at " << t;
    EXPECT_EQ(x.back(), 0.0f);
}

TEST(SoundFontPlayer, AStolenVoiceFadesOutInAbout5MsBeforeItsNewNote) {
    SfBankSpec bank = DcBank({16000, -16000});
    bank.instruments = {{"i",
                         {{{43, SfRange(0, 60)}, {54, 1}, {37, 0}, {53, 0}},
                          {{43, SfRange(61, 127)}, {54, 1}, {37, 0}, {53, 1}}}}};
    SoundFontRig rig(Player(), {{"tiny.sf2", bank}}, 1);
    ASSERT_TRUE(rig.ok());
    rig.RecordVoice(0);
    rig.Midi(100, midi::NoteOn(0, 60));
    rig.Midi(3000, midi::NoteOn(0, 62));  // one voice: the first note's voice is taken
    rig.engine().Run(5000);
    const auto& x = rig.Left(0);
    const double fade = std::exp2(-9200.0 / 1200.0) * kRate;  // 216 samples, 4.9 ms
    EXPECT_NEAR(Level(x, 2999), 1.0, 1e-4);
    EXPECT_NEAR(Level(x, 3000 + static_cast<size_t>(fade / 2)), 0.5, 0.01);
    EXPECT_NEAR(Level(x, 3000 + static_cast<size_t>(fade) - 1), 0.0, 0.01);
    EXPECT_LT(Level(x, 3000 + static_cast<size_t>(fade) + 200), -0.5) << "the new note plays";
    for (size_t t = 3000; t < 3000 + static_cast<size_t>(fade); ++t) {
        ASSERT_GE(Level(x, t), -1e-6) << "nothing of the new note before the fade ends, " << t;
    }
}

TEST(SoundFontPlayer, ANewBankWhilePlayingEndsTheVoicesAndFreesTheOldBank) {
    SoundFontRig rig(Player("one.sf2"), {{"one.sf2", DcBank({16000})}, {"two.sf2", DcBank({-8000})}}, 1);
    ASSERT_TRUE(rig.ok());
    rig.RecordVoice(0);
    rig.Midi(10, midi::NoteOn(0, 60));
    rig.engine().AtTime(1024, [&rig](OfflineEngine&) { rig.doc().SetValueText("two.sf2"); });
    rig.Midi(1500, midi::NoteOn(0, 61));
    rig.engine().Run(3000);
    const auto& x = rig.Left(0);
    EXPECT_NEAR(x[1000], 16000 * kFullScale, 1e-5);
    EXPECT_EQ(x[1100], 0.0f) << "the old bank's voice ended";
    EXPECT_NEAR(x[2500], -8000 * kFullScale, 1e-5) << "the new bank plays";
    EXPECT_EQ(rig.doc().link()->bank.kept(), 1u) << "the old bank was freed";
}

// The GUI thread switches the module between two banks while the audio thread plays notes
// through the engine: the units take each new bank at a block's start, the old one is freed
// on the GUI thread once no voice holds it, and nothing is read from a freed bank (run under
// ThreadSanitizer in CI).
TEST(SoundFontPlayerThreads, BanksSwitchedOnTheGuiThreadWhileTheAudioThreadPlays) {
    SoundFontRig rig(Player("one.sf2"), {{"one.sf2", DcBank({16000})}, {"two.sf2", DcBank({-8000})}});
    ASSERT_TRUE(rig.ok());
    MdApplication& app = rig.engine().app();
    UPlug* midi_in = rig.engine().Plug("M", "MIDI In");
    std::vector<UPlug*> outs;
    for (int v = 0; v < 4; ++v) {
        outs.push_back(rig.voice(v).plug(ug_sample_player2::pn_left_out));
        outs.push_back(rig.voice(v).plug(ug_sample_player2::pn_right_out));
    }
    ASSERT_TRUE(app.Process(64));  // the engine has run: notifications go through its ring

    std::atomic<bool> done{false};
    std::atomic<int> bad_samples{0};
    std::atomic<int> switches{0};
    std::thread audio([&] {
        // Plays on until the GUI thread has switched often enough, however the two are scheduled.
        for (int block = 0; block < 3000 || switches.load() < 20; ++block) {
            const uint32_t now = app.engine()->now;
            const int key = 48 + block % 24;
            midi_in->owner->PostMidi(now, block % 3 == 2 ? midi::NoteOff(0, key - 2) : midi::NoteOn(0, key), midi_in);
            app.Process(64);
            for (UPlug* p : outs) {
                const USampBlock* b = p->Block();
                for (int i = 0; b != nullptr && i < 64; ++i) {
                    const float x = b->Get(i);
                    if (!(std::fabs(x) <= 16000 * kFullScale + 1e-6f)) bad_samples.fetch_add(1);
                }
            }
        }
        done = true;
    });
    while (!done.load()) {
        rig.doc().SetValueText(switches.load() % 2 == 0 ? "two.sf2" : "one.sf2");
        switches.fetch_add(1);
        app.Idle();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    audio.join();
    EXPECT_EQ(bad_samples.load(), 0);
    // Once the units took the last bank and the GUI served their refresh, only it is kept.
    app.Process(64);
    app.Idle();
    EXPECT_EQ(rig.doc().link()->bank.kept(), 1u);
}

TEST(SoundFontModules, FilesThatDoNotLoadAreReportedAndLeaveSilence) {
    test::MessageCapture messages;
    SoundFontRig rig(Player("missing.sf2"), {});
    ASSERT_TRUE(rig.ok());
    ASSERT_EQ(messages.texts(), std::vector<std::string>{"M: Can't load file: missing.sf2"});
    EXPECT_EQ(messages.messages()[0].icon, platform::MessageIcon::Information);
    EXPECT_EQ(rig.doc().bank(), nullptr);
    rig.RecordVoice(0);
    rig.Midi(10, midi::NoteOn(0, 60));  // no bank: ignored
    rig.Midi(20, midi::Program(0, 3));
    rig.engine().Run(500);
    EXPECT_EQ(Sounding(rig.Left(0)).last, 0u);

    // A file that is there but is not a bank (a WAVE file) fails the same way.
    messages.clear();
    std::vector<uint8_t> wave = test::Wave(test::Fmt(1, 1, 44100, 16), test::Pcm16({1, 2}));
    rig.engine().document().files().push_back({"wave.sf2", wave});
    rig.doc().SetValueText("wave.sf2");
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"M: Can't load file: wave.sf2"});
}

TEST(SoundFontModules, RomSamplesAreNotPlayedAndThePanelIsTold) {
    SfBankSpec bank = DcBank({16000, 16000});
    bank.sample_headers[1].type = 0x8001;
    bank.instruments = {{"i", {{{43, SfRange(0, 60)}, {53, 0}}, {{43, SfRange(61, 127)}, {53, 1}}}}};
    SoundFontRig rig(Player(), {{"tiny.sf2", bank}});
    ASSERT_TRUE(rig.ok());
    struct Listener : Notifiable {
        int rom_changes = 0;
        void OnNotify(Notifier&, int code, int) override {
            if (code == soundfont_notify::kRomSampleChanged) ++rom_changes;
        }
    } listener;
    rig.doc().AddListener(&listener);
    rig.RecordVoice(0);
    rig.Midi(10, midi::NoteOn(0, 70));
    rig.engine().Run(600);
    EXPECT_EQ(Sounding(rig.Left(0)).last, 0u);
    EXPECT_TRUE(rig.doc().link()->rom_sample.load());
    EXPECT_EQ(listener.rom_changes, 1);
    rig.Midi(700, midi::NoteOn(0, 50));
    rig.engine().Run(600);
    EXPECT_FALSE(rig.doc().link()->rom_sample.load()) << "a RAM sample clears it";
    EXPECT_EQ(listener.rom_changes, 2);
    rig.doc().RemoveListener(&listener);
}

TEST(SoundFontModules, BankAndPatchPlugsListTheFilesChoices) {
    SfBankSpec bank = DcBank({16000});
    bank.presets = {{"Piano", 0, 0, {{{41, 0}}}}, {"Organ", 16, 0, {{{41, 0}}}}, {"Kit", 0, 128, {{{41, 0}}}}};
    SoundFontRig rig(Player(), {{"tiny.sf2", bank}});
    ASSERT_TRUE(rig.ok());
    EXPECT_EQ(rig.doc().FindPlug("Bank")->GetMetaText(), "Bank   0=0,Bank 128=128");
    EXPECT_EQ(rig.doc().FindPlug("Patch")->GetMetaText(), "  1 - Piano=0, 17 - Organ=16");
    rig.doc().FindPlug("Bank")->SetValueText("128");
    EXPECT_EQ(rig.doc().FindPlug("Patch")->GetMetaText(), "  1 - Kit=0");
}

// The "Patch" input acts on the channel the panel chose, whether the panel's list sets it or
// another module drives it; the other channels keep their presets.
TEST(SoundFontModules, ThePatchInputActsOnThePanelsChannel) {
    SfBankSpec bank = DcBank({1000, 2000});
    bank.instruments = {{"a", {{{53, 0}}}}, {"b", {{{53, 1}}}}};
    bank.presets = {{"A", 0, 0, {{{41, 0}}}}, {"B", 3, 0, {{{41, 1}}}}};
    for (const bool driven : {false, true}) {
        SCOPED_TRACE(driven ? "driven by a list module" : "set on the panel");
        const std::string list = driven ? "  module list \"List Entry\" title \"L\"\n"
                                          "  connect list.\"Choice\" -> m.\"Patch\"\n"
                                        : "";
        SoundFontRig rig(Player() + list, {{"tiny.sf2", bank}}, 1);
        ASSERT_TRUE(rig.ok());
        rig.doc().SetPanelChannel(2);
        if (driven) {
            auto* source = dynamic_cast<CControl*>(rig.engine().Module("L"));
            ASSERT_NE(source, nullptr);
            source->SetValueText("3");
        } else {
            rig.doc().FindPlug("Patch")->SetValueText("3");
            EXPECT_EQ(rig.doc().link()->stored[2].load(), SoundFontLink::Pack(0, 3));
            EXPECT_EQ(rig.doc().link()->stored[0].load(), SoundFontLink::Pack(0, 0));
        }
        rig.RecordVoice(0);
        rig.Midi(10, midi::NoteOn(2, 60));
        rig.engine().Run(1000);
        EXPECT_NEAR(rig.Left(0)[800], 2000 * kFullScale, 1e-5) << "channel 3 plays preset 3";
        rig.Midi(1010, midi::NoteOn(0, 60));
        rig.engine().Run(1000);
        EXPECT_NEAR(rig.Left(0)[1800], 1000 * kFullScale, 1e-5) << "channel 1 kept preset 0";
    }
}

}  // namespace
}  // namespace md
