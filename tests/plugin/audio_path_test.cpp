// Samples, MIDI and host time between the host and the patch, through the process calls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/engine_test_types.h"
#include "engine/md_audio_master.h"
#include "platform/denormals.h"
#include "plugin/host_time.h"
#include "support/test_patches.h"
#include "support/vst_test_host.h"

namespace md::test {
namespace {

// A signal no two samples of which are equal, so a shifted or repeated sample shows.
float Sample(int channel, int i) {
    // Channel shifts the phase by one radian, so the two channels differ from the first sample on,
    // and the 1e-4 step repeating every 7 samples keeps neighbouring samples apart where the sine
    // is flat: Sample(0,0) is 0 while Sample(1,0) is about 0.42.
    return std::sin(0.01f * static_cast<float>(i) + static_cast<float>(channel)) * 0.5f +
           1e-4f * static_cast<float>(i % 7);
}

// Units compute with denormals flushed although the host's thread doesn't flush them, and
// the host's thread gets its own mode back when the call returns.
TEST(AudioPath, UnitsRunWithDenormalsFlushedAndTheHostKeepsItsMode) {
    // Called before the patch is built, since the patch names the "Test Mode Probe" type.
    RegisterEngineTestTypes();
    TestHost host;
    EffectUnderTest e(StereoThroughPatch("", "P", "    module probe \"Test Mode Probe\"\n"));
    ASSERT_TRUE(e.ok());
    e.Start(44100.0f, 64);
    // The test thread itself must not be flushing, or the probe's count and the final check would
    // prove nothing.
    ASSERT_FALSE(platform::DenormalsFlushed::Active());
    // The counters are static and shared by every run of the probe, so they start from zero here.
    ModeProbe::calls = 0;
    ModeProbe::flushed_calls = 0;
    std::vector<std::vector<float>> in(2, std::vector<float>(64)), out(2, std::vector<float>(64));
    for (int i = 0; i < 4; ++i) e.Run(in, out, 64);
    EXPECT_GT(ModeProbe::calls.load(), 0);
    // Every probe call, not just some, must have seen flushed denormals.
    EXPECT_EQ(ModeProbe::flushed_calls.load(), ModeProbe::calls.load());
    EXPECT_FALSE(platform::DenormalsFlushed::Active());
}

TEST(AudioPath, OutputEqualsInputBitForBitForEveryBlockSize) {
    // Sizes from a single sample up to 4096, some of them not powers of two.
    for (int block : {1, 7, 64, 441, 512, 4096}) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        TestHost host;
        EffectUnderTest e(StereoThroughPatch());
        ASSERT_TRUE(e.ok());
        e.Start(44100.0f, block);
        int done = 0;
        // At least 5000 samples, or three blocks when the block is larger: block 1 takes 5000
        // calls, block 4096 takes 12288 samples.
        const int total = std::max(3 * block, 5000);
        while (done < total) {
            std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<size_t>(block)));
            // Filled with 9 so that any sample the effect leaves unwritten fails the comparison.
            std::vector<std::vector<float>> out(2,
                                                std::vector<float>(static_cast<size_t>(block), 9));
            for (int c = 0; c < 2; ++c) {
                // Indexed by the running sample count, so each block continues the previous one
                // and a dropped or repeated sample across a block boundary shows.
                for (int i = 0; i < block; ++i) in[c][static_cast<size_t>(i)] = Sample(c, done + i);
            }
            e.Run(in, out, block);
            // Vector equality compares every float exactly, so any rounding fails.
            ASSERT_EQ(out, in) << "from sample " << done;
            done += block;
        }
    }
}

TEST(AudioPath, AccumulatingProcessAddsToTheHostBuffers) {
    TestHost host;
    EffectUnderTest e(StereoThroughPatch());
    ASSERT_TRUE(e.ok());
    e.Start(44100.0f, 256);
    std::vector<std::vector<float>> in(2, std::vector<float>(256, 0.25f));
    std::vector<std::vector<float>> out(2, std::vector<float>(256, 1.0f));
    // The last argument selects the accumulating call: 1.0 already in the buffer plus 0.25 passed
    // through gives 1.25, exact in float.
    e.Run(in, out, 256, true);
    for (const auto& channel : out) {
        for (float v : channel) ASSERT_EQ(v, 1.25f);
    }
}

TEST(AudioPath, NothingIsTouchedWhileSuspended) {
    TestHost host;
    EffectUnderTest e(StereoThroughPatch());
    ASSERT_TRUE(e.ok());
    std::vector<std::vector<float>> in(2, std::vector<float>(64, 0.5f));
    std::vector<std::vector<float>> out(2, std::vector<float>(64, 3.0f));
    // No Start yet, so the buffer must keep its 3.0.
    e.Run(in, out, 64);  // before resume
    EXPECT_EQ(out[0][0], 3.0f);
    e.Start();
    // A value of 0 suspends the effect again after Start resumed it.
    e.Dispatch(vst::effMainsChanged, 0, 0);
    e.Run(in, out, 64);
    // The last sample of the second channel, the far end of the buffers.
    EXPECT_EQ(out[1][63], 3.0f);
}

vst::VstMidiEvent Midi(int32_t delta, uint8_t status, uint8_t d1, uint8_t d2) {
    vst::VstMidiEvent m{};
    m.type = vst::kVstMidiType;
    m.byteSize = sizeof(vst::VstMidiEvent) - 8;
    m.deltaFrames = delta;
    m.midiData[0] = static_cast<char>(status);
    m.midiData[1] = static_cast<char>(d1);
    m.midiData[2] = static_cast<char>(d2);
    return m;
}

TEST(MidiPath, EventsKeepTheirSampleAcrossTheEngineAndBlocks) {
    TestHost host;
    EffectUnderTest e(StereoThroughPatch());
    ASSERT_TRUE(e.ok());
    e.Start(44100.0f, 256);
    std::vector<std::vector<float>> in(2, std::vector<float>(256));
    std::vector<std::vector<float>> out(2, std::vector<float>(256));

    // Deliberately out of order: the delta of 10 comes after 300, yet the host must receive the
    // events sorted by sample.
    std::vector<vst::VstMidiEvent> events = {
        Midi(-5, 0x90, 60, 100),  // before the block: at its start
        Midi(100, 0x80, 60, 0),   // inside
        Midi(300, 0xC3, 7, 0),    // beyond: 44 samples into the next block
        Midi(10, 0xD1, 90, 0),    // channel pressure
    };
    // A copy of the first event retagged as SysEx, which must not reach the host.
    events.push_back(events[0]);
    events.back().type = vst::kVstSysExType;  // not MIDI: ignored
    e.SendMidi(events);
    e.Run(in, out, 256);
    // The clamping of -5 to 0 happens without writing into the host's array.
    EXPECT_EQ(events[0].deltaFrames, -5) << "the host's events are not written";

    // Three of the five: the SysEx event is dropped and the event at 300 is held for the next
    // block; delivered in the order 0, 10, 100.
    ASSERT_EQ(host.midi.size(), 3u);
    EXPECT_EQ(host.midi[0].delta, 0);
    EXPECT_EQ(host.midi[0].bytes, (std::array<uint8_t, 4>{0x90, 60, 100, 0}));
    EXPECT_EQ(host.midi[1].delta, 10);
    // Channel pressure carries one data byte, so the expected record has 0xFF in the third slot
    // instead of the 0 that was passed.
    EXPECT_EQ(host.midi[1].bytes, (std::array<uint8_t, 4>{0xD1, 90, 0xFF, 0}));
    EXPECT_EQ(host.midi[2].delta, 100);
    EXPECT_EQ(host.midi[2].bytes, (std::array<uint8_t, 4>{0x80, 60, 0, 0}));

    host.midi.clear();
    e.Run(in, out, 256);  // no new events
    ASSERT_EQ(host.midi.size(), 1u);
    // 300 minus the 256 samples of the first block leaves 44.
    EXPECT_EQ(host.midi[0].delta, 44);
    EXPECT_EQ(host.midi[0].bytes, (std::array<uint8_t, 4>{0xC3, 7, 0xFF, 0}));

    host.midi.clear();
    e.Run(in, out, 256);
    // A held event is delivered once only.
    EXPECT_TRUE(host.midi.empty());
}

// --- host time ----------------------------------------------------------------------------------

TEST(HostTime, MovesToTheSubBlockStartAtTheHostTempo) {
    // 100 beats per minute at 40960 Hz: 24576 samples a beat, one MIDI clock every 1024.
    vst::VstTimeInfo host{};
    host.samplePos = 1000.0;
    host.sampleRate = 40960.0;
    host.tempo = 100.0;
    host.ppqPos = 10.0;
    host.barStartPos = 8.0;
    host.timeSigNumerator = 4;
    host.timeSigDenominator = 4;
    host.flags = vst::kVstTempoValid | vst::kVstBarsValid | vst::kVstTimeSigValid;
    // Filter is the flags the caller asks for, offset the sub-block's start in samples from the
    // host block; the rest are the expected results.
    struct Case {
        const char* what;
        int32_t filter;
        int32_t offset;
        double sample_pos, ppq, bar_start;
        int32_t to_clock;
    } cases[] = {
        {"third 128-sample sub-block, no musical position", 0, 256, 1256.0, 10.0, 8.0, 0},
        {"one beat on", vst::kVstPpqPosValid, 24576, 25576.0, 11.0, 8.0, 0},
        {"between two clocks: back to the last one", vst::kVstPpqPosValid, 1536, 2536.0, 10.0625,
         8.0, -512},
        {"into the next bar", vst::kVstPpqPosValid | vst::kVstBarsValid, 4 * 24576, 99304.0, 14.0,
         12.0, 0},
        {"sub-block begun in the previous host block", vst::kVstPpqPosValid, -24576, -23576.0, 9.0,
         8.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Returns a copy of the host's time moved by offset samples; without kVstPpqPosValid in
        // the filter, ppq and bar start stay as the host gave them.
        const vst::VstTimeInfo t = AdjustHostTime(host, c.filter, c.offset, 40960.0f);
        EXPECT_DOUBLE_EQ(t.samplePos, c.sample_pos);
        EXPECT_DOUBLE_EQ(t.ppqPos, c.ppq);
        EXPECT_DOUBLE_EQ(t.barStartPos, c.bar_start);
        // Case three: 1536 samples is 1.5 clocks of 1024 past beat 10, which lies on a clock, so
        // the last clock is 512 samples back.
        EXPECT_EQ(t.samplesToNextClock, c.to_clock);
        EXPECT_EQ((t.flags & vst::kVstPpqPosValid) != 0, (c.filter & vst::kVstPpqPosValid) != 0);
    }
}

TEST(HostTime, TheEffectAsksForTheMusicalPositionAndAdjustsToTheEngineClock) {
    TestHost host;
    host.time.samplePos = 5000.0;
    EffectUnderTest e(StereoThroughPatch());
    ASSERT_TRUE(e.ok());
    e.Start(44100.0f, 512);  // sub-blocks of 128
    MdAudioMaster* engine = e.effect().application().engine();
    ASSERT_NE(engine, nullptr);
    // As inside the third sub-block of the second host block.
    engine->host_block_start = 512;
    // 768 minus 512 puts the sub-block 256 samples into the host block.
    engine->sub_block_start = 768;
    const vst::VstTimeInfo* t = e.effect().GetHostTime(vst::kVstTempoValid);
    ASSERT_NE(t, nullptr);
    // The effect adds the musical position and bars to the tempo it was asked for.
    EXPECT_EQ(host.last_time_filter.load(),
              vst::kVstTempoValid | vst::kVstPpqPosValid | vst::kVstBarsValid);
    // 5000 from the host plus the 256-sample offset.
    EXPECT_DOUBLE_EQ(t->samplePos, 5256.0);
    host.gives_time = false;
    // A host that gives no time yields null rather than a stale copy.
    EXPECT_EQ(e.effect().GetHostTime(0), nullptr);
}

}  // namespace
}  // namespace md::test
