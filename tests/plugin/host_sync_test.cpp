// The step sequencer clocked by the host inside the plug-in: the host's musical position, read
// per sub-block through the plug-in's host time, puts the notes the plug-in sends back on the
// samples where the host's clocks fall, from a transport started mid-bar.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/vst_test_host.h"

namespace md::test {
namespace {

constexpr const char* kSequencerPatch = R"(plugin_id "MSq1"
vst_flags instrument host_time
root "Container" title "Root" {
  container patch "Container" title "Seq" {
    module io "IO Mod"
    module seq "Step Sequencer" title "Seq"
    connect seq."MIDI Out" -> io."Spare"
    set seq."Clock Sync" = "2"
  }
}
)";

TEST(HostSync, NotesLandWhereTheHostsStepsFallInProcessCallsOfAnySize) {
    const struct {
        double bpm;
        double start;  // the host's position at sample 0, quarter notes
        int32_t block;
    } cases[] = {{120, 2.5, 512}, {93, 2.5, 441}, {93, 1.1, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM from " << c.start << ", blocks of "
                                        << c.block);
        TestHost host;
        EffectUnderTest e(kSequencerPatch);
        ASSERT_TRUE(e.ok());
        e.Start(44100.0f, c.block);
        const double per_quarter = 44100.0 * 60.0 / c.bpm;
        std::vector<std::vector<float>> in, out;
        std::vector<int64_t> note_ons;
        const int64_t blocks = static_cast<int64_t>(std::ceil(per_quarter * 4 / c.block));
        const int64_t total = blocks * c.block;
        for (int64_t pos = 0; pos < total; pos += c.block) {
            const double ppq = c.start + static_cast<double>(pos) / per_quarter;
            host.time.samplePos = static_cast<double>(pos);
            host.time.ppqPos = ppq;
            host.time.tempo = c.bpm;
            host.time.barStartPos = std::floor(ppq / 4) * 4;
            host.time.flags = vst::kVstTransportPlaying | vst::kVstPpqPosValid |
                              vst::kVstTempoValid | vst::kVstBarsValid;
            host.midi.clear();
            e.Run(in, out, c.block);
            for (const HostMidi& m : host.midi) {
                if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] != 0) note_ons.push_back(pos + m.delta);
            }
        }
        // A note-on every 6 clocks (24 to the quarter) counted from the bar start, on the first
        // sample at or after its place.
        std::vector<int64_t> expected;
        for (int step = static_cast<int>(std::ceil(c.start * 4 - 1e-9));; ++step) {
            const double at = (step / 4.0 - c.start) * per_quarter;
            const auto sample = static_cast<int64_t>(std::ceil(at - 1e-6));
            if (sample >= total) break;
            expected.push_back(sample);
        }
        EXPECT_EQ(note_ons, expected);
        EXPECT_GE(expected.size(), 15u);
    }
}

}  // namespace
}  // namespace md::test
