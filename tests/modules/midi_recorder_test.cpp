// "MIDI Recorder" measured on the file it leaves: the header and events against bytes
// written here by hand, millisecond deltas far from the start, failures reported, and a
// recording played back by "MIDI Player" giving the same messages at the same times.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_test_types.h"
#include "engine/test_units.h"
#include "envelope_gain_rig.h"
#include "modules/midi_recorder.h"
#include "platform/fixtures/temp_folder.h"
#include "support/file_size_limit.h"
#include "support/message_capture.h"

namespace md {
namespace {

using Bytes = std::vector<uint8_t>;
using test::OfflineEngine;

uint32_t Msg(uint32_t status, uint32_t d1 = 0, uint32_t d2 = 0) {
    return status | d1 << 8 | d2 << 16;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string RecorderPatch(const std::string& file_name, const std::string& settings = "") {
    return "root \"Container\" title \"Root\" {\n"
           "  module r \"MIDI Recorder\" title \"R\"\n"
           "  set r.\"File Name\" = \"" +
           file_name + "\"\n" + settings + "}\n";
}

struct Timed {
    uint32_t time;
    uint32_t message;
};

// A data folder of the test's own, and where recordings go in it.
class DataFolder {
public:
    const std::string& path() const { return path_; }
    std::string Recording(const std::string& name) const { return path_ + "Recordings/" + name; }

private:
    test::TempFolder folder_;
    std::string path_ = folder_ / "Synth/";
};

// Records `events` into `file_name` with `data` as the data folder and stops the engine
// (which closes the file).
void Record(const DataFolder& data, const std::string& file_name, const std::vector<Timed>& events,
            const std::string& settings = "") {
    test::RegisterEngineTestTypes();
    auto e = test::rig::LoadPatch(RecorderPatch(file_name, settings));
    e->document().set_file_folders({data.path(), "", {}});
    ASSERT_TRUE(e->Start()) << e->error();
    UPlug* in = e->Plug("R", "MIDI In");
    ASSERT_NE(in, nullptr);
    for (const Timed& t : events) e->PostMidi(t.time, t.message, in);
    e->Run(static_cast<int>(events.empty() ? 1000 : events.back().time + 1000));
    e->app().StopEngine();
}

TEST(MidiRecorder, WritesTheHeaderAndEventsAsLaidOutByHand) {
    const DataFolder data;
    const std::string path = data.Recording("take.mid");
    // "Channel" at 3 neither filters nor changes anything.
    Record(data, "take",
           {
               {0, Msg(0x94, 60, 0)},            // note-on of velocity 0, channel 5
               {441, Msg(0x9F, 61, 100)},        // 10 ms, channel 16
               {441, Msg(0xF8)},                 // a clock: not recorded
               {882, Msg(0xC2, 7)},              // program change: one data byte
               {882, Msg(0xD0, 50)},             // channel pressure: one data byte
               {4410000, Msg(0xB5, 7, 99)},      // 100 s
               {4410000 + 44, Msg(0xE1, 0, 64)}, // 0.998 ms later: the same millisecond
           },
           "  set r.\"Channel\" = \"3\"\n");
    const Bytes expected = {
        'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0xE7, 0x28, 0, 0,  // header chunk
        'M', 'T', 'r', 'k', 0, 0, 0, 24,                                // 24 event bytes
        0x00, 0x80, 60, 0,                                              // as a note-off
        0x0A, 0x90, 61, 100,                                            // on the first channel
        0x0A, 0xC0, 7,                                                  //
        0x00, 0xD0, 50,                                                 //
        0x86, 0x8D, 0x0C, 0xB0, 7, 99,                                  // 99980 ms later
        0x00, 0xE0, 0, 64,                                              //
    };
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(MidiRecorder, MillisecondsOfAnySampleTimeWithoutOverflow) {
    struct Case {
        uint64_t samples;
        float rate;
        uint64_t ms;
    };
    const Case cases[] = {
        {44100ull * 100, 44100.0f, 100000},
        {44099, 44100.0f, 999},
        {0xFFFFFFFFull, 44100.0f, 97391548},  // 4294967295000 / 44100
        {0xFFFFFFFFull, 8000.0f, 536870911},
        {96000, 96000.9f, 1000},  // the whole part of the rate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ug_midi_recorder::Milliseconds(c.samples, c.rate), c.ms) << c.samples;
    }
}

// The recordings folder is a link out of the data folder: nothing is made, there or through it.
TEST(MidiRecorder, AFileThatCannotBeCreatedIsReportedAndNothingIsWritten) {
    const DataFolder data;
    test::TempFolder outside;
    ASSERT_TRUE(std::filesystem::create_directories(data.path()));
    std::filesystem::create_symlink(outside.path(), data.path() + "Recordings");
    test::MessageCapture capture;
    Record(data, "take", {{10, Msg(0x90, 60, 100)}});
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{"R : File open error : " + data.Recording("take.mid")});
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

// A write that fails (the file may not grow past 100 bytes): the failure is told once, and the
// take, cut short, is still named.
TEST(MidiRecorder, AWriteErrorIsReportedOnce) {
    const DataFolder data;
    test::MessageCapture capture;
    std::vector<Timed> events;
    for (uint32_t t = 0; t < 20000; t += 100) events.push_back({t, Msg(0x90, 60, 100)});
    {
        const test::FileSizeLimit limit(100);
        Record(data, "full", events);
    }
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"R : Error writing file",
                                        "R : Recording saved: " + data.Recording("full.mid")}));
}

// Every engine start records a new take; the one before stays as it was, and a take without
// events leaves no file.
TEST(MidiRecorder, ANewTakeNeverReplacesTheLastOne) {
    const DataFolder data;
    test::MessageCapture capture;
    Record(data, "take", {{441, Msg(0x90, 60, 100)}, {882, Msg(0x80, 60, 0)}});
    const Bytes first = ReadFile(data.Recording("take.mid"));
    ASSERT_EQ(first.size(), 24u + 8);
    Record(data, "take", {{0, Msg(0xC0, 5)}});
    Record(data, "take", {});
    EXPECT_EQ(ReadFile(data.Recording("take.mid")), first);
    const Bytes second = ReadFile(data.Recording("take-2.mid"));
    ASSERT_EQ(second.size(), 24u + 3);
    EXPECT_EQ(Bytes(second.begin() + 24, second.end()), (Bytes{0x00, 0xC0, 5}));
    EXPECT_FALSE(std::filesystem::exists(data.Recording("take-3.mid")));
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"R : Recording saved: " + data.Recording("take.mid"),
                                        "R : Recording saved: " + data.Recording("take-2.mid")}));
}

// Recorded, then played back: the same messages (on the first channel) at the same times,
// to the millisecond the file keeps.
TEST(MidiRecorder, ARecordingPlaysBackAsRecorded) {
    const DataFolder data;
    const std::vector<Timed> events = {
        {441, Msg(0x90, 60, 100)},     {4410, Msg(0x90, 64, 90)},  {22050, Msg(0x80, 60, 0)},
        {22050, Msg(0xB0, 1, 33)},     {30870, Msg(0xC0, 12)},    {44100, Msg(0x90, 64, 0)},
        {88200 + 441, Msg(0xE0, 0, 70)},
    };
    Record(data, "round trip", events);

    auto e = test::rig::StartPatch(
        "root \"Container\" title \"Root\" {\n"
        "  module p \"MIDI Player\" title \"P\"\n"
        "  module sink \"Test MIDI Sink\" title \"Sink\"\n"
        "  connect p.\"MIDI Out\" -> sink.\"MIDI In\"\n"
        "  set p.\"File Name\" = \"" +
        data.Recording("round trip") + "\"\n}\n");
    e->Run(100000);
    std::vector<Timed> played;
    for (const auto& r : dynamic_cast<test::MidiSink*>(e->Unit("Sink"))->received) {
        if ((r.message & 0xFF) < 0xF0) played.push_back({r.time, r.message});
    }
    ASSERT_EQ(played.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(played[i].time, events[i].time, 1.0);
        // A note-on of velocity 0 comes back as the note-off it was written as.
        const uint32_t m = events[i].message;
        EXPECT_EQ(played[i].message, (m & 0xF0) == 0x90 && (m >> 16) == 0 ? m - 0x10 : m);
    }
}

}  // namespace
}  // namespace md
