// Engine benchmarks.
//
// BM_ChainRunning / BM_ChainAsleep / BM_AsleepVersusRunning: the slice loop for a chain of
// units, running and asleep ("asleep_per_running" is the asleep cost as a fraction of the
// running cost).
//
// BM_EngineOverhead: 1,000 running gain units in an engine at host block 512 (sub-block
// 128), against a hand-written loop doing the same multiplications over the same buffers.
// Counters: ns_per_unit_sample (engine), hand_ns_per_unit_sample and ratio_to_hand_loop
// (engine time / hand-loop time; goal: at most 1.5).
//
// BM_SleepingIsFree: 10,000 gain units whose inputs are static have fallen asleep after their
// first sub-block; a host block then costs next to what an empty engine costs. Counters:
// ns_per_block, empty_ns_per_block and sleeping_ratio_to_empty (goal: at most 2).
//
// BM_GuiToDspThroughput: a GUI thread writes small messages into the engine's GUI-to-DSP
// queue and sends each; the audio thread runs host blocks, which drain them into a
// registered target. Counter: messages_per_second delivered.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "bench/bench_main.h"
#include "engine/dsp_msg_target.h"
#include "engine/engine_core.h"
#include "engine/md_audio_master.h"
#include "engine/message_stream.h"
#include "engine/test_units.h"

namespace {

using Clock = std::chrono::steady_clock;
using md::test::Gain;
using md::test::LevelSource;
using md::test::MakeUnit;

constexpr int kHostBlock = 512;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// ---- slice loop over a chain --------------------------------------------------------------

struct Chain {
    md::EngineCore engine{128};
    std::unique_ptr<LevelSource> source;
    std::vector<std::unique_ptr<Gain>> gains;

    Chain(int length, bool running) {
        source = MakeUnit<LevelSource>(engine, length + 1);
        source->level = 0.1f;
        md::UPlug* from = source->plug(LevelSource::out_signal);
        for (int i = 0; i < length; ++i) {
            gains.push_back(MakeUnit<Gain>(engine, length - i));
            md::ConnectPlugs(from, gains.back()->plug(Gain::in_signal));
            from = gains.back()->plug(Gain::out_signal);
        }
        source->Open();
        for (auto& g : gains) g->Open();
        // A running source keeps every gain at full rate.
        if (running) source->plug(LevelSource::out_signal)->TransmitState(0, md::ST_RUN);
        engine.RunSlices(kHostBlock * 2);  // settle: sleeping chains fall asleep here
    }
};

void RunChain(benchmark::State& state, bool running) {
    Chain chain(static_cast<int>(state.range(0)), running);
    for (auto _ : state) {
        chain.engine.RunSlices(kHostBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kHostBlock);
}

void BM_ChainRunning(benchmark::State& state) {
    RunChain(state, true);
}
void BM_ChainAsleep(benchmark::State& state) {
    RunChain(state, false);
}

// Runs both in one benchmark so the ratio is measured under the same conditions.
void BM_AsleepVersusRunning(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    Chain running(length, true);
    Chain asleep(length, false);
    Clock::duration running_time{}, asleep_time{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        running.engine.RunSlices(kHostBlock);
        const auto t1 = Clock::now();
        asleep.engine.RunSlices(kHostBlock);
        const auto t2 = Clock::now();
        running_time += t1 - t0;
        asleep_time += t2 - t1;
        benchmark::ClobberMemory();
    }
    const double r = static_cast<double>(running_time.count());
    state.counters["asleep_per_running"] =
        r > 0 ? static_cast<double>(asleep_time.count()) / r : 0.0;
}

// ---- gain units in an engine ----------------------------------------------------------------

// `gains` gain units, each fed by one of `sources` level sources (in turn). Sort orders
// rise in opening order so that every unit goes in at the head of the active list and
// setup stays linear.
struct GainBank {
    // The sub-block length from the host block size, as engine start derives it.
    md::MdAudioMaster engine{nullptr, md::MdAudioMaster::SubBlockLength(kHostBlock)};
    std::vector<std::unique_ptr<LevelSource>> sources;
    std::vector<std::unique_ptr<Gain>> gains;

    GainBank(int gain_count, int source_count, bool running) {
        int order = 0;
        for (int i = 0; i < gain_count; ++i) {
            gains.push_back(MakeUnit<Gain>(engine, order++));
            gains.back()->gain = 0.5f + 0.001f * static_cast<float>(i % 100);
        }
        for (int i = 0; i < source_count; ++i) {
            sources.push_back(MakeUnit<LevelSource>(engine, order++));
            sources.back()->level = 0.25f;
        }
        for (int i = 0; i < gain_count; ++i) {
            md::ConnectPlugs(
                sources[static_cast<size_t>(i % source_count)]->plug(LevelSource::out_signal),
                gains[static_cast<size_t>(i)]->plug(Gain::in_signal));
        }
        for (auto& g : gains) g->Open();
        for (auto& s : sources) s->Open();
        if (running) {
            for (auto& s : sources) s->plug(LevelSource::out_signal)->TransmitState(0, md::ST_RUN);
        }
        engine.Run(kHostBlock * 2);  // settle: sources (and static gains) fall asleep
    }

    // Units destroyed before the engine they point at.
    ~GainBank() {
        gains.clear();
        sources.clear();
    }
};

// What the engine's gain units compute, written by hand over their own buffers.
struct HandGain {
    const float* in;
    float* out;
    float gain;
};

[[gnu::noinline]] void HandLoop(std::span<const HandGain> units, int host_block, int sub_block) {
    for (int start = 0; start < host_block; start += sub_block) {
        for (const HandGain& u : units) {
            for (int i = 0; i < sub_block; ++i) u.out[i] = u.in[i] * u.gain;
        }
    }
}

void BM_EngineOverhead(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    GainBank bank(units, units, true);
    std::vector<HandGain> hand;
    for (auto& g : bank.gains) {
        if (g->GetProcess() != static_cast<md::ug_base::ProcessFn>(&Gain::Running) ||
            !bank.engine.IsLinked(g.get())) {
            state.SkipWithError("a gain unit is not running");
            return;
        }
        hand.push_back({g->in, g->out, g->gain});
    }
    for (auto& s : bank.sources) {
        if (bank.engine.IsLinked(s.get())) {
            state.SkipWithError("a constant source did not fall asleep");
            return;
        }
    }

    Clock::duration engine_time{}, hand_time{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bank.engine.Run(kHostBlock);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        HandLoop(hand, kHostBlock, bank.engine.block());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        engine_time += t1 - t0;
        hand_time += t2 - t1;
    }
    const double unit_samples =
        static_cast<double>(state.iterations()) * units * static_cast<double>(kHostBlock);
    const double engine_ns = Seconds(engine_time) * 1e9;
    const double hand_ns = Seconds(hand_time) * 1e9;
    state.counters["ns_per_unit_sample"] = engine_ns / unit_samples;
    state.counters["hand_ns_per_unit_sample"] = hand_ns / unit_samples;
    state.counters["ratio_to_hand_loop"] = hand_ns > 0 ? engine_ns / hand_ns : 0.0;
}

void BM_SleepingIsFree(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    GainBank bank(units, units / 100 + 1, false);
    for (auto& g : bank.gains) {
        if (!g->asleep) {
            state.SkipWithError("a gain unit with a static input is still awake");
            return;
        }
    }
    md::MdAudioMaster empty;
    empty.Run(kHostBlock * 2);

    // Host blocks are short here, so each is timed in batches to keep the clock's own
    // cost out of the figures.
    constexpr int kBatch = 256;
    Clock::duration sleeping_time{}, empty_time{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) bank.engine.Run(kHostBlock);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) empty.Run(kHostBlock);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        sleeping_time += t1 - t0;
        empty_time += t2 - t1;
    }
    const double blocks = static_cast<double>(state.iterations()) * kBatch;
    const double sleeping_ns = Seconds(sleeping_time) * 1e9;
    const double empty_ns = Seconds(empty_time) * 1e9;
    state.counters["ns_per_block"] = sleeping_ns / blocks;
    state.counters["empty_ns_per_block"] = empty_ns / blocks;
    state.counters["sleeping_ratio_to_empty"] = empty_ns > 0 ? sleeping_ns / empty_ns : 0.0;
}

// ---- GUI-to-DSP queue throughput ------------------------------------------------------------

// Counts what it receives and reads the payload so the drain does the work a real
// target does.
class CountingTarget final : public md::dsp_msg_target {
public:
    void OnDspMessage(int32_t, md::my_input_stream* stream) override {
        sum_ += stream->read_int();
        sum_ += static_cast<int64_t>(stream->read_float());
        delivered.store(delivered.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    std::atomic<int64_t> delivered{0};

private:
    int64_t sum_ = 0;
};

void BM_GuiToDspThroughput(benchmark::State& state) {
    const int per_iteration = static_cast<int>(state.range(0));
    constexpr int32_t kHandle = 77;
    // The sub-block length from the host block size, as engine start derives it.
    md::MdAudioMaster engine{nullptr, md::MdAudioMaster::SubBlockLength(kHostBlock)};
    CountingTarget target;
    engine.RegisterTarget(kHandle, &target);
    engine.running = true;

    std::atomic<bool> quit{false};
    std::thread audio([&] {
        while (!quit.load(std::memory_order_acquire)) engine.Run(kHostBlock);
    });

    int64_t sent = 0;
    int64_t lost = 0;
    Clock::duration elapsed{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < per_iteration; ++i) {
            md::my_msg_que_output_stream out(engine.gui_queue(), kHandle, md::msg_id("ppc"));
            out.write_int(i);
            out.write_float(0.5f);
            if (out.finish()) {
                ++sent;
            } else {
                ++lost;
            }
            engine.gui_queue().Send();
        }
        // The iteration ends when the audio thread has delivered everything sent.
        while (target.delivered.load(std::memory_order_acquire) < sent) std::this_thread::yield();
        elapsed += Clock::now() - t0;
    }
    quit.store(true, std::memory_order_release);
    audio.join();
    engine.running = false;

    const double seconds = Seconds(elapsed);
    state.counters["messages_per_second"] = seconds > 0 ? static_cast<double>(sent) / seconds : 0;
    if (lost > 0) state.counters["lost"] = static_cast<double>(lost);
}

}  // namespace

BENCHMARK(BM_ChainRunning)->Arg(16)->Arg(128);
BENCHMARK(BM_ChainAsleep)->Arg(16)->Arg(128);
BENCHMARK(BM_AsleepVersusRunning)->Arg(16)->Arg(128);
BENCHMARK(BM_EngineOverhead)->Arg(1000);
BENCHMARK(BM_SleepingIsFree)->Arg(10000);
BENCHMARK(BM_GuiToDspThroughput)->Arg(10000)->UseRealTime();
MD_BENCHMARK_MAIN()
