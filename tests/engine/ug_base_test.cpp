/*
 * Tests the unit core and the engine's slice loop by driving small test units through an
 * EngineCore and checking what they log, hold or count. Events queued on a unit run in time order
 * inside slices, and the engine cuts those slices at event times and sub-block boundaries. State
 * changes travel from output plugs to the connected inputs. A unit whose input stays constant runs
 * one block and then sleeps until a state change wakes it. The tests also cover suspend and
 * resume, cloning, plug bounds and buffers, allocation-free steady state, and the order of the
 * active list.
 */
#include "engine/ug_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/engine_core.h"
#include "engine/usamp_block.h"
#include "support/allocation_counter.h"
#include "test_units.h"

namespace md {
namespace {

using test::Gain;
using test::LevelSource;
using test::MakeUnit;
using test::Recorder;

// A private event type the recorder logs (its `a` identifies the event).
UEvent Marker(uint32_t time, int id) {
    // The id goes in the third argument, and the tests read it back as the logged entry's count.
    return UEvent(time, 100, id);
}

// Traced: the time-5 marker (id 3) runs first, then the three time-10 markers in the order they
// were added (1, 2, 4), so equal times keep insertion order.
TEST(UnitCoreEvents, EqualTimesKeepInsertionOrderAndEarlierTimesGoFirst) {
    EngineCore engine;
    auto r = MakeUnit<Recorder>(engine, 0);
    r->Open();
    r->AddEvent(Marker(10, 1), false);
    r->AddEvent(Marker(10, 2), false);
    r->AddEvent(Marker(5, 3), false);
    r->AddEvent(Marker(10, 4), false);
    engine.RunSlices(32);

    std::vector<int> order;
    for (const auto& e : r->Only("event")) order.push_back(e.count);
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 4}));
}

// Block size 64, so the 32-sample run ends inside one sub-block, and only event times cut the
// slice.
TEST(UnitCoreEvents, EventAtPositionComesFirstAndEventAtSliceEndWaits) {
    EngineCore engine(64);
    auto r = MakeUnit<Recorder>(engine, 0);
    r->Open();
    r->AddEvent(Marker(0, 1), false);   // at the slice start
    r->AddEvent(Marker(20, 2), false);  // inside
    r->AddEvent(Marker(32, 3), false);  // exactly at the end of the first slice
    engine.RunSlices(32);

    // Expected log: event at 0 before any processing, then 20 samples, then the event at 20, then
    // the remaining 12 samples (20 + 12 = 32).
    ASSERT_GE(r->log.size(), 4u);
    EXPECT_EQ(r->log[0].what, "event");
    EXPECT_EQ(r->log[0].time, 0u);
    EXPECT_EQ(r->log[1].what, "process");
    EXPECT_EQ(r->log[1].count, 20);
    EXPECT_EQ(r->log[2].what, "event");
    EXPECT_EQ(r->log[2].time, 20u);
    EXPECT_EQ(r->log[3].what, "process");
    EXPECT_EQ(r->log[3].count, 12);
    EXPECT_EQ(r->Only("event").size(), 2u) << "the event at the slice end must wait";
    // The unit has processed up to the run's end, while the marker at 32 is still queued.
    EXPECT_EQ(r->position, 32u);

    // The second run starts at 32, so the waiting marker fires at its start.
    engine.RunSlices(32);
    auto events = r->Only("event");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].time, 32u);
}

// start + 40 wraps to 24 in unsigned arithmetic, so a plain numeric compare would put it before
// start + 8; the test needs the order the samples actually come in.
TEST(UnitCoreEvents, EventsAcrossTheClockWrapStayInOrder) {
    EngineCore engine(64);
    const uint32_t start = 0xFFFFFFF0u;  // 16 samples before the clock wraps
    engine.now = start;
    // The first sub-block also starts at start, so its boundary lies at start + 64, which wraps to
    // 48, and both markers fall inside the 64-sample run.
    engine.sub_block_start = start;
    auto r = MakeUnit<Recorder>(engine, 0);
    r->Open();
    r->AddEvent(Marker(start + 40, 2), false);  // after the wrap: time 24
    r->AddEvent(Marker(start + 8, 1), false);   // before it
    engine.RunSlices(64);

    auto events = r->Only("event");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].count, 1);
    EXPECT_EQ(events[0].time, start + 8);
    EXPECT_EQ(events[1].count, 2);
    EXPECT_EQ(events[1].time, 24u);
}

TEST(UnitCoreEvents, RunAtCallsTheCallbackAtItsTime) {
    EngineCore engine;
    auto r = MakeUnit<Recorder>(engine, 0);
    r->Open();
    // Schedules a member callback on the unit's own queue, which the recorder logs as "callback"
    // with its time.
    r->RunAt(7, &Recorder::Tick);
    engine.RunSlices(16);
    auto calls = r->Only("callback");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].time, 7u);
}

// Fixture: a source Recorder (sort order 10) wired to a dest Recorder (sort order 5), both opened,
// with the initial delivery already run and cleared from dest's log.
struct Wire {
    // Declared before source and dest because their default initializers create them with this
    // engine, and members are built in declaration order.
    EngineCore engine;
    std::unique_ptr<Recorder> source = MakeUnit<Recorder>(engine, 10);
    std::unique_ptr<Recorder> dest = MakeUnit<Recorder>(engine, 5);
    UPlug* out() { return source->plug(Recorder::out_value); }
    explicit Wire(int block = EngineCore::kDefaultBlock) : engine(block) {
        ConnectPlugs(out(), dest->plug(Recorder::in_a));
        source->Open();
        dest->Open();
        engine.RunSlices(1);  // deliver the initial values
        // Clearing the log means StateChangesSeen counts only the changes a test sends after
        // setup.
        dest->log.clear();
    }
    int StateChangesSeen() const { return static_cast<int>(dest->Only("state").size()); }
};

TEST(UnitCoreStates, StaticIsSentEveryTimeRunOnlyOnChange) {
    struct Case {
        const char* name;
        StreamState first, second;
        uint32_t t1, t2;
        int expected;
    };
    // Expected counts: a static change reaches dest every time it is sent, a repeated run is
    // dropped as no change, and run followed by static is two changes.
    const Case cases[] = {
        {"static twice at different times", ST_STATIC, ST_STATIC, 2, 5, 2},
        {"run twice", ST_RUN, ST_RUN, 2, 5, 1},
        {"run then static", ST_RUN, ST_STATIC, 2, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wire w;
        // Times are offset from now because the fixture has already run one sample.
        w.out()->TransmitState(w.engine.now + c.t1, c.first);
        w.out()->TransmitState(w.engine.now + c.t2, c.second);
        w.engine.RunSlices(16);
        EXPECT_EQ(w.StateChangesSeen(), c.expected);
    }
}

TEST(UnitCoreStates, StaticSendLeavesTheOutputStoppedAndTheInputToo) {
    Wire w;
    w.out()->TransmitState(w.engine.now, ST_STATIC);
    // Sending a static change does not leave the output in the static state: it records the send
    // time and reports stop.
    EXPECT_EQ(w.out()->state, ST_STOP);
    EXPECT_EQ(w.out()->last_static_time, w.engine.now);
    w.engine.RunSlices(4);
    EXPECT_EQ(w.dest->plug(Recorder::in_a)->state, ST_STOP);
}

// No slices run and neither unit is opened: the count is taken straight from the gain's queue
// after the two sends, so the second send at the same time queues nothing new.
TEST(UnitCoreStates, AudioStaticTwiceAtTheSameTimeIsSentOnce) {
    EngineCore engine;
    auto src = MakeUnit<LevelSource>(engine, 10);
    auto gain = MakeUnit<Gain>(engine, 5);
    auto* recv = gain.get();
    ConnectPlugs(src->plug(LevelSource::out_signal), recv->plug(Gain::in_signal));
    const size_t before = recv->events.size();
    src->plug(0)->TransmitState(3, ST_STATIC);
    src->plug(0)->TransmitState(3, ST_STATIC);
    EXPECT_EQ(recv->events.size(), before + 1);
}

TEST(UnitCoreStates, SimultaneousChangesWriteAllValuesBeforeTheFirstReaction) {
    EngineCore engine;
    // Sort orders 10 and 9 put both sources ahead of dest, and the two changes share the time now
    // + 2.
    auto s1 = MakeUnit<Recorder>(engine, 10);
    auto s2 = MakeUnit<Recorder>(engine, 9);
    auto dest = MakeUnit<Recorder>(engine, 5);
    ConnectPlugs(s1->plug(Recorder::out_value), dest->plug(Recorder::in_a));
    ConnectPlugs(s2->plug(Recorder::out_value), dest->plug(Recorder::in_b));
    for (auto* u : {s1.get(), s2.get(), dest.get()}) u->Open();
    engine.RunSlices(1);
    dest->log.clear();

    s1->value = 3.0f;
    s2->value = 4.0f;
    s1->plug(Recorder::out_value)->TransmitState(engine.now + 2, ST_STATIC);
    s2->plug(Recorder::out_value)->TransmitState(engine.now + 2, ST_STATIC);
    s1->value = 99.0f;  // the value travels with the change, not read later
    engine.RunSlices(8);

    auto states = dest->Only("state");
    // Each of the two logged reactions must already see both new values, 3 and 4.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].a, 3.0f);
    EXPECT_EQ(states[0].b, 4.0f) << "second input must be written before the first reaction";
    EXPECT_EQ(states[1].a, 3.0f);
    EXPECT_EQ(states[1].b, 4.0f);
}

// Open copies the source's current value into the input and queues exactly one static change for
// it.
TEST(UnitCoreOpen, InputsStartWithTheSourceValueAndAStaticChange) {
    EngineCore engine;
    auto src = MakeUnit<Recorder>(engine, 10);
    auto dest = MakeUnit<Recorder>(engine, 5);
    src->value = 2.5f;
    ConnectPlugs(src->plug(Recorder::out_value), dest->plug(Recorder::in_a));
    src->Open();
    dest->Open();
    EXPECT_EQ(dest->a, 2.5f) << "copied at Open, before any processing";
    ASSERT_EQ(dest->events.size(), 1u);
    EXPECT_EQ(dest->events.front().type, UET_STAT_CHANGE);
    // The change's `a` carries the new state.
    EXPECT_EQ(dest->events.front().a, ST_STATIC);
    EXPECT_TRUE(dest->IsOpen());
    dest->Close();
    EXPECT_FALSE(dest->IsOpen());
}

// The level 0.5 times the gain 0.5 gives 0.25 for every output sample.
TEST(UnitCoreSleep, ConstantInputGivesOneBlockOfOutputThenSleeps) {
    EngineCore engine(32);
    auto src = MakeUnit<LevelSource>(engine, 10);
    auto gain = MakeUnit<Gain>(engine, 5);
    src->level = 0.5f;
    gain->gain = 0.5f;
    ConnectPlugs(src->plug(LevelSource::out_signal), gain->plug(Gain::in_signal));
    src->Open();
    gain->Open();

    // Slices of 10 samples: the constant function must stop after exactly 32 samples.
    for (int i = 0; i < 10; ++i) engine.RunSlices(10);
    // 32 is the block size and not a multiple of the 10-sample calls, so the stop must come from
    // counting samples, not from the end of a call.
    EXPECT_EQ(gain->constant_samples, 32);
    EXPECT_EQ(gain->running_samples, 0);
    EXPECT_TRUE(gain->asleep);
    EXPECT_TRUE(src->asleep);
    // With both units asleep, nothing is left in the active list.
    EXPECT_EQ(engine.ActiveHead(), nullptr);
    for (int i = 0; i < 32; ++i) EXPECT_FLOAT_EQ(gain->out[i], 0.25f) << i;
}

TEST(UnitCoreSleep, AStateChangeWakesASleepingUnit) {
    // Block 16; 64 samples are four blocks, enough for the constant input to put the gain to
    // sleep.
    EngineCore engine(16);
    auto src = MakeUnit<LevelSource>(engine, 10);
    auto gain = MakeUnit<Gain>(engine, 5);
    ConnectPlugs(src->plug(LevelSource::out_signal), gain->plug(Gain::in_signal));
    src->Open();
    gain->Open();
    engine.RunSlices(64);
    ASSERT_TRUE(gain->asleep);

    src->plug(LevelSource::out_signal)->TransmitState(engine.now + 3, ST_RUN);
    // The wake happens inside TransmitState, before any slice runs: the gain is relinked and its
    // position is moved forward.
    EXPECT_FALSE(gain->asleep);
    EXPECT_TRUE(engine.IsLinked(gain.get()));
    EXPECT_EQ(gain->position, engine.now) << "caught up to now";
    engine.RunSlices(16);
    // The run state arrives at now + 3, so 16 - 3 = 13 of the next 16 samples are processed in the
    // running mode.
    EXPECT_EQ(gain->running_samples, 13);
}

// Posts a marker to two other units from inside its own processing.
struct Poster : public Recorder {
    ug_base* upstream = nullptr;
    ug_base* downstream = nullptr;
    // Queues a marker on each target at the poster's current position, here 10.
    void Poke() {
        upstream->AddEvent(Marker(position, 1), true);
        downstream->AddEvent(Marker(position, 2), true);
    }
};

// With sort orders 20, 10 and 5, the active list runs upstream, then the poster, then downstream
// in each slice.
TEST(UnitCoreSleep, WakeCatchUpDependsOnWhoseTurnIsOver) {
    EngineCore engine(64);
    auto upstream = MakeUnit<Recorder>(engine, 20);
    auto poster = MakeUnit<Poster>(engine, 10);
    auto downstream = MakeUnit<Recorder>(engine, 5);
    for (auto* u : {static_cast<ug_base*>(upstream.get()), static_cast<ug_base*>(poster.get()),
                    static_cast<ug_base*>(downstream.get())}) {
        u->Open();
    }
    engine.RunSlices(8);
    for (auto* u :
         {static_cast<ug_base*>(upstream.get()), static_cast<ug_base*>(downstream.get())}) {
        // Unlinked and flagged asleep by hand, so the poster's events are what wake them.
        engine.Remove(u);
        u->asleep = true;
    }
    poster->upstream = upstream.get();
    poster->downstream = downstream.get();
    poster->RunAt(10, &Poster::Poke);

    engine.RunSlices(16);  // slice 8..24; the poster pokes at 10
    // Upstream had already run this slice before the poke at 10, so on waking it is set to 24, and
    // its marker is moved to 24 as well.
    EXPECT_EQ(upstream->position, 24u) << "upstream's turn was over: caught up to the slice end";
    ASSERT_EQ(upstream->events.size(), 1u);
    EXPECT_EQ(upstream->events.front().time, 24u);
    auto down = downstream->Only("event");
    ASSERT_EQ(down.size(), 1u) << "downstream still had its turn in this slice";
    // Downstream has not run yet in this slice, so its marker keeps time 10.
    EXPECT_EQ(down[0].time, 10u);

    // Upstream's moved marker fires at the start of the next slice.
    engine.RunSlices(16);
    auto up = upstream->Only("event");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].time, 24u);
}

TEST(UnitCoreSleep, WakeDuringTheSliceWalkRunsDownstreamUnitsInTheSameSlice) {
    EngineCore engine(64);
    auto src = MakeUnit<LevelSource>(engine, 10);
    auto gain = MakeUnit<Gain>(engine, 5);
    ConnectPlugs(src->plug(LevelSource::out_signal), gain->plug(Gain::in_signal));
    src->Open();
    gain->Open();
    // 128 samples are two blocks of 64, long enough for both units to fall asleep.
    engine.RunSlices(128);
    ASSERT_TRUE(gain->asleep);
    ASSERT_TRUE(src->asleep);

    // Waking the source makes it send a static change while it is processed; the gain,
    // later in the order, must run in that very slice.
    src->level = 0.2f;
    src->RunAt(engine.now, &LevelSource::Announce);
    // Reset so that only the samples of the next slice are counted.
    gain->constant_samples = 0;
    engine.RunSlices(16);
    // All 16 samples count, so the gain ran in the same slice its input changed.
    EXPECT_EQ(gain->constant_samples, 16);
}

TEST(UnitCoreSuspend, SuspendedUnitsKeepOnlyTheNewestStaleChangePerWire) {
    // Block 16 for this fixture.
    Wire w(16);
    w.dest->Suspend();
    EXPECT_TRUE(w.dest->IsSuspended());
    // Suspending takes the unit out of the active list.
    EXPECT_FALSE(w.engine.IsLinked(w.dest.get()));
    w.source->value = 1.0f;
    w.out()->TransmitState(w.engine.now, ST_STATIC);
    w.source->value = 2.0f;
    w.out()->TransmitState(w.engine.now + 1, ST_STATIC);
    // 32 samples are two blocks, so the two queued changes are now in the past for a unit that
    // never ran.
    w.engine.RunSlices(32);  // the suspended unit does not run; its events get stale
    w.source->value = 3.0f;
    w.out()->TransmitState(w.engine.now, ST_STATIC);
    // Sending again discards the 1.0 change, leaving the 2.0 change followed by the just-sent 3.0
    // change.
    ASSERT_EQ(w.dest->events.size(), 2u) << "older stale change dropped, newest kept";
    // The float value travels as its bit pattern in the event's integer value.
    EXPECT_EQ(w.dest->events.front().value, std::bit_cast<int32_t>(2.0f));

    w.dest->Resume();
    EXPECT_FALSE(w.dest->IsSuspended());
    EXPECT_TRUE(w.engine.IsLinked(w.dest.get()));
    w.engine.RunSlices(4);
    // After resuming, the queued changes are delivered in order, and the last one leaves 3.0 on
    // the input.
    EXPECT_EQ(w.dest->a, 3.0f);
}

TEST(UnitCoreSuspend, NeverSuspendUnitsStayActive) {
    EngineCore engine;
    auto r = MakeUnit<Recorder>(engine, 0);
    // With this flag set, the Suspend call below changes nothing.
    r->flags |= ug_flag::kNeverSuspend;
    r->Open();
    r->Suspend();
    EXPECT_FALSE(r->IsSuspended());
    EXPECT_TRUE(engine.IsLinked(r.get()));
}

TEST(UnitCoreClone, CopiesPlugsFlagsAndLinksIntoTheChain) {
    EngineCore engine;
    auto g = MakeUnit<Gain>(engine, 7);
    g->handle = 3;
    g->gain = 0.75f;
    g->flags =
        ug_flag::kPolyCloned | ug_flag::kOpen | ug_flag::kSuspended | ug_flag::kScheduleEarly;
    g->AddPlug(DR_OUT, PT_AUDIO);  // a plug added after listing
    g->plug(Gain::in_gain)->flags |= uplug_flag::kPolyFed;

    auto c = g->Clone();
    EXPECT_EQ(g->next_clone, c.get());
    // The open and suspended flags are dropped, the poly-cloned and schedule-early flags kept, and
    // the voice-copy flag added.
    EXPECT_EQ(c->flags, ug_flag::kPolyCloned | ug_flag::kScheduleEarly | ug_flag::kVoiceCopy);
    EXPECT_EQ(c->handle, 3);
    EXPECT_EQ(c->sort_order, 7);
    EXPECT_EQ(c->engine, &engine);
    ASSERT_EQ(c->plug_count(), g->plug_count());
    for (int i = 0; i < g->plug_count(); ++i) {
        EXPECT_EQ(c->plug(i)->direction, g->plug(i)->direction) << i;
        EXPECT_EQ(c->plug(i)->data_type, g->plug(i)->data_type) << i;
        EXPECT_EQ(c->plug(i)->flags, g->plug(i)->flags) << i;
    }
    auto* cg = static_cast<Gain*>(c.get());
    // The gain input's data pointer points at the clone's own member, not at the original's.
    EXPECT_EQ(c->plug(Gain::in_gain)->data, &cg->gain) << "bound to the copy's own member";
    EXPECT_EQ(cg->gain, 0.75f);
    EXPECT_NE(c->plug(Gain::out_signal)->Block(), nullptr);
    EXPECT_NE(c->plug(Gain::out_signal)->Block(), g->plug(Gain::out_signal)->Block());
    // Two audio outputs: Gain's own signal output plus the one added by AddPlug.
    EXPECT_EQ(c->audio_output_count, 2);

    auto c2 = g->Clone();
    EXPECT_EQ(g->next_clone, c2.get());
    // Each new clone goes to the head of the chain, giving g, c2, c.
    EXPECT_EQ(c2->next_clone, c.get());
}

TEST(UnitCorePlugs, OutOfRangeIndexIsAProgrammingError) {
    EngineCore engine;
    auto r = MakeUnit<Recorder>(engine, 0);
    EXPECT_THROW(r->plug(3), std::invalid_argument);
    EXPECT_THROW(r->plug(-1), std::invalid_argument);
    // Index 2 is valid here and 3 is not, so Recorder has three plugs.
    EXPECT_EQ(r->plug(2)->Index(), 2);
}

TEST(UnitCorePlugs, DestroyingAUnitDropsItsConnectionsAtBothEnds) {
    EngineCore engine;
    auto src = MakeUnit<Recorder>(engine, 1);
    auto dest = MakeUnit<Recorder>(engine, 0);
    ConnectPlugs(src->plug(Recorder::out_value), dest->plug(Recorder::in_a));
    ConnectPlugs(src->plug(Recorder::out_value), dest->plug(Recorder::in_b));
    dest.reset();
    // Both connections from the output to the destroyed unit are gone from the source's list.
    EXPECT_TRUE(src->plug(Recorder::out_value)->connections.empty());
}

TEST(UnitCorePlugs, BuffersAreAlignedZeroedAndBoundAtOpen) {
    // Block 24: the zero check covers the block plus USampBlock::kSlack extra samples.
    EngineCore engine(24);
    auto src = MakeUnit<LevelSource>(engine, 1);
    auto gain = MakeUnit<Gain>(engine, 0);
    ConnectPlugs(src->plug(LevelSource::out_signal), gain->plug(Gain::in_signal));
    USampBlock* b = src->plug(LevelSource::out_signal)->Block();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->data()) % 16, 0u);
    for (int i = 0; i < 24 + USampBlock::kSlack; ++i) EXPECT_EQ(b->Get(i), 0.0f);
    // The audio plug counts are known from connecting alone, before Open.
    EXPECT_EQ(gain->audio_input_count, 1);
    EXPECT_EQ(gain->audio_output_count, 1);
    src->Open();
    gain->Open();
    // At Open the gain reads straight from the source's output buffer, with no copy.
    EXPECT_EQ(gain->in, b->data());
    EXPECT_EQ(gain->out, gain->plug(Gain::out_signal)->Block()->data());
}

TEST(UnitCorePlugs, UnconnectedAudioInputsReadSilence) {
    EngineCore engine;
    auto gain = MakeUnit<Gain>(engine, 0);
    gain->Open();
    // An unconnected audio input still gets a buffer that reads zero.
    ASSERT_NE(gain->in, nullptr);
    EXPECT_EQ(gain->in[0], 0.0f);
}

TEST(UnitCoreEvents, SetOutputValueWritesAndAnnouncesIt) {
    Wire w;
    // The event targets the source's output plug and carries the new value as a float.
    UEvent e(w.engine.now + 1, UET_SET_OUTPUT_VALUE, 0, w.out());
    e.SetFloatValue(6.5f);
    w.source->AddEvent(std::move(e), true);
    w.engine.RunSlices(8);
    EXPECT_EQ(w.source->value, 6.5f);
    EXPECT_EQ(w.dest->a, 6.5f);
    EXPECT_EQ(w.StateChangesSeen(), 1);
}

TEST(UnitCoreEvents, GuiNotifyAnnouncesOutputsChangedByTheGui) {
    Wire w;
    w.source->value = 1.25f;
    // The output is marked as changed by the GUI, and the notify event below announces it.
    w.out()->flags |= uplug_flag::kGuiChanged;
    w.source->AddEvent(UEvent(w.engine.now, UET_UI_NOTIFY, 1), true);
    w.engine.RunSlices(8);
    EXPECT_EQ(w.dest->a, 1.25f);
    // The flag is cleared once the value has been sent.
    EXPECT_EQ(w.out()->flags & uplug_flag::kGuiChanged, 0);
    EXPECT_EQ(w.StateChangesSeen(), 1);
}

TEST(EngineSlices, SteadyStateProcessingAllocatesNothing) {
    EngineCore engine(32);
    auto src = MakeUnit<LevelSource>(engine, 3);
    auto running = MakeUnit<Gain>(engine, 2);
    // The sleeper is left unconnected, so it falls asleep and stays out of the active list.
    auto sleeper = MakeUnit<Gain>(engine, 1);
    ConnectPlugs(src->plug(LevelSource::out_signal), running->plug(Gain::in_signal));
    for (auto* u : {static_cast<ug_base*>(src.get()), static_cast<ug_base*>(running.get()),
                    static_cast<ug_base*>(sleeper.get())}) {
        u->Open();
    }
    src->plug(LevelSource::out_signal)->TransmitState(0, ST_RUN);
    engine.RunSlices(100);  // state changes delivered, the unconnected gain asleep

    // The counter is created only after setup, so the allocations made while opening and
    // delivering the first changes are not counted.
    test::AllocationCounter counter;
    for (int i = 0; i < 50; ++i) engine.RunSlices(77);
    EXPECT_EQ(counter.count(), 0u);
    // More than 50 × 77 = 3850, because the running gain also ran during setup.
    EXPECT_GT(running->running_samples, 50 * 77);
    EXPECT_TRUE(sleeper->asleep);
}

TEST(EngineSlices, SlicesNeverCrossSubBlockBoundaries) {
    EngineCore engine(64);
    auto r = MakeUnit<Recorder>(engine, 0);
    r->Open();
    engine.RunSlices(30);
    r->log.clear();
    engine.RunSlices(100);
    std::vector<int> slices;
    for (const auto& e : r->Only("process")) slices.push_back(e.count);
    // The run covers 30 to 130 and is cut at the boundaries 64 and 128, giving slices of 34, 64
    // and 2.
    EXPECT_EQ(slices, (std::vector<int>{34, 64, 2}));
    EXPECT_EQ(engine.now, 130u);
    EXPECT_EQ(engine.sub_block_start, 128u);
}

TEST(EngineSlices, ActiveListIsOrderedBySortOrderWithTiesInInsertionOrder) {
    EngineCore engine;
    auto a = MakeUnit<Recorder>(engine, 5);
    auto b = MakeUnit<Recorder>(engine, 9);
    auto c = MakeUnit<Recorder>(engine, 5);
    auto d = MakeUnit<Recorder>(engine, 1);
    for (auto* u : {a.get(), b.get(), c.get(), d.get()}) engine.Insert(u);
    std::vector<ug_base*> order;
    for (auto* p = engine.ActiveHead(); p; p = static_cast<ug_base*>(p->next)) order.push_back(p);
    // Higher sort orders come first; a and c tie at 5 and keep their insertion order.
    EXPECT_EQ(order, (std::vector<ug_base*>{b.get(), a.get(), c.get(), d.get()}));
    engine.Remove(a.get());
    engine.Remove(a.get());  // not linked: no-op
    EXPECT_FALSE(engine.IsLinked(a.get()));
    // After a is removed, b links straight to c.
    EXPECT_EQ(b->next, c.get());
}

// Insert places a unit by the table of sort orders when the engine has one and by a walk
// otherwise; either way the list must be the one the rule gives: after every unit of an equal
// or greater order. Orders cover the table, lie beyond it, and lie far apart (so that the
// table search gives up and walks); the table is also made while units are linked.
TEST(EngineSlices, ActiveListOrderFollowsTheRuleWithAndWithoutTheOrderTable) {
    // Twelve orders; 3000 covers them all, and gaps such as 41 to 700 are wide.
    const std::vector<int> orders = {0, 1, 2, 3, 5, 8, 13, 40, 41, 700, 1500, 2999};
    // -2 skips the table entirely; 3 and 50 leave most orders beyond the table, while 3000 covers
    // every order.
    for (const int reserve : {-2, 3, 50, 3000}) {
        SCOPED_TRACE(testing::Message() << "table up to " << reserve);
        EngineCore engine;
        if (reserve >= -1) engine.ReserveSortOrders(reserve);
        std::vector<std::unique_ptr<Recorder>> units;
        for (int i = 0; i < 40; ++i) {
            // 7 and 12 share no factor, so the first 12 units take each order once; for example, i
            // = 1 gives index 7 (order 40) and i = 2 gives index 2 (order 2).
            const int order = orders[static_cast<size_t>(i * 7) % orders.size()];
            units.push_back(MakeUnit<Recorder>(engine, order));
        }
        std::vector<ug_base*> expected;
        // Seeding from reserve makes each pass replay a fixed sequence.
        std::mt19937 random(static_cast<uint32_t>(reserve + 10));
        for (int step = 0; step < 2000; ++step) {
            ug_base* u = units[random() % units.size()].get();
            // The table is rebuilt one size larger halfway through, while units are still linked.
            if (step == 1000 && reserve >= -1) engine.ReserveSortOrders(reserve + 1);
            if (engine.IsLinked(u)) {
                engine.Remove(u);
                expected.erase(std::find(expected.begin(), expected.end(), u));
            } else {
                engine.Insert(u);
                // Finds the first unit with a smaller order, or end() if there is none, so the new
                // unit goes after every equal or greater one.
                auto at = std::find_if(expected.begin(), expected.end(), [u](const ug_base* e) {
                    return e->sort_order < u->sort_order;
                });
                expected.insert(at, u);
            }
            std::vector<ug_base*> listed;
            for (auto* p = engine.ActiveHead(); p; p = static_cast<ug_base*>(p->next)) {
                listed.push_back(p);
            }
            // ASSERT ends the pass at the first step where the list and the model differ.
            ASSERT_EQ(listed, expected) << "after step " << step;
        }
        // Empties the active list before the units go out of scope.
        for (auto& u : units) engine.Remove(u.get());
    }
}

}  // namespace
}  // namespace md
