// Dense MIDI through the plug-in, as a host sends it: a flood at one sample is handled within
// the block's budget and its drop told once per burst, a flood into an instrument allocates
// nothing on the audio thread, and a host's offsets outside the block land at its edges
// instead of piling up or waiting for hours.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "document/container.h"
#include "engine/engine_test_types.h"
#include "engine/event_budget.h"
#include "engine/event_processor.h"
#include "engine/md_audio_master.h"
#include "engine/test_units.h"
#include "support/allocation_counter.h"
#include "support/message_capture.h"
#include "support/test_patches.h"
#include "support/vst_test_host.h"

namespace md::test {
namespace {

// Host block size used for every Start and Run. The offset cases divide by it to work out which
// call an event lands in.
constexpr int kBlock = 256;  // sub-blocks of 128

// Patch with one container whose spare io plug feeds a MIDI sink, so events the host sends reach
// the sink. Sink() finds it by its title.
const char* const kSinkPatch = R"(
root "Container" title "Root" {
  container patch "Container" title "P" {
    module sink "Test MIDI Sink" title "Sink"
    connect io."Spare" -> sink."MIDI In"
  }
}
)";

// Depth-first search of the document. It returns the unit of the first module whose title matches,
// and that unit may itself be null. It returns nullptr when no module matches.
ug_base* FindUnit(const CContainer& c, std::string_view title) {
    for (const auto& child : c.children()) {
        // Children that are not modules, such as connections, are skipped.
        auto* m = dynamic_cast<CUG*>(child.get());
        if (m == nullptr) continue;
        if (m->title() == title) return m->dsp_object();
        // A container is a module too, so its own title is checked before its contents are
        // searched.
        if (auto* sub = dynamic_cast<CContainer*>(m)) {
            if (ug_base* u = FindUnit(*sub, title)) return u;
        }
    }
    return nullptr;
}

// Returns null when the module titled "Sink" is missing or its unit is not a MidiSink.
MidiSink* Sink(EffectUnderTest& e) {
    return dynamic_cast<MidiSink*>(FindUnit(*e.effect().application().document()->root(), "Sink"));
}

// Note-on on channel 0 at velocity 100. The key is masked to 0..127, so key 300 becomes 44; the
// flood's keys therefore cycle 0..127.
vst::VstMidiEvent NoteOn(int32_t delta, int key) {
    vst::VstMidiEvent m{};
    m.type = vst::kVstMidiType;
    m.byteSize = sizeof(vst::VstMidiEvent) - 8;
    m.deltaFrames = delta;
    m.midiData[0] = static_cast<char>(0x90);
    m.midiData[1] = static_cast<char>(key & 0x7F);
    m.midiData[2] = 100;
    return m;
}

// Two channels in and out, each one host block long.
struct Buffers {
    std::vector<std::vector<float>> in =
        std::vector<std::vector<float>>(2, std::vector<float>(kBlock));
    std::vector<std::vector<float>> out =
        std::vector<std::vector<float>>(2, std::vector<float>(kBlock));
};

TEST(DenseMidi, AFloodAtOneSampleStopsAtTheBudgetAndEachBurstIsToldOnce) {
    RegisterEngineTestTypes();
    TestHost host;
    MessageCapture messages;
    EffectUnderTest e(kSinkPatch);
    ASSERT_TRUE(e.ok());
    e.Start(44100.0f, kBlock);
    MidiSink* sink = Sink(e);
    ASSERT_NE(sink, nullptr);
    Buffers b;
    std::vector<vst::VstMidiEvent> flood;
    // All 20000 events share offset 0, so they all fall into the first sub-block.
    for (int i = 0; i < 20000; ++i) flood.push_back(NoteOn(0, i));
    const size_t budget = EventBudget::kPerSubBlock;
    // Everything past the per-sub-block budget is dropped from a single flooded call.
    const size_t dropped = flood.size() - budget;

    e.SendMidi(flood);
    e.Run(b.in, b.out, kBlock);
    ASSERT_EQ(sink->received.size(), budget) << "the first events, in order, up to the budget";
    for (size_t i = 0; i < budget; ++i) {
        // The key sits in bits 8..14 of the packed message, and it must follow the send order
        // modulo 128.
        ASSERT_EQ((sink->received[i].message >> 8) & 0x7F, i % 128) << i;
        ASSERT_EQ(sink->received[i].time, 0u) << i;
    }
    // The drop is reported only after a call that drops nothing. An idle during the burst must
    // stay silent.
    e.Dispatch(vst::effIdle);
    EXPECT_TRUE(messages.texts().empty()) << "told when the burst is over, not during it";
    e.Run(b.in, b.out, kBlock);  // nothing dropped: the burst has ended
    e.Dispatch(vst::effIdle);
    ASSERT_EQ(messages.texts().size(), 1u);
    // The message carries the dropped count, e.g. 20000 minus the budget.
    EXPECT_NE(messages.texts()[0].find(" " + std::to_string(dropped) + " MIDI events"),
              std::string::npos)
        << messages.texts()[0];

    // Two calls in a row that drop make one burst, one message with both counts.
    for (int call = 0; call < 2; ++call) {
        // Two consecutive flooded calls form one burst.
        e.SendMidi(flood);
        e.Run(b.in, b.out, kBlock);
    }
    // Three quiet calls with idles: the burst ends on the first, and the later idles must add no
    // further message.
    for (int call = 0; call < 3; ++call) {
        e.Run(b.in, b.out, kBlock);
        e.Dispatch(vst::effIdle);
    }
    ASSERT_EQ(messages.texts().size(), 2u);
    // The second message sums both calls' drops into one count.
    EXPECT_NE(messages.texts()[1].find(" " + std::to_string(2 * dropped) + " MIDI events"),
              std::string::npos)
        << messages.texts()[1];
    // Each of the three flooded calls let exactly one budget's worth through.
    EXPECT_EQ(sink->received.size(), 3 * budget);
}

// The flood into an instrument: whatever the budget lets through is played with the engine's
// own event records, on whichever thread the host processes.
TEST(DenseMidi, AFloodIntoAnInstrumentAllocatesNothingOnTheAudioThread) {
    TestHost host;
    MessageCapture messages;
    EffectUnderTest e(SubtractivePatch(16, 2));
    ASSERT_TRUE(e.ok());
    e.Start(44100.0f, kBlock);
    vst::AEffect* a = e.aeffect();
    std::vector<float> in(kBlock), left(kBlock), right(kBlock);
    float* ins[] = {in.data(), in.data()};
    float* outs[] = {left.data(), right.data()};
    std::vector<vst::VstMidiEvent> flood;
    // Offsets spread over the whole block and keys run 36..95, so the events fall into both
    // sub-blocks.
    for (int i = 0; i < 20000; ++i) flood.push_back(NoteOn(i % kBlock, 36 + i % 60));
    // The first call runs before counting starts, so one-time setup on the engine's first call is
    // not counted.
    a->processReplacing(a, ins, outs, kBlock);  // the engine's first call
    e.SendMidi(flood);
    // Starts non-zero so the expectation can pass only if the audio thread stores its count.
    size_t allocations = 1;
    // A thread other than the one that started the engine, as hosts may switch threads.
    std::thread audio([&] {
        AllocationCounter counter;
        for (int call = 0; call < 8; ++call) a->processReplacing(a, ins, outs, kBlock);
        allocations = counter.count();
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    float peak = 0.0f;
    // Peak of the left channel from the last of the eight calls.
    for (float v : left) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f) << "the notes let through play";
}

TEST(DenseMidi, HostOffsetsOutsideTheBlockLandAtItsEdgesWithoutPilingUp) {
    RegisterEngineTestTypes();
    struct Case {
        const char* what;
        int32_t delta;
        int32_t lands;  // samples after the call's start
    };
    // Offsets before the block land at 0. Offsets up to kBlock + kLateEventWindow - 1 are kept for
    // a later call. Anything later lands on the block's last sample.
    const Case cases[] = {
        {"before the block", -5, 0},
        {"far before", -(1 << 30), 0},
        {"the earliest there is", INT32_MIN, 0},
        {"the block's last sample", kBlock - 1, kBlock - 1},
        {"in the next block: kept", kBlock + 44, kBlock + 44},
        {"the last kept", kBlock + kLateEventWindow - 1, kBlock + kLateEventWindow - 1},
        {"a broken offset", kBlock + kLateEventWindow, kBlock - 1},
        {"far ahead", 1 << 30, kBlock - 1},
        {"the latest there is", INT32_MAX, kBlock - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        EffectUnderTest e(kSinkPatch);
        ASSERT_TRUE(e.ok());
        e.Start(44100.0f, kBlock);
        MidiSink* sink = Sink(e);
        ASSERT_NE(sink, nullptr);
        Buffers b;
        // One call first, so the event's call does not start at the engine's first sample.
        e.Run(b.in, b.out, kBlock);
        const uint32_t start = e.effect().application().engine()->now;
        std::vector<vst::VstMidiEvent> one = {NoteOn(c.delta, 60)};
        e.SendMidi(one);
        e.Run(b.in, b.out, kBlock);
        // Number of calls up to and including the one containing `lands`. For lands 300: (300 +
        // 256) / 256 = 2; for 255: 1.
        const int calls = (c.lands + kBlock) / kBlock;  // up to the call it lands in
        for (int k = 1; k < calls; ++k) e.Run(b.in, b.out, kBlock);
        ASSERT_EQ(sink->received.size(), 1u);
        EXPECT_EQ(sink->received[0].time, start + static_cast<uint32_t>(c.lands));
        // The event was delivered once, and no copy stays queued.
        EXPECT_FALSE(sink->HasEvents());
    }
}

// Fifty calls each send offsets far ahead, far behind and at INT32_MAX. Each call must deliver all
// three and leave nothing queued, so the count grows by exactly 3 per call.
TEST(DenseMidi, OffsetsFarOutsideEveryBlockNeverPileUp) {
    RegisterEngineTestTypes();
    TestHost host;
    EffectUnderTest e(kSinkPatch);
    ASSERT_TRUE(e.ok());
    e.Start(44100.0f, kBlock);
    MidiSink* sink = Sink(e);
    ASSERT_NE(sink, nullptr);
    Buffers b;
    for (int call = 1; call <= 50; ++call) {
        std::vector<vst::VstMidiEvent> events = {NoteOn(1 << 30, 60), NoteOn(-(1 << 30), 61),
                                                 NoteOn(INT32_MAX, 62)};
        e.SendMidi(events);
        e.Run(b.in, b.out, kBlock);
        ASSERT_EQ(sink->received.size(), static_cast<size_t>(3 * call));
        ASSERT_FALSE(sink->HasEvents()) << "call " << call;
    }
}

}  // namespace
}  // namespace md::test
