/*
 * Builds patches from patch text into the engine's unit graph and checks what BuildGraph makes of
 * them. The areas checked are adders for several sources into one input, MIDI merging and channel
 * filtering, document values on unconnected inputs, containers that leave no trace, sort orders,
 * feedback and note-source errors, and modules left out when their plugs don't fit or they have no
 * unit. Build makes a graph into a Built that is never run, so its error text, highlights and
 * left-out list can be read. Start loads the text into an OfflineEngine and starts it, so plugs
 * can be recorded over real runs. Both register the test module types first, and that registration
 * happens once per process.
 */
#include "engine/graph_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/connection.h"
#include "document/container.h"
#include "document/patch_document.h"
#include "document/plug.h"
#include "engine/md_audio_master.h"
#include "engine/ug_adder.h"
#include "engine/ug_container.h"
#include "engine_test_types.h"
#include "support/message_capture.h"
#include "support/offline_engine.h"
#include "tools/patch_text/patch_text.h"

namespace md {
namespace {

using test::Gain;
using test::MessageCapture;
using test::OfflineEngine;

// Same depth-first walk as the graph search, but it returns the document module itself rather than
// its unit.
CUG* FindModule(const CContainer& c, std::string_view title) {
    for (const auto& child : c.children()) {
        auto* m = dynamic_cast<CUG*>(child.get());
        if (!m) continue;
        if (m->title() == title) return m;
        if (auto* sub = dynamic_cast<CContainer*>(m)) {
            if (CUG* found = FindModule(*sub, title)) return found;
        }
    }
    return nullptr;
}

// Every connection of the document, as "from title -> to title", that is highlighted.
void CollectHighlighted(const CContainer& c, std::set<std::string>& out) {
    // Only connections and containers matter here. Connections are labelled by their end modules'
    // titles, e.g. "B -> A".
    for (const auto& child : c.children()) {
        if (auto* line = dynamic_cast<CLine2*>(child.get())) {
            if (line->highlighted) {
                out.insert(line->from()->owner()->title() + " -> " + line->to()->owner()->title());
            }
        } else if (auto* sub = dynamic_cast<CContainer*>(child.get())) {
            CollectHighlighted(*sub, out);
        }
    }
}

// Looks only in c's own voices. Units held in another ug_container's voices are not reached,
// although that container's own unit is.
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

// A patch built into a graph that is not run, in sub-blocks of 32 samples. Members go in
// reverse: graph, engine, document.
struct Built {
    // Declared before doc because doc takes it in its constructor.
    ApplicationFiles files;
    PatchDocument doc{files};
    MdAudioMaster engine{nullptr, 32};
    std::unique_ptr<ug_container> graph;
    // Set by BuildGraph when it refuses to build a graph. left_out holds the text naming modules
    // that were left out.
    std::string error;
    std::string left_out;

    CUG* Module(std::string_view title) const { return FindModule(*doc.root(), title); }
    // Null when the module was never built, was left out, or belongs to a discarded graph.
    ug_base* Unit(std::string_view title) const {
        CUG* m = Module(title);
        return m ? m->dsp_object() : nullptr;
    }
};

// EXPECT rather than ASSERT: a text that fails to parse still returns a Built. In that case no
// graph is made unless a root exists.
std::unique_ptr<Built> Build(std::string_view text) {
    test::RegisterEngineTestTypes();
    auto b = std::make_unique<Built>();
    patch_text::Error e;
    // Resolves every data file name to nothing, since these patches name no files.
    const auto no_files = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
        return std::nullopt;
    };
    EXPECT_TRUE(patch_text::BuildText(text, b->doc, no_files, &e)) << e.line << ": " << e.message;
    if (b->doc.root()) b->graph = BuildGraph(*b->doc.root(), b->engine, &b->error, &b->left_out);
    return b;
}

// The default host block is 64 samples. Start runs after LoadText even when loading failed, so
// both errors are reported.
std::unique_ptr<OfflineEngine> Start(std::string_view text, int host_block = 64) {
    test::RegisterEngineTestTypes();
    auto e = std::make_unique<OfflineEngine>(host_block);
    EXPECT_TRUE(e->LoadText(text)) << e->error();
    EXPECT_TRUE(e->Start()) << e->error();
    return e;
}

// --- connections and adders -------------------------------------------------------------

constexpr const char* kThreeIntoOne = R"(
root "Container" title "Root" {
  module a "Test Gain" title "A"
  module b "Test Gain" title "B"
  module c "Test Gain" title "C"
  module sink "Test Gain" title "Sink"
  connect a."Signal Out" -> sink."Signal In"
  connect b."Signal Out" -> sink."Signal In"
  connect c."Signal Out" -> sink."Signal In"
  set a."Signal In" = "1"
  set b."Signal In" = "2"
  set c."Signal In" = "4"
}
)";

TEST(GraphConnect, SeveralSourcesShareOneAdderAndLaterOnesArriveThroughTheRedirect) {
    auto e = Start(kThreeIntoOne);
    ug_container& root = *e->app().graph();
    // The first two sources create an adder, and the third must be attached to that same adder
    // instead of getting a second one.
    const auto adders = UnitsOfType<ug_adder>(root);
    ASSERT_EQ(adders.size(), 1u) << "the third source must join the first adder";
    ug_adder& adder = *adders[0];

    UPlug* sink_in = e->Plug("Sink", "Signal In");
    ASSERT_NE(sink_in, nullptr);
    ASSERT_EQ(sink_in->connections.size(), 1u);
    EXPECT_EQ(sink_in->connections[0]->from->owner, &adder);
    // The redirect makes later connections to the sink's input go to the adder's input.
    EXPECT_EQ(sink_in->adder_redirect, adder.plug(ug_adder::pn_in));

    std::set<const UPlug*> sources;
    // Collects the adder's source plugs as a set, so their order does not matter.
    for (const auto& in : adder.sources().inputs()) sources.insert(in.source);
    EXPECT_EQ(sources, (std::set<const UPlug*>{e->Plug("A", "Signal Out"),
                                                e->Plug("B", "Signal Out"),
                                                e->Plug("C", "Signal Out")}));
    EXPECT_EQ(adder.plug(ug_adder::pn_in)->connections.size(), 3u);

    // Three constants: the adder writes their sum for one sub-block, then sleeps.
    UPlug* out = e->Plug("Sink", "Signal Out");
    // Three blocks are recorded so the samples after the adder falls asleep are checked too.
    e->Record(out);
    e->Run(3 * e->engine().block());
    const auto& samples = e->Recorded(out);
    ASSERT_EQ(samples.size(), static_cast<size_t>(3 * e->engine().block()));
    // Inputs set to 1, 2 and 4, at 0.1 per unit, sum to 0.7 on every sample, including those after
    // the adder sleeps.
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(samples[i], 0.7f, 1e-6) << i;
    EXPECT_TRUE(adder.asleep);
    // The sink receives a constant, so it sees no running samples.
    EXPECT_EQ(static_cast<Gain*>(e->Unit("Sink"))->running_samples, 0);
}

TEST(GraphConnect, MidiFromSeveralSourcesIsMergedAndFilteredByTheReceiversChannel) {
    auto e = Start(R"(
root "Container" title "Root" {
  module s1 "Test MIDI Source" title "S1"
  module s2 "Test MIDI Source" title "S2"
  module sink "Test MIDI Sink" title "Sink"
  connect s1."MIDI Out" -> sink."MIDI In"
  connect s2."MIDI Out" -> sink."MIDI In"
  set sink."Channel" = "1"
}
)");
    ug_container& root = *e->app().graph();
    // MIDI sources share a MIDI adder, and no audio adder is made for them.
    ASSERT_EQ(UnitsOfType<ug_adder_midi>(root).size(), 1u);
    EXPECT_TRUE(UnitsOfType<ug_adder>(root).empty());

    // One block first, so later events arrive at settled, sleeping units.
    e->Run(e->engine().block());  // everything settles and sleeps
    const uint32_t t = e->now();
    const uint32_t on_channel_1 = 0x00403C91;
    const uint32_t on_channel_0 = 0x00403C90;
    const uint32_t clock = 0xF8;
    e->Plug("S1", "MIDI Out")->SendMidi(t, on_channel_1);
    // Sent at t + 5 and t + 9 from the second source, so the merged stream must keep time order
    // across sources.
    e->Plug("S2", "MIDI Out")->SendMidi(t + 5, on_channel_0);
    e->Plug("S2", "MIDI Out")->SendMidi(t + 9, clock);
    e->Run(e->engine().block());

    const auto& got = static_cast<test::MidiSink*>(e->Unit("Sink"))->received;
    // Only the channel-1 note-on and the clock reach the sink, each at the time it was sent.
    ASSERT_EQ(got.size(), 2u) << "channel 0 must not pass a filter set to channel 1";
    EXPECT_EQ(got[0].message, on_channel_1);
    EXPECT_EQ(got[0].time, t);
    EXPECT_EQ(got[1].message, clock) << "system messages pass every filter";
    EXPECT_EQ(got[1].time, t + 9);
}

// --- the audio adder --------------------------------------------------------------------------

struct AdderCase {
    const char* what;
    std::vector<float> ramp_slopes;  // running sources
    std::vector<int> constant_volts;  // constant sources (an unconnected input's value)
    // Each ramp holds its value from this sample on. With 0 the ramps run for the whole test.
    int stop_at;                      // the ramps turn constant here (0: never)
};

TEST(GraphAdder, SumsRunningSourcesEverySampleAndConstantOnesOnce) {
    const AdderCase cases[] = {
        {"one running source plus a constant", {0.001f}, {3}, 0},
        {"two running sources", {0.001f, 0.002f}, {}, 0},
        {"two running sources plus a constant", {0.001f, 0.002f}, {2}, 0},
        {"three running sources plus a constant", {0.001f, 0.002f, 0.003f}, {1}, 0},
        {"six running sources", {0.001f, 0.002f, 0.003f, 0.004f, 0.005f, 0.006f}, {}, 0},
        {"nine running sources that stop",
         {0.001f, 0.002f, 0.003f, 0.004f, 0.005f, 0.006f, 0.007f, 0.008f, 0.009f},
         {2},
         50},
        {"constants only", {}, {1, 2}, 0},
        {"running sources that stop", {0.001f, 0.002f}, {1}, 40},
    };
    for (const AdderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Ramps are named r0, r1, and so on; constants continue the same count, so every name is
        // unique.
        std::string text = "root \"Container\" title \"Root\" {\n";
        text += "  module sink \"Test Gain\" title \"Sink\"\n";
        int n = 0;
        for (float slope : c.ramp_slopes) {
            const std::string name = "r" + std::to_string(n++);
            text += "  module " + name + " \"Test Ramp\"\n";
            // std::to_string prints six decimals, e.g. "0.001000", which the text reader takes as
            // the slope.
            text += "  set " + name + ".\"Slope\" = \"" + std::to_string(slope) + "\"\n";
            text += "  set " + name + ".\"Stop At\" = \"" + std::to_string(c.stop_at) + "\"\n";
            text += "  connect " + name + ".\"Signal Out\" -> sink.\"Signal In\"\n";
        }
        for (int volts : c.constant_volts) {
            const std::string name = "k" + std::to_string(n++);
            text += "  module " + name + " \"Test Gain\"\n";
            text += "  set " + name + ".\"Signal In\" = \"" + std::to_string(volts) + "\"\n";
            text += "  connect " + name + ".\"Signal Out\" -> sink.\"Signal In\"\n";
        }
        text += "}\n";

        auto e = Start(text);
        const auto adders = UnitsOfType<ug_adder>(*e->app().graph());
        ASSERT_EQ(adders.size(), 1u);
        UPlug* out = adders[0]->plug(ug_adder::pn_out);
        e->Record(out);
        const int length = 4 * e->engine().block();
        e->Run(length);

        float constant = 0.0f;
        // Each constant input contributes 0.1 per unit, e.g. {1, 2} gives 0.3.
        for (int v : c.constant_volts) constant += static_cast<float>(v) * 0.1f;
        const auto& got = e->Recorded(out);
        ASSERT_EQ(got.size(), static_cast<size_t>(length));
        for (int t = 0; t < length; ++t) {
            // Ramps stop rising at stop_at. With stop_at 40 and t 100, until is 40, so slope 0.001
            // adds 0.04.
            const int until = c.stop_at > 0 ? std::min(t, c.stop_at) : t;
            float expected = constant;
            for (float s : c.ramp_slopes) expected += s * static_cast<float>(until);
            ASSERT_NEAR(got[static_cast<size_t>(t)], expected, 1e-5) << "sample " << t;
        }
        // The adder sleeps only when every source has become constant by the end of the run.
        const bool ends_constant = c.ramp_slopes.empty() || c.stop_at > 0;
        EXPECT_EQ(adders[0]->asleep, ends_constant)
            << "an adder of constant sources sleeps after one sub-block";
        auto* sink = static_cast<Gain*>(e->Unit("Sink"));
        // The sink sees running samples whenever any ramp was present, even if the ramps stopped
        // later.
        EXPECT_EQ(sink->running_samples > 0, !c.ramp_slopes.empty())
            << "the adder reports running while any source runs";
    }
}

// A "Float Adder" with one source adds nothing: it hands its source's samples on without
// running, and passes the source's states on, so what it feeds runs while the source runs
// and sleeps once the source holds still. Two in a row as well.
TEST(GraphAdder, OneSourcePassesThroughWhileTheAdderSleeps) {
    // Ramp into two one-source adders in a row. The ramp stops rising at sample 150.
    constexpr const char* kTwoWires = R"(
root "Container" title "Root" {
  module r "Test Ramp" title "Ramp"
  module w1 "Float Adder" title "W1"
  module w2 "Float Adder" title "W2"
  module sink "Test Gain" title "Sink"
  connect r."Signal Out" -> w1."In"
  connect w1."Out" -> w2."In"
  connect w2."Out" -> sink."Signal In"
  set r."Slope" = "0.001"
  set r."Stop At" = "150"
}
)";
    auto e = Start(kTwoWires);
    auto* sink = static_cast<Gain*>(e->Unit("Sink"));
    UPlug* out = sink->plug(Gain::out_signal);
    e->Record(out);
    // At 100 samples the ramp still runs, yet both adders already sleep while their output drives
    // the sink.
    e->Run(100);
    EXPECT_TRUE(e->Unit("W1")->asleep);
    EXPECT_TRUE(e->Unit("W2")->asleep);
    EXPECT_FALSE(sink->asleep);
    // Long enough for the ramp's stop at 150 to pass through both adders and put the sink to
    // sleep.
    e->Run(6 * e->engine().block());
    EXPECT_TRUE(sink->asleep) << "the ramp's stop reaches the sink";
    const auto& got = e->Recorded(out);
    for (size_t t = 0; t < got.size(); ++t) {
        // Exact equality: the samples pass unchanged through both adders. For example, sample 200
        // holds 0.001 × 150.
        ASSERT_EQ(got[t], 0.001f * static_cast<float>(std::min<size_t>(t, 150))) << "sample " << t;
    }
}

// --- values -------------------------------------------------------------------------------------

TEST(GraphValues, UnconnectedInputsTakeTheirDocumentValues) {
    auto e = Start(R"(
root "Container" title "Root" {
  module s "Test Settings" title "S"
  module g "Test Gain" title "G"
  set s."Audio" = "5"
  set s."Float" = "0.12345"
  set s."Choice" = "2"
  set s."Flag" = "1"
  set s."Name" = "hello"
  set s."Double" = "1.23456"
  set s."Mode" = "2"
  set g."Signal In" = "5"
}
)");
    auto* s = static_cast<test::Settings*>(e->Unit("S"));
    ASSERT_NE(s, nullptr);
    // The float setting 0.12345 arrives as 0.123.
    EXPECT_FLOAT_EQ(s->level, 0.123f) << "decimals are handed over with three places";
    EXPECT_EQ(s->choice, 2);
    EXPECT_TRUE(s->flag);
    EXPECT_EQ(e->Plug("S", "Name")->TextValue(), "hello");
    // The double setting 1.23456 is read back as 1.235.
    EXPECT_DOUBLE_EQ(e->Plug("S", "Double")->DoubleValue(), 1.235);
    EXPECT_EQ(s->mode, 2) << "parameters take their value too";
    // Audio input "5" arrives as 0.5 on every sample of the block, at 0.1 per unit.
    for (int i = 0; i < e->engine().block(); ++i) ASSERT_FLOAT_EQ(s->audio[i], 0.5f) << i;

    // All those values come from one constant source of the container.
    int constant_sources = 0;
    // Units flagged as io modules in the root's first voice are counted as constant sources.
    for (const auto& u : e->app().graph()->voice(0).modules()) {
        if (u->flags & ug_flag::kIoMod) {
            ++constant_sources;
            EXPECT_EQ(u->flags & 0x41u, 0x41u);
        }
    }
    // All unconnected values of both modules share this single source.
    EXPECT_EQ(constant_sources, 1);

    // A gain of 1 passes the 0.5 of its unconnected input at every sample.
    UPlug* out = e->Plug("G", "Signal Out");
    e->Record(out);
    // A run length that is not a whole number of blocks. The recording must hold exactly that many
    // samples.
    e->Run(2 * e->engine().block() + 7);
    for (float v : e->Recorded(out)) ASSERT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(e->Recorded(out).size(), static_cast<size_t>(2 * e->engine().block() + 7));
}

// --- containers ---------------------------------------------------------------------------------

TEST(GraphContainers, AContainerBetweenTwoModulesLeavesNoTrace) {
    constexpr const char* kFlat = R"(
root "Container" title "Root" {
  module a "Test Gain" title "A"
  module b "Test Gain" title "B"
  module c "Test Gain" title "C"
  connect a."Signal Out" -> b."Signal In"
  connect b."Signal Out" -> c."Signal In"
  set a."Signal In" = "2"
}
)";
    // The same chain as kFlat, but B sits inside a container wired through its spare pins and an
    // IO Mod.
    constexpr const char* kNested = R"(
root "Container" title "Root" {
  module a "Test Gain" title "A"
  container s "Container" title "Inner" {
    module io "IO Mod"
    module b "Test Gain" title "B"
    connect io."Signal Out" -> b."Signal In"
    connect b."Signal Out" -> io."Signal In"
  }
  module c "Test Gain" title "C"
  connect a."Signal Out" -> s."Spare"
  connect s."Spare" -> c."Signal In"
  set a."Signal In" = "2"
}
)";
    std::vector<int> orders[2];
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "flat" : "nested");
        auto e = Start(k == 0 ? kFlat : kNested);
        ug_base* a = e->Unit("A");
        ug_base* b = e->Unit("B");
        ug_base* c = e->Unit("C");
        ASSERT_TRUE(a && b && c);
        UPlug* a_out = e->Plug("A", "Signal Out");
        UPlug* b_out = e->Plug("B", "Signal Out");
        ASSERT_EQ(a_out->connections.size(), 1u);
        EXPECT_EQ(a_out->connections[0]->to->owner, b);
        ASSERT_EQ(b_out->connections.size(), 1u);
        EXPECT_EQ(b_out->connections[0]->to->owner, c);
        // Only the nested variant has "Inner". Its pins must hold no connections once A, B and C
        // are wired directly.
        if (CUG* inner = e->Module("Inner")) {
            for (const auto& p : inner->dsp_object()->plugs) {
                if (p->spare) {
                    EXPECT_TRUE(p->connections.empty());
                    EXPECT_TRUE(p->spare->connections.empty());
                }
            }
        }
        // Sort orders must match between the flat and nested builds.
        orders[k] = {a->sort_order, b->sort_order, c->sort_order};

        UPlug* out = e->Plug("C", "Signal Out");
        e->Record(out);
        e->Run(e->engine().block());
        // 2 at 0.1 per unit, through three gains of 1, gives 0.2.
        for (float v : e->Recorded(out)) ASSERT_FLOAT_EQ(v, 0.2f);
    }
    EXPECT_EQ(orders[1], orders[0]);
    // A chain of three orders as 8, 4, 0, the same as the chain case in the sort order test.
    EXPECT_EQ(orders[0], (std::vector<int>{8, 4, 0}));
}

TEST(GraphContainers, PinsWiredOnOneSideOnlyConnectNothing) {
    auto e = Start(R"(
root "Container" title "Root" {
  container s "Container" title "Inner" {
    module io "IO Mod"
    module b "Test Gain" title "B"
    connect io."Spare" -> b."Signal In"
  }
  module a "Test Gain" title "A"
  module c "Test Gain" title "C"
  connect a."Signal Out" -> s."Spare"
  connect s."Spare" -> c."Signal In"
}
)");
    // A pin wired outside but not inside, or the other way round, must leave both ends
    // unconnected.
    EXPECT_TRUE(e->Plug("A", "Signal Out")->connections.empty());
    EXPECT_TRUE(e->Plug("B", "Signal In")->connections.empty());
    EXPECT_TRUE(e->Plug("C", "Signal In")->connections.empty());
    int pins = 0;
    for (const auto& p : e->Unit("Inner")->plugs) {
        if (!p->spare) continue;
        ++pins;
        EXPECT_TRUE(p->connections.empty());
        EXPECT_TRUE(p->spare->connections.empty());
    }
    EXPECT_EQ(pins, 3);

    UPlug* out = e->Plug("C", "Signal Out");
    e->Record(out);
    e->Run(e->engine().block());
    // C gets no signal through the half-wired pin, so it outputs silence.
    for (float v : e->Recorded(out)) ASSERT_EQ(v, 0.0f);
}

// --- sort order ---------------------------------------------------------------------------------

struct OrderCase {
    const char* what;
    // Units 0..n-1 (Gain units); each link is (source, destination), through the source's
    // output unless `through_pin` (a pass-through plug that is not an output).
    int count;
    // Pairs of unit indices: (source, destination).
    std::vector<std::pair<int, int>> links;
    bool through_pin;
    // Flags added to unit 0 before the orders are computed.
    uint32_t early_flags_of_0;
    // One sort order per unit, in unit order.
    std::vector<int> expected;
};

TEST(GraphSortOrder, SourcesAreOrderedAboveWhatTheyFeed) {
    const OrderCase cases[] = {
        {"a sink found first gets 0, its source 4", 2, {{1, 0}}, false, 0, {0, 4}},
        {"walking downstream from the source finds the sink", 2, {{0, 1}}, false, 0, {4, 0}},
        {"a queued source with nothing downstream gets 3", 2, {{1, 0}}, true, 0, {0, 3}},
        {"a chain", 3, {{0, 1}, {1, 2}}, false, 0, {8, 4, 0}},
        {"a diamond", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, false, 0, {8, 4, 4, 0}},
        {"schedule early adds 200", 2, {{0, 1}}, false, ug_flag::kScheduleEarly, {204, 0}},
        {"a module without connections", 1, {}, false, 0, {0}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Bare units on a 16-sample engine, wired by hand, with no document involved.
        EngineCore engine(16);
        std::vector<std::unique_ptr<Gain>> units;
        std::vector<ug_base*> list;
        for (int i = 0; i < c.count; ++i) {
            units.push_back(test::MakeUnit<Gain>(engine, -1));
            list.push_back(units.back().get());
        }
        units[0]->flags |= c.early_flags_of_0;
        for (auto [from, to] : c.links) {
            // With through_pin, each link uses a new container-io plug on the source instead of
            // its output.
            UPlug* out = c.through_pin
                             ? units[static_cast<size_t>(from)]->AddPlug(DR_CONTAINER_IO, PT_AUDIO)
                             : units[static_cast<size_t>(from)]->plug(Gain::out_signal);
            ConnectPlugs(out, units[static_cast<size_t>(to)]->plug(Gain::in_signal));
        }
        // The cases show the rules: a sink gets 0, each step upstream adds 4, a source queued with
        // nothing downstream gets 3, and schedule early adds 200.
        ComputeSortOrders(list);
        std::vector<int> got;
        for (ug_base* u : list) got.push_back(u->sort_order);
        EXPECT_EQ(got, c.expected);
    }
}

// --- build errors ---------------------------------------------------------------------------------

struct FeedbackCase {
    const char* what;
    const char* patch;
    const char* text;
    // Connections expected in red, as "from -> to".
    std::set<std::string> highlighted;
};

TEST(GraphFeedback, IsReportedWithTheModulesAndTheirConnectionsHighlighted) {
    const FeedbackCase cases[] = {
        {"A -> B -> A",
         R"(
root "Container" title "Root" {
  module a "Test Gain" title "A"
  module b "Test Gain" title "B"
  connect a."Signal Out" -> b."Signal In"
  connect b."Signal Out" -> a."Signal In"
}
)",
         "This patch contains a FEEDBACK path (highlighed in red), Please remove.\n Root.A -> Root.B",
         {"B -> A"}},
        {"a module feeding itself",
         R"(
root "Container" title "Root" {
  module a "Test Gain" title "A"
  connect a."Signal Out" -> a."Signal In"
}
)",
         "This patch contains a FEEDBACK path (highlighed in red), Please remove.\n Root.A -> Root.A",
         {"A -> A"}},
        {"a loop through a container: no direct connection to highlight",
         R"(
root "Container" title "Root" {
  module a "Test Gain" title "A"
  container s "Container" title "Inner" {
    module io "IO Mod"
    module b "Test Gain" title "B"
    connect io."Signal Out" -> b."Signal In"
    connect b."Signal Out" -> io."Signal In"
  }
  connect a."Signal Out" -> s."Spare"
  connect s."Spare" -> a."Signal In"
}
)",
         "This patch contains a FEEDBACK path, Please remove.\n Root.A -> Inner.B",
         {}},
    };
    for (const FeedbackCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = Build(c.patch);
        // A feedback loop yields no graph at all.
        EXPECT_EQ(b->graph, nullptr);
        // Compared character for character with the builder's text, including the path it names.
        EXPECT_EQ(b->error, c.text);
        std::set<std::string> red;
        CollectHighlighted(*b->doc.root(), red);
        // Only a connection that closes the loop directly is highlighted. A loop through a
        // container highlights nothing.
        EXPECT_EQ(red, c.highlighted);
        // Nothing of the discarded graph stays reachable.
        CUG* a = b->Module("A");
        // The discarded graph's units are detached from their modules, and the engine no longer
        // finds them by handle.
        EXPECT_EQ(a->dsp_object(), nullptr);
        EXPECT_EQ(b->engine.FindTarget(a->handle()), nullptr);
    }
}

struct NoteSourceCase {
    const char* what;
    const char* patch;
    // True when the build must refuse the patch.
    bool fails;
};

TEST(GraphNoteSources, NestedNoteSourcesAreAnError) {
    const NoteSourceCase cases[] = {
        {"a note source beside a container with its own",
         R"(
root "Container" title "Root" {
  module n1 "Test Note Source" title "N1"
  container s "Container" title "Voices" {
    module n2 "Test Note Source" title "N2"
  }
}
)",
         true},
        {"a note source two containers further in",
         R"(
root "Container" title "Root" {
  container s "Container" title "Outer" {
    module n1 "Test Note Source" title "N1"
    container t "Container" title "Inner" {
      module n2 "Test Note Source" title "N2"
    }
  }
}
)",
         true},
        {"a container that keeps voices without a note source",
         R"(
root "Container" title "Root" {
  module n1 "Test Note Source" title "N1"
  container s "Container" title "Voices" {
    module p "Test Poly Controller" title "P"
  }
}
)",
         false},
        {"note sources in sibling containers",
         R"(
root "Container" title "Root" {
  container s "Container" title "One" {
    module n1 "Test Note Source" title "N1"
  }
  container t "Container" title "Two" {
    module n2 "Test Note Source" title "N2"
  }
}
)",
         false},
    };
    for (const NoteSourceCase& c : cases) {
        SCOPED_TRACE(c.what);
        MessageCapture messages;
        auto b = Build(c.patch);
        // Fails only when a note source sits inside a container that is already under another note
        // source. Siblings and poly controllers are accepted.
        EXPECT_EQ(b->graph == nullptr, c.fails);
        EXPECT_EQ(b->error, c.fails ? "ERROR: You have more than one 'MidiToCv', 'Soundfont "
                                      "Player', or 'Drum Trigger' in same container (or in a "
                                      "sub-container)."
                                    : "");
        // The refusal goes to the error text, not to a message shown to the user.
        EXPECT_TRUE(messages.texts().empty());
    }
}

TEST(GraphNoteSources, ContainersWithANoteSourceKeepTheirOwnVoices) {
    auto b = Build(R"(
root "Container" title "Root" {
  module a "Test Gain" title "A"
  container flat "Container" title "Flat" {
    module f "Test Gain" title "F"
  }
  container poly "Container" title "Poly" {
    module n "Test Note Source" title "N"
    module v "Test Gain" title "V"
  }
}
)");
    ASSERT_NE(b->graph, nullptr) << b->error;
    auto* poly = dynamic_cast<ug_container*>(b->Unit("Poly"));
    ASSERT_NE(poly, nullptr);
    // True when u is among the units of c's first voice.
    auto held_by = [](const ug_container& c, const ug_base* u) {
        for (const auto& m : c.voice(0).modules()) {
            if (m.get() == u) return true;
        }
        return false;
    };
    // "Flat" has no note source, so it and its contents sit in the root's voice. "Poly" itself is
    // held there too.
    for (const char* title : {"A", "Flat", "F", "Poly"}) {
        EXPECT_TRUE(held_by(*b->graph, b->Unit(title))) << title;
    }
    for (const char* title : {"N", "V"}) {
        EXPECT_TRUE(held_by(*poly, b->Unit(title))) << title;
        EXPECT_EQ(b->Unit(title)->parent, poly) << title;
        // Units under a note source take the poly container as both parent and program scope.
        EXPECT_EQ(b->Unit(title)->program_scope, poly) << title;
    }
    EXPECT_EQ(poly->voice(0).note_source(), b->Unit("N"));
    // The root has no note source of its own.
    EXPECT_EQ(b->graph->voice(0).note_source(), nullptr);
    EXPECT_EQ(b->Unit("F")->parent, b->graph.get());

    // Voice lists are in ascending processing order.
    for (const ug_container* c : {static_cast<const ug_container*>(b->graph.get()),
                                  static_cast<const ug_container*>(poly)}) {
        // Each voice lists its units by rising sort order.
        const auto& units = c->voice(0).modules();
        EXPECT_TRUE(std::is_sorted(units.begin(), units.end(), [](const auto& x, const auto& y) {
            return x->sort_order < y->sort_order;
        }));
    }
}

TEST(GraphNoteSources, TwoInOneContainerAreBuiltButStopTheEngine) {
    MessageCapture messages;
    auto b = Build(R"(
root "Container" title "Root" {
  module n1 "Test Note Source" title "N1"
  module n2 "Test Note Source" title "N2"
}
)");
    ASSERT_NE(b->graph, nullptr);
    // Two note sources side by side build, but they produce this message and set the engine to
    // stop.
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{
                  "You have several 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' modules "
                  "together. Put each in it's own container."}));
    EXPECT_TRUE(b->engine.stopping.load());
    // The first note source becomes the voice's note source.
    EXPECT_EQ(b->graph->voice(0).note_source(), b->Unit("N1"));
    EXPECT_NE(b->Unit("N2"), nullptr) << "the second one is built all the same";
}

// --- modules whose plugs don't fit their unit -------------------------------------------------

// A module read from a damaged file may lack a plug, hold one twice or one of nothing of its
// type. Its unit would reach a missing member or one bound to another type, so
// the module is left out and named; the rest of the patch is built.
TEST(GraphPlugCheck, AModuleWhosePlugsDontFitItsUnitIsLeftOutAndNamed) {
    struct Case {
        const char* name;
        void (*damage)(CUG& g);
        // Each case damages module G's plugs before the graph is built.
        const char* reason;  // empty: the module fits
    };
    const Case cases[] = {
        {"intact", [](CUG&) {}, ""},
        {"last missing", [](CUG& g) { g.RemovePlug(g.plugs()[2].get()); }, "\"Signal Out\" is missing"},
        {"first missing", [](CUG& g) { g.RemovePlug(g.plugs()[0].get()); },
         "\"Gain\" stands where \"Signal In\" belongs"},
        {"twice", [](CUG& g) { g.AddPlug(std::make_unique<CPlug2>(int16_t{2}, "")); },
         "\"Signal Out\" is there twice"},
        {"of nothing", [](CUG& g) { g.AddPlug(std::make_unique<CPlug2>(int16_t{40}, "")); },
         "plug 4 belongs to nothing of its type"},
    };
    test::RegisterEngineTestTypes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built b;
        patch_text::Error error;
        const auto no_files = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
            return std::nullopt;
        };
        ASSERT_TRUE(patch_text::BuildText(R"(
root "Container" title "Root" {
  module g "Test Gain" title "G"
  module sink "Test Gain" title "Sink"
  connect g."Signal Out" -> sink."Signal In"
}
)",
                                          b.doc, no_files, &error))
            << error.message;
        // The damage is applied to the document after parsing and before BuildGraph.
        c.damage(*b.Module("G"));
        b.graph = BuildGraph(*b.doc.root(), b.engine, &b.error, &b.left_out);
        ASSERT_NE(b.graph, nullptr) << b.error;
        EXPECT_NE(b.Unit("Sink"), nullptr) << "the rest is built";
        // An empty reason marks the intact case: G must be built and nothing named.
        if (*c.reason == 0) {
            EXPECT_NE(b.Unit("G"), nullptr);
            EXPECT_EQ(b.left_out, "");
            continue;
        }
        EXPECT_EQ(b.Unit("G"), nullptr);
        // A left-out module gets no unit and no engine target.
        EXPECT_EQ(b.engine.FindTarget(b.Module("G")->handle()), nullptr);
        EXPECT_EQ(b.left_out,
                  std::string("These modules can't run and were left out; the rest of the patch "
                              "plays:\n Root.G (Test Gain): its plugs don't match its type (") +
                      c.reason + "; the patch may be damaged)");
    }
}

// A module whose type names a unit not written yet is left out and named, not dropped in
// silence; panel-only types, which have no unit, are not named.
TEST(GraphPlugCheck, ModulesWithoutAUnitAreNamed) {
    auto b = Build(R"(
root "Container" title "Root" {
  container inner "Container" title "Inner" {
    module u "Test Unwritten" title "Later"
    module p "Test Panel Only" title "Knob Art"
    module g "Test Gain" title "G"
  }
}
)");
    ASSERT_NE(b->graph, nullptr) << b->error;
    EXPECT_NE(b->Unit("G"), nullptr);
    // Only the unwritten type is named, with its container's title. The panel-only module is not
    // named.
    EXPECT_EQ(b->left_out,
              "These modules can't run and were left out; the rest of the patch plays:\n "
              "Inner.Later (Test Unwritten): not supported by this version");

    // The application tells the user once, not at every restart of the engine.
    MessageCapture messages;
    auto e = Start(R"(
root "Container" title "Root" {
  module u "Test Unwritten" title "Later"
  module g "Test Gain" title "G"
}
)");
    EXPECT_NE(e->Unit("G"), nullptr);
    // A second start of the same engine must not repeat the message, so exactly one is shown.
    ASSERT_TRUE(e->Start());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text,
              "These modules can't run and were left out; the rest of the patch plays:\n "
              "Root.Later (Test Unwritten): not supported by this version");
    // The message is shown as a warning, since the rest of the patch still plays.
    EXPECT_EQ(messages.messages()[0].icon, platform::MessageIcon::Warning);
}

// Units open the data files their modules name through the patch, from any depth of
// containers.
TEST(GraphBuilderDocument, EveryUnitFindsItsPatch) {
    auto e = Start(R"(
root "Container" title "Root" {
  module a "Test Gain" title "Top"
  container c "Container" title "Inner" {
    module b "Test Gain" title "Deep"
  }
})");
    for (const char* title : {"Top", "Deep"}) {
        ASSERT_NE(e->Unit(title), nullptr) << title;
        // Units at the top and inside a container both see the engine's document.
        EXPECT_EQ(e->Unit(title)->patch_document(), &e->document()) << title;
    }
}

}  // namespace
}  // namespace md
