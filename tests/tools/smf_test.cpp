/*
 * Tests the standard MIDI file reader, the tempo map and VST time info built on it, and the format
 * 0 writer. Files are assembled as raw bytes with test::SmfBytes, which takes the format, the
 * division and the track bodies; ReadSmf turns them into an Smf whose events hold per-track order
 * merged by tick. A TempoMap built from an Smf (or from a fixed bpm) converts ticks, seconds and
 * quarters, and MakeTimeInfo reads it at a sample position. The writer tests write with WriteSmf0
 * and then read back with ReadSmf.
 */
#include "tools/mdhost/smf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/mdhost/tempo_map.h"
#include "tools/mdhost/time_info.h"
#include "tools/mdhost_support.h"

namespace mdhost {
namespace {

using test::SmfBytes;
using Bytes = std::vector<uint8_t>;

// Gathers the three message bytes of every event in merged order; bytes a message does not use are
// expected as 0, e.g. {0xC3, 5, 0} for a program change.
std::vector<std::array<uint8_t, 3>> MessagesOf(const Smf& smf) {
    std::vector<std::array<uint8_t, 3>> out;
    for (const SmfEvent& e : smf.events) out.push_back(e.bytes);
    return out;
}

std::vector<uint64_t> TicksOf(const Smf& smf) {
    std::vector<uint64_t> out;
    for (const SmfEvent& e : smf.events) out.push_back(e.tick);
    return out;
}

TEST(SmfReader, Format0WithRunningStatus) {
    const Bytes track = {
        0x00, 0x90, 60,   100,              // note on
        0x60, 60,   0,                      // running status: note on, velocity 0, 96 ticks later
        0x00, 0xFF, 0x01, 2,    'h', 'i',   // a text event keeps the running status
        0x10, 64,   90,                     // running status again
        0x00, 0xC3, 5,                      // program change: one data byte
        0x08, 7,                            // running status with one data byte
        0x00, 0xF0, 3,    1,    2,   0xF7,  // system exclusive: skipped
        0x00, 0xE1, 0x00, 0x40,             // pitch bend
        0x00, 0xFF, 0x2F, 0x00,             // end of track
        0x00, 0x90, 1,    1,                // after the end: not read
    };
    // SmfBytes arguments are format, ticks per quarter and the track bodies.
    const Smf smf = ReadSmf(SmfBytes(0, 96, {track}));
    EXPECT_EQ(smf.format, 0);
    EXPECT_EQ(smf.ticks_per_quarter, 96);
    // Deltas add up as 0, 96, +16 = 112, +0, +8 = 120, +0; the text meta, the system exclusive and
    // the end of track make no events, so six ticks remain.
    EXPECT_EQ(TicksOf(smf), (std::vector<uint64_t>{0, 96, 112, 112, 120, 120}));
    const std::vector<std::array<uint8_t, 3>> expected = {{0x90, 60, 100}, {0x90, 60, 0},
                                                          {0x90, 64, 90},  {0xC3, 5, 0},
                                                          {0xC3, 7, 0},    {0xE1, 0, 0x40}};
    EXPECT_EQ(MessagesOf(smf), expected);
    // The size records how many message bytes are real: two for a program change and three for a
    // note on.
    EXPECT_EQ(smf.events[3].size, 2);
    EXPECT_EQ(smf.events[0].size, 3);
    // The end tick comes from the end-of-track meta, which has delta 0 after the pitch bend at
    // 120.
    EXPECT_EQ(smf.end_tick, 120u);
}

// The delta 0x83 0x60 is a variable-length number: 3 * 128 + 0x60 = 480. The tempo bytes 0x03D090
// give 250000.
TEST(SmfReader, Format1MergesTracksInTimeOrderAndCollectsTempoAndMeter) {
    const Bytes conductor = {
        0x00, 0xFF, 0x58, 4,    3, 2,    24,   8,     // 3/4
        0x83, 0x60, 0xFF, 0x51, 3, 0x03, 0xD0, 0x90,  // at tick 480: 250000 us per quarter
        0x00, 0xFF, 0x2F, 0x00,
    };
    const Bytes notes = {
        0x00, 0x91, 60,   100,  0x83, 0x60, 0x81, 60, 0,  // on at 0, off at 480
        0x00, 0xFF, 0x2F, 0x00,
    };
    const Bytes more = {0x83, 0x60, 0xB2, 7, 99, 0x00, 0xFF, 0x2F, 0x00};  // CC at 480
    Bytes file = SmfBytes(1, 480, {conductor, notes});
    // An unknown chunk between tracks is skipped, and a third track follows it.
    const Bytes alien = test::SmfChunk("XFIH", {1, 2, 3});
    file.insert(file.end(), alien.begin(), alien.end());
    const Bytes third = test::SmfChunk("MTrk", more);
    file.insert(file.end(), third.begin(), third.end());
    // Byte 11 is the low byte of the header's track count, which follows "MThd", the 4-byte length
    // and the 2-byte format.
    file[11] = 3;  // three tracks

    const Smf smf = ReadSmf(file);
    EXPECT_EQ(smf.format, 1);
    EXPECT_EQ(smf.track_count, 3);
    ASSERT_EQ(smf.events.size(), 3u);
    // Only channel messages become events: the note on and note off of track 1, then the CC of
    // track 2. The tempo and time signature go to their own lists.
    EXPECT_EQ(TicksOf(smf), (std::vector<uint64_t>{0, 480, 480}));
    EXPECT_EQ(smf.events[1].track, 1);  // same tick: the lower track first
    EXPECT_EQ(smf.events[2].track, 2);
    ASSERT_EQ(smf.tempos.size(), 1u);
    EXPECT_EQ(smf.tempos[0].tick, 480u);
    EXPECT_EQ(smf.tempos[0].us_per_quarter, 250000u);
    ASSERT_EQ(smf.time_signatures.size(), 1u);
    EXPECT_EQ(smf.time_signatures[0].numerator, 3);
    // The time signature stores the denominator as a power of two, so byte 2 reads as 4.
    EXPECT_EQ(smf.time_signatures[0].denominator, 4);
    EXPECT_EQ(smf.end_tick, 480u);
}

TEST(SmfReader, RefusesDamagedFilesNamingTheProblem) {
    const Bytes note = {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes good = SmfBytes(0, 96, {note});
    Bytes cut_chunk = good;
    // Dropping three bytes leaves 5 of the track's 8 declared bytes.
    cut_chunk.resize(cut_chunk.size() - 3);
    Bytes missing_track = good;
    missing_track[11] = 2;
    Bytes format2 = good;
    // Byte 9 is the low byte of the header's format field.
    format2[9] = 2;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // In SMPTE division the high byte is a negative frame rate: 0xE5 is -27, which is not a known
    // rate.
    const Case cases[] = {
        {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "not a standard MIDI file"},
        {"empty", {}, "not a standard MIDI file"},
        {"header cut", Bytes(good.begin(), good.begin() + 10), "truncated"},
        {"track chunk cut", cut_chunk, "truncated: a chunk of 8 bytes with 5 left"},
        {"a track missing", missing_track, "truncated: 1 of 2 tracks present"},
        {"event cut", SmfBytes(0, 96, {{0x00, 0x90, 60}}), "track 1 is truncated"},
        {"meta cut", SmfBytes(0, 96, {{0x00, 0xFF, 0x51, 3, 7}}), "track 1 is truncated"},
        {"no status", SmfBytes(0, 96, {{0x00, 60, 100}}), "data byte without a status"},
        {"status in data", SmfBytes(0, 96, {{0x00, 0x90, 60, 0x80}}), "status byte inside"},
        {"long number", SmfBytes(0, 96, {{0x81, 0x81, 0x81, 0x81, 0x01}}), "longer than four"},
        {"format 2", format2, "format 2 is not supported"},
        {"no division", SmfBytes(0, 0, {note}), "0 ticks per quarter"},
        {"bad frame rate", SmfBytes(0, 0xE528, {note}), "unknown SMPTE frame rate 27"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ReadSmf(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const HostError& e) {
            // A case passes only if it throws HostError whose text holds the expected fragment and
            // starts with "MIDI file: ".
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("MIDI file: ", 0), 0u) << e.what();
        }
    }
}

// 0x07A120 is 500000 us per quarter (120 bpm), and the second tempo comes after a delta of 0x87
// 0x40 = 7 * 128 + 64 = 960. For example, tick 1440 is 1.0 s plus one quarter at 0.25 s, which
// gives 1.25.
TEST(MdhostTempoMap, TempoChangesMoveLaterTicks) {
    // 480 ticks per quarter; 120 bpm, then 240 bpm from tick 960 (two quarters, one second).
    const Bytes conductor = {0x00, 0xFF, 0x51, 3,    0x07, 0xA1, 0x20, 0x87, 0x40, 0xFF,
                             0x51, 3,    0x03, 0xD0, 0x90, 0x00, 0xFF, 0x2F, 0x00};
    const TempoMap map(ReadSmf(SmfBytes(1, 480, {conductor})));
    struct Case {
        uint64_t tick;
        double seconds;
    };
    for (const Case c :
         {Case{0, 0}, Case{480, 0.5}, Case{960, 1.0}, Case{1440, 1.25}, Case{2400, 1.75}}) {
        EXPECT_DOUBLE_EQ(map.SecondsAtTick(c.tick), c.seconds) << c.tick;
        // QuartersAt must invert SecondsAtTick exactly at each of these points.
        EXPECT_DOUBLE_EQ(map.QuartersAt(c.seconds), c.tick / 480.0) << c.tick;
    }
    // A tempo change takes effect at its own second: 0.99 s still has the old tempo.
    EXPECT_EQ(map.UsPerQuarterAt(0.99), 500000);
    EXPECT_EQ(map.UsPerQuarterAt(1.0), 250000);
    // 1.25 s at 44100 Hz is 55125 samples.
    EXPECT_EQ(std::llround(map.SecondsAtTick(1440) * 44100), 55125);
}

// Division 0xE728 means -25 frames and 0x28 = 40 ticks per frame. The delta 0x87 0x68 is 1000
// ticks, and the tempo 0x0F4240 is 1000000 us.
TEST(MdhostTempoMap, SmpteTicksIgnoreTempoButTempoStillSetsQuarters) {
    // 25 frames per second, 40 ticks per frame: one tick per millisecond. 60 bpm from 1 s.
    const Bytes conductor = {0x87, 0x68, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    const TempoMap map(ReadSmf(SmfBytes(1, 0xE728, {conductor})));
    EXPECT_DOUBLE_EQ(map.SecondsAtTick(1000), 1.0);
    EXPECT_DOUBLE_EQ(map.SecondsAtTick(3000), 3.0);
    // Before the file's tempo, quarters run at the default 120 bpm, so 1 s is 2 quarters. Two more
    // seconds at 60 bpm add 2, which gives 4.
    EXPECT_DOUBLE_EQ(map.QuartersAt(1.0), 2.0);  // 120 bpm until then
    EXPECT_DOUBLE_EQ(map.QuartersAt(3.0), 4.0);  // then one quarter per second
}

TEST(MdhostTimeInfo, PositionTempoBarsAndClockAtSamplePositions) {
    // 4/4 at 120 bpm, 3/4 from quarter 8 (tick 3840 at 480 per quarter).
    const Bytes conductor = {0x00, 0xFF, 0x58, 4, 4,  2, 24,   8,    0x9E, 0x00, 0xFF,
                             0x58, 4,    3,    2, 24, 8, 0x00, 0xFF, 0x2F, 0x00};
    // The delta 0x9E 0x00 is 30 * 128 = 3840 ticks. The file has no tempo event, so every case
    // expects 120 bpm.
    const TempoMap map(ReadSmf(SmfBytes(1, 480, {conductor})));
    namespace vst = md::vst;
    const int32_t all = vst::kVstPpqPosValid | vst::kVstTempoValid | vst::kVstBarsValid |
                        vst::kVstTimeSigValid | vst::kVstClockValid;
    struct Case {
        int64_t sample;
        double ppq;
        double bar_start;
        int numerator;
        int to_clock;  // a clock every 918.75 samples at 120 bpm and 44100 Hz
    };
    // One sample is 1/44100 s, or 2/44100 = 1/22050 quarter at 120 bpm. Sample 66150 lies on clock
    // 72, and the next clock is 917.75 samples after 66151, which is reported as 918.
    const Case cases[] = {
        {0, 0, 0, 4, 0},
        {66150, 3, 0, 4, 0},  // 1.5 s
        {66151, 3 + 1 / 22050.0, 0, 4, 918},
        {88200 + 22050, 5, 4, 4, 0},     // bar 2 of 4/4 starts at quarter 4
        {176400 + 22050, 9, 8, 3, 0},    // 3/4 from quarter 8
        {176400 + 66150, 11, 11, 3, 0},  // its second bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        const vst::VstTimeInfo info =
            MakeTimeInfo(map, c.sample, 44100, all, vst::kVstTransportPlaying);
        EXPECT_DOUBLE_EQ(info.samplePos, static_cast<double>(c.sample));
        EXPECT_DOUBLE_EQ(info.sampleRate, 44100);
        EXPECT_NEAR(info.ppqPos, c.ppq, 1e-12);
        EXPECT_DOUBLE_EQ(info.tempo, 120);
        EXPECT_DOUBLE_EQ(info.barStartPos, c.bar_start);
        EXPECT_EQ(info.timeSigNumerator, c.numerator);
        EXPECT_EQ(info.timeSigDenominator, 4);
        EXPECT_EQ(info.samplesToNextClock, c.to_clock);
        EXPECT_EQ(info.flags, all | vst::kVstTransportPlaying);
    }
}

TEST(MdhostTimeInfo, SetTempoAndAStartInsideABar) {
    namespace vst = md::vst;
    const int32_t all = vst::kVstPpqPosValid | vst::kVstTempoValid | vst::kVstBarsValid;
    struct Case {
        double bpm;
        double start;  // quarters at sample 0
        int64_t sample;
        double ppq;
        double bar_start;
    };
    // Without a time signature, bars are taken as four quarters. 56904 samples at 93 bpm is just
    // over two quarters, so 2.5 becomes about 4.50003 and lies in the bar starting at 4.
    const Case cases[] = {
        {93, 0, 0, 0, 0},
        {93, 0, 28452, 28452 * 93 / (60.0 * 44100), 0},
        {93, 2.5, 0, 2.5, 0},
        {93, 2.5, 56904, 2.5 + 56904 * 93 / (60.0 * 44100), 4},  // two quarters on: bar 2
        {120, 6.25, 22050, 7.25, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " bpm from " << c.start << " at " << c.sample);
        const vst::VstTimeInfo info = MakeTimeInfo(TempoMap(c.bpm), c.sample, 44100, all,
                                                   vst::kVstTransportPlaying, c.start);
        EXPECT_NEAR(info.ppqPos, c.ppq, 1e-6);
        EXPECT_DOUBLE_EQ(info.tempo, c.bpm);
        EXPECT_DOUBLE_EQ(info.barStartPos, c.bar_start);
    }
    // A file without tempo changes plays at the tempo given.
    const Bytes empty_track = {0x00, 0xFF, 0x2F, 0x00};
    // The second argument is the bpm used when the file has no tempo event, so one quarter of 480
    // ticks lasts 60/93 s.
    const TempoMap file_map(ReadSmf(SmfBytes(1, 480, {empty_track})), 93);
    EXPECT_NEAR(file_map.SecondsAtTick(480), 60.0 / 93, 1e-12);
}

TEST(MdhostTimeInfo, ValidFlagsFollowTheRequestAndWhatTheHostKnows) {
    namespace vst = md::vst;
    struct Case {
        int32_t wanted;
        int32_t flags;
    };
    // Wanted flags are passed through, except cycle and SMPTE, which the render never reports. The
    // transport state is ORed in unchanged.
    const Case cases[] = {
        {0, 0},
        {vst::kVstPpqPosValid, vst::kVstPpqPosValid},
        {vst::kVstTempoValid | vst::kVstBarsValid, vst::kVstTempoValid | vst::kVstBarsValid},
        // No cycle and no SMPTE time in a render.
        {vst::kVstCyclePosValid | vst::kVstSmpteValid | vst::kVstNanosValid, vst::kVstNanosValid},
    };
    for (const Case& c : cases) {
        const auto info =
            MakeTimeInfo(TempoMap(), 1000, 48000, c.wanted, vst::kVstTransportChanged);
        EXPECT_EQ(info.flags, c.flags | vst::kVstTransportChanged) << c.wanted;
    }
}

TEST(SmfWriter, KeepsSamplePositionsExactlyWhenTheRateAllows) {
    // Each TimedMidi is a frame, a message size and three bytes.
    const std::vector<TimedMidi> events = {
        {0, 3, {0x90, 60, 100}},        {1, 3, {0x80, 60, 0}}, {22050, 2, {0xC1, 7, 0}},
        {22050, 3, {0xB0, 0x87, 0xFF}},  // data bytes masked to seven bits
        {30000, 1, {0x90, 0, 0}},        // incomplete: dropped
        {30001, 3, {0xF8, 0, 0}},        // not a channel message: dropped
        {123457, 3, {0xE0, 0, 64}},
    };
    const Smf smf = ReadSmf(WriteSmf0(events, 44100));
    EXPECT_EQ(smf.format, 0);
    // 22050 ticks per quarter at 500000 us per quarter makes one tick one sample at 44100 Hz, so
    // the ticks below equal the frames.
    EXPECT_EQ(smf.ticks_per_quarter, 22050);
    ASSERT_EQ(smf.tempos.size(), 1u);
    EXPECT_EQ(smf.tempos[0].us_per_quarter, 500000u);
    EXPECT_EQ(TicksOf(smf), (std::vector<uint64_t>{0, 1, 22050, 22050, 123457}));
    const std::vector<std::array<uint8_t, 3>> expected = {
        {0x90, 60, 100}, {0x80, 60, 0}, {0xC1, 7, 0}, {0xB0, 7, 0x7F}, {0xE0, 0, 64}};
    EXPECT_EQ(MessagesOf(smf), expected);
}

TEST(SmfWriter, RoundsToTicksWhenOneTickCannotBeOneSample) {
    const std::vector<TimedMidi> events = {
        {0, 3, {0x90, 60, 1}}, {96000, 3, {0x90, 61, 1}}, {96100, 3, {0x90, 62, 1}}};
    // Here one tick per sample would need 48000 ticks per quarter at 120 bpm. The writer chooses
    // 960, and each frame read back through the TempoMap must land within 50 samples.
    const Smf smf = ReadSmf(WriteSmf0(events, 96000));
    EXPECT_EQ(smf.ticks_per_quarter, 960);
    const TempoMap map(smf);
    ASSERT_EQ(smf.events.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(map.SecondsAtTick(smf.events[i].tick) * 96000, events[i].frame, 50) << i;
    }
}

}  // namespace
}  // namespace mdhost
