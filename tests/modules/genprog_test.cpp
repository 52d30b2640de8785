// "GenProg" and "GenProg Trigger": the band table and band values of one frame, scoring, the
// test notes, the failure messages, Compare mode's two passes, the breeding on the document
// side, and the whole loop improving a clone towards its target.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "document/container.h"
#include "document/control.h"
#include "engine/engine_test_types.h"
#include "engine/md_application.h"
#include "engine/test_units.h"
#include "envelope_gain_rig.h"
#include "modules/genprog.h"
#include "modules/genprog_doc.h"
#include "support/message_capture.h"

namespace md {
namespace {

using test::OfflineEngine;

constexpr int kCells = GenProgLink::kCells;
// One pass: the note a sub-block (128 samples here) after the pass starts, then 100 frames of
// 512 samples.
constexpr int kSubBlock = 128;
constexpr int kPassSamples = kSubBlock + 100 * 512;

// ---- bands ------------------------------------------------------------------------------------

TEST(GenProgBands, EachBinFallsIntoItsLogarithmicBand) {
    struct Case {
        float sample_rate;
        int bin;
        int band;
    };
    const Case cases[] = {
        {44100, 0, ug_genprog::kNoBand},  // 0 Hz
        {44100, 1, 2},                    // 43.07 Hz, just above 40 Hz
        {44100, 2, 31},                   // 86.13 Hz
        {44100, 100, 189},                // 4306.6 Hz
        {44100, 511, 255},                // the highest bin, the last band
        {48000, 1, 6},                    // 46.88 Hz
        {48000, 511, 255},
        {8000, 5, ug_genprog::kNoBand},   // 39.06 Hz: below 40 Hz
        {8000, 6, 8},                     // 46.88 Hz
        {22050, 1, ug_genprog::kNoBand},  // 21.5 Hz
        {60, 100, ug_genprog::kNoBand},   // half the sample rate is below 40 Hz: no bands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sample_rate << " Hz, bin " << c.bin);
        EXPECT_EQ(ug_genprog::BandTable(c.sample_rate)[static_cast<size_t>(c.bin)], c.band);
    }
}

TEST(GenProgBands, BandsRiseWithTheBinAndStayInTheRow) {
    for (float rate : {8000.0f, 22050.0f, 44100.0f, 96000.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        const auto table = ug_genprog::BandTable(rate);
        int last = ug_genprog::kNoBand;
        for (int16_t band : table) {
            if (band == ug_genprog::kNoBand) {
                EXPECT_EQ(last, ug_genprog::kNoBand) << "no band after a band";
                continue;
            }
            EXPECT_GE(band, last);
            EXPECT_LT(band, GenProgLink::kBands);
            last = band;
        }
        EXPECT_EQ(last, GenProgLink::kBands - 1);
    }
}

// Powers chosen so that 16 sqrt(P) is a power of ten: P = 0.390625 gives 1.25, P = 3906.25
// gives 1.75, and a band without power gives 0.
TEST(GenProgBands, BinPowersFillTheirBandsAndSpreadOverSkippedOnes) {
    const std::vector<int16_t> bands = {ug_genprog::kNoBand, 2, 2, 5};
    const auto bin = [](double power) { return std::complex<float>(static_cast<float>(std::sqrt(power)), 0.0f); };
    const std::vector<std::complex<float>> bins = {
        bin(1e6),                    // no band: ignored
        bin(3 * 0.390625),           // bands 0..2 share it
        bin(3906.25 - 0.390625),     // added to band 2
        bin(3 * 3906.25),            // bands 3..5 share it
    };
    std::vector<float> out(8, -1.0f);
    ug_genprog::BandValues(bins, bands, out);
    const std::vector<float> expected = {1.25f, 1.25f, 1.75f, 1.75f, 1.75f, 1.75f, 0.0f, 0.0f};
    for (size_t b = 0; b < out.size(); ++b) EXPECT_NEAR(out[b], expected[b], 1e-5) << "band " << b;
}

TEST(GenProgBands, QuietBandsFloorAtZero) {
    const std::vector<int16_t> bands = {0, 1, 2};
    // 16 sqrt(P) = 1e-4 is the floor exactly; below it, and silence, stay 0.
    const std::vector<std::complex<float>> bins = {{6.25e-6f, 0.0f}, {1e-7f, 0.0f}, {0.0f, 0.0f}};
    std::vector<float> out(3, -1.0f);
    ug_genprog::BandValues(bins, bands, out);
    for (float v : out) EXPECT_NEAR(v, 0.0f, 1e-6);
}

// ---- scoring ----------------------------------------------------------------------------------

TEST(GenProgScore, IsTheNegativeMeanAbsoluteDifference) {
    std::vector<float> target(kCells);
    for (int i = 0; i < kCells; ++i) target[static_cast<size_t>(i)] = static_cast<float>(i % 4);  // mean 1.5
    const std::vector<float> silent(kCells, 0.0f);
    std::vector<float> shifted = target;
    for (float& v : shifted) v += 0.5f;
    std::vector<float> half_off = target;
    for (int i = 0; i < kCells / 2; ++i) half_off[static_cast<size_t>(i)] -= 1.0f;

    struct Case {
        const char* name;
        const std::vector<float>& clone;
        float score;
    };
    const Case cases[] = {
        {"the same spectrogram", target, 0.0f},
        {"a silent clone: minus the target's mean", silent, -1.5f},
        {"every band 0.5 louder", shifted, -0.5f},
        {"half the cells 1 quieter", half_off, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Ctl_GenProg::Score(target, c.clone), c.score, 1e-5);
    }
}

// ---- patches ----------------------------------------------------------------------------------

// A synth in a container: "Midi to CV" plays a saw through a low-pass filter whose cutoff a
// slider sets (3..9 V, holding `cutoff`); a linear VCA gates it, so it is silent between
// notes. Its MIDI arrives on the pin `midi` (none when empty), its sound leaves on the pin
// `out` (none when empty).
std::string Synth(const std::string& name, const std::string& midi, const std::string& out,
                  const std::string& cutoff) {
    std::string text =
        "  container " + name + " \"Container\" title \"" + name + "\" {\n"
        "    module keys \"Midi to CV\" title \"Keys\"\n"
        "    module osc \"Oscillator\" title \"Osc\"\n"
        "    module filter \"SV Filter\" title \"Filter\"\n"
        "    module amp \"VCA\" title \"Amp\"\n"
        "    module cutoff \"Slider\" title \"Cutoff " + name + "\"\n"
        "    connect keys.\"Pitch\" -> osc.\"Pitch\"\n"
        "    connect osc.\"Audio Out\" -> filter.\"Signal\"\n"
        "    connect cutoff.\"Signal Out\" -> filter.\"Pitch\"\n"
        "    connect filter.\"Low Pass\" -> amp.\"Signal\"\n"
        "    connect keys.\"Gate\" -> amp.\"Volume\"\n"
        "    set amp.\"Response Curve\" = \"2\"\n"
        "    set cutoff.\"Lo Value\" = \"3\"\n"
        "    set cutoff.\"Hi Value\" = \"9\"\n"
        "    control_value cutoff 0 \"" + cutoff + "\"\n";
    if (!midi.empty()) text += "    connect io.\"" + midi + "\" -> keys.\"MIDI In\"\n";
    if (!out.empty()) text += "    connect amp.\"Output\" -> io.\"" + out + "\"\n";
    return text + "  }\n";
}

struct PatchOptions {
    const char* mode = "0";  // Program
    bool trigger = true;
    bool clone_plays = true;  // the trigger's clone output reaches the clone
    bool clone_wired = true;  // the clone feeds "Clone"
};

// Trigger, target (cutoff 6 V) and clone (cutoff 4 V) wired to "GenProg"; sinks listen to
// the trigger.
std::string EvolutionPatch(const PatchOptions& o) {
    std::string text = "root \"Container\" title \"Root\" {\n"
                       "  module gp \"GenProg\" title \"GenProg\"\n"
                       "  module so \"Test MIDI Sink\" title \"Original Notes\"\n"
                       "  module sc \"Test MIDI Sink\" title \"Clone Notes\"\n";
    if (o.trigger) text += "  module trig \"GenProg Trigger\" title \"Trigger\"\n";
    text += Synth("target", o.trigger ? "MIDI Out(Original)" : "", "Original", "6");
    text += Synth("clone", o.trigger && o.clone_plays ? "MIDI Out(Clone)" : "",
                  o.clone_wired ? "Clone" : "", "4");
    if (o.trigger) {
        text += "  connect trig.\"MIDI Out(Original)\" -> target.\"Spare\"\n"
                "  connect trig.\"MIDI Out(Original)\" -> so.\"MIDI In\"\n"
                "  connect trig.\"MIDI Out(Clone)\" -> sc.\"MIDI In\"\n";
        if (o.clone_plays) text += "  connect trig.\"MIDI Out(Clone)\" -> clone.\"Spare\"\n";
    }
    text += "  connect target.\"Spare\" -> gp.\"Original\"\n";
    if (o.clone_wired) text += "  connect clone.\"Spare\" -> gp.\"Clone\"\n";
    return text + "  set gp.\"Mode\" = \"" + o.mode + "\"\n}\n";
}

std::string EvolutionPatch(const char* mode) {
    PatchOptions o;
    o.mode = mode;
    return EvolutionPatch(o);
}

// The patch loaded (host blocks of 512 samples, sub-blocks of 128), not started / started.
std::unique_ptr<OfflineEngine> Load(const std::string& text) {
    test::RegisterEngineTestTypes();
    return test::rig::LoadPatch(text);
}

std::unique_ptr<OfflineEngine> Start(const std::string& text) {
    test::RegisterEngineTestTypes();
    return test::rig::StartPatch(text);
}

Ctl_GenProg& Doc(OfflineEngine& e) {
    return dynamic_cast<Ctl_GenProg&>(*e.Module("GenProg"));
}

ug_genprog& Unit(OfflineEngine& e) {
    return dynamic_cast<ug_genprog&>(*e.Unit("GenProg"));
}

const std::vector<test::MidiSink::Received>& Notes(OfflineEngine& e, const char* title) {
    return dynamic_cast<test::MidiSink&>(*e.Unit(title)).received;
}

double Mean(const std::vector<float>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// ---- the engine side --------------------------------------------------------------------------

// Compare mode: the target is measured, then the clone, each with one test note (key 38,
// velocity 100, note-off velocity 65 after 10000 samples); then the unit's work is over.
TEST(GenProgCompare, MeasuresTargetThenCloneOnceAndStops) {
    auto e = Start(EvolutionPatch("1"));
    Ctl_GenProg& doc = Doc(*e);
    e->Run(kPassSamples - 64);
    EXPECT_EQ(doc.link()->target_passes.load(), 0) << "a pass is 100 frames long";
    e->Run(128);
    EXPECT_EQ(doc.link()->target_passes.load(), 1);
    EXPECT_EQ(doc.link()->clone_passes.load(), 0);
    e->Run(kPassSamples);
    EXPECT_EQ(doc.link()->clone_passes.load(), 1);
    EXPECT_EQ(Unit(*e).stage(), ug_genprog::Stage::kDone);
    e->Run(4 * kPassSamples);
    EXPECT_EQ(doc.link()->clone_passes.load(), 1) << "no pass after the clone's";
    EXPECT_EQ(doc.link()->target_passes.load(), 1);

    const auto& original = Notes(*e, "Original Notes");
    const auto& clone = Notes(*e, "Clone Notes");
    ASSERT_EQ(original.size(), 2u);
    ASSERT_EQ(clone.size(), 2u);
    EXPECT_EQ(original[0].message, 0x90u | 38u << 8 | 100u << 16);
    EXPECT_EQ(original[1].message, 0x80u | 38u << 8 | 65u << 16);
    EXPECT_EQ(original[1].time - original[0].time, 10000u);
    EXPECT_EQ(clone[0].message, original[0].message);
    EXPECT_EQ(clone[1].message, original[1].message);
    EXPECT_EQ(clone[1].time - clone[0].time, 10000u);
    // The clone's note comes one pass after the target's.
    EXPECT_EQ(clone[0].time - original[0].time, static_cast<uint32_t>(kPassSamples));

    // The document scored the clone once; the two synths differ only in their cutoff.
    EXPECT_LT(doc.last_score(), 0.0f);
    EXPECT_GT(doc.last_score(), Ctl_GenProg::kUnscored);
    EXPECT_NEAR(doc.last_score(), Ctl_GenProg::Score(doc.link()->target_store, doc.link()->clone_store), 1e-6);
    EXPECT_EQ(doc.evaluated(), 0) << "Compare mode breeds nothing";
}

// The target's spectrogram shows the note: loud while it sounds, silent bands above the
// filter's reach, and nothing once it has ended.
TEST(GenProgCompare, TheTargetsSpectrogramFollowsItsNote) {
    auto e = Start(EvolutionPatch("1"));
    e->Run(kPassSamples + 64);
    const std::vector<float>& s = Doc(*e).link()->target_store;
    const auto frame_mean = [&s](int frame) {
        const auto begin = s.begin() + frame * GenProgLink::kBands;
        return std::accumulate(begin, begin + GenProgLink::kBands, 0.0) / GenProgLink::kBands;
    };
    // The note lasts 10000 samples: frames 0..17 lie inside it, frames from 22 on after it.
    EXPECT_GT(frame_mean(5), 0.3);
    EXPECT_EQ(frame_mean(30), 0.0);
    EXPECT_EQ(frame_mean(99), 0.0);
    // In a sounding frame the low bands (the saw's fundamental, ~73 Hz) are louder than the
    // top ones, which a 880 Hz low-pass leaves nearly empty.
    const auto band = [&s](int frame, int b) { return s[static_cast<size_t>(frame * GenProgLink::kBands + b)]; };
    EXPECT_GT(band(5, 40), band(5, 250) + 0.5f);
}

// A silent clone (its synth never gets a note: the trigger's clone output is not wired to
// it) scores the negative mean of the target's band values.
TEST(GenProgCompare, ASilentCloneScoresMinusTheTargetsMean) {
    PatchOptions o;
    o.mode = "1";
    o.clone_plays = false;
    const std::string text = EvolutionPatch(o);
    auto e = Start(text);
    e->Run(2 * kPassSamples + 64);
    Ctl_GenProg& doc = Doc(*e);
    ASSERT_EQ(doc.link()->clone_passes.load(), 1);
    const double mean = Mean(doc.link()->target_store);
    EXPECT_GT(mean, 0.01);
    EXPECT_NEAR(doc.last_score(), -mean, 1e-4);
}

TEST(GenProgFailures, ReportsWhatIsMissingAndDoesNothing) {
    struct Case {
        const char* name;
        PatchOptions patch;
        std::string message;
    };
    PatchOptions no_trigger;
    no_trigger.trigger = false;
    PatchOptions no_clone;
    no_clone.clone_wired = false;
    const Case cases[] = {
        {"no trigger", no_trigger,
         "GenProg : You need a 'GenProg Trigger unit' to trigger the two synths"},
        {"nothing on Clone", no_clone, "GenProg needs a synth connected to 'Clone' input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MessageCapture messages;
        auto e = Start(EvolutionPatch(c.patch));
        e->Run(3 * kPassSamples);
        EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(Doc(*e).link()->target_passes.load(), 0);
        EXPECT_EQ(Doc(*e).link()->clone_passes.load(), 0);
        EXPECT_EQ(Unit(*e).stage(), ug_genprog::Stage::kIdle);
    }
}

// Program mode: after a clone pass the unit measures nothing more until the document has
// scored the pass and applied the next candidate, however long its idle step takes.
TEST(GenProgProgram, TheNextPassWaitsForTheDocument) {
    auto e = Load(EvolutionPatch("0"));
    Ctl_GenProg& doc = Doc(*e);
    ASSERT_TRUE(e->Start()) << e->error();
    MdApplication& app = e->app();
    // The engine alone, without the GUI's idle step: the target's pass and one clone pass.
    for (int block = 0; block < 20 * kPassSamples / 512; ++block) ASSERT_TRUE(app.Process(512));
    EXPECT_EQ(doc.link()->target_passes.load(), 1);
    EXPECT_EQ(doc.link()->clone_passes.load(), 1);
    EXPECT_EQ(Unit(*e).stage(), ug_genprog::Stage::kWaiting);
    EXPECT_EQ(doc.evaluated(), 0);

    app.Idle();  // scores, breeds, applies and notifies
    EXPECT_EQ(doc.evaluated(), 1);
    for (int block = 0; block < 2 * kPassSamples / 512; ++block) ASSERT_TRUE(app.Process(512));
    EXPECT_EQ(doc.link()->clone_passes.load(), 2) << "one more pass, then waiting again";
    EXPECT_EQ(Unit(*e).stage(), ug_genprog::Stage::kWaiting);
}

// ---- the document side ------------------------------------------------------------------------

// Program mode on the document alone (no engine): what it applies, how it scores and breeds.
class GenProgBreeding : public testing::Test {
protected:
    void SetUp() override {
        e_ = Load(EvolutionPatch("0"));
        doc_ = &Doc(*e_);
        slider_ = dynamic_cast<Ctl_Slider*>(e_->Module("Cutoff clone"));
        ASSERT_NE(slider_, nullptr);
    }

    // Measures the candidate applied: a clone spectrogram whose every cell is `level` (the
    // target's store is all 0), counted as one pass, then the refresh.
    void Measure(float level) {
        std::fill(doc_->link()->clone_store.begin(), doc_->link()->clone_store.end(), level);
        doc_->link()->clone_passes.fetch_add(1);
        doc_->OnRefresh();
    }

    // Breeding draws from the slider's current value's neighbourhood: candidates are near
    // each other only through breeding, so the slider tells which candidate is applied.
    double Applied() const { return slider_->DoubleValue(slider_->ValueSlot()); }

    std::unique_ptr<OfflineEngine> e_;
    Ctl_GenProg* doc_ = nullptr;
    Ctl_Slider* slider_ = nullptr;
};

TEST_F(GenProgBreeding, StartsWithRandomValuesInTheSlidersRangeAndAppliesCandidateZero) {
    doc_->SetSeed(7);
    ASSERT_TRUE(doc_->StartRun());
    ASSERT_EQ(doc_->arrays().size(), 1u) << "the clone's slider evolves, the target's does not";
    const gp_array& values = *doc_->arrays()[0];
    EXPECT_EQ(values.parameter(), static_cast<generic_parameter*>(slider_));
    ASSERT_EQ(values.size(), Ctl_GenProg::kPopulation);
    double lo = 10, hi = 0, sum = 0;
    for (int i = 0; i < values.size(); ++i) {
        lo = std::min(lo, values.NumberAt(i));
        hi = std::max(hi, values.NumberAt(i));
        sum += values.NumberAt(i);
    }
    EXPECT_GE(lo, 3.0);
    EXPECT_LE(hi, 9.0);
    EXPECT_LT(lo, 3.5) << "spread over the range";
    EXPECT_GT(hi, 8.5);
    EXPECT_NEAR(sum / values.size(), 6.0, 0.6);
    EXPECT_NEAR(Applied(), values.NumberAt(0), 1e-6) << "as text with 6 decimals";
    for (float s : doc_->scores()) EXPECT_EQ(s, Ctl_GenProg::kUnscored);
}

TEST_F(GenProgBreeding, ScoresTheMeasuredCandidateAndBreedsTheNextFromTheWindow) {
    doc_->SetSeed(11);
    ASSERT_TRUE(doc_->StartRun());
    const gp_array& values = *doc_->arrays()[0];
    std::vector<double> before(static_cast<size_t>(values.size()));
    for (int i = 0; i < values.size(); ++i) before[static_cast<size_t>(i)] = values.NumberAt(i);

    Measure(0.25f);
    EXPECT_EQ(doc_->evaluated(), 1);
    EXPECT_FLOAT_EQ(doc_->scores()[0], -0.25f);
    EXPECT_FLOAT_EQ(doc_->best_score(), -0.25f);
    EXPECT_EQ(doc_->order()[0], 0);
    // The first window covers columns 3..5 of rows 0..2, all unscored: the child replaces
    // its first cell (3) and is the next candidate, unless the window's best is measured
    // again (the same cell here).
    EXPECT_EQ(doc_->candidate(), 3);
    // The child's value is one parent's, moved by at most 0.0025; its parents are the
    // window's best (cell 3) and a partner within 5 x 5 of the window's corner.
    const double child = values.NumberAt(3);
    bool from_a_parent = false;
    for (int row = 0; row < 5; ++row) {
        for (int column = 3; column < 8; ++column) {
            if (std::fabs(child - before[static_cast<size_t>(column + 10 * row)]) <= 0.0025 + 1e-12) {
                from_a_parent = true;
            }
        }
    }
    EXPECT_TRUE(from_a_parent) << child;
    for (int i = 0; i < values.size(); ++i) {
        if (i != 3) {
            EXPECT_EQ(values.NumberAt(i), before[static_cast<size_t>(i)]) << i;
        }
    }
    EXPECT_NEAR(Applied(), child, 1e-6);

    // The next measurement is the child's.
    Measure(0.125f);
    EXPECT_FLOAT_EQ(doc_->scores()[3], -0.125f);
    EXPECT_EQ(doc_->order()[0], 3);
    EXPECT_FLOAT_EQ(doc_->best_score(), -0.125f);
    EXPECT_EQ(doc_->evaluated(), 2);
}

// The window steps by 3 columns and wraps to the next band of rows, then back to the top; a
// candidate always lies in the window it came from (or is the window's best).
TEST_F(GenProgBreeding, TheWindowWalksTheWrappingGrid) {
    doc_->SetSeed(3);
    ASSERT_TRUE(doc_->StartRun());
    // Window corners in order: columns 3, 6, 9, then 0 of the next rows.
    const int corners[][2] = {{3, 0}, {6, 0}, {9, 0}, {0, 3}, {3, 3}, {6, 3}, {9, 3}, {0, 6},
                              {3, 6}, {6, 6}, {9, 6}, {0, 9}, {3, 9}, {6, 9}, {9, 9}, {0, 0},
                              {3, 0}};
    for (const auto& corner : corners) {
        Measure(0.5f);
        const int c = doc_->candidate();
        const int dc = ((c % 10) - corner[0] + 10) % 10;
        const int dr = ((c / 10) - corner[1] + 10) % 10;
        EXPECT_LT(dc, 3) << "candidate " << c << " for the window at " << corner[0] << "," << corner[1];
        EXPECT_LT(dr, 3) << "candidate " << c << " for the window at " << corner[0] << "," << corner[1];
    }
}

TEST_F(GenProgBreeding, MutationsStayInTheSlidersRange) {
    doc_->SetSeed(5);
    ASSERT_TRUE(doc_->StartRun());
    const gp_array& values = *doc_->arrays()[0];
    for (int pass = 0; pass < 400; ++pass) Measure(0.01f * static_cast<float>(pass % 13));
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_GE(values.NumberAt(i), 3.0);
        EXPECT_LE(values.NumberAt(i), 9.0);
    }
}

// Each document draws from its own generator: the same seed repeats a run even when another
// instance breeds in between, and another seed gives another run.
TEST(GenProgRandom, EachDocumentOwnsItsSequence) {
    const auto run = [](uint32_t seed, OfflineEngine* other) {
        auto e = Load(EvolutionPatch("0"));
        Ctl_GenProg& doc = Doc(*e);
        doc.SetSeed(seed);
        EXPECT_TRUE(doc.StartRun());
        std::vector<double> applied;
        for (int i = 0; i < 20; ++i) {
            if (other != nullptr) {
                Ctl_GenProg& o = Doc(*other);
                o.link()->clone_passes.fetch_add(1);
                o.OnRefresh();
            }
            doc.link()->clone_passes.fetch_add(1);
            doc.OnRefresh();
            applied.push_back(doc.arrays()[0]->NumberAt(doc.candidate()));
        }
        return applied;
    };
    auto other = Load(EvolutionPatch("0"));
    Doc(*other).SetSeed(99);
    ASSERT_TRUE(Doc(*other).StartRun());
    const std::vector<double> alone = run(42, nullptr);
    EXPECT_EQ(run(42, other.get()), alone);
    EXPECT_NE(run(43, nullptr), alone);
}

// ---- the whole loop ---------------------------------------------------------------------------

// Program mode, end to end: the engine measures each candidate, the document's idle step
// scores it and breeds the next, and over 24 generations the best clone comes clearly
// nearer the target than the first one measured, in score and in its cutoff.
TEST(GenProgEvolution, ImprovesTheCloneTowardsTheTarget) {
    auto e = Load(EvolutionPatch("0"));
    Ctl_GenProg& doc = Doc(*e);
    doc.SetSeed(2024);
    ASSERT_TRUE(e->Start()) << e->error();
    ASSERT_EQ(doc.arrays().size(), 1u);
    const gp_array& cutoffs = *doc.arrays()[0];
    const double first_cutoff = cutoffs.NumberAt(0);

    constexpr int kGenerations = 24;
    float first_score = Ctl_GenProg::kUnscored;
    for (int guard = 0; doc.evaluated() < kGenerations && guard < 4 * kGenerations; ++guard) {
        e->Run(kPassSamples);
        if (doc.evaluated() >= 1 && first_score == Ctl_GenProg::kUnscored) {
            first_score = doc.scores()[0];
        }
    }
    ASSERT_EQ(doc.evaluated(), kGenerations);
    EXPECT_EQ(Unit(*e).clone_passes(), kGenerations);
    const float best = doc.best_score();
    const double best_cutoff = cutoffs.NumberAt(doc.order()[0]);
    // The first candidate's cutoff and score, and the best's.
    SCOPED_TRACE(testing::Message() << "first " << first_cutoff << " V scored " << first_score
                                    << ", best " << best_cutoff << " V scored " << best);
    EXPECT_GT(best, first_score * 0.5f) << "the best's difference is under half the first's";
    EXPECT_LT(std::fabs(best_cutoff - 6.0), std::fabs(first_cutoff - 6.0));
    EXPECT_LT(std::fabs(best_cutoff - 6.0), 0.5);
}

// The engine measures on the audio thread while the GUI thread's idle step scores and breeds:
// a store is never written and read at once, and every clone pass is scored once (run under
// ThreadSanitizer in CI).
TEST(GenProgThreads, PassesAndBreedingTakeTurnsAcrossThreads) {
    auto e = Load(EvolutionPatch("0"));
    Ctl_GenProg& doc = Doc(*e);
    doc.SetSeed(8);
    ASSERT_TRUE(e->Start()) << e->error();
    MdApplication& app = e->app();
    ASSERT_TRUE(app.Process(512));  // the engine has run: notifications go through its ring

    constexpr int kPasses = 4;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        // Plays on until enough clone passes were measured, however the threads are scheduled.
        for (int block = 0; block < 100000 && doc.link()->clone_passes.load() < kPasses; ++block) {
            app.Process(512);
        }
        done = true;
    });
    while (!done.load()) {
        app.Idle();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    audio.join();
    app.Idle();
    const int passes = doc.link()->clone_passes.load();
    EXPECT_GE(passes, kPasses);
    EXPECT_EQ(doc.evaluated(), passes);
    EXPECT_GT(doc.best_score(), Ctl_GenProg::kUnscored);
}

}  // namespace
}  // namespace md
