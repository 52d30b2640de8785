/*
 * Tests how MdAudioMaster runs units in slices that never cross sub-block boundaries. It also
 * covers notifications from units to the GUI, which pass through a fixed ring, and GUI messages on
 * gui_queue, which go to registered dsp_msg_targets. When the engine is not running, both
 * notifications and messages are handled at once. When it is running, they are handled at the
 * start of the next Run. Each test sets running, stopping or stop_request by hand to choose the
 * path.
 */
#include "engine/md_audio_master.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/dsp_msg_target.h"
#include "engine/message_stream.h"
#include "test_units.h"

namespace md {
namespace {

using test::MakeUnit;
using test::Recorder;

// Logs the notifications it gets, with the time it got them at.
class NotifyRecorder : public Recorder {
public:
    struct Note {
        int kind, value;
        uint32_t time;
    };
    std::vector<Note> notes;
    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<NotifyRecorder>();
    }
    // Stamps each note with the unit's position at delivery, which shows where in the run it
    // arrived.
    void OnUiNotify(int kind, int value) override { notes.push_back({kind, value, position}); }
};

// Receives GUI messages carrying one int.
class IntTarget : public dsp_msg_target {
public:
    std::vector<std::pair<int32_t, int32_t>> got;  // id, payload
    void OnDspMessage(int32_t id, my_input_stream* in) override {
        got.emplace_back(id, in->read_int());
    }
};

// The inner scope finishes the message before Send() announces it, so the queue holds a whole
// message.
void Send(MdAudioMaster& engine, int32_t handle, int32_t payload) {
    {
        my_msg_que_output_stream out(engine.gui_queue(), handle, msg_id("test"));
        out.write_int(payload);
    }
    engine.gui_queue().Send();
}

TEST(SubBlockLength, IsNearNinetySixAndDividesTheHostBlock) {
    // Each pair is a host block and its expected sub-block. For example, 512 splits into four
    // sub-blocks of 128 and 441 into seven of 63, while blocks of 96 or less, such as 95, stay
    // whole.
    const std::pair<int, int> cases[] = {{512, 128}, {1024, 128}, {441, 63}, {100, 100},
                                         {64, 64},   {95, 95},    {96, 96},  {1, 1}};
    for (auto [host, expected] : cases) {
        EXPECT_EQ(MdAudioMaster::SubBlockLength(host), expected) << host;
    }
    // For every block up to 8192, the result must divide the block evenly, and from 96 up it must
    // not fall below 30.
    for (int b = 1; b <= 8192; ++b) {
        const int r = MdAudioMaster::SubBlockLength(b);
        ASSERT_EQ(b % r, 0) << b;
        if (b >= 96) {
            ASSERT_GE(r, 30) << b;
        }
    }
}

// Slice lengths a unit sees for a sequence of process calls.
std::vector<int> Slices(int host_block, std::vector<int> calls) {
    MdAudioMaster engine(nullptr, MdAudioMaster::SubBlockLength(host_block));
    auto r = MakeUnit<Recorder>(engine, 0);
    r->Open();
    for (int n : calls) engine.Run(n);
    std::vector<int> out;
    for (const auto& e : r->Only("process")) out.push_back(e.count);
    return out;
}

// Slices come from both the call length and the fixed boundaries. With sub-blocks of 64, a call of
// 30 gives one slice, 0..30. The next call of 100 starts at 30, so it is cut into 34 up to 64,
// then 64 up to 128, then the last 2 up to 130.
TEST(MdAudioMasterRun, SlicesNeverCrossSubBlockBoundaries) {
    EXPECT_EQ(Slices(512, {512}), (std::vector<int>{128, 128, 128, 128}));
    EXPECT_EQ(Slices(441, {441}), std::vector<int>(7, 63));
    // Boundaries at 64 and 128.
    EXPECT_EQ(Slices(64, {30, 100}), (std::vector<int>{30, 34, 64, 2}));
    // A call of zero samples still gives one empty slice.
    EXPECT_EQ(Slices(64, {0}), (std::vector<int>{0}));
}

TEST(MdAudioMasterRun, StopRequestEndsRunningWithoutProcessing) {
    MdAudioMaster engine;
    auto r = MakeUnit<Recorder>(engine, 0);
    r->Open();
    // A pending stop request makes Run clear running and return before any unit processes, so the
    // clock stays at 0.
    engine.running = true;
    engine.stop_request = true;
    engine.Run(64);
    EXPECT_FALSE(engine.running);
    EXPECT_TRUE(r->Only("process").empty());
    EXPECT_EQ(engine.now, 0u);
}

TEST(MdAudioMasterNotify, BeforeTheFirstProcessCallIsDeliveredAtOnce) {
    MdAudioMaster engine;
    auto u = MakeUnit<NotifyRecorder>(engine, 0);
    u->Open();
    // The engine has never processed, so the notification goes straight to the unit and nothing is
    // left pending.
    engine.PostUiNotify(u.get(), 3, 7);
    ASSERT_EQ(u->notes.size(), 1u);
    EXPECT_EQ(u->notes[0].kind, 3);
    EXPECT_EQ(u->notes[0].value, 7);
    EXPECT_FALSE(engine.pending);
}

TEST(MdAudioMasterNotify, WhileRunningArrivesAtTheStartOfTheNextRun) {
    MdAudioMaster engine(nullptr, 64);
    auto u = MakeUnit<NotifyRecorder>(engine, 0);
    u->Open();
    engine.running = true;
    engine.Run(100);
    engine.PostUiNotify(u.get(), 1, 42);
    EXPECT_TRUE(u->notes.empty());
    engine.Run(10);
    ASSERT_EQ(u->notes.size(), 1u);
    EXPECT_EQ(u->notes[0].value, 42);
    // The note is delivered at the start of the second run, when the clock stands at 100, the
    // length of the first run.
    EXPECT_EQ(u->notes[0].time, 100u);

    // A stopping engine takes no more.
    engine.stopping = true;
    engine.PostUiNotify(u.get(), 1, 43);
    engine.Run(10);
    EXPECT_EQ(u->notes.size(), 1u);
}

TEST(MdAudioMasterNotify, FullRingWaitsFiftyMillisecondsThenDropsTheOldest) {
    MdAudioMaster engine;
    auto u = MakeUnit<NotifyRecorder>(engine, 0);
    u->Open();
    engine.running = true;
    // After one processed run, later notifications go through the ring instead of straight to the
    // unit.
    engine.Run(1);  // not "never processed" any more

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    // The first kRingSize - 1 posts, 79, fit in the ring. The next post finds the ring full, waits
    // 50 ms, then drops the oldest entry, value 1, so the next run delivers values 2 to 80.
    for (int i = 1; i <= MdAudioMaster::kRingSize - 1; ++i) engine.PostUiNotify(u.get(), 1, i);
    const auto t1 = Clock::now();
    engine.PostUiNotify(u.get(), 1, MdAudioMaster::kRingSize);  // the audio thread is "blocked"
    const auto t2 = Clock::now();
    EXPECT_LT(t1 - t0, std::chrono::milliseconds(50)) << "79 entries fit without waiting";
    EXPECT_GE(t2 - t1, std::chrono::milliseconds(50));

    engine.Run(1);
    std::vector<int> values;
    for (const auto& n : u->notes) values.push_back(n.value);
    ASSERT_EQ(values.size(), 79u);
    EXPECT_EQ(values.front(), 2);
    EXPECT_EQ(values.back(), 80);
}

TEST(MdAudioMasterQueue, DrainsAtOnceWhenStoppedAndAtTheNextRunWhenRunning) {
    MdAudioMaster engine;
    IntTarget target;
    engine.RegisterTarget(7, &target);
    // The engine is not running yet, so Send delivers to the target at once. Once running is set,
    // a message waits for the next Run.
    Send(engine, 7, 1);
    ASSERT_EQ(target.got.size(), 1u);
    EXPECT_EQ(target.got[0], std::make_pair(msg_id("test"), 1));

    engine.running = true;
    Send(engine, 7, 2);
    EXPECT_EQ(target.got.size(), 1u);
    engine.Run(8);
    ASSERT_EQ(target.got.size(), 2u);
    EXPECT_EQ(target.got[1].second, 2);
}

TEST(MdAudioMasterQueue, MessageWithoutTargetIsPassedOverAndTheNextOneArrives) {
    MdAudioMaster engine;
    IntTarget target;
    engine.RegisterTarget(7, &target);
    engine.running = true;
    // The message for an unregistered handle is read and discarded, so the message behind it still
    // reaches handle 7 and the queue ends empty.
    Send(engine, 99, 1);  // nobody has handle 99
    Send(engine, 7, 2);
    engine.Run(8);
    ASSERT_EQ(target.got.size(), 1u);
    EXPECT_EQ(target.got[0].second, 2);
    EXPECT_TRUE(engine.gui_queue().IsEmpty());
    EXPECT_EQ(engine.FindTarget(99), nullptr);
}

}  // namespace
}  // namespace md
