// "ADSR", "8 Stage Env" and "Multistage Env" measured on their rendered output: segment
// times against the rate law, levels, gate handling, note kills and sleeping.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ug_container.h"
#include "envelope_gain_rig.h"
#include "envelope_model.h"
#include "modules/envelope.h"
#include "modules/envelope_ms.h"
#include "modules/envelope_shape.h"

namespace md {
namespace {

using test::OfflineEngine;
using test::rig::EnvelopeModel;
using test::rig::ExpectFollowsModel;
using test::rig::SetVoltsAt;
using test::rig::StartPatch;
using test::rig::Volts;

// Knob voltages for one ADSR setup (0 to 10 V); Volts turns a level knob into the signal level the
// model uses, so sustain 6 renders 0.6 at overall level 10, which
// SleepsWhileHoldingAndWakesOnTheGate checks.
struct AdsrSettings {
    float attack = 0, decay = 5, sustain = 7, release = 4, overall = 10;
};

// `extra` goes right after the module line, so callers can add modules and connections there
// before the settings; Gate is set to 0 so the envelope starts idle, and std::to_string writes
// each knob with six decimals, for example "2.500000".
std::string AdsrPatch(const AdsrSettings& s, const std::string& extra = {}) {
    auto num = [](float v) { return std::to_string(v); };
    return "root \"Container\" title \"Root\" {\n"
           "  module env \"ADSR\" title \"Env\"\n" +
           extra +
           "  set env.\"Gate\" = \"0\"\n"
           "  set env.\"Attack\" = \"" +
           num(s.attack) +
           "\"\n"
           "  set env.\"Decay\" = \"" +
           num(s.decay) +
           "\"\n"
           "  set env.\"Sustain\" = \"" +
           num(s.sustain) +
           "\"\n"
           "  set env.\"Release\" = \"" +
           num(s.release) +
           "\"\n"
           "  set env.\"Overall Level\" = \"" +
           num(s.overall) +
           "\"\n"
           "}\n";
}

// The ADSR model for a gate held from t_on to t_off.
EnvelopeModel AdsrModel(const AdsrSettings& s, double t_on, double t_off) {
    EnvelopeModel m;
    // The model starts one sample before the gate because a ramp that begins on the event's sample
    // already takes its first step there.
    m.Start(t_on - 1, 0.0);
    m.RampTo(1.0, s.attack);
    // If the gate falls before the decay ends, the CutAt below cuts this ramp short and the
    // release starts from the level reached by then.
    m.RampTo(Volts(s.sustain), s.decay);
    m.CutAt(t_off - 1);  // the gate falls: release from wherever the envelope is
    m.RampTo(0.0, s.release);
    return m;
}

// --- ADSR ----------------------------------------------------------------------------------

TEST(Adsr, SegmentsTakeTheTimesTheirRateVoltagesGive) {
    // At 0 V the rate law gives 2^(-8000/1200) s, about 9.8 ms for a full 10 V change, which is
    // the fastest attack in this table.
    const AdsrSettings cases[] = {
        {0, 5, 7, 4, 10},    // the defaults, fastest attack (about 9.8 ms to full level)
        {2.5, 1, 3, 0, 10},  //
        {4, 3, 0, 2, 5},     // sustain 0: the release has nothing to do; half overall level
        {1, 2, 10, 3, 10},   // sustain at full level: the decay has nothing to do
    };
    for (const AdsrSettings& s : cases) {
        // The trace names the case so that a failure inside the loop shows which settings failed.
        SCOPED_TRACE("attack " + std::to_string(s.attack) + " decay " + std::to_string(s.decay) +
                     " sustain " + std::to_string(s.sustain) + " release " +
                     std::to_string(s.release));
        auto e = StartPatch(AdsrPatch(s));
        UPlug* out = e->Plug("Env", "Signal Out");
        const uint32_t t_on = 200;
        // Expected segment lengths in samples: attack covers the full range, decay covers the drop
        // from 1.0 to the sustain level, release covers the drop from sustain to 0.
        const double attack = test::rig::EnvelopeRampSamples(s.attack, 1.0);
        const double decay = test::rig::EnvelopeRampSamples(s.decay, 1.0 - Volts(s.sustain));
        // The gate falls 3000 samples after attack plus decay should end, so every case holds at
        // sustain for a while before it releases.
        const uint32_t t_off = t_on + static_cast<uint32_t>(attack + decay) + 3000;
        const double release = test::rig::EnvelopeRampSamples(s.release, Volts(s.sustain));
        SetVoltsAt(*e, t_on, e->Plug("Env", "Gate"), 10.0f);
        SetVoltsAt(*e, t_off, e->Plug("Env", "Gate"), 0.0f);
        e->Record(out);
        // The extra 2000 samples after the release give the envelope time to reach 0 and go to
        // sleep, which the last two checks need.
        const int total = static_cast<int>(t_off + release) + 2000;
        e->Run(total);
        const auto& y = e->Recorded(out);
        const double full = Volts(s.overall);

        EXPECT_EQ(y[t_on - 1], 0.0f) << "nothing before the gate";
        EXPECT_GT(y[t_on], 0.0f) << "the attack starts on the gate's sample";
        // Segment ends: where the output first sits on each level.
        const int peak =
            test::rig::FirstWhere(y, t_on, [&](float v) { return v >= full * 0.99999; });
        // Adding 1 counts from the model's start at t_on - 1, so the measured length matches
        // attack within 2 samples.
        EXPECT_NEAR(peak - static_cast<int>(t_on) + 1, attack, 2.0) << "attack length";
        // When sustain is 10 the decay has no distance to cover, so its length is not measured.
        if (s.sustain < 10) {
            const double sus = Volts(s.sustain) * full;
            const int held =
                test::rig::FirstWhere(y, peak, [&](float v) { return v <= sus + full * 1e-5; });
            EXPECT_NEAR(held - peak, decay, 2.0) << "decay length";
        }
        EXPECT_NEAR(y[t_off - 1], Volts(s.sustain) * full, 1e-6) << "sustain level";
        // When sustain is 0 the release has no distance to cover, so its length is not measured.
        if (s.sustain > 0) {
            const int silent = test::rig::FirstWhere(y, t_off, [&](float v) { return v <= 1e-6f; });
            EXPECT_NEAR(silent - static_cast<int>(t_off) + 1, release, 2.0) << "release length";
        }
        // Scaling by `full` makes the overall-level 5 case compare against half of the model.
        ExpectFollowsModel(y, AdsrModel(s, t_on, t_off), 0, total, full);
        EXPECT_EQ(y.back(), 0.0f);
        EXPECT_FALSE(e->engine().IsLinked(e->Unit("Env"))) << "asleep once released";
    }
}

// Gate off in any stage releases from the present level; gate on in any stage (after a fall)
// attacks from the present level, never from 0.
TEST(Adsr, ReleasesAndRetriggersFromEveryStageAtThePresentLevel) {
    const AdsrSettings s{3, 4, 6, 3, 10};
    const double attack = test::rig::EnvelopeRampSamples(s.attack, 1.0);
    // The decay here falls from 1.0 to sustain 0.6, a distance of 0.4.
    const double decay = test::rig::EnvelopeRampSamples(s.decay, 0.4);
    const uint32_t t_on = 100;
    // The three event times fall 40% into the attack, halfway through the decay, and 500 samples
    // into the sustain.
    const uint32_t in_attack = t_on + static_cast<uint32_t>(attack * 0.4);
    const uint32_t in_decay = t_on + static_cast<uint32_t>(attack + decay * 0.5);
    const uint32_t in_sustain = t_on + static_cast<uint32_t>(attack + decay) + 500;

    struct Case {
        const char* stage;
        uint32_t gate_off;
        // 0 means no retrigger, which works because no case retriggers at sample 0.
        uint32_t gate_on_again;  // 0: none
    };
    // The first three retriggers come one sample after the gate falls; the last comes 700 samples
    // into the release.
    const Case cases[] = {
        {"release from attack", in_attack, 0},
        {"release from decay", in_decay, 0},
        {"release from sustain", in_sustain, 0},
        {"retrigger in attack", in_attack, in_attack + 1},
        {"retrigger in decay", in_decay, in_decay + 1},
        {"retrigger in sustain", in_sustain, in_sustain + 1},
        {"retrigger in release", in_sustain, in_sustain + 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        auto e = StartPatch(AdsrPatch(s));
        UPlug* gate = e->Plug("Env", "Gate");
        SetVoltsAt(*e, t_on, gate, 5.0f);
        SetVoltsAt(*e, c.gate_off, gate, 0.0f);
        if (c.gate_on_again) SetVoltsAt(*e, c.gate_on_again, gate, 5.0f);
        UPlug* out = e->Plug("Env", "Signal Out");
        e->Record(out);
        const int total = 30000;
        e->Run(total);
        const auto& y = e->Recorded(out);

        EnvelopeModel m = AdsrModel(s, t_on, c.gate_off);
        // The release is re-anchored on the level actually rendered one sample before the gate
        // fell, so only what the gate change does is measured, not the model's timing error up to
        // that point.
        m.CutAt(c.gate_off - 1, y[c.gate_off - 1]);
        m.RampTo(0.0, s.release);
        if (c.gate_on_again) {
            // Same for the retrigger: the attack heads back to 1.0 from the rendered level, not
            // from 0.
            m.CutAt(c.gate_on_again - 1, y[c.gate_on_again - 1]);
            m.RampTo(1.0, s.attack);
            m.RampTo(Volts(s.sustain), s.decay);
        }
        ExpectFollowsModel(y, m, 0, total);
        // The level carries across the change: no jump to 0 or elsewhere.
        const uint32_t change = c.gate_on_again ? c.gate_on_again : c.gate_off;
        // Per-sample step of a full-scale ramp at 3 V (the attack and release rate; the decay at 4
        // V is slower); a continuous change moves at most about 2.5 such steps in one sample.
        const double fastest = 1.0 / test::rig::EnvelopeRampSamples(3.0, 1.0);
        EXPECT_NEAR(y[change], y[change - 1], 2.5 * fastest) << "continuous at the change";
        // Staying above 0.05 right after the change shows the level did not restart from 0.
        EXPECT_GT(y[change], 0.05f);
    }
}

TEST(Adsr, ChangingDecayWhileItRunsChangesItsSpeedWithoutAJump) {
    // The attack is 0 V (fastest) and sustain 2 gives 0.2, so most of the run is the decay that
    // the test speeds up.
    const AdsrSettings s{0, 6, 2, 4, 10};
    auto e = StartPatch(AdsrPatch(s));
    const uint32_t t_on = 50;
    const double attack = test::rig::EnvelopeRampSamples(0, 1.0);
    // The Decay change lands 5000 samples after the attack ends, while the 6 V decay is still
    // falling, as the slope check before the change confirms.
    const uint32_t t_change = t_on + static_cast<uint32_t>(attack) + 5000;
    SetVoltsAt(*e, t_on, e->Plug("Env", "Gate"), 10.0f);
    SetVoltsAt(*e, t_change, e->Plug("Env", "Decay"), 3.0f);
    UPlug* out = e->Plug("Env", "Signal Out");
    e->Record(out);
    e->Run(40000);
    const auto& y = e->Recorded(out);

    EnvelopeModel m;
    m.Start(t_on - 1, 0.0);
    m.RampTo(1.0, 0);
    m.RampTo(0.2, 6);
    // The model continues from the rendered level at the change and heads for the same sustain at
    // the new 3 V rate.
    m.CutAt(t_change - 1, y[t_change - 1]);
    m.RampTo(0.2, 3);
    ExpectFollowsModel(y, m, 0, 40000);
    // Each step is 1 over the sample count of a full-scale ramp, which is the per-sample change of
    // a linear ramp at that rate.
    const double old_step = 1.0 / test::rig::EnvelopeRampSamples(6, 1.0);
    const double new_step = 1.0 / test::rig::EnvelopeRampSamples(3, 1.0);
    EXPECT_NEAR(y[t_change - 1] - y[t_change - 2], -old_step, old_step * 0.01);
    EXPECT_NEAR(y[t_change + 1] - y[t_change], -new_step, new_step * 0.01);
    // The step across the change already equals the new step, so the new rate applies from the
    // change sample on with no jump.
    EXPECT_NEAR(y[t_change] - y[t_change - 1], -new_step, new_step * 0.01) << "no jump";
}

// A streaming Gate (an audio-rate pulse) switches at exactly the samples where it rises above
// 0 V and falls back, and renders what static gate changes at those samples render.
TEST(Adsr, StreamingGateSwitchesAtTheExactSamplesOfItsEdges) {
    const AdsrSettings s{1, 2, 5, 1, 10};
    // Within the two pulses the gate is Volts(0.01), just above 0 V; otherwise it is Volts(-1);
    // the short second pulse tests a retrigger followed by a quick release.
    auto in_pulse = [](uint32_t t) {
        return (t >= 100 && t < 2100) || (t >= 2900 && t < 2950) ? Volts(0.01f) : Volts(-1.0f);
    };
    auto streamed = StartPatch(AdsrPatch(s,
                                         "  module w \"Test Wave\" title \"W\"\n"
                                         "  connect w.\"Signal Out\" -> env.\"Gate\"\n"));
    static_cast<test::rig::Wave*>(streamed->Unit("W"))->shape = in_pulse;
    // The wave stops changing at 6000 and becomes a static input, which lets the envelope fall
    // asleep at the end.
    static_cast<test::rig::Wave*>(streamed->Unit("W"))->StopAt(6000);

    auto stepped = StartPatch(AdsrPatch(s));
    UPlug* gate = stepped->Plug("Env", "Gate");
    // The stepped engine gets static Gate changes at exactly the four edge samples, set to the
    // same voltages the pulse takes there.
    for (uint32_t t : {100u, 2100u, 2900u, 2950u}) {
        SetVoltsAt(*stepped, t, gate, in_pulse(t) > 0 ? 0.01f : -1.0f);
    }
    for (OfflineEngine* e : {streamed.get(), stepped.get()}) {
        e->Record(e->Plug("Env", "Signal Out"));
        e->Run(12000);
    }
    const auto& a = streamed->Recorded(streamed->Plug("Env", "Signal Out"));
    const auto& b = stepped->Recorded(stepped->Plug("Env", "Signal Out"));
    EXPECT_EQ(a[99], 0.0f);
    EXPECT_GT(a[100], 0.0f) << "attack on the rising sample";
    EXPECT_LT(a[2100], a[2099]) << "release on the falling sample";
    EXPECT_GT(a[2900], a[2899]) << "retriggered on the rising sample";
    EXPECT_LT(a[2950], a[2949]) << "released on the falling sample";
    // The two renders must match to within 1e-6 at every sample, not just near the edges.
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_NEAR(a[i], b[i], 1e-6) << "sample " << i;
    }
    EXPECT_FALSE(streamed->engine().IsLinked(streamed->Unit("Env")))
        << "asleep after the gate went static and the release ended";
}

// Streaming Rate, Level and Overall Level inputs take per-sample routines; fed a constant they
// must render what the static inputs render, and Overall Level scales every sample.
TEST(Adsr, StreamingInputsRenderWhatStaticOnesDo) {
    const AdsrSettings s{2, 3, 6, 2, 10};
    const char* streamed_plugs[] = {"Attack", "Decay", "Sustain", "Release", "Overall Level"};
    for (const char* name : streamed_plugs) {
        SCOPED_TRACE(name);
        const std::string wiring = std::string("  module w \"Test Wave\" title \"W\"\n") +
                                   "  connect w.\"Signal Out\" -> env.\"" + name + "\"\n";
        auto e = StartPatch(AdsrPatch(s, wiring));
        const bool is_overall = std::string(name) == "Overall Level";
        // Each knob is fed its own static value as a constant stream, so the render must equal the
        // plain static ADSR.
        const float value = std::string(name) == "Attack"    ? Volts(s.attack)
                            : std::string(name) == "Decay"   ? Volts(s.decay)
                            : std::string(name) == "Sustain" ? Volts(s.sustain)
                                                             : Volts(s.release);
        auto* w = static_cast<test::rig::Wave*>(e->Unit("W"));
        if (is_overall) {
            // Overall Level gets a slow sine between 0.5 and 1.0 instead; it never reaches 0, so
            // the division below is defined at every sample.
            w->shape = [](uint32_t t) { return 0.75f + 0.25f * std::sin(0.001f * t); };
        } else {
            w->shape = [value](uint32_t) { return value; };
        }
        const uint32_t t_on = 300;
        const uint32_t t_off = 20000;
        SetVoltsAt(*e, t_on, e->Plug("Env", "Gate"), 5.0f);
        SetVoltsAt(*e, t_off, e->Plug("Env", "Gate"), 0.0f);
        UPlug* out = e->Plug("Env", "Signal Out");
        e->Record(out);
        e->Record(e->Plug("W", "Signal Out"));
        e->Run(30000);
        std::vector<float> y = e->Recorded(out);
        if (is_overall) {
            const auto& overall = e->Recorded(e->Plug("W", "Signal Out"));
            // Dividing by the recorded wave undoes the per-sample scaling, so the result must
            // match the unscaled model.
            for (size_t i = 0; i < y.size(); ++i) y[i] /= overall[i];
        }
        ExpectFollowsModel(y, AdsrModel(s, t_on, t_off), 0, 30000);
    }
}

TEST(Adsr, SleepsWhileHoldingAndWakesOnTheGate) {
    // Zero attack, decay and release make every segment instant, so the only states are idle and
    // holding at 0.6.
    const AdsrSettings s{0, 0, 6, 0, 10};
    auto e = StartPatch(AdsrPatch(s));
    ug_base* env = e->Unit("Env");
    UPlug* out = e->Plug("Env", "Signal Out");
    e->Record(out);
    e->Run(3 * e->engine().block());
    EXPECT_FALSE(e->engine().IsLinked(env)) << "idle with a low gate";

    SetVoltsAt(*e, 1000, e->Plug("Env", "Gate"), 5.0f);
    // This run ends at sample 999, one before the gate; the next two samples step over it.
    e->Run(999 - 3 * e->engine().block());
    e->Run(2);
    EXPECT_TRUE(e->engine().IsLinked(env)) << "woken by the gate";
    e->Run(3000);
    // The zero-length segments are done, so the envelope sleeps while it holds at sustain.
    EXPECT_FALSE(e->engine().IsLinked(env)) << "asleep at the sustain level";
    EXPECT_NEAR(e->Recorded(out).back(), 0.6f, 1e-6);

    SetVoltsAt(*e, 5000, e->Plug("Env", "Gate"), 0.0f);
    e->Run(3000);
    const auto& y = e->Recorded(out);
    // The gate falls while the envelope sleeps; a level below 0.6 on sample 5000 shows it still
    // reacted on that sample.
    EXPECT_LT(y[5000], 0.6f) << "released on time although it slept";
    EXPECT_EQ(y.back(), 0.0f);
    EXPECT_FALSE(e->engine().IsLinked(env));
}

// --- 8 Stage Env ---------------------------------------------------------------------------

TEST(EightStageEnv, FollowsItsRateLevelPairsToTheChosenHoldAndEndSegments) {
    // Rate/level defaults: (2, 10) (5, 6) (6, 8) (3, 2) (6, 0) ...
    const double rate[] = {2, 5, 6, 3, 6, 6, 6, 6};
    // The model's levels are the default Level knobs on the 0 to 1 scale (10 V gives 1.0);
    // rate[c.end] sets how fast the final fall to 0 is.
    const double level[] = {1.0, 0.6, 0.8, 0.2, 0, 0, 0, 0};
    struct Case {
        const char* what;
        // 10 is above every segment index, so the hold check below never matches.
        int sus;  // 10: None
        int end;
    };
    const Case cases[] = {
        {"defaults: hold at 2, end at 4", 2, 4},
        {"no hold: runs to the end with the gate high", 10, 4},
        {"end segment 0: only a fall to 0, Level 0 ignored", 2, 0},
        {"hold at 0, end at 2: Level 2 ignored", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text =
            "root \"Container\" title \"Root\" {\n"
            "  module env \"8 Stage Env\" title \"Env\"\n"
            "  set env.\"Gate\" = \"0\"\n"
            "  set env.\"Sus Seg\" = \"" +
            std::to_string(c.sus) +
            "\"\n"
            "  set env.\"End Seg\" = \"" +
            std::to_string(c.end) +
            "\"\n"
            "}\n";
        auto e = StartPatch(text);
        const uint32_t t_on = 64;
        const uint32_t t_off = 40000;
        SetVoltsAt(*e, t_on, e->Plug("Env", "Gate"), 10.0f);
        SetVoltsAt(*e, t_off, e->Plug("Env", "Gate"), 0.0f);
        UPlug* out = e->Plug("Env", "Signal Out");
        e->Record(out);
        e->Run(80000);
        const auto& y = e->Recorded(out);

        EnvelopeModel m;
        m.Start(t_on - 1, 0.0);
        int i = 0;
        // For the defaults (hold 2, end 4) this ramps through segments 0, 1 and 2 and breaks at 2;
        // with end 0 it does not run at all.
        for (; i < c.end; ++i) {
            m.RampTo(level[i], rate[i]);
            if (i == c.sus) break;
        }
        // A hold only counts if it comes before the end segment; the model then stays at its level
        // until the gate falls and resumes with the segment after the hold.
        if (i == c.sus && c.sus < c.end) {
            m.CutAt(t_off - 1);  // held until the gate falls
            ++i;
        }
        for (; i < c.end; ++i) m.RampTo(level[i], rate[i]);
        // The end segment always falls to 0 at its own rate, and its Level knob is not used.
        m.RampTo(0.0, rate[c.end]);
        // The model must finish 1000 samples before the run ends, so the sleep check sees a
        // finished envelope.
        ASSERT_LT(m.EndTime(), 79000);
        ExpectFollowsModel(y, m, 0, 80000);
        EXPECT_FALSE(e->engine().IsLinked(e->Unit("Env")));
    }
}

// --- Multistage Env ------------------------------------------------------------------------

constexpr const char* kMultistagePatch = R"(
root "Container" title "Root" {
  module env "Multistage Env" title "Env"
  set env."Gate" = "0"
}
)";

using Kind = EnvelopeSegmentPoint::Kind;

TEST(MultistageEnv, FollowsTheEditorPointsAndHoldsAtTheSustainPoint) {
    auto e = test::rig::LoadPatch(kMultistagePatch);
    // Each point is a time in seconds and a level; a segment's speed is its level change divided
    // by the time since the previous point, for example (1.0 - 0.4) / (0.03 - 0.01) = 30 per
    // second.
    const EnvelopeEditorPoint points[] = {
        {0.01f, 1.0f, Kind::kOrdinary},
        {0.03f, 0.4f, Kind::kSustain},
        {0.06f, 0.1f, Kind::kOrdinary},
        {0.07f, 0.0f, Kind::kLast},
    };
    // The points are published before Start so that the first render already uses them.
    EnvelopeShapeOf(*e->Module("Env"))->Publish(points);
    ASSERT_TRUE(e->Start());
    const uint32_t t_on = 100, t_off = 5000;
    SetVoltsAt(*e, t_on, e->Plug("Env", "Gate"), 10.0f);
    SetVoltsAt(*e, t_off, e->Plug("Env", "Gate"), 0.0f);
    UPlug* out = e->Plug("Env", "Signal Out");
    e->Record(out);
    e->Run(12000);

    EnvelopeModel m;
    m.Start(t_on - 1, 0.0);
    m.RampAtRate(1.0, 1.0 / 0.01);
    m.RampAtRate(0.4, 0.6 / 0.02);
    // The sustain point is reached at 0.03 s, well before the gate falls at sample 5000, so the
    // model holds at 0.4 until then.
    m.CutAt(t_off - 1);
    m.RampAtRate(0.1, 0.3 / 0.03);
    m.RampAtRate(0.0, 0.1 / 0.01);
    ExpectFollowsModel(e->Recorded(out), m, 0, 12000);
    EXPECT_FALSE(e->engine().IsLinked(e->Unit("Env")));
}

TEST(MultistageEnv, EditingTheCurveWhileANoteHoldsRampsToTheNewSustainLevel) {
    auto e = test::rig::LoadPatch(kMultistagePatch);
    auto shape = EnvelopeShapeOf(*e->Module("Env"));
    const EnvelopeEditorPoint before[] = {
        {0.01f, 1.0f, Kind::kOrdinary}, {0.03f, 0.4f, Kind::kSustain}, {0.05f, 0.0f, Kind::kLast}};
    // Only the sustain level changes, from 0.4 to 0.7.
    const EnvelopeEditorPoint after[] = {
        {0.01f, 1.0f, Kind::kOrdinary}, {0.03f, 0.7f, Kind::kSustain}, {0.05f, 0.0f, Kind::kLast}};
    shape->Publish(before);
    ASSERT_TRUE(e->Start());
    const uint32_t t_on = 100, t_edit = 4000;
    SetVoltsAt(*e, t_on, e->Plug("Env", "Gate"), 10.0f);
    ug_base* env = e->Unit("Env");
    e->AtTime(t_edit, [&](OfflineEngine& engine) {
        shape->Publish(after);
        // Publishing the new points is not enough on its own; the kPointsEdited notification to
        // the unit comes with it.
        engine.engine().PostUiNotify(env, ug_envelope_ms::kPointsEdited, 0);
    });
    UPlug* out = e->Plug("Env", "Signal Out");
    e->Record(out);
    // Stopping 10 samples before the edit checks that the envelope is asleep while it holds.
    e->Run(t_edit - 10);
    EXPECT_FALSE(e->engine().IsLinked(env)) << "asleep while holding";
    e->Run(10000);

    EnvelopeModel m;
    m.Start(t_on - 1, 0.0);
    m.RampAtRate(1.0, 100.0);
    m.RampAtRate(0.4, 30.0);
    m.CutAt(t_edit - 1);
    // (1.0 - 0.7) / (0.03 - 0.01) = 15 per second, so the 0.3 rise takes 0.02 s.
    m.RampAtRate(0.7, 0.3 / 0.02);  // the new sustain point's rate
    // t_edit + 9990 equals the 3990 + 10000 samples run in all, so the whole recording is checked.
    ExpectFollowsModel(e->Recorded(out), m, 0, static_cast<int>(t_edit + 9990));
    EXPECT_NEAR(e->Recorded(out).back(), 0.7f, 1e-6);
    EXPECT_FALSE(e->engine().IsLinked(env));
}

TEST(EnvelopeShape, SegmentRatesComeFromConsecutivePoints) {
    EnvelopeShape shape;
    const EnvelopePointVersion* empty = shape.Acquire();
    // With no points published there is only the closing segment, so the end and sustain segments
    // are both 0.
    EXPECT_EQ(empty->end_segment(), 0) << "only the closing segment";
    EXPECT_EQ(empty->sustain_segment(), 0);
    const EnvelopeEditorPoint points[] = {
        {0.5f, 0.5f, Kind::kOrdinary}, {0.5f, 1.0f, Kind::kSustain}, {1.5f, 0.0f, Kind::kLast}};
    shape.Publish(points);
    // Each Acquire is paired with a Release; the version acquired before Publish is released
    // before the new one is acquired.
    EnvelopeShape::Release(empty);
    const EnvelopePointVersion* v = shape.Acquire();
    // Three editor points give four stored points.
    ASSERT_EQ(v->points().size(), 4u);
    // Rate is the level change over the time span: 0 to 0.5 in 0.5 s gives 1.0, and 1.0 to 0.0 in
    // 1.0 s also gives 1.0.
    EXPECT_FLOAT_EQ(v->points()[0].rate, 1.0f);
    EXPECT_FLOAT_EQ(v->points()[1].rate, 0.5f / 0.0001f) << "zero time span counts as 0.1 ms";
    EXPECT_FLOAT_EQ(v->points()[2].rate, 1.0f);
    EXPECT_EQ(v->sustain_segment(), 1);
    EXPECT_EQ(v->end_segment(), 2);
    EXPECT_EQ(v->segment_count(), 3);
    EnvelopeShape::Release(v);
}

// --- note kill -----------------------------------------------------------------------------

// A voice cut short: every envelope registered with its note source fades to 0 within 15
// samples, from sustain or from a slow release, and then sleeps.
TEST(EnvelopeNoteKill, FadesEveryEnvelopeOutWithinFifteenSamples) {
    // Each envelope type runs twice: once still holding when the kill comes, and once after the
    // gate fell at 25000, so the kill lands during a slow release.
    struct Case {
        const char* type;
        const char* settings;
        bool gate_off_first;
    };
    const Case cases[] = {
        {"ADSR", "  set env.\"Release\" = \"10\"\n", false},
        {"ADSR", "  set env.\"Release\" = \"10\"\n", true},
        {"8 Stage Env", "  set env.\"Rate 4\" = \"10\"\n", false},
        {"8 Stage Env", "  set env.\"Rate 4\" = \"10\"\n", true},
        {"Multistage Env", "", false},
        {"Multistage Env", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.gate_off_first ? " in release" : " holding"));
        const std::string text = std::string("root \"Container\" title \"Root\" {\n") +
                                 "  module killer \"Test Note Killer\" title \"Killer\"\n" +
                                 "  module env \"" + c.type + "\" title \"Env\"\n" +
                                 "  set env.\"Gate\" = \"0\"\n" + c.settings + "}\n";
        auto e = test::rig::LoadPatch(text);
        // The last point is 10 s after the sustain point, so the multistage release is still far
        // from 0 when the kill comes.
        const EnvelopeEditorPoint points[] = {{0.01f, 1.0f, Kind::kOrdinary},
                                              {0.02f, 0.8f, Kind::kSustain},
                                              {10.0f, 0.0f, Kind::kLast}};
        EnvelopeShapeOf(*e->Module("Env"))->Publish(points);
        ASSERT_TRUE(e->Start());
        auto* killer = static_cast<test::rig::NoteKiller*>(e->Unit("Killer"));
        // The kill reaches only envelopes whose note source is the killer, so this has to hold
        // before the test means anything.
        ASSERT_EQ(ug_notesource::Of(*e->Unit("Env")), killer);

        const uint32_t t_kill = 30000;
        SetVoltsAt(*e, 100, e->Plug("Env", "Gate"), 10.0f);
        if (c.gate_off_first) SetVoltsAt(*e, 25000, e->Plug("Env", "Gate"), 0.0f);
        e->AtTime(t_kill, [killer](OfflineEngine&) { killer->Kill(t_kill); });
        UPlug* out = e->Plug("Env", "Signal Out");
        e->Record(out);
        e->Run(t_kill + 2000);
        const auto& y = e->Recorded(out);
        EXPECT_GT(y[t_kill - 1], 0.1f) << "still sounding before the kill";
        EXPECT_LT(y[t_kill], y[t_kill - 1]) << "the fade starts on the kill's sample";
        // From 15 samples after the kill to the end of the run, every sample must be exactly 0.
        for (uint32_t t = t_kill + 15; t < y.size(); ++t) ASSERT_EQ(y[t], 0.0f) << t;
        EXPECT_FALSE(e->engine().IsLinked(e->Unit("Env")));
    }
}

// The whole path: a key struck again while its voice is still in a long release makes the
// note source kill that voice, and the voice's envelope copy fades out within 15 samples.
TEST(EnvelopeNoteKill, RetriggeredKeyFadesItsReleasedVoice) {
    // Two voices, with each voice's gate driving its own ADSR copy; the 10 V release is slow
    // enough that the first note is still sounding at 6000.
    auto e = StartPatch(R"(
root "Container" title "Root" {
  set self."Polyphony" = "2"
  module m "Midi to CV" title "M"
  module env "ADSR" title "Env"
  module vca "VCA" title "VCA"
  connect m."Gate" -> env."Gate"
  connect m."Pitch" -> vca."Signal"
  connect env."Signal Out" -> vca."Volume"
  set env."Release" = "10"
}
)");
    ug_container& root = *e->app().graph();
    ASSERT_EQ(root.voice_count(), 2);
    ug_base* env0 = e->Unit("Env");
    // next_clone reaches the second voice's copy of the envelope.
    ug_base* env1 = env0->next_clone;
    ASSERT_NE(env1, nullptr) << "the envelope is per voice";
    e->Record(env0->plug(ug_adsr::pn_signal_out));
    e->Record(env1->plug(ug_adsr::pn_signal_out));
    UPlug* midi_in = e->Plug("M", "MIDI In");
    // The MIDI words pack status, key and velocity into bytes 0, 1 and 2: note on for key 60 at
    // velocity 100, and note off for key 60 with velocity 0.
    const uint32_t note_on = 0x90 | 60 << 8 | 100 << 16;
    const uint32_t note_off = 0x80 | 60 << 8;
    e->PostMidi(10, note_on, midi_in);
    e->PostMidi(3000, note_off, midi_in);
    e->PostMidi(6000, note_on, midi_in);
    e->Run(8000);
    const auto& first = e->Recorded(env0->plug(ug_adsr::pn_signal_out));
    const auto& second = e->Recorded(env1->plug(ug_adsr::pn_signal_out));
    ASSERT_EQ(first.size(), 8000u);
    // Which voice took the first note is found from its level at 2000, while the first note is
    // held.
    const bool voice0_first = first[2000] > 0.5f;
    const auto& killed = voice0_first ? first : second;
    const auto& fresh = voice0_first ? second : first;
    EXPECT_GT(killed[5999], 0.5f) << "slowly releasing before the key came again";
    // The voice that was released fades to exactly 0 within 15 samples of the same key coming
    // again.
    for (uint32_t t = 6000 + 15; t < 8000; ++t) ASSERT_EQ(killed[t], 0.0f) << t;
    EXPECT_GT(fresh[7000], 0.5f) << "the new note plays on the other voice";
}

}  // namespace
}  // namespace md
